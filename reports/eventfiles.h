#pragma once
// The event log's files and the texts of one event, shared by the event
// table (.csv), the event report and the command-line export. Writers are
// functions of plain data: the event table, how many of its rows the data
// view shows, and the identification lines that begin the file.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/datatables.h"

namespace reports {

// Rows of the event table (0 when it holds no event dimension).
int eventRows(const core::DataTable& ts);

// mm/dd/yy and hh:mm:ss of row i, each part at least two digits.
QString eventDateText(const core::DataTable& ts, int i);
QString eventTimeText(const core::DataTable& ts, int i);

// Whether the row's value is written: not a power outage (1), not a surge
// (32), not a code above 100.
bool eventHasValue(double code);

// One data line of the event table: date,time,name (logdata::pqString),value
// (no line end). The value is written as the PC's number-to-text conversion
// writes it.
QString eventCsvLine(const core::DataTable& ts, int i);

// The event table file: the header lines (fileHeader), the title (entry
// 145), the column line (entries 55 to 58), then one line per row of the
// table when rowsShown > 0. Windows-1252 with CR LF after every line.
QByteArray eventCsvFile(const QStringList& headerLines, const core::DataTable& ts, int rowsShown);

// The history table file: the header lines, the title (entry 147), the
// column line, then one line per record (every row but the last, which
// holds the download time) when rowsShown > 0.
QByteArray histCsvFile(const QStringList& headerLines, const core::DataTable& hist, int rowsShown);
QString histCsvLine(const core::DataTable& hist, int i);

} // namespace reports
