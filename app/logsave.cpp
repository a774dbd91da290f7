/*
 * Writes the event log and the history from the window's tables through reports. wireLogSaves
 * installs both writers as hooks that capture the window by reference. Each save first sets
 * uiInterrupted. The raw mode writes the unit's raw data under dictionary entry 145 for events or
 * 147 for history. Otherwise a path is chosen and the rows are limited to those the data view
 * shows.
 */
#include "app/logsave.h"

#include <QTreeWidget>

#include "app/mainwindow.h"
#include "app/savebutton.h"
#include "core/dictionary.h"
#include "link/connection.h"
#include "platform/uiport.h"
#include "reports/eventfiles.h"
#include "reports/eventreport.h"
#include "reports/savecommon.h"

namespace app {
namespace {

// A table with fewer columns than `fields` counts as empty. Otherwise its row count is the length
// of its first column. For example, with 3 columns and fields = 5 the result is 0.
int tableRows(const core::DataTable& t, int fields) {
    return t.size() >= fields ? int(t[0].size()) : 0;
}

reports::EventCounts unitCounts(const Main& m) {
    reports::EventCounts c;
    c.surge = m.unit.surgeCount;
    c.ovCutoff = m.unit.ovCutoffCount;
    c.ovRecord = m.unit.ovRecordCount;
    c.uvRecord = m.unit.uvRecordCount;
    c.uvCutoff = m.unit.uvCutoffCount;
    c.powerOff = m.unit.powerOffCount;
    c.overload = m.unit.overloadCount;
    return c;
}

void saveEventReport(Main& m, bool raw) {
    m.uiInterrupted = true;
    const core::Dictionary& dict = core::dictionary();
    const reports::Identity id = identityOf(m);
    if (raw) {
        reports::saveRawDataFile(reports::RawKind::TimeStamp, {dict.text(145)}, id, {}, m.unit.rawData);
        return;
    }
    const link::SystemTime now = reports::localNow();
    const reports::SaveTarget target{{dict.text(145)}, QStringLiteral(".pdf"),
                                     QStringLiteral("PDF (*.pdf);;Comma-Separated (*.csv)"), true};
    const std::optional<QString> path = reports::chooseSavePath(target, now);
    if (!path) return;
    const int rows = rowsShown(m, tableRows(m.tsData, core::ts::FieldCount));
    // The last three characters are compared without regard to case, so "log.CSV" writes the
    // table. Every other ending, ".pdf" included, writes the report.
    if (path->right(3).compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        reports::writeSavedFile(*path, reports::eventCsvFile(reports::fileHeader(id, now), m.tsData, rows));
        return;
    }
    reports::EventReportInput in;
    in.ts = m.tsData;
    in.rowsShown = rows;
    in.counts = unitCounts(m);
    in.countShownEvents = !m.unit.connected;   // opened from a file: count what is shown
    in.identity = {m.unit.userId, m.unit.firmwareVersion, m.unit.chipId, m.unit.voltageRating,
                   m.unit.deviceModel};
    in.path = *path;
    in.progress = [&m](bool busy) { setSaveProgress(m, busy); };
    QString error;
    // The reason that writeEventReport fills in is passed to the failure message.
    if (!reports::writeEventReport(in, &error)) reports::saveFailedSub(error);
}

void saveHistData(Main& m, bool raw) {
    m.uiInterrupted = true;
    const core::Dictionary& dict = core::dictionary();
    const reports::Identity id = identityOf(m);
    if (raw) {
        reports::saveRawDataFile(reports::RawKind::History, {dict.text(147)}, id, {}, m.unit.rawData);
        return;
    }
    const link::SystemTime now = reports::localNow();
    const reports::SaveTarget target{{dict.text(147)}, QStringLiteral(".csv"),
                                     QStringLiteral("Comma-Separated (*.csv)"), true};
    const int rows = rowsShown(m, tableRows(m.histData, core::hist::FieldCount));
    // The bytes are built only inside saveWith. The lambda's references to the window and to `now`
    // are used before this function returns.
    reports::saveWith(target, now, [&]() -> std::optional<QByteArray> {
        return reports::histCsvFile(reports::fileHeader(id, now), m.histData, rows);
    });
}

} // namespace

// No tree, or a tree with no node yet, shows nothing, so 0 rows are written whatever the table
// holds.
int rowsShown(const Main& m, int rows) {
    return m.TreeView1 && m.TreeView1->topLevelItemCount() > 0 ? rows : 0;
}

void wireLogSaves(Main& m) {
    m.hooks.saveEventReport = [&m](bool raw) { saveEventReport(m, raw); };
    m.hooks.saveHistData = [&m](bool raw) { saveHistData(m, raw); };
}

} // namespace app
