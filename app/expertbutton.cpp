#include "app/expertbutton.h"

#include <QDir>
#include <QFileInfo>

#include "app/mainwindow.h"
#include "core/dictionary.h"
#include "core/paths.h"
#include "expert/report.h"
#include "pdf/qdrpdf.h"
#include "platform/uiport.h"

namespace app {

namespace {

QString entry(int k) { return core::dictionary().text(k); }

expert::Inputs inputsOf(const Main& m) {
    expert::Inputs in;
    in.tsData = &m.tsData;
    in.histData = &m.histData;
    in.chartData = &m.chartData;
    in.deviceModel = m.unit.deviceModel;
    in.voltageRating = m.unit.voltageRating;
    in.firmwareVersion = m.unit.firmwareVersion;
    in.ovRecordCount = m.unit.ovRecordCount;
    // Without a link the data view shows what was opened from files; tables
    // opened from table files leave no device image either.
    in.eventsFromFile = !m.unit.connected || m.unit.rawData.isEmpty();
    in.nominalVoltage = m.nominalVoltage > 0 ? int(m.nominalVoltage) : m.unit.voltageRating;
    return in;
}

// The page frame of the Expert Analysis report: header block with the
// identity lines and the period, footer with the maker line and the page
// number. Leaves Helvetica 9, black, for the body.
struct ExpertFrame {
    pdf::qdrPDF& w;
    const Main& m;
    QString period, dateText;

    bool header() {
        const double W = w.PDFGetPageWidth();
        w.PDFSetFont(0, 12, 2);
        w.PDFSetTextColor(0);
        w.PDFSetLineColor(0);
        w.PDFSetLineStyle(0);
        w.PDFSetLineWidth(1.25);
        bool ok = w.PDFDrawLine(15, 50, W - 30, 50) && w.PDFDrawLine(15, 160, W - 30, 160);
        const QString picture = core::programFolder() + (m.unit.deviceModel == 1 ? QStringLiteral("/Fonts/PDF_titleNU.jpg")
                                                                                   : QStringLiteral("/Fonts/PDF_titleTQ.jpg"));
        if (QFileInfo::exists(picture)) w.PDFImage(picture, 20, 18, W - 50, 30);
        w.PDFSetFont(0, 15, 2);
        ok = ok && w.PDFTextOut((m.unit.deviceModel == 1 ? QStringLiteral("Vantrel ZQM ") : QStringLiteral("Tessora ZQM ")) +
                                    entry(166),
                                15, 70);
        const QString bullet = QString(QChar(0x2022)) + QLatin1Char(' ');
        const auto line = [&](const QString& label, const QString& value, double valueX, double y) {
            w.PDFSetFont(0, 12, 2);
            bool r = w.PDFTextOut(bullet + label, 15, y);
            w.PDFSetFont(0, 12, 0);
            return r && w.PDFTextOut(value, valueX, y);
        };
        const int l22 = int(entry(22).size()), l23 = int(entry(23).size()), l167 = int(entry(167).size());
        const QString voltClass = m.unit.voltageRating == 120   ? QStringLiteral("120V ") + entry(51)
                                  : m.unit.voltageRating == 240 ? QStringLiteral("208/240V ") + entry(51)
                                                                : QString();
        ok = ok && line(entry(54) + QStringLiteral(": "), dateText, 155, 90);
        line(QStringLiteral("ID: "), m.unit.userId, 45, 105);
        ok = ok && line(entry(22) + QStringLiteral(": "), m.unit.firmwareVersion + QStringLiteral(" , ") + voltClass,
                        l22 > 16 ? 135 + 5 * (l22 - 16) : 135, 120);
        ok = ok && line(entry(23) + QStringLiteral(": "), m.unit.chipId, l23 > 7 ? 75 + 6 * (l23 - 7) : 75, 135);
        ok = ok && line(entry(167) + QStringLiteral(": "), period, l167 > 23 ? 170 + 6 * (l167 - 23) : 170, 150);
        return ok;
    }
    bool footer(int page, int count) {
        const double W = w.PDFGetPageWidth();
        w.PDFSetTextColor(0);
        w.PDFSetLineColor(0);
        w.PDFSetLineStyle(0);
        w.PDFSetLineWidth(1.25);
        bool ok = w.PDFDrawLine(15, 810, W - 30, 810);
        w.PDFSetFont(0, 9, 0);
        ok = ok && w.PDFTextOut(QStringLiteral("Zarn Brontil"), 15, 820);
        ok = ok && w.PDFLink(200.0, 820.0, QStringLiteral("www.zarnbrontil.example"),
                             QStringLiteral("http://www.zarnbrontil.example"));
        ok = ok && w.PDFTextOut(QStringLiteral("Page %1 of %2").arg(page).arg(count), W - 90, 820);
        w.PDFSetTextColor(0);
        w.PDFSetFont(0, 9, 0);
        return ok;
    }
};

} // namespace

expert::Outcome runExpertOnMain(Main& m) {
    expert::Shown shown;
    shown.scopeChannels = m.CH1togBtn && !m.CH1togBtn->isHidden();
    shown.chartTraces = m.vlnChartBtn && !m.vlnChartBtn->isHidden();
    shown.historyButton = m.histDataBtn && !m.histDataBtn->isHidden();
    shown.eventsButton = m.tsDataBtn && !m.tsDataBtn->isHidden();
    const expert::DataKind kind =
        expert::chooseDataKind(shown, m.unit.deviceModel, m.unit.rawData.size(), m.histData, m.tsData);
    expert::Inputs in = inputsOf(m);
    expert::Findings f(m.expert.texts);
    const expert::AskText ask = [&m](const QString& prompt, const QString& title, const QString& def) {
        m.uiInterrupted = true;
        return platform::ui().inputBox(prompt, title, def);
    };
    const expert::Outcome out = expert::runExpertAnalysis(kind, in, f, ask, QDate::currentDate());
    m.expert.texts = f.texts;
    m.expert.applies = f.applies;
    if (kind == expert::DataKind::History || kind == expert::DataKind::Chart) m.nominalVoltage = in.nominalVoltage;
    m.analysisPeriod = out.period;
    return out;
}

bool writeExpertReportFile(Main& m, const expert::Outcome& outcome, const QString& path, const QDateTime& now) {
    pdf::qdrPDF w;
    w.setMessageSink([](const pdf::PdfMessage&) {});
    w.PDFTitle(QStringLiteral("Zarn Brontil Tessora ZQM ") + entry(166));
    if (!w.PDFFileName(path)) return false;
    w.PDFLoadAfm(core::programFolder() + QStringLiteral("/Fonts"));
    w.PDFSetLayoutMode(3);
    w.PDFFormatPage(0);
    w.PDFOrientation(1);
    w.PDFSetUnit(0);
    w.PDFConfirm(false);
    if (!w.PDFBeginDoc()) return false;
    ExpertFrame frame{w, m, outcome.period, now.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"))};
    expert::Findings f(m.expert.texts);
    f.applies = m.expert.applies;
    expert::ReportFrame rf;
    rf.pageStart = [&](int page, int count) { return frame.header() && frame.footer(page, count); };
    rf.pageEnd = [&](int page, int count) {
        if (!w.PDFEndPage()) return false;
        return page < count ? w.PDFNewPage() : w.PDFEndDoc();
    };
    return expert::drawExpertReportBody(w, f, outcome.status, rf);
}

bool saveExpertReport(Main& m, const expert::Outcome& outcome, const QDateTime& now) {
    m.uiInterrupted = true;
    platform::UiPort& ui = platform::ui();
    QString folder = ui.desktopFolder();
    if (folder.isEmpty()) folder = core::programFolder();
    const QString name = entry(166) + QLatin1Char(' ') + now.toString(QStringLiteral("MM-dd-yyyy HH.mm.ss")) +
                         QStringLiteral(".pdf");
    const QString path = ui.saveFileDialog(entry(166), QDir(folder).filePath(name), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return false;
    // Any existing file, hidden ones included, is replaced only after the prompt.
    if (QFileInfo(path).exists() && !ui.askOkCancel(entry(48), entry(49))) return false;
    const QString saveOff = m.saveBtn->offText(), saveOn = m.saveBtn->onText();
    m.saveBtn->setTexts(entry(50), entry(50));
    m.saveBtn->repaint();
    const bool ok = writeExpertReportFile(m, outcome, path, now);
    m.saveBtn->setTexts(saveOff, saveOn);
    if (!ok) {
        ui.message(entry(47));
        return false;
    }
    ui.openInViewer(path);
    return true;
}

void expertBtnValueChanged(Main& m, bool value) {
    if (value) return; // the press does nothing
    const expert::Outcome out = runExpertOnMain(m);
    if (out.report()) saveExpertReport(m, out);
}

void wireExpertButton(Main& m) {
    QObject::connect(m.expertBtn, &CWButton::valueChanged, &m, [&m](bool v) { expertBtnValueChanged(m, v); });
}

} // namespace app
