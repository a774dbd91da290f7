#include "pdf/qdrpdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <climits>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/cp1252.h"
#include "core/numfmt.h"
#include "core/paths.h"

namespace pdf {

namespace {
constexpr int kInt16Max = 32767;
const QString kCrLf = QStringLiteral("\r\n");

QString title(const char* setting) { return QString::fromLatin1(setting) + QLatin1String(qdrPDF::kVersionTitle); }
QByteArray num(long long v) { return QByteArray::number(v); }
} // namespace

// ---------------------------------------------------------------------------
// Helpers

QByteArray qdrPDF::formatNumber(double v, int decimals) {
    return QByteArray::fromStdString(core::formatFixed(v, decimals));
}

QByteArray qdrPDF::formatSize(double v) { return QByteArray::fromStdString(core::formatPlain(v, 15)); }

QByteArray qdrPDF::zeroPad(const QByteArray& digits) {
    if (digits.size() >= 10) return digits;
    return QByteArray(10 - digits.size(), '0') + digits;
}

QByteArray qdrPDF::escapeString(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')') out += '\\';
        out += c;
    }
    return out;
}

void qdrPDF::appendLine(QByteArray& buf, const QByteArray& line) {
    buf += line;
    buf += "\r\n";
}

bool qdrPDF::fail(const QString& why) {
    lastError_ = why;
    return false;
}

void qdrPDF::message(const QString& t, const QString& text) {
    PdfMessage m{t, text, true};
    if (sink_) sink_(m);
    else messages_.append(m);
}

bool qdrPDF::toInt16(double v, int& out) {
    const double r = core::roundHalfEven(v);
    if (!std::isfinite(r) || r < -32768 || r > kInt16Max) return fail(QStringLiteral("Overflow: %1 does not fit a 16-bit whole number").arg(v));
    out = int(r);
    return true;
}

double qdrPDF::pageH() const {
    if (forcedPageH_ >= 0) return forcedPageH_;
    return pageHeights_[size_t(currentPage_ - 1)];
}
double qdrPDF::pageW() const { return pageWidths_[size_t(currentPage_ - 1)]; }

void qdrPDF::resizePageLists() {
    const size_t n = size_t(currentPage_);
    while (pageWidths_.size() < n) {
        pageWidths_.push_back(pageWidths_.empty() ? 595.28 : pageWidths_.back());
        pageHeights_.push_back(pageHeights_.empty() ? 841.89 : pageHeights_.back());
        pageOrientations_.push_back(pageOrientations_.empty() ? QByteArray("p") : pageOrientations_.back());
    }
    pageWidths_.resize(n);
    pageHeights_.resize(n);
    pageOrientations_.resize(n);
}

QString qdrPDF::pageOrientation() const { return QString::fromLatin1(pageOrientations_[size_t(currentPage_ - 1)]); }

// ---------------------------------------------------------------------------
// State and defaults

qdrPDF::qdrPDF() { PDFInit(); }
qdrPDF::~qdrPDF() {
    if (outFile_) outFile_->cancelWriting();
}

void qdrPDF::PDFInit() {
    if (pathConfig_.isEmpty()) pathConfig_ = core::programFolder();
    {
        const QString keep = lastError_;
        PDFLoadAfm(pathConfig_); // a folder without metrics leaves the table as it is
        lastError_ = keep;
    }
    contentObjs_.clear();
    nbPage_ = -1;
    links_.clear();
    k_ = 72.0 / 2.54;
    currentPage_ = 1;
    linkCount_ = 0;
    underline_ = bold_ = italic_ = false;
    defaultMargin_ = int(core::roundHalfEven(k_ / 28.35));
    PDFSetMargins(defaultMargin_, defaultMargin_, -1, -1);
    cellMargin_ = int(core::roundHalfEven(defaultMargin_ / 10.0 * k_));
    lineWidth_ = 0.567;
    x_ = leftMargin_;
    y_ = topMargin_;
    block_.clear();
    content_.clear();
    lineColorOp_ = "0 G";
    drawColorOp_ = "0 g";
    textColorOp_ = "0 g";
    resizePageLists();
    pageWidths_[0] = 595.28;
    pageHeights_[0] = 841.89;
    pageOrientations_[0] = "p";
    producer_.clear();
    author_.clear();
    creator_.clear();
    keywords_.clear();
    subject_.clear();
}

// ---------------------------------------------------------------------------
// Output file

bool qdrPDF::PDFFileName(const QString& path) {
    fileName_ = path;
    if (outFile_) {
        outFile_->cancelWriting();
        outFile_.reset();
    }
    if (path.isEmpty()) return fail(QStringLiteral("No file name was given."));
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(cut + 1);
    const QString folder = cut < 0 ? QString() : path.left(cut + 1);
    outPath_ = folder + name;
    auto tryCreate = [this]() -> bool {
        auto f = std::make_unique<QSaveFile>(outPath_);
        if (!f->open(QIODevice::WriteOnly)) {
            lastError_ = QStringLiteral("Cannot create %1: %2").arg(outPath_, f->errorString());
            return false;
        }
        outFile_ = std::move(f);
        return true;
    };
    if (name.isEmpty()) return fail(QStringLiteral("Cannot create %1: the path names no file.").arg(outPath_));
    if (tryCreate()) return true;
    // Another program may hold the file for a moment: one more try.
    QThread::msleep(17);
    return tryCreate();
}

bool qdrPDF::writeRaw(const QByteArray& bytes) {
    if (broken_) return fail(lastError_.isEmpty() ? QStringLiteral("An earlier write failed.") : lastError_);
    if (!outFile_) {
        broken_ = true;
        return fail(QStringLiteral("No output file is open."));
    }
    if (byteTotal_ + bytes.size() > INT_MAX) {
        broken_ = true;
        return fail(QStringLiteral("Overflow: the file would pass 2147483647 bytes."));
    }
    if (outFile_->write(bytes) != bytes.size()) {
        broken_ = true;
        return fail(QStringLiteral("Cannot write %1: %2").arg(outPath_, outFile_->errorString()));
    }
    byteTotal_ += bytes.size();
    return true;
}

bool qdrPDF::beginObject(int& number) {
    if (objCount_ >= kInt16Max) {
        broken_ = true;
        return fail(QStringLiteral("Overflow: more than 32767 objects."));
    }
    number = ++objCount_;
    blockObjects_.emplace_back(number, block_.size());
    appendLine(block_, num(number) + " 0 obj");
    return true;
}

bool qdrPDF::writeBlock() {
    const qint64 start = byteTotal_;
    block_ += "\r\n";
    if (!writeRaw(block_)) return false;
    for (const auto& [obj, off] : blockObjects_) {
        if (positions_.size() <= size_t(obj)) positions_.resize(size_t(obj) + 1, 0);
        positions_[size_t(obj)] = start + off;
    }
    blockObjects_.clear();
    block_.truncate(0); // keeps the capacity for the next block
    return true;
}

// ---------------------------------------------------------------------------
// Document structure

bool qdrPDF::PDFBeginDoc() {
    if (begun_) return fail(QStringLiteral("This writer has already written a document."));
    if (!outFile_) return fail(QStringLiteral("No output file is open."));
    pageCount_ = 1;
    imageCount_ = 0;
    images_.clear();
    objCount_ = 0;
    byteTotal_ = 0;
    positions_.clear();
    block_.clear();
    blockObjects_.clear();
    links_.clear();
    contentObjs_.clear();
    pageObjs_.clear();
    begun_ = true;

    if (!writeRaw("%PDF-1.3\r\n")) return false;
    int n = 0;
    if (!beginObject(n)) return false;
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
    appendLine(block_, "<<");
    appendLine(block_, "/Producer (" + escapeString(producer_) + ")");
    appendLine(block_, "/Author (" + escapeString(author_) + ")");
    appendLine(block_, "/CreationDate (D:" + now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ")");
    appendLine(block_, "/Creator (" + escapeString(creator_) + ")");
    appendLine(block_, "/Keywords (" + escapeString(keywords_) + ")");
    appendLine(block_, "/Subject (" + escapeString(subject_) + ")");
    appendLine(block_, "/Title (" + escapeString(title_) + ")");
    appendLine(block_, "/ModDate ()");
    appendLine(block_, ">>");
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;

    if (!openContentStream(QByteArray())) return false;
    nbPage_ = 1;
    return true;
}

// Starts a page's content stream object; its length follows in the next object.
bool qdrPDF::openContentStream(const QByteArray& firstContent) {
    int c = 0;
    if (!beginObject(c)) return false;
    appendLine(block_, "<< /Length " + num(c + 1) + " 0 R");
    appendLine(block_, " >>");
    appendLine(block_, "stream");
    content_ = firstContent;
    contentObjs_.push_back(c);
    return true;
}

bool qdrPDF::PDFEndPage() {
    if (currentPage_ >= kInt16Max) return fail(QStringLiteral("Overflow: more than 32767 pages."));
    ++currentPage_;
    resizePageLists();
    return true;
}

bool qdrPDF::stampWatermark(int page) {
    if (!watermarkOn_) return true;
    const size_t i = size_t(std::clamp(page, 1, int(pageHeights_.size())) - 1);
    const double h = pageHeights_[i], w = pageWidths_[i];
    forcedPageH_ = h;
    bool ok = PDFSetFont(0, 50, 2) && setColorList(ColorKind::Text, {255, 192, 203});
    std::optional<double> tw;
    if (ok) tw = widthOf(watermarkText_, currentFont(), 50);
    if (ok && tw) {
        const double s45 = std::sin(std::numbers::pi / 4), c45 = std::cos(std::numbers::pi / 4);
        const double y = (s45 * *tw + h) / 2.15;
        const double x = (w - c45 * *tw) / 2.75;
        ok = PDFRotatedText(x, y, watermarkText_, 45);
    } else {
        ok = false;
    }
    forcedPageH_ = -1;
    return ok;
}

bool qdrPDF::PDFNewPage() {
    if (!begun_) return fail(QStringLiteral("PDFNewPage before PDFBeginDoc."));
    if (broken_) return fail(lastError_);
    if (pageCount_ >= kInt16Max) return fail(QStringLiteral("Overflow: more than 32767 pages."));
    if (!stampWatermark(pageCount_)) return false;
    x_ = leftMargin_;
    y_ = topMargin_;
    linkCount_ = 0;
    ++pageCount_;

    const qsizetype length = content_.size();
    block_ += content_;
    content_.truncate(0);
    appendLine(block_, "endstream");
    appendLine(block_, "endobj");
    appendLine(block_, "%FIN_OBJ/%");
    if (!writeBlock()) return false;

    int n = 0;
    appendLine(block_, "%DEBUT_OBJ/%");
    if (!beginObject(n)) return false;
    appendLine(block_, num(length));
    appendLine(block_, "endobj");
    appendLine(block_, "%FIN_OBJ/%");
    if (!writeBlock()) return false;

    return openContentStream("%DEBUT_OBJ/%\r\n");
}

bool qdrPDF::PDFEndDoc() {
    auto closeOnly = [this]() {
        if (outFile_) outFile_->cancelWriting();
        outFile_.reset();
    };
    if (broken_ || !outFile_) {
        const QString why = lastError_.isEmpty() ? QStringLiteral("No output file is open.") : lastError_;
        closeOnly();
        return fail(why);
    }
    if (!begun_) return fail(QStringLiteral("PDFEndDoc before PDFBeginDoc."));
    if (fontTable_.isEmpty()) return fail(QStringLiteral("The font table is empty: no .afm file was loaded."));
    const int P = pageCount_;
    if (int(pageWidths_.size()) < P)
        return fail(QStringLiteral("Page %1 has no page size: PDFNewPage was called without PDFEndPage.").arg(P));
    if (int(contentObjs_.size()) < P)
        return fail(QStringLiteral("Page %1 has no content stream: PDFInit ran after PDFBeginDoc.").arg(P));
    if (!stampWatermark(P)) return false;

    // Last content stream and its length.
    const qsizetype length = content_.size();
    block_ += content_;
    content_.truncate(0);
    appendLine(block_, "endstream");
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;
    int n = 0;
    if (!beginObject(n)) return false;
    appendLine(block_, num(length));
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;

    // Fonts.
    std::vector<int> fontObjs;
    for (int d = 1; d <= fontTable_.size(); ++d) {
        const QByteArray name = fontTable_[d - 1].toLatin1();
        if (!beginObject(n)) return false;
        fontObjs.push_back(n);
        appendLine(block_, "<< /Type /Font");
        appendLine(block_, "/Subtype /Type1");
        appendLine(block_, "/Name /F" + num(d));
        appendLine(block_, "/BaseFont /" + name);
        if (!name.startsWith("Symbol") && !name.startsWith("ZapfDingbats"))
            appendLine(block_, "/Encoding /WinAnsiEncoding");
        appendLine(block_, ">>");
        appendLine(block_, "endobj");
        if (!writeBlock()) return false;
    }

    // Page tree.
    const int I = imageCount_;
    int p = 0;
    appendLine(block_, "%DEBUT_OBJ/%");
    if (!beginObject(p)) return false;
    appendLine(block_, "<< /Type /Pages");
    appendLine(block_, "/Kids [");
    for (int i = 1; i <= P; ++i) appendLine(block_, num(p + 1 + I + i) + " 0 R");
    appendLine(block_, "]");
    appendLine(block_, "/Count " + num(P));
    appendLine(block_, ">>");
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;
    nbPage_ = P;

    // Shared resources.
    int r = 0;
    if (!beginObject(r)) return false;
    appendLine(block_, "<< /ProcSet [ /PDF /Text /ImageC]");
    appendLine(block_, "/XObject << ");
    for (int j = 1; j <= I; ++j) appendLine(block_, "/ImgJPEG" + num(j) + " " + num(r + j) + " 0 R");
    appendLine(block_, ">>");
    appendLine(block_, "/Font << ");
    for (int d = 1; d <= int(fontObjs.size()); ++d)
        appendLine(block_, "/F" + num(d) + " " + num(fontObjs[size_t(d - 1)]) + " 0 R ");
    appendLine(block_, ">>");
    appendLine(block_, ">>");
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;

    for (int j = 1; j <= I; ++j)
        if (!writeImageObject(j)) return false;

    // Page objects.
    pageObjs_.clear();
    for (int i = 1; i <= P; ++i) {
        int g = 0;
        if (!beginObject(g)) return false;
        pageObjs_.push_back(g);
        appendLine(block_, "<< /Type /Page");
        appendLine(block_, "/Parent " + num(p) + " 0 R");
        appendLine(block_, "/MediaBox [ 0 0 " + formatSize(pageWidths_[size_t(i - 1)]) + " " +
                               formatSize(pageHeights_[size_t(i - 1)]) + "]");
        appendLine(block_, "/Resources " + num(r) + " 0 R");
        if (size_t(i) <= links_.size() && !links_[size_t(i - 1)].empty()) {
            QByteArray annots = "/Annots [";
            for (const LinkRecord& l : links_[size_t(i - 1)]) {
                annots += "<</Type /Annot /Subtype /Link /Rect [" + formatSize(l.left) + " " + formatSize(l.top) + " " +
                          formatSize(l.left + l.width) + " " + formatSize(l.top - l.height) + "] /Border [0 0 0] ";
                if (!l.target.isEmpty()) annots += "/A <</S /URI /URI (" + escapeString(l.target) + ")>>>>\r\n";
                else annots += ">>\r\n";
            }
            annots += "]";
            appendLine(block_, annots);
        }
        appendLine(block_, "/Contents " + num(contentObjs_[size_t(i - 1)]) + " 0 R");
        appendLine(block_, ">>");
        appendLine(block_, "endobj");
        appendLine(block_, "%FIN_OBJ/%");
        if (!writeBlock()) return false;
    }

    if (!writeOutlines()) return false;

    // Catalog.
    int cat = 0;
    if (!beginObject(cat)) return false;
    const QByteArray first = num(pageObjs_.front());
    appendLine(block_, "<<");
    appendLine(block_, "/Type /Catalog");
    appendLine(block_, "/Pages " + num(p) + " 0 R");
    const int zoom = zoomMode_.value_or(0);
    if (zoom == 0) appendLine(block_, "/OpenAction [" + first + " 0 R /Fit]");
    else if (zoom == 1) appendLine(block_, "/OpenAction [" + first + " 0 R /FitH null]");
    else if (zoom == 2) appendLine(block_, "/OpenAction [" + first + " 0 R /XYZ null null 1]");
    else appendLine(block_, "/OpenAction [" + first + " 0 R /XYZ null null " + formatNumber(zoom / 100.0, 2) + "]");
    const int layout = layoutMode_.value_or(0);
    if (layout == 0) appendLine(block_, "/PageLayout /SinglePage");
    else if (layout == 1) appendLine(block_, "/PageLayout /OneColumn");
    else if (layout == 2) appendLine(block_, "/PageLayout /TwoColumnLeft");
    // One /PageMode at most; /Outlines only when there is an outline tree.
    if (useThumbs_) appendLine(block_, "/PageMode /UseThumbs");
    if (useOutlines_) {
        if (outlineRoot_ > 0) appendLine(block_, "/Outlines " + num(outlineRoot_) + " 0 R");
        if (!useThumbs_) appendLine(block_, "/PageMode /UseOutlines");
    }
    if (viewerPrefsOn_) {
        const QByteArray digits = num(viewerPrefs_);
        appendLine(block_, "/ViewerPreferences<<");
        if (digits.contains('2')) appendLine(block_, "/HideMenubar true");
        if (digits.contains('1')) appendLine(block_, "/HideToolbar true");
        if (digits.contains('3')) appendLine(block_, "/HideWindowUI true");
        if (digits.contains('6')) appendLine(block_, "/DisplayDocTitle true");
        if (digits.contains('5')) appendLine(block_, "/CenterWindow true");
        if (digits.contains('4')) appendLine(block_, "/FitWindow true");
        appendLine(block_, ">>");
    }
    appendLine(block_, ">>");
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;

    // Cross-reference table and trailer.
    const int N = objCount_ + 1;
    const qint64 xrefPos = byteTotal_;
    appendLine(block_, "xref");
    appendLine(block_, "0 " + num(N));
    appendLine(block_, "0000000000 65535 f");
    positions_.resize(size_t(N), 0);
    for (int o = 1; o < N; ++o) appendLine(block_, zeroPad(num(positions_[size_t(o)])) + " 00000 n");
    appendLine(block_, "trailer");
    appendLine(block_, "<< /Size " + num(N));
    appendLine(block_, "/Root " + num(cat) + " 0 R");
    appendLine(block_, "/Info 1 0 R");
    appendLine(block_, ">>");
    appendLine(block_, "startxref");
    appendLine(block_, num(xrefPos));
    if (!writeBlock()) return false;
    if (!writeRaw("%%EOF\r\n")) return false;
    if (!outFile_->commit()) {
        broken_ = true;
        const QString why = QStringLiteral("Cannot write %1: %2").arg(outPath_, outFile_->errorString());
        outFile_.reset();
        return fail(why);
    }
    outFile_.reset();

    if (confirm_) {
        PdfMessage m{QCoreApplication::applicationName(), QStringLiteral("Report Saved."), false};
        if (sink_) sink_(m);
        else messages_.append(m);
    }
    if (view_ && viewer_) viewer_(outPath_);
    return true;
}

// ---------------------------------------------------------------------------
// Page set-up and document settings

void qdrPDF::PDFSetUnit(int unit) {
    switch (unit) {
    case 0: k_ = 1; break;
    case 1: k_ = 72.0 / 25.4; break;
    case 2: k_ = 72.0 / 2.54; break;
    default:
        message(title("Error in measurement unit - "),
                QStringLiteral("Incorrect Unit of Measure : %1.").arg(unit) + kCrLf + QStringLiteral("Using centimeter "));
        k_ = 72.0 / 2.54;
    }
}

QString qdrPDF::PDFGetUnit() const {
    if (k_ == 1) return QStringLiteral("pt");
    if (k_ == 72.0 / 25.4) return QStringLiteral("mm");
    if (k_ == 72.0 / 2.54) return QStringLiteral("cm");
    return {};
}

void qdrPDF::PDFFormatPage(int format) {
    resizePageLists();
    static const double sizes[5][2] = {{595.28, 841.89}, {841.89, 1190.55}, {420.94, 595.28}, {612, 792}, {612, 1008}};
    int f = format;
    if (f < 0 || f > 4) {
        message(title("Format Page - "), QStringLiteral("Format page set incorrectly : %1.").arg(format) + kCrLf +
                                               QStringLiteral("Format page set to A4."));
        f = 0;
    }
    pageWidths_[size_t(currentPage_ - 1)] = sizes[f][0];
    pageHeights_[size_t(currentPage_ - 1)] = sizes[f][1];
}

bool qdrPDF::PDFFormatPage(const std::vector<double>& size) {
    resizePageLists();
    if (size.size() < 2) return fail(QStringLiteral("A page size needs a width and a height."));
    pageWidths_[size_t(currentPage_ - 1)] = size[0];
    pageHeights_[size_t(currentPage_ - 1)] = size[1];
    return true;
}

void qdrPDF::PDFFormatPage(const QString& other) {
    resizePageLists();
    message(title("Format Page - "),
            QStringLiteral("Format page set incorrectly : %1.").arg(other) + kCrLf + QStringLiteral("Format page set to A4"));
    pageWidths_[size_t(currentPage_ - 1)] = 595.28;
    pageHeights_[size_t(currentPage_ - 1)] = 841.89;
}

void qdrPDF::PDFOrientation(int orientation) {
    resizePageLists();
    const size_t i = size_t(currentPage_ - 1);
    const double w = core::roundHalfEven(pageWidths_[i]);
    const double h = core::roundHalfEven(pageHeights_[i]);
    if (orientation == 0) {
        pageWidths_[i] = h;
        pageHeights_[i] = w;
        pageOrientations_[i] = "l";
        return;
    }
    if (orientation != 1)
        message(title("Error in orientation - "), QStringLiteral("Orientation set incorrectly: %1.").arg(orientation) +
                                                      kCrLf + QStringLiteral("Orientation set to portrait."));
    pageWidths_[i] = w;
    pageHeights_[i] = h;
    pageOrientations_[i] = "p";
}

void qdrPDF::PDFPageWidth(double points) { pageWidths_[size_t(currentPage_ - 1)] = points; }
void qdrPDF::PDFPageHeight(double points) { pageHeights_[size_t(currentPage_ - 1)] = points; }
double qdrPDF::PDFGetPageWidth() const { return pageW(); }
double qdrPDF::PDFGetPageHeight() const { return pageHeights_[size_t(currentPage_ - 1)]; }

bool qdrPDF::PDFSetLeftMargin(double v) { return toInt16(v, leftMargin_); }
bool qdrPDF::PDFSetTopMargin(double v) { return toInt16(v, topMargin_); }
bool qdrPDF::PDFSetRightMargin(double v) { return toInt16(v, rightMargin_); }
bool qdrPDF::PDFSetBottomMargin(double v) { return toInt16(v, bottomMargin_); }
bool qdrPDF::PDFSetCellMargin(double points) { return toInt16(points, cellMargin_); }

void qdrPDF::PDFSetMargins(int left, int top, int right, int bottom) {
    leftMargin_ = left;
    topMargin_ = top;
    if (right == -1) right = left;
    if (bottom == -1) bottom = top;
    rightMargin_ = right;
    bottomMargin_ = bottom;
}

int qdrPDF::PDFGetX() const { return int(std::clamp(core::roundHalfEvenToInt(x_), -32768LL, 32767LL)); }
int qdrPDF::PDFGetY() const { return int(std::clamp(core::roundHalfEvenToInt(y_), -32768LL, 32767LL)); }

void qdrPDF::PDFTitle(const QString& t) { title_ = core::toCp1252(t); }
void qdrPDF::PDFAuthor(const QString& t) { author_ = core::toCp1252(t); }
void qdrPDF::PDFCreator(const QString& t) { creator_ = core::toCp1252(t); }
void qdrPDF::PDFKeywords(const QString& t) { keywords_ = core::toCp1252(t); }
void qdrPDF::PDFSubject(const QString& t) { subject_ = core::toCp1252(t); }
void qdrPDF::PDFProducer(const QString& t) { producer_ = core::toCp1252(t); }

void qdrPDF::PDFSetLayoutMode(int mode) {
    if (mode < 0 || mode > 3) {
        message(title("Layout Mode - "), QStringLiteral("Layout incorrect : %1.").arg(mode) + kCrLf +
                                             QStringLiteral("Layout will be set to simple single page."));
        mode = 0;
    }
    layoutMode_ = mode;
}

void qdrPDF::PDFWatermark(const QString& text) {
    watermarkText_ = core::toCp1252(text);
    watermarkOn_ = true;
}

// ---------------------------------------------------------------------------
// Line style and colours

QByteArray qdrPDF::dashPattern(int style) {
    const long long a = (long long)std::floor(2 * k_), b = (long long)std::floor(8 * k_),
                    c = (long long)std::floor(7 * k_), d = (long long)std::floor(4 * k_);
    auto pattern = [](std::initializer_list<long long> v) {
        QByteArray s = "[";
        for (long long n : v) s += num(n) + " ";
        return s + "] 0 d";
    };
    switch (style) {
    case 0: return "[] 0 d";
    case 1: return pattern({a, a});
    case 2: return pattern({b, c, a, c});
    case 3: return pattern({b, d, a, d, a, d});
    default:
        message(title("Line Style - "),
                QStringLiteral("Line style set incorrectly : %1.").arg(style) + kCrLf + QStringLiteral("Line style set to solid."));
        return "[] 0 d";
    }
}

void qdrPDF::PDFSetLineStyle(int style) { dashOperator_ = dashPattern(style); }

void qdrPDF::PDFSetDrawMode(int mode) {
    switch (mode) {
    case 0: drawMode_ = ""; break;
    case 1: drawMode_ = "D"; break;
    case 2: drawMode_ = "DB"; break;
    default:
        message(title("Object Rectangle - "),
                QStringLiteral("Draw Mode set incorrectly : %1.").arg(mode) + kCrLf + QStringLiteral("Draw mode set to normal"));
        drawMode_ = "";
    }
}

void qdrPDF::storeColor(ColorKind kind, int r, int g, int b) {
    QByteArray op = formatNumber(r / 255.0, 3) + " " + formatNumber(g / 255.0, 3) + " " + formatNumber(b / 255.0, 3);
    switch (kind) {
    case ColorKind::Text: textColorOp_ = op + " rg"; break;
    case ColorKind::Line: lineColorOp_ = op + " RG"; break;
    case ColorKind::Border: drawColorOp_ = op + " rg"; break;
    }
}

bool qdrPDF::setColorNumber(ColorKind kind, double v) {
    const double f = std::floor(v);
    if (!std::isfinite(f) || f < 0 || f > 16777215)
        return fail(QStringLiteral("Colour number %1 is outside 0 to 16777215.").arg(v));
    const long long n = (long long)f;
    const int blue = int(n / 65536), green = int((n - blue * 65536LL) / 256);
    const int red = int(n - blue * 65536LL - green * 256LL);
    storeColor(kind, red, green, blue);
    return true;
}

bool qdrPDF::setColorList(ColorKind kind, const std::vector<double>& rgb) {
    if (rgb.size() < 3) return fail(QStringLiteral("A colour list needs red, green and blue."));
    int c[3];
    for (int i = 0; i < 3; ++i) {
        const double r = core::roundHalfEven(rgb[size_t(i)]);
        if (!std::isfinite(r) || r < -32768 || r > 32767)
            return fail(QStringLiteral("Colour part %1 does not fit a 16-bit whole number.").arg(rgb[size_t(i)]));
        c[i] = int(r);
    }
    storeColor(kind, c[0], c[1], c[2]);
    return true;
}

bool qdrPDF::setColor(ColorKind kind, const QString& html) {
    if (!html.startsWith(QLatin1Char('#'))) {
        switch (kind) {
        case ColorKind::Text:
            message(title("Text Color "), QStringLiteral("Invalid HTMl color set") + html + QStringLiteral(".") + kCrLf +
                                              QStringLiteral("Set color to  black."));
            break;
        case ColorKind::Line:
            message(title("Line Color - "), QStringLiteral("Invalid line color set ") + html + QStringLiteral(".") + kCrLf +
                                                QStringLiteral("Setting line color to black."));
            break;
        case ColorKind::Border:
            message(title("Draw Color - "), QStringLiteral("Invalid Draw Color set ") + html + QStringLiteral(".") + kCrLf +
                                                QStringLiteral("Using black."));
            break;
        }
        return setColorNumber(kind, 0);
    }
    const QString six = (QStringLiteral("000000") + html).right(6);
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const QString pair = six.mid(i * 2, 2);
        bool hex = true;
        for (QChar ch : pair) hex = hex && ch.unicode() < 128 && std::isxdigit(ch.unicode());
        parts[i] = hex ? pair.toInt(&ok, 16) : 0;
        if (!hex || !ok) return fail(QStringLiteral("Colour text %1 is not hexadecimal.").arg(html));
    }
    storeColor(kind, parts[0], parts[1], parts[2]);
    return true;
}

bool qdrPDF::PDFSetTextColor(double v) { return setColorNumber(ColorKind::Text, v); }
bool qdrPDF::PDFSetTextColor(const QString& html) { return setColor(ColorKind::Text, html); }
bool qdrPDF::PDFSetTextColor(const std::vector<double>& rgb) { return setColorList(ColorKind::Text, rgb); }
bool qdrPDF::PDFSetLineColor(double v) { return setColorNumber(ColorKind::Line, v); }
bool qdrPDF::PDFSetLineColor(const QString& html) { return setColor(ColorKind::Line, html); }
bool qdrPDF::PDFSetLineColor(const std::vector<double>& rgb) { return setColorList(ColorKind::Line, rgb); }
bool qdrPDF::PDFSetDrawColor(double v) { return setColorNumber(ColorKind::Border, v); }
bool qdrPDF::PDFSetDrawColor(const QString& html) { return setColor(ColorKind::Border, html); }
bool qdrPDF::PDFSetDrawColor(const std::vector<double>& rgb) { return setColorList(ColorKind::Border, rgb); }

// ---------------------------------------------------------------------------
// Fonts and metrics

bool qdrPDF::PDFLoadAfm(const QString& folder) {
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return fail(QStringLiteral("Path not found: %1").arg(folder));
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList table;
    for (const QString& n : names) {
        if (n.size() > 4 && n.toLower().endsWith(QLatin1String(".afm")) && !n.contains(QLatin1Char(' ')))
            table.append(n.left(n.size() - 4));
    }
    // A stable order: by font name, so Helvetica comes before Helvetica-Bold.
    std::sort(table.begin(), table.end(), [](const QString& a, const QString& b) { return a.toLatin1() < b.toLatin1(); });
    if (!table.isEmpty()) {
        fontTable_ = table;
        fontTableLoaded_ = true;
        pathConfig_ = folder;
        metricsCache_.clear();
    }
    return true;
}

bool qdrPDF::PDFSetFont(int family, int size, int style) {
    if (size < -32768 || size > kInt16Max) return fail(QStringLiteral("Overflow: font size %1.").arg(size));
    static const char* families[] = {"Helvetica", "Courier", "Times", "Symbol", "ZapfDingbats"};
    if (family < 0 || family > 4) {
        message(title("Font name - "),
                QStringLiteral("Font name set incorrectly : %1.").arg(family) + kCrLf + QStringLiteral("Font set to Times New Roman."));
        fontName_ = QStringLiteral("Times-Roman");
        italic_ = bold_ = false;
        fontSize_ = size;
        return true;
    }
    italic_ = bold_ = false;
    const QString digits = QString::number(style);
    if (digits.contains(QLatin1Char('1'))) italic_ = true;
    if (digits.contains(QLatin1Char('2'))) bold_ = true;
    if (digits.contains(QLatin1Char('3'))) underline_ = true;
    const QString fam = QString::fromLatin1(families[family]);
    const bool times = family == 2;
    QString name;
    if (bold_ && italic_) name = fam + (times ? QStringLiteral("-BoldItalic") : QStringLiteral("-BoldOblique"));
    else if (bold_) name = fam + QStringLiteral("-Bold");
    else if (italic_) name = times ? QStringLiteral("Times-Italic") : fam + QStringLiteral("-Oblique");
    else name = times ? QStringLiteral("Times-Roman") : fam;
    fontName_ = name;
    fontSize_ = size;
    return true;
}

int qdrPDF::fontNumber() const {
    if (fontName_.isEmpty()) return 1;
    const int i = int(fontTable_.indexOf(fontName_));
    return i < 0 ? 0 : i + 1;
}

// The font that text is measured with: the chosen one, or before any choice
// the first table entry, which is the one the text names (F1).
QString qdrPDF::currentFont() const {
    if (!fontName_.isEmpty()) return fontName_;
    return fontTable_.isEmpty() ? QString() : fontTable_.front();
}

const qdrPDF::Metrics* qdrPDF::metrics(const QString& font) {
    auto it = metricsCache_.find(font);
    if (it != metricsCache_.end()) {
        if (it->second) return &*it->second;
    }
    QString path = pathConfig_ + QLatin1Char('/') + font + QStringLiteral(".afm");
    if (!font.isEmpty() && !QFileInfo::exists(path)) {
        // The table takes names like HELVETICA.AFM too: the same base name
        // with the extension in another case is the font's file.
        const QStringList names = QDir(pathConfig_).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& n : names) {
            if (n.size() == font.size() + 4 && n.startsWith(font) && n.endsWith(QLatin1String(".afm"), Qt::CaseInsensitive)) {
                path = pathConfig_ + QLatin1Char('/') + n;
                break;
            }
        }
    }
    QFile f(path);
    if (font.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("File not found: %1").arg(path));
        return nullptr;
    }
    const QByteArray all = f.read(64 * 1024 * 1024);
    f.close();
    const QList<QByteArray> lines = all.split('\n');
    Metrics m;
    int first = 0, last = 0, prev = 0;
    bool inMetrics = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        if (line.contains("StartCharMetrics")) {
            if (++i >= lines.size()) break;
            line = lines[i];
            if (line.endsWith('\r')) line.chop(1);
            inMetrics = true;
        }
        if (line.contains("EndCharMetrics") || line.contains("-1 ;")) {
            last = prev;
            break;
        }
        if (!inMetrics) continue;
        const QList<QByteArray> fields = line.split(';');
        if (fields.size() < 2) {
            fail(QStringLiteral("%1: malformed metric line \"%2\"").arg(path, QString::fromLatin1(line)));
            return nullptr;
        }
        const QList<QByteArray> f0 = fields[0].trimmed().split(' ');
        const QList<QByteArray> f1 = fields[1].trimmed().split(' ');
        bool okc = false, okw = false;
        const int code = f0.size() > 1 ? f0[1].toInt(&okc) : 0;
        const double width = f1.size() > 1 ? f1[1].toDouble(&okw) : 0;
        if (!okc || !okw || !std::isfinite(width) || std::fabs(width) > 1e9) {
            fail(QStringLiteral("%1: malformed metric line \"%2\"").arg(path, QString::fromLatin1(line)));
            return nullptr;
        }
        if (code < 1 || code > 255) {
            fail(QStringLiteral("%1: character code %2 is outside 1 to 255").arg(path).arg(code));
            return nullptr;
        }
        if (first == 0) first = code;
        m.widths[size_t(code)] = int(std::floor(width));
        prev = code;
    }
    for (int c = 1; c <= 255; ++c)
        if (c < first || c > last) m.widths[size_t(c)] = 0;
    auto& slot = metricsCache_[font];
    slot = m;
    return &*slot;
}

std::optional<double> qdrPDF::widthOf(const QByteArray& text, const QString& font, int size) {
    const Metrics* m = metrics(font);
    if (!m) return std::nullopt;
    long long sum = 0;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0) {
            fail(QStringLiteral("Character code 0 has no width."));
            return std::nullopt;
        }
        sum += m->widths[c];
        if (sum > INT_MAX || sum < INT_MIN) {
            fail(QStringLiteral("Overflow: the text is too wide to measure."));
            return std::nullopt;
        }
    }
    const long long product = sum * size;
    if (product > INT_MAX || product < INT_MIN) {
        fail(QStringLiteral("Overflow: the text is too wide to measure."));
        return std::nullopt;
    }
    return double(product) / 1000.0;
}

std::optional<double> qdrPDF::PDFGetStringWidth(const QByteArray& text, const QString& font, int size) {
    return widthOf(text, font.isEmpty() ? currentFont() : font, size);
}

bool qdrPDF::checkFontReady() {
    if (fontTable_.isEmpty()) return fail(QStringLiteral("No font table: no .afm file was loaded."));
    if (fontNumber() == 0) return fail(QStringLiteral("Font %1 has no .afm file in %2.").arg(fontName_, pathConfig_));
    return metrics(currentFont()) != nullptr;
}

// ---------------------------------------------------------------------------
// Text output

std::optional<QByteArray> qdrPDF::underlineOp(int mode, const QByteArray& text, double x, double y) {
    const auto up = widthCurrent("up");
    const auto blank = widthCurrent(" ");
    const auto t = widthCurrent(text);
    if (!up || !blank || !t) return std::nullopt;
    const double u = core::roundHalfEven(*up);
    const int n = int(text.count(' '));
    double L = n * *blank + *t + n * wordSpacing_;
    if (wordSpacing_ != 0) L -= (n + 1) * cellMargin_;
    const double T = -2.0 / 1000.0 * L;
    double left, top, len;
    if (mode == 0) {
        left = core::roundHalfEven(leftMargin_ * k_ + x);
        top = pageH() - (y - fontSize_ * u / 1000.0) - 2;
        len = L;
    } else {
        left = x;
        top = y - 3;
        len = L - cellMargin_;
    }
    return formatNumber(left, 2) + " " + formatNumber(top, 2) + " " + formatNumber(len, 2) + " " + formatNumber(T, 2) +
           " re f";
}

bool qdrPDF::textOut(const QByteArray& text, double x, double y) {
    if (x == 0) x = x_;
    if (y == 0) y = y_;
    if (fontSize_ == 0) fontSize_ = 10;
    if (!checkFontReady()) return false;
    const auto w = widthCurrent(text);
    if (!w) return false;
    QByteArray u;
    if (underline_) {
        const auto op = underlineOp(0, text, x * k_, y * k_);
        if (!op) return false;
        u = *op;
    }
    if (!textColorOp_.isEmpty()) appendLine(content_, "q " + textColorOp_ + " ");
    appendLine(content_, "%DEBUT_TEXT/%");
    appendLine(content_, "BT");
    if (rotation_ != 0) {
        const double r = rotation_ * 3.1416 / 180.0;
        const double c = std::cos(r), s = std::sin(r);
        appendLine(content_, formatNumber(c, 5) + " " + formatNumber(-s, 5) + " " + formatNumber(s, 5) + " " +
                                 formatNumber(c, 5) + " " + px(x) + " " + py(y) + " Tm");
        rotation_ = 0;
    } else {
        appendLine(content_, formatNumber((leftMargin_ + x) * k_, 2) + " " + py(y) + " Td");
    }
    appendLine(content_, "/F" + num(fontNumber()) + " " + formatNumber(fontSize_, 2) + " Tf");
    appendLine(content_, "(" + escapeString(text) + ") Tj");
    appendLine(content_, "ET");
    if (underline_) appendLine(content_, u);
    if (!textColorOp_.isEmpty()) appendLine(content_, "Q");
    appendLine(content_, "%FIN_TEXT/%");
    underline_ = false;
    x_ = x + *w;
    y_ = y + fontSize_;
    return true;
}

bool qdrPDF::PDFTextOut(const QByteArray& text, double x, double y) { return textOut(text, x, y); }
bool qdrPDF::PDFTextOut(const QString& text, double x, double y) { return textOut(core::toCp1252(text), x, y); }

bool qdrPDF::PDFRotatedText(double x, double y, const QByteArray& text, int angle) {
    PDFSetRotation(angle);
    const bool ok = textOut(text, x, y);
    rotation_ = 0;
    return ok;
}

// ---------------------------------------------------------------------------
// Links

bool qdrPDF::checkLinkRoom() const {
    return pageCount_ >= 1 && pageCount_ <= 1000 && linkCount_ < 1000;
}

void qdrPDF::addLinkRecord(double x, double y, int w, int h, const QByteArray& target) {
    ++linkCount_;
    const size_t p = size_t(std::max(pageCount_, 1));
    if (links_.size() < p) links_.resize(p);
    links_[p - 1].push_back({x * k_, pageH() - y * k_, w * k_, h * k_, target});
}

bool qdrPDF::PDFLink(double x, double y, const QByteArray& text, const QByteArray& target) {
    if (!checkLinkRoom())
        return fail(QStringLiteral("The link table is full (1000 links a page, 1000 pages)."));
    if (!checkFontReady()) return false;
    const QByteArray kind = linkShapeKind_;
    double wd = 0;
    int h = fontSize_;
    QByteArray shown;
    if (linkOnImage_) {
        wd = std::floor(linkImageWidth_);
        h = int(std::clamp(std::floor(linkImageHeight_), -32768.0, 32767.0));
    } else if (kind == "ELLIPSE" || kind == "CELL") {
        const auto w = widthCurrent(linkShapeText_);
        if (!w) return false;
        wd = std::floor(*w);
    } else if (kind == "RECTANGLE") {
        wd = linkRectWidth_;
    } else {
        const auto w = widthCurrent(text);
        if (!w) return false;
        wd = std::floor(*w);
        shown = text;
    }
    if (!std::isfinite(wd) || wd < -32768 || wd > 32767) return fail(QStringLiteral("Overflow: link width %1.").arg(wd));
    const qsizetype mark = content_.size();
    appendLine(content_, "%DEBUT_LINK/%");
    underline_ = false;
    const QByteArray keepColor = textColorOp_;
    setColorNumber(ColorKind::Text, 0xFF0000);
    const double xr = x == 0 ? x_ : x, yr = y == 0 ? y_ : y;
    if (!textOut(shown, x, y)) {
        content_.truncate(mark);
        textColorOp_ = keepColor;
        return false;
    }
    linkOnImage_ = false;
    underline_ = false;
    linkShapeKind_.clear();
    addLinkRecord(xr, yr - 9, int(wd), h + 2, target.isEmpty() ? text : target);
    appendLine(content_, "%FIN_LINK/%");
    return true;
}

bool qdrPDF::PDFLink(double x, double y, const QString& text, const QString& target) {
    return PDFLink(x, y, core::toCp1252(text), core::toCp1252(target));
}

bool qdrPDF::objectLink(const QByteArray& target, const char* kind, double x, double y) {
    linkOnImage_ = qstrcmp(kind, "IMAGE") == 0;
    bool ok = true;
    if (!target.isEmpty()) ok = PDFLink(x, y, target, QByteArray());
    linkShapeText_.clear();
    linkOnImage_ = false;
    return ok;
}

// ---------------------------------------------------------------------------
// Shapes

void qdrPDF::appendDrawColors() {
    if (drawMode_ == "D") {
        appendLine(content_, drawColorOp_);
    } else if (drawMode_ == "DB") {
        appendLine(content_, drawColorOp_);
        appendLine(content_, lineColorOp_);
    } else {
        appendLine(content_, lineColorOp_);
    }
}

QByteArray qdrPDF::drawOperator(bool rectangle) const {
    if (drawMode_ == "D") return rectangle ? "f" : "h f";
    if (drawMode_ == "DB") return "B";
    return "s";
}

bool qdrPDF::PDFDrawLine(double x1, double y1, double x2, double y2) {
    appendLine(content_, "%DEBUT_LN/%");
    appendLine(content_, dashOperator_);
    appendLine(content_, px(x1) + " " + py(y1) + " m");
    appendLine(content_, px(x2) + " " + py(y2) + " l");
    appendLine(content_, lineColorOp_);
    appendLine(content_, widthLine() + " w S");
    appendLine(content_, "%FIN_LN/%");
    x_ = std::max(x1, x2);
    y_ = std::max(y1, y2);
    return true;
}

static QByteArray fillForm(const QByteArray& lineOp) {
    if (lineOp.endsWith("RG")) return lineOp.left(lineOp.size() - 2) + "rg";
    if (lineOp.isEmpty()) return "g";
    return lineOp.left(lineOp.size() - 1) + "g";
}

bool qdrPDF::PDFDrawLineHor(double x, double y, double w) {
    drawColorOp_ = fillForm(lineColorOp_);
    appendLine(content_, "%DEBUT_LNH/%");
    appendLine(content_, dashOperator_);
    appendLine(content_, px(x) + " " + py(y) + " m");
    appendLine(content_, px(x + w) + " " + py(y) + " l");
    appendLine(content_, lineColorOp_);
    appendLine(content_, widthLine() + " w S");
    appendLine(content_, "%FIN_LNH/%");
    x_ = x + w;
    y_ = y;
    return true;
}

bool qdrPDF::PDFDrawLineVer(double x, double y, double h) {
    drawColorOp_ = fillForm(lineColorOp_);
    appendLine(content_, "%DEBUT_LNV/%");
    appendLine(content_, dashOperator_);
    appendLine(content_, px(x) + " " + py(y) + " m");
    appendLine(content_, px(x) + " " + py(y + h) + " l");
    appendLine(content_, lineColorOp_);
    appendLine(content_, widthLine() + " w S");
    appendLine(content_, "%FIN_LNV/%");
    x_ = x;
    y_ = y + h;
    return true;
}

bool qdrPDF::PDFDrawRectangle(double x, double y, double w, double h, const QByteArray& url) {
    if (!url.isEmpty() && !checkFontReady()) return false;
    const qsizetype mark = content_.size();
    appendLine(content_, "%DEBUT_RECT/%");
    appendDrawColors();
    appendLine(content_, dashOperator_);
    appendLine(content_, px(x) + " " + py(y) + " " + formatNumber(w * k_, 2) + " " + formatNumber(-h * k_, 2) + " re ");
    appendLine(content_, widthLine() + " w " + drawOperator(true));
    setColorNumber(ColorKind::Text, 0xFFFFFF);
    linkShapeText_ = "LINK";
    linkShapeKind_ = "RECTANGLE";
    linkRectWidth_ = int(std::clamp(core::roundHalfEven(w), double(INT_MIN), double(INT_MAX)));
    if (!objectLink(url, "RECTANGLE", std::floor(x + 5), std::floor(y + h / 2))) {
        content_.truncate(mark);
        linkShapeKind_.clear();
        return false;
    }
    appendLine(content_, "%FIN_RECT/%");
    linkShapeKind_.clear();
    x_ = x;
    y_ = y + h;
    return true;
}

bool qdrPDF::PDFDrawEllipse(double x, double y, double rx, double ry, const QByteArray& url) {
    if (!url.isEmpty() && !checkFontReady()) return false;
    if (ry == 0) ry = rx;
    const double cx = x + rx / 2, cy = y + ry / 2;
    const double ox = (rx / 2) * 11 / 20, oy = (ry / 2) * 11 / 20;
    const qsizetype mark = content_.size();
    appendDrawColors();
    appendLine(content_, dashOperator_);
    appendLine(content_, px(x) + " " + py(cy) + " m");
    auto curve = [this](double x1, double y1, double x2, double y2, double x3, double y3) {
        appendLine(content_, px(x1) + " " + py(y1) + " " + px(x2) + " " + py(y2) + " " + px(x3) + " " + py(y3) + " c");
    };
    curve(x, cy - oy, cx - ox, y, cx, y);
    curve(cx + ox, y, x + rx, cy - oy, x + rx, cy);
    curve(x + rx, cy + oy, cx + ox, y + ry, cx, y + ry);
    curve(cx - ox, y + ry, x, cy + oy, x, cy);
    appendLine(content_, widthLine() + " w " + drawOperator(false));
    setColorNumber(ColorKind::Text, 0xFFFFFF);
    linkShapeText_ = "LINK";
    linkShapeKind_ = "ELLIPSE";
    if (!objectLink(url, "ELLIPSE", std::floor(x - rx / 2), std::floor(cy - oy))) {
        content_.truncate(mark);
        linkShapeKind_.clear();
        return false;
    }
    linkShapeKind_.clear();
    x_ = x;
    y_ = cy;
    return true;
}

bool qdrPDF::PDFDrawPolygon(const std::vector<double>& points) {
    if (points.size() < 2 || points.size() % 2 != 0)
        return fail(QStringLiteral("A polygon needs pairs of x and y (got %1 numbers).").arg(points.size()));
    appendDrawColors();
    appendLine(content_, "%DEBUT_POLY/%");
    appendLine(content_, dashOperator_);
    appendLine(content_, px(points[0]) + " " + py(points[1]) + " m");
    for (size_t i = 2; i + 1 < points.size(); i += 2) appendLine(content_, px(points[i]) + " " + py(points[i + 1]) + " l");
    appendLine(content_, px(points[0]) + " " + py(points[1]) + " l");
    appendLine(content_, widthLine() + " w " + drawOperator(false));
    appendLine(content_, "%FIN_POLY/%");
    return true;
}

// ---------------------------------------------------------------------------
// Cells

void qdrPDF::PDFSetAlignement(int code) {
    switch (code) {
    case 0: alignment_ = "C"; break;
    case 1: alignment_ = "L"; break;
    case 2: alignment_ = "R"; break;
    case 3: alignment_ = "FJ"; break;
    default:
        message(title("Alignment - "),
                QStringLiteral("Invalid alignment set. : %1.").arg(code) + kCrLf + QStringLiteral("Using left alignment."));
        alignment_ = "L";
    }
}

QString qdrPDF::PDFGetAlignement() const {
    if (alignment_ == "C") return QStringLiteral("Center");
    if (alignment_ == "R") return QStringLiteral("Right");
    return QStringLiteral("Left");
}

void qdrPDF::PDFSetBorder(int code) {
    switch (code) {
    case 0: border_ = "0"; return;
    case 1: border_ = "1"; return;
    case 2: border_ = "T"; return;
    case 3: border_ = "B"; return;
    case 4: border_ = "L"; return;
    case 5: border_ = "R"; return;
    default: break;
    }
    const QByteArray d = num(code);
    QByteArray b;
    if (d.contains('4')) b += 'L';
    if (d.contains('5')) b += 'R';
    if (d.contains('2')) b += 'T';
    if (d.contains('3')) b += 'B';
    border_ = b;
}

bool qdrPDF::cellLine(const QByteArray& text, double x, double y, double w, double h, const QByteArray& link) {
    const QByteArray esc = escapeString(text);
    if (fontSize_ == 0) fontSize_ = 10;
    const int fn = fontNumber();
    const double H = pageH();
    if (!lineColorOp_.isEmpty()) appendLine(content_, lineColorOp_.trimmed());
    if (!drawColorOp_.isEmpty()) appendLine(content_, drawColorOp_);
    QByteArray R;
    if (border_ == "1" || fill_) {
        const QByteArray op = (border_ == "1" && fill_) ? "B" : (fill_ ? "f" : "S");
        R = px(x) + " " + formatNumber(H - y * k_, 2) + " " + formatNumber(w * k_, 2) + " " + formatNumber(-h * k_, 2) +
            " re " + op + "\r";
    }
    if (border_ != "0" && border_ != "1") {
        appendLine(content_, widthLine() + " w");
        const QByteArray B = border_.toUpper();
        auto pt = [&](double xx, double yy) { return formatNumber(xx * k_, 2) + " " + formatNumber(H - yy * k_, 2); };
        if (B.contains('L')) R += pt(x, y) + " m " + pt(x, y + h) + " l S\r";
        if (B.contains('T')) R += pt(x, y) + " m " + pt(x + w, y) + " l S \r";
        if (B.contains('R')) R += pt(x + w, y) + " m " + pt(x + w, y + h) + " l S \r";
        if (B.contains('B')) R += pt(x, y + h) + " m " + pt(x + w, y + h) + " l S \r";
    }
    border_ = "0";
    if (alignment_.isEmpty()) alignment_ = "L";
    const auto tw = widthCurrent(text);
    if (!tw) return false;
    const double t = *tw;
    const double tr = core::roundHalfEven(t);
    double o = 0;
    if (alignment_ == "R") {
        o = core::roundHalfEven(w * k_ - cellMargin_ - tr);
    } else if (alignment_ == "C") {
        o = core::roundHalfEven((w * k_ - tr) / 2);
    } else if (alignment_ == "FJ") {
        const int n = int(text.count(' '));
        wordSpacing_ = (w * k_ - (n + 1) * cellMargin_ - t) / (n == 0 ? 1 : n);
        appendLine(content_, formatNumber(k_ * wordSpacing_, 3) + " Tw");
        o = 2 * cellMargin_;
    } else {
        o = 2 * cellMargin_;
    }
    if (!R.isEmpty()) appendLine(content_, R);
    const double baseline = H - (y * k_ + h * k_ / 2 + 0.3 * fontSize_);
    if (!link.isEmpty()) {
        if (!checkLinkRoom()) return fail(QStringLiteral("The link table is full (1000 links a page, 1000 pages)."));
        underline_ = true;
        addLinkRecord(o + x, y + h / 2 - fontSize_ / 2.0, int(tr), fontSize_, link);
    }
    QByteArray U;
    if (underline_) {
        const auto u = underlineOp(-1, text, o + x * k_, baseline);
        if (!u) return false;
        U = *u;
    }
    if (!textColorOp_.isEmpty()) {
        appendLine(content_, "q " + textColorOp_ + " ");
        if (underline_) appendLine(content_, U);
    }
    cellLineX_ = x;
    cellLineY_ = y;
    appendLine(content_, "BT");
    appendLine(content_, "/F" + num(fn) + " " + num(fontSize_) + " Tf");
    appendLine(content_, formatNumber(o + x * k_, 2) + " " + formatNumber(baseline, 2) + " Td");
    appendLine(content_, "(" + esc + ") Tj");
    appendLine(content_, "ET");
    if (!textColorOp_.isEmpty()) appendLine(content_, "Q");
    linkShapeText_ = text;
    linkShapeKind_ = "CELL";
    const bool ok = objectLink(link, "CELL", cellLineX_, cellLineY_);
    linkShapeKind_.clear();
    if (!ok) return false;
    x_ = x + w;
    y_ = y + h;
    return true;
}

bool qdrPDF::PDFCell(const QByteArray& text, double x, double y, double w, double h, const QByteArray& url) {
    if (fontSize_ == 0) return fail(QStringLiteral("A cell needs a font size: call PDFSetFont first."));
    if (!checkFontReady()) return false;
    if (!widthCurrent(text)) return false; // every character must be measurable
    const Metrics* m = metrics(currentFont());
    if (!m) return false;

    // Side texts of the first, following and closing lines.
    const QByteArray B = border_.toUpper();
    QByteArray firstSides, nextSides;
    if (border_ == "1" || B == "LRTB") {
        firstSides = "LRT";
        nextSides = "LR";
    } else {
        if (B.contains('L')) nextSides += 'L';
        if (B.contains('R')) nextSides += 'R';
        firstSides = nextSides;
        if (B.contains('T')) firstSides += 'T';
    }
    const bool closeBottom = border_ == "1" || B.contains('B');
    auto sides = [](QByteArray s) { return s.isEmpty() ? QByteArray("0") : s; };

    // The wrap limit is the inner width of the box, in points.
    const double limit = w * k_ - 2.0 * cellMargin_;

    const qsizetype mark = content_.size();
    const double keepX = x_, keepY = y_;
    auto undo = [&]() {
        content_.truncate(mark);
        x_ = keepX;
        y_ = keepY;
        return false;
    };
    appendLine(content_, "%DEBUT_CELL/%");
    const qsizetype n = text.size();
    qsizetype p = 0, s = 0, b = -1;
    long long a = 0;
    double t = y;
    bool wrote = false;
    while (p < n) {
        const unsigned char c = static_cast<unsigned char>(text[p]);
        if (c == ' ') b = p;
        a += (long long)core::roundHalfEven(m->widths[c] * double(fontSize_) / 1000.0);
        if (a <= limit) {
            ++p;
            continue;
        }
        QByteArray line;
        double lx;
        if (b < 0) {
            if (p == s) ++p;
            line = text.mid(s, p - s);
            lx = x;
        } else {
            line = text.mid(s, b - s);
            lx = x - cellMargin_;
            p = b + 1;
        }
        border_ = sides(wrote ? nextSides : firstSides);
        if (!cellLine(line, lx, t, w, h, url)) return undo();
        wrote = true;
        t = y_;
        s = p;
        b = -1;
        a = 0;
    }
    QByteArray closing = wrote ? nextSides : firstSides;
    if (closeBottom) closing += 'B';
    border_ = sides(closing);
    if (!cellLine(text.mid(s), x - cellMargin_, t, w, h, url)) return undo();
    underline_ = false;
    if (alignment_ == "FJ") {
        appendLine(content_, "0 Tw");
        wordSpacing_ = 0;
    }
    appendLine(content_, "%FIN_CELL/%");
    return true;
}

bool qdrPDF::PDFCell(const QString& text, double x, double y, double w, double h, const QString& url) {
    return PDFCell(core::toCp1252(text), x, y, w, h, core::toCp1252(url));
}

// ---------------------------------------------------------------------------
// JPEG images

bool qdrPDF::checkImageName(const QString& file) {
    if (!file.contains(QLatin1Char('.'))) {
        message(title("Image File - "), QStringLiteral("File ") + file + QStringLiteral(" does not have an extension") + kCrLf +
                                            QStringLiteral("Invalid filename specified."));
        return false;
    }
    if (!file.endsWith(QLatin1String("jpg")) && !file.endsWith(QLatin1String("jpeg"))) {
        message(title("Image File - "), QStringLiteral("Image format not supported.") + kCrLf +
                                            QStringLiteral("Only JPEG images are supported.") + kCrLf +
                                            QStringLiteral("Impossible to include image in PDF file."));
        return false;
    }
    return true;
}

bool qdrPDF::readJpeg(const QString& file, JpegInfo& out) {
    out = JpegInfo{};
    QFile f(file);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly) && f.size() >= 250) bytes = f.readAll();
    JpegRefusal r = bytes.size() < 250 ? JpegRefusal::NotJpeg : parseJpeg(bytes, out);
    switch (r) {
    case JpegRefusal::None: return true;
    case JpegRefusal::NotJpeg:
        message(title("File Image - "), QStringLiteral("File Image is non JPEG") + kCrLf + QStringLiteral("Cannot add image to PDF file."));
        break;
    case JpegRefusal::Marker:
        message(title("File Image - "), QStringLiteral("Invalid JPEG marker") + kCrLf + QStringLiteral("Cannot add iamge to PDF file."));
        break;
    case JpegRefusal::Resolution:
        message(title("File Image - "), QStringLiteral("Invalid image resolution") + QString::number(out.densityUnit) +
                                            QStringLiteral("Valid resolution is: 0, 1, 2.") + kCrLf +
                                            QStringLiteral("Cannot add image to PDF file."));
        break;
    }
    out = JpegInfo{};
    return false;
}

double qdrPDF::PDFImageWidth(const QString& file) {
    JpegInfo info;
    if (!checkImageName(file) || !readJpeg(file, info)) return 0;
    return info.width;
}

double qdrPDF::PDFImageHeight(const QString& file) {
    JpegInfo info;
    if (!checkImageName(file) || !readJpeg(file, info)) return 0;
    return info.height;
}

bool qdrPDF::PDFImage(const QString& file, double x, double y, double w, double h, const QByteArray& url) {
    JpegInfo info;
    if (!checkImageName(file) || !readJpeg(file, info)) return true; // refused: message shown, nothing placed
    if (imageCount_ >= kInt16Max) return fail(QStringLiteral("Overflow: more than 32767 pictures."));
    if (!url.isEmpty() && !checkFontReady()) return false;
    if (w == 0 && h == 0) {
        w = info.width / k_;
        h = info.height / k_;
    }
    if (w == 0) w = info.width * h / info.height;
    if (h == 0) h = info.height * w / info.width;
    const qsizetype mark = content_.size();
    const int n = imageCount_ + 1;
    appendLine(content_, "q");
    appendLine(content_, formatNumber(w * k_, 2) + " 0 0 " + formatNumber(h * k_, 2) + " " + px(x) + " " +
                             formatNumber(pageH() - (y + h) * k_, 2) + " cm /ImgJPEG" + num(n) + " Do Q");
    linkImageWidth_ = w;
    linkImageHeight_ = h;
    if (!objectLink(url, "IMAGE", x, y)) {
        content_.truncate(mark);
        return false;
    }
    imageCount_ = n;
    images_.resize(size_t(n));
    images_[size_t(n - 1)] = std::move(info);
    x_ = x + w;
    y_ = y + h;
    return true;
}

bool qdrPDF::writeImageObject(int n) {
    const JpegInfo& img = images_[size_t(n - 1)];
    int o = 0;
    if (!beginObject(o)) return false;
    appendLine(block_, "<</Type /XObject");
    appendLine(block_, "/Subtype /Image");
    appendLine(block_, "/Filter [/DCTDecode ]");
    appendLine(block_, "/Width " + num(img.width));
    appendLine(block_, "/Height " + num(img.height));
    appendLine(block_, "/ColorSpace /" + img.colorSpace);
    appendLine(block_, "/BitsPerComponent " + num(img.bitsPerComponent));
    appendLine(block_, "/Length " + num(img.data.size()));
    appendLine(block_, "/Name /ImgJPEG" + num(n) + ">>");
    appendLine(block_, "stream");
    appendLine(block_, img.data);
    appendLine(block_, "endstream");
    appendLine(block_, "endobj");
    return writeBlock();
}

// ---------------------------------------------------------------------------
// Outlines

bool qdrPDF::PDFSetBookmark(const QString& text, int level, double y) {
    if (outlines_.size() >= size_t(kInt16Max)) return fail(QStringLiteral("Overflow: more than 32767 bookmarks."));
    const int prevLevel = outlines_.empty() ? -1 : outlines_.back().level;
    if (level < 0 || level > prevLevel + 1)
        return fail(QStringLiteral("Bookmark level %1 does not follow level %2.").arg(level).arg(std::max(prevLevel, 0)));
    if (y == -1) y = y_;
    OutlineRecord r;
    r.text = core::toCp1252(text);
    r.level = level;
    r.y = y;
    r.page = pageCount_;
    outlines_.push_back(r);
    return true;
}

bool qdrPDF::writeOutlines() {
    const int n = int(outlines_.size());
    if (n == 0) return true;
    std::vector<int> lru;
    int prevLevel = 0;
    for (int i = 0; i < n; ++i) {
        OutlineRecord& e = outlines_[size_t(i)];
        if (e.level > 0) {
            const int p = lru[size_t(e.level - 1)];
            e.parent = p;
            outlines_[size_t(p)].last = i;
            outlines_[size_t(p)].hasLast = true;
            if (e.level > prevLevel) {
                outlines_[size_t(p)].first = i;
                outlines_[size_t(p)].hasFirst = true;
            }
        } else {
            e.parent = n;
        }
        if (e.level <= prevLevel && i > 0) {
            const int q = lru[size_t(e.level)];
            outlines_[size_t(q)].next = i;
            outlines_[size_t(q)].hasNext = true;
            e.prev = q;
            e.hasPrev = true;
        }
        lru.resize(size_t(e.level) + 1);
        lru[size_t(e.level)] = i;
        prevLevel = e.level;
    }
    const int a = objCount_ + 1;
    for (int i = 0; i < n; ++i) {
        const OutlineRecord& e = outlines_[size_t(i)];
        int o = 0;
        if (!beginObject(o)) return false;
        appendLine(block_, "<</Title (" + escapeString(e.text) + ")");
        appendLine(block_, "/Parent " + num(a + e.parent) + " 0 R");
        if (e.hasPrev) appendLine(block_, "/Prev " + num(a + e.prev) + " 0 R");
        if (e.hasNext) appendLine(block_, "/Next " + num(a + e.next) + " 0 R");
        if (e.hasFirst) appendLine(block_, "/First " + num(a + e.first) + " 0 R");
        if (e.hasLast) appendLine(block_, "/Last " + num(a + e.last) + " 0 R");
        const size_t pg = size_t(std::clamp(e.page, 1, int(pageObjs_.size())) - 1);
        appendLine(block_, "/Dest [" + num(pageObjs_[pg]) + " 0 R /XYZ 0 " + formatNumber(pageHeights_[pg] - e.y * k_, 2) + " null]");
        appendLine(block_, "/Count 0>>");
        appendLine(block_, "endobj");
        if (!writeBlock()) return false;
    }
    int root = 0;
    if (!beginObject(root)) return false;
    appendLine(block_, "<</Type /Outlines /First " + num(a) + " 0 R");
    appendLine(block_, "/Last " + num(a + lru[0]) + " 0 R>>");
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;
    outlineRoot_ = root;
    return true;
}

} // namespace pdf
