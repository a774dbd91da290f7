#pragma once
// The event report: a paged PDF of the time-stamped events on the report
// frame, 64 events a page in a grid of date, time, event and value, and on
// page 1 a summary of the seven event counts with rounded percentages and a
// stacked bar of the event mix.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/datatables.h"
#include "reports/reportframe.h"

namespace reports {

// The unit's seven event counters.
struct EventCounts {
    int32_t surge = 0, ovCutoff = 0, ovRecord = 0, uvRecord = 0, uvCutoff = 0, powerOff = 0, overload = 0;
};

// The counts of the first `rows` events of the table, by kind (a repeat code
// 129 to 192 counts for its kind).
EventCounts countEvents(const core::DataTable& ts, int rows);

// Pages for a number of events: 64 a page, at least one.
int eventReportPages(int events);

// The height of each bar segment, in the order surge, over-voltage cut-off,
// over-voltage record, under-voltage record, under-voltage cut-off, power
// outage (0 for a kind without events), and of the closing segment, each
// clamped to the bar's frame (y 250 to 800).
struct BarSegments {
    double heights[6] = {};
    double closing = 0;
};
BarSegments eventBarSegments(const EventCounts& c);
// Rounded percentage of one count in the total (halves to even).
int eventPercent(int64_t count, int64_t total);

struct EventReportInput {
    core::DataTable ts;       // the event table
    int rowsShown = 0;        // events the data view shows; 0: summary page only
    EventCounts counts;       // the unit's counters
    bool countShownEvents = false; // data opened from a file: count the events shown
    ReportIdentity identity;
    QString path;
    QString programFolder;    // empty: the program's folder
    QDateTime reportDate;     // invalid: now
    std::function<void(bool busy)> progress;
};

// Writes the report. On success opens it in the desktop's viewer when
// openInViewer and events were shown. False with *error on failure; an
// existing file at the path is then left as it was.
bool writeEventReport(const EventReportInput& in, QString* error = nullptr, bool openInViewer = true);

} // namespace reports
