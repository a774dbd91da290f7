#pragma once
// The Expert Analysis button: on its release the analysis picks the data
// kind by the controls shown and the data loaded, runs the rule set (asking
// for the nominal voltage through the UI port), states the period and writes
// the report.
#include <QDateTime>
#include <QString>

#include "expert/flow.h"

namespace app {

class Main;

// expertBtn's change handler: does nothing on the press, runs on the release.
void expertBtnValueChanged(Main& m, bool value);
// Connects expertBtn to its handler.
void wireExpertButton(Main& m);

// The analysis as the button runs it, without the report: fills
// m.expert, m.nominalVoltage (history and chart data) and m.analysisPeriod.
expert::Outcome runExpertOnMain(Main& m);

// The report: save dialog (Desktop, entry 166 with the date stamp), the
// overwrite prompt, the pages, the viewer. False when cancelled or failed
// (a failure shows entry 47 with the reason).
bool saveExpertReport(Main& m, const expert::Outcome& outcome, const QDateTime& now = QDateTime::currentDateTime());
// Writes the report to `path` on the report frame without any dialog, and
// opens it when asked. False on a write failure, with the reason in *error.
bool writeExpertReportFile(Main& m, const expert::Outcome& outcome, const QString& path, const QDateTime& now,
                           bool openInViewer = false, QString* error = nullptr);

} // namespace app
