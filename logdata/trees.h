#pragma once
// The data view's trees as plain node lists: year, month and day nodes, then
// one line per event, or one node per half-hour interval with its six
// values. The data view adds the nodes to its tree widget in list order, each
// below its parent, and colours event lines by `colour`.
#include "core/datatables.h"
#include "logdata/eventcodes.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace logdata {

struct TreeNode {
    enum Kind { Year, Month, Day, Event, Interval, Value };
    Kind kind = Year;
    int parent = -1;      // index of the parent in the list; -1 at the top level
    QString text;
    bool expanded = false;  // year nodes start expanded, all others collapsed
    CodeColour colour;    // event lines only
    int row = -1;         // the table row an event, interval or value node shows,
                          // or a day node's first row
    int rows = 0;         // a day node of the event tree: how many rows it holds
};
using TreeNodes = QVector<TreeNode>;

// One event line: "hh:mm:ss", a blank, the event's name, a blank, then
// "(" entry 58 " = " value ")" when the code carries a value.
QString eventLine(const core::DataTable& ts, int row);
// The event tree of every row of tsData, in row order. Rows are compared
// with the row before them only: a date that comes back gets nodes again.
// Without `events`, the year, month and day nodes alone: a day's lines
// (its `rows` rows from `row`, eventLine) are for the view to add when the
// day is opened.
TreeNodes eventTree(const core::DataTable& ts, bool events = true);

// The interval tree of histData: every record row (the download-time row
// closes the last interval and gets no node). Interval text: end time,
// " - ", start time. Value nodes: average power, maximum power, average,
// maximum and minimum voltage, maximum current, each the number, a blank,
// its dictionary entry (82 to 87) and its unit.
// Without `values`, the interval nodes alone: their value lines
// (historyValueLines) are for the view to add when an interval is opened.
TreeNodes historyTree(const core::DataTable& hist, bool values = true);
// The six value lines of record `row`, in the tree's order.
QStringList historyValueLines(const core::DataTable& hist, int row);

} // namespace logdata
