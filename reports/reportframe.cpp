/*
 * Implements the page frame around the PDF writer. The constructor fixes the folder, page count,
 * date text and voltage class, and routes the writer's messages and clock. begin() sets the writer
 * up and opens page 1, header() and footer() draw each page's fixed parts, nextPage() advances,
 * and finish() ends or drops the document. Writer calls that report success go through check(),
 * which keeps the first failure so finish() can refuse the whole report. The progress callback
 * gets true from begin(), and false from finish() or, for a begun frame never finished, from the
 * destructor.
 */
#include "reports/reportframe.h"

#include "core/cp1252.h"
#include "core/dictionary.h"
#include "core/paths.h"
#include "platform/uiport.h"

namespace reports {

namespace {
const QString kBullet = QString(QChar(0x2022)) + QLatin1Char(' '); // 149 in the fonts' encoding

QString dict(int k) { return core::dictionary().text(k); }
} // namespace

ReportFrame::ReportFrame(FrameSetup setup) : setup_(std::move(setup)), pdf_(std::make_unique<pdf::qdrPDF>()) {
    folder_ = setup_.programFolder.isEmpty() ? core::programFolder() : setup_.programFolder;
    // A count below 1 becomes 1, so isLastPage() holds on page 1 and the footer never reads "1 of
    // 0".
    if (setup_.pageCount < 1) setup_.pageCount = 1;
    // This one date feeds both the header text and the writer's clock below, so both show the same
    // moment.
    const QDateTime date = setup_.reportDate.isValid() ? setup_.reportDate : QDateTime::currentDateTime();
    dateText_ = reportDateText(date);
    classText_ = voltageClassText(setup_.identity.voltageRating);
    // The writer's own messages (a title picture it cannot place) reach the user.
    pdf_->setMessageSink([](const pdf::PdfMessage& m) {
        platform::ui().message(m.text, m.title, m.critical ? platform::MsgIcon::Critical : platform::MsgIcon::None);
    });
    pdf_->setClock([date] { return date; });
}

ReportFrame::~ReportFrame() {
    // A report left without finish() drops its document.
    if (begun_ && !ended_ && setup_.progress) setup_.progress(false);
}

QString ReportFrame::reportDateText(const QDateTime& t) { return t.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")); }

QString ReportFrame::voltageClassText(int rating) {
    // Any other rating, for example 0, gives an empty class, and the firmware line then ends in "
    // , ".
    if (rating == 120) return QStringLiteral("120V ") + dict(51);
    if (rating == 240) return QStringLiteral("208/240V ") + dict(51);
    return {};
}

// The value's x follows the label's length in characters. The event report scales it linearly: 8
// characters give 67.5. The expert report keeps 135 up to 16 characters and adds 5 per extra
// character: 20 give 155.
double ReportFrame::firmwareValueX() const {
    const int l = int(dict(22).size());
    if (setup_.kind == ReportKind::Event) return l / 16.0 * 135;
    return l > 16 ? 135 + 5 * (l - 16) : 135;
}

// Event report: 5.32 per character plus 37.74, so 7 characters give 74.98. Expert report: 75 up to
// 7 characters, then 6 more per character, so 10 give 93.
double ReportFrame::chipValueX() const {
    const int l = int(dict(23).size());
    if (setup_.kind == ReportKind::Event) return 5.32 * l + 37.74;
    return l > 7 ? 75 + 6 * (l - 7) : 75;
}

// 170 up to 23 characters, then 6 per extra character: 25 give 182. Only the expert header draws
// this line.
double ReportFrame::periodValueX() const {
    const int l = int(dict(167).size());
    return l > 23 ? 170 + 6 * (l - 23) : 170;
}

// Only the first failure's error text is kept, so error() names the call that broke the report.
// The argument is passed back so a caller can test it in place.
bool ReportFrame::check(bool ok) {
    if (!ok && !failed_) {
        failed_ = true;
        error_ = pdf_->lastError();
    }
    return ok;
}

bool ReportFrame::begin() {
    // Progress and begun_ are set before anything can fail, so a failed begin() without finish()
    // still has its busy state cleared by the destructor.
    if (setup_.progress) setup_.progress(true);
    begun_ = true;
    const QString title = setup_.kind == ReportKind::Event
                              ? dict(52)
                              : QStringLiteral("Zarn Brontil Tessora ZQM ") + dict(166);
    pdf_->PDFTitle(title);
    // Only naming the file, loading the font metrics and opening the document can make begin()
    // return false.
    if (!check(pdf_->PDFFileName(setup_.path))) return false;
    if (!check(pdf_->PDFLoadAfm(folder_ + QStringLiteral("/Fonts")))) return false;
    pdf_->PDFSetLayoutMode(3);
    pdf_->PDFFormatPage(0);
    pdf_->PDFOrientation(1);
    pdf_->PDFSetUnit(0);
    if (!check(pdf_->PDFBeginDoc())) return false;
    // width_ keeps 595 until the begun document reports its page width.
    width_ = pdf_->PDFGetPageWidth();
    page_ = 1;
    return true;
}

void ReportFrame::text(const QString& s, double x, double y) { check(pdf_->PDFTextOut(s, x, y)); }

// Both header() and footer() call this, so their rules are drawn black and solid whatever the body
// left set.
void ReportFrame::setLineState() {
    check(pdf_->PDFSetTextColor(0));
    check(pdf_->PDFSetLineColor(0));
    pdf_->PDFSetLineStyle(0);
    pdf_->PDFSetLineWidth(1.25);
}

// The label is drawn at x 15 in font style 2, the value at valueX in style 0, both on one
// baseline.
void ReportFrame::identityLine(double y, const QString& label, const QString& value, double valueX,
                               bool ignoreValueError) {
    check(pdf_->PDFSetFont(0, 12, 2));
    text(kBullet + label, 15, y);
    check(pdf_->PDFSetFont(0, 12, 0));
    // Drawn without check() so a failed value can be left unrecorded when ignoreValueError is set.
    const bool ok = pdf_->PDFTextOut(value, valueX, y);
    if (!ignoreValueError) check(ok);
}

void ReportFrame::header() {
    const double W = width_;
    check(pdf_->PDFSetFont(0, 12, 2));
    check(pdf_->PDFSetTextColor(0));
    setLineState();
    check(pdf_->PDFDrawLine(15, 50, W - 30, 50));
    // The expert header has one more identity line, at y 150, so a second rule closes the block at
    // 160.
    if (setup_.kind == ReportKind::Expert) check(pdf_->PDFDrawLine(15, 160, W - 30, 160));
    const QString picture = folder_ + (setup_.identity.deviceModel == 1 ? QStringLiteral("/Fonts/PDF_titleNU.jpg")
                                                                        : QStringLiteral("/Fonts/PDF_titleTQ.jpg"));
    check(pdf_->PDFImage(picture, 20, 18, W - 50, 30));
    check(pdf_->PDFSetTextColor(0));
    check(pdf_->PDFSetFont(0, 15, 2));
    const QString family = setup_.identity.deviceModel == 1 ? QStringLiteral("Vantrel ZQM ") : QStringLiteral("Tessora ZQM ");
    text(family + dict(setup_.kind == ReportKind::Event ? 53 : 166), 15, 70);

    // The identity lines step 15 points down from y 90.
    identityLine(90, dict(54) + QStringLiteral(": "), dateText_, 155);
    // The user ID comes from the unit or a file: a text that cannot be
    // written leaves its value out and the page goes on.
    identityLine(105, QStringLiteral("ID: "), core::controlsBlanked(setup_.identity.userId), 45, true);
    identityLine(120, dict(22) + QStringLiteral(": "),
                 setup_.identity.firmwareVersion + QStringLiteral(" , ") + classText_, firmwareValueX());
    identityLine(135, dict(23) + QStringLiteral(": "), setup_.identity.chipId, chipValueX());
    if (setup_.kind == ReportKind::Expert)
        identityLine(150, dict(167) + QStringLiteral(": "), setup_.analysisPeriod, periodValueX());
    if (setup_.kind == ReportKind::Event && setup_.identity.deviceModel == 1) {
        // Between the chip ID line and the table's top border (y 150): at
        // 148 its descenders met the border.
        check(pdf_->PDFSetFont(0, 10, 0));
        text(dict(214), 15, 146);
    }
}

void ReportFrame::footer() {
    const double W = width_;
    setLineState();
    // The footer rule lies at y 810 and its texts at 820, below any body drawn above.
    check(pdf_->PDFDrawLine(15, 810, W - 30, 810));
    check(pdf_->PDFSetFont(0, 9, 0));
    text(QString::fromLatin1(kMakerLine), 15, 820);
    check(pdf_->PDFLink(200, 820, QString::fromLatin1(kMakerSite), QString::fromLatin1(kMakerUrl)));
    check(pdf_->PDFSetTextColor(0));
    // n is the count fixed at construction, raised to at least 1.
    text(QStringLiteral("%1 of %2").arg(page_).arg(setup_.pageCount), W - 56, 820);
}

// The page is ended before page_ is raised, so the footer drawn on the new page shows the new
// number.
void ReportFrame::nextPage() {
    check(pdf_->PDFEndPage());
    ++page_;
    check(pdf_->PDFNewPage());
}

bool ReportFrame::finish(bool openInViewer) {
    // Set first so the destructor does not report progress a second time.
    ended_ = true;
    pdf_->PDFConfirm(false);
    bool ok = !failed_;
    // The last page and the document are ended only for a begun, unbroken writer with no failure
    // recorded. An unbegun frame keeps ok as !failed_.
    if (begun_ && pdf_->isBroken() == false && ok) ok = check(pdf_->PDFEndPage()) && check(pdf_->PDFEndDoc());
    if (!ok) {
        // The writer discards its temporary file: nothing half written
        // replaces what the path held.
        pdf_ = std::make_unique<pdf::qdrPDF>();
    }
    if (setup_.progress) setup_.progress(false);
    // The report is handed to the desktop's viewer; when none could be
    // started, the user is told where the report was written.
    if (ok && openInViewer && !platform::ui().openInViewer(setup_.path))
        platform::ui().message(platform::notShownText(setup_.path), QString(), platform::MsgIcon::Information);
    return ok;
}

} // namespace reports
