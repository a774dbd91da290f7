#pragma once
// Readers of the data files this program writes: event, history and chart
// memory tables (.csv) and raw images (.dat). Bytes or a path in, plain data
// and an error out; no widget. On error the data view shows the dictionary
// entry `error` (169) and loads no rows; the identity fields read before the
// failure are still returned (the data view keeps them, as it always did).
//
// Identity values are the text after their label, trimmed and capped (user
// ID 10, firmware 5, chip ID 8 characters). `deviceModel` is 1 when the user
// ID holds "VantrelZQM", else 0. A stated rating of 120 or 240 wins over a
// guess from the data.
#include "logdata/decoders.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace logdata {

// Dictionary entry of the message for a file that cannot be read or is not
// a data file of the kind asked for.
inline constexpr int kFileError = 169;
// Files larger than this are refused without being read whole.
inline constexpr qint64 kMaxDataFileSize = 64 * 1024 * 1024;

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
    FileIdentity id;
    EventLog log;        // the rows (status Ok or Empty) when error is 0
    QByteArray rawData;  // a .dat file's image as read; empty for .csv
};

struct HistoryFile {
    int error = 0;
    FileIdentity id;
    HistoryLog log;      // records and the download-time row
    QByteArray rawData;
};

struct ChartFile {
    int error = 0;
    FileIdentity id;
    ChartMemory memory;  // chart.source is File
    QByteArray rawData;  // a .dat file's image; empty for .csv
};

// True when the name ends in "csv" (any case): the table reader; anything
// else is read as a raw image.
bool isCsvName(const QString& path);

// Event table (.csv): identity lines 2, 3, 5, 6; events from line 9 (date
// MM/dd/yy, time, event name by the loaded dictionary, value).
EventFile readEventCsv(const QByteArray& bytes);
// Event image file (.dat, 8000 to 9000 bytes): the 8196-byte image before
// the final line end, decoded at the stated rating (else `rating`).
EventFile readEventDat(const QByteArray& bytes, int rating);
// Either, by the file's name.
EventFile readEventFile(const QString& path, int rating);

// History table (.csv), standard or short ("Historical") layout. The
// download-time row is the last row's end time on its date, or on the next
// day when that end time is earlier than its start time. No correction.
HistoryFile readHistoryCsv(const QByteArray& bytes);
// History image file (.dat): the 110599-byte image before the final line end.
HistoryFile readHistoryDat(const QByteArray& bytes, int rating);
HistoryFile readHistoryFile(const QString& path, int rating);

// Chart table (.csv): the chart-memory or live-chart table of either family,
// or the short ("Chart") layout. Times are local, as written.
ChartFile readChartCsv(const QByteArray& bytes);
// Chart memory image file (.dat): whole pages after the header's empty line.
ChartFile readChartDat(const QByteArray& bytes);
ChartFile readChartFile(const QString& path);

} // namespace logdata
