/*
 * Runs the expert analysis on the main window's loaded data and saves its report when the outcome
 * asks for one. runExpertOnMain picks the data kind from the controls shown and the data loaded,
 * runs the rule set, and stores the findings, nominal voltage and period back on Main.
 * saveExpertReport asks for a path, and writeExpertReportFile rebuilds the findings from Main, so
 * a report must follow the analysis it belongs to.
 */
#include "app/expertbutton.h"

#include <QDir>
#include <QFileInfo>

#include "app/mainwindow.h"
#include "app/savebutton.h"
#include "core/dictionary.h"
#include "core/paths.h"
#include "expert/report.h"
#include "reports/expertreport.h"
#include "reports/savecommon.h"
#include "platform/uiport.h"

namespace app {

namespace {

QString entry(int k) { return core::dictionary().text(k); }

// The inputs point at Main's own tables rather than holding them, so they are valid only while m
// is. A stored nominal voltage of 0 or less falls back to the unit's rating: 0 with a rating of
// 120 gives 120.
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

} // namespace

expert::Outcome runExpertOnMain(Main& m) {
    expert::Shown shown;
    // A null control counts as not shown, so the data-kind choice never touches a missing button.
    shown.scopeChannels = m.CH1togBtn && !m.CH1togBtn->isHidden();
    shown.chartTraces = m.vlnChartBtn && !m.vlnChartBtn->isHidden();
    shown.historyButton = m.histDataBtn && !m.histDataBtn->isHidden();
    shown.eventsButton = m.tsDataBtn && !m.tsDataBtn->isHidden();
    const expert::DataKind kind =
        expert::chooseDataKind(shown, m.unit.deviceModel, m.unit.rawData.size(), m.histData, m.tsData);
    expert::Inputs in = inputsOf(m);
    expert::Findings f(m.expert.texts);
    // Each prompt the analysis raises first marks the UI as interrupted, then asks through the UI
    // port.
    const expert::AskText ask = [&m](const QString& prompt, const QString& title, const QString& def) {
        m.uiInterrupted = true;
        return platform::ui().inputBox(prompt, title, def);
    };
    const expert::Outcome out = expert::runExpertAnalysis(kind, in, f, ask, QDate::currentDate());
    m.expert.texts = f.texts;
    m.expert.applies = f.applies;
    // Only history and chart runs keep the nominal voltage the analysis settled on; other kinds
    // leave m.nominalVoltage as it was.
    if (kind == expert::DataKind::History || kind == expert::DataKind::Chart) m.nominalVoltage = in.nominalVoltage;
    m.analysisPeriod = out.period;
    return out;
}

// The findings come from m.expert, not from the outcome, so the report shows what the last
// runExpertOnMain stored there.
bool writeExpertReportFile(Main& m, const expert::Outcome& outcome, const QString& path, const QDateTime& now,
                           bool openInViewer, QString* error) {
    reports::ExpertReportInput in;
    in.findings = expert::Findings(m.expert.texts);
    in.findings.applies = m.expert.applies;
    in.status = outcome.status;
    in.analysisPeriod = outcome.period;
    in.identity = {m.unit.userId, m.unit.firmwareVersion, m.unit.chipId, m.unit.voltageRating, m.unit.deviceModel};
    in.path = path;
    in.reportDate = now;
    // The Save button shows its progress state while the report is written.
    in.progress = [&m](bool busy) { setSaveProgress(m, busy); };
    return reports::writeExpertReport(in, error, openInViewer);
}

bool saveExpertReport(Main& m, const expert::Outcome& outcome, const QDateTime& now) {
    m.uiInterrupted = true;
    platform::UiPort& ui = platform::ui();
    QString folder = ui.desktopFolder();
    if (folder.isEmpty()) folder = core::programFolder();
    // The suggested name is dictionary entry 166, a space, the time stamp with dots between the
    // time fields, and .pdf, placed in the desktop folder or the program folder.
    const QString name = entry(166) + QLatin1Char(' ') + now.toString(QStringLiteral("MM-dd-yyyy HH.mm.ss")) +
                         QStringLiteral(".pdf");
    const QString path = ui.saveFileDialog(entry(166), QDir(folder).filePath(name), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return false;
    // Any existing file, hidden ones included, is replaced only after the prompt.
    if (QFileInfo(path).exists() && !ui.askOkCancel(entry(48), entry(49))) return false;
    QString error;
    if (!writeExpertReportFile(m, outcome, path, now, true, &error)) {
        reports::saveFailedSub(error);
        return false;
    }
    return true;
}

void expertBtnValueChanged(Main& m, bool value) {
    if (value) return; // the press does nothing
    const expert::Outcome out = runExpertOnMain(m);
    // A report is saved only when the outcome asks for one, stamped with the moment of saving.
    if (out.report()) saveExpertReport(m, out);
}

void wireExpertButton(Main& m) {
    QObject::connect(m.expertBtn, &CWButton::valueChanged, &m, [&m](bool v) { expertBtnValueChanged(m, v); });
}

} // namespace app
