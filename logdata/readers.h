#pragma once
// Readers of the data files this program writes: event, history and chart
// memory tables (.csv) and raw images (.dat). Bytes or a path in, plain data
// and an error out; no widget. On error the data view shows the dictionary
// entry `error` (169), loads nothing and keeps what it had loaded, identity
// included; `reason` says why, naming the line, and the readers by path
// write it to stderr.
//
// A file is taken only when it is of the reader's own kind, as the writers
// put it: a table's title line (line 7) and column line (line 8), a raw
// file's kind line just before the empty line that precedes the image. Every
// line of a table ends in a line end (a last line without one is a file cut
// short). Dates and times must exist (month 1 to 12, a day of that month,
// 00:00:00 to 23:59:59; date and time parts are digits only) and values must
// be numbers below 10^12 in size; one bad row refuses the file. Spreadsheets
// may add commas and blanks at the end of the title and column lines; those
// are ignored.
//
// Identity values are the text after their label (and its one blank) as
// written, blanks included, capped (user ID 10, firmware 5, chip ID 8
// characters), so that a file saved again states them byte for byte.
// `deviceModel` is 1 (the second family) when the user ID holds "VantrelZQM"
// (anywhere in the text after its label, also past the cap) or, where it does not (its user may change it), when the firmware text is
// the four characters a second family's unit sends ("1.67", "1*14"); the
// first family's is five ("1.GB0"). Otherwise 0. A stated rating of 120 or
// 240 wins over a guess from the data.
#include "logdata/decoders.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace logdata {

// Dictionary entry of the message for a file that cannot be read or is not
// a data file of the kind asked for.
inline constexpr int kFileError = 169;

// Size limits: four times the largest file of each kind a unit can give (its
// fullest log, every row as wide as the writers make it, eight header lines
// in any language), so that a larger file is refused before it is read.
inline constexpr qint64 kTableHeaderBytes = 2048;
// 512 events of at most 128 bytes (date, time, event name, value).
inline constexpr qint64 kMaxEventCsvSize = 4 * (kTableHeaderBytes + kTsRingSlots * 128);
// The event image file's own range (8000 to 9000 bytes).
inline constexpr qint64 kMaxEventDatSize = 9000;
// 6911 records of at most 100 bytes (three times, six values).
inline constexpr qint64 kMaxHistoryCsvSize = 4 * (kTableHeaderBytes + kHistSlots * 100);
inline constexpr qint64 kMaxHistoryDatSize = 4 * (kTableHeaderBytes + kHistImageSize);
// Twelve pages hold at most 87380 rows (a page of nothing but 9-byte
// power-up headers gives two rows each) of at most 96 bytes.
inline constexpr qint64 kMaxChartMemoryCsvSize =
    4 * (kTableHeaderBytes + qint64(kChartMaxPages) * kChartPageSize / 9 * 2 * 96);
// The live chart's table grows for as long as the chart runs: 64 MB holds
// more than a week of samples at one a second.
inline constexpr qint64 kMaxLiveChartCsvSize = 64 * 1024 * 1024;
inline constexpr qint64 kMaxChartDatSize = 4 * (kTableHeaderBytes + qint64(kChartMaxPages) * kChartPageSize);

// What a file says of the unit that wrote it. Unset fields are not stated
// by the file: the caller keeps its own value.
struct FileIdentity {
    std::optional<QString> userId;
    std::optional<QString> firmwareVersion;
    std::optional<QString> chipId;
    std::optional<int> voltageRating;  // 120 or 240
    int deviceModel = 0;
};

struct EventFile {
    int error = 0;       // 0, or the dictionary entry of the message (169)
    QString reason;      // why the file was refused, naming the line
    FileIdentity id;
    EventLog log;        // the rows (status Ok or Empty) when error is 0
    QByteArray rawData;  // a .dat file's image as read; empty for .csv
};

struct HistoryFile {
    int error = 0;
    QString reason;
    FileIdentity id;
    HistoryLog log;      // records and the download-time row
    QByteArray rawData;
};

struct ChartFile {
    int error = 0;
    QString reason;
    FileIdentity id;
    ChartMemory memory;  // chart.source is File
    QByteArray rawData;  // a .dat file's image; empty for .csv
};

// True when the name ends in "csv" (any case): the table reader; anything
// else is read as a raw image.
bool isCsvName(const QString& path);

// A table of its kind with its header lines and no row is an empty log
// (status Empty, no rows), of each kind alike.
//
// Event table (.csv): identity lines 2, 3, 5, 6; title entry 145; events
// from line 9 (date MM/dd/yy, time, event name by the loaded dictionary,
// value).
EventFile readEventCsv(const QByteArray& bytes);
// Event image file (.dat, 8000 to 9000 bytes): the 8196-byte image before
// the final line end, decoded at the stated rating (else `rating`).
EventFile readEventDat(const QByteArray& bytes, int rating);
// Either, by the file's name.
EventFile readEventFile(const QString& path, int rating);

// History table (.csv), standard (title entry 147) or short ("Historical"
// in line 1, no title or column check) layout. The
// download-time row is the last row's end time on its date, or on the next
// day when that end time is earlier than its start time. No correction.
HistoryFile readHistoryCsv(const QByteArray& bytes);
// History image file (.dat): the 110599-byte image before the final line end.
HistoryFile readHistoryDat(const QByteArray& bytes, int rating);
HistoryFile readHistoryFile(const QString& path, int rating);

// Chart table (.csv): the chart-memory table (title entry 155, the first
// family's columns) or the live-chart table (title entries 122 and 124, the
// columns of the family, firmware and rating the file states), or the short
// ("Chart" in line 1) layout. Times are local, as written.
ChartFile readChartCsv(const QByteArray& bytes);
// Chart memory image file (.dat): whole pages after the header's empty line.
ChartFile readChartDat(const QByteArray& bytes);
ChartFile readChartFile(const QString& path);

} // namespace logdata
