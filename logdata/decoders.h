#pragma once
// Decoders of the first family's log images: bytes in, plain tables out. No
// widget, no dictionary, no link: the data view shows the result and the
// message. Every decoder takes any bytes (wrong length, random, all 0xFF)
// without reading past them.
//
//   decodeEventLog    reply to "gE" (8196 bytes)           -> tsData rows
//   decodeHistory     reply to "gD" (110599 bytes)         -> histData rows + download-time row
//   decodeChartMemory chart memory pages (n x 32768 bytes) -> chartData samples
//
// Times are the unit's UTC turned into local time with the zone's offset at
// each record's own time. A wrapped ring is rotated to start at the slot
// after the newest record, so rows come in time order; erased slots (all
// bytes 0xFF) are dropped.
#include "core/datatables.h"

#include <QByteArray>

namespace logdata {

enum class Status {
    Ok,     // at least one record (or sample)
    Empty,  // a valid image without records: the data view shows an empty tree
    Failed  // not an image of this kind: the data view takes its failure exit
};

// ---- time-stamped event log

inline constexpr int kTsImageSize = 8196;
inline constexpr int kTsRecordSize = 8;
inline constexpr int kTsSlots = 1024;      // slots in the record area
inline constexpr int kTsRingSlots = 512;   // slots the unit's ring uses
inline constexpr qint64 kTsAreaAddress = 0x1B000;

struct EventLog {
    Status status = Status::Failed;
    core::DataTable table;  // [core::ts field][row]; no fields unless Ok
    bool wrapped = false;
    int counted = 0;        // records the header counts, erased slots included
    int rows() const { return table.isEmpty() ? 0 : int(table[0].size()); }
};

// Records counted from the wrap flag character and the next-record address:
// flag '0' -> address offset / 8 rounded (halves to even), at most 512;
// flag '1' -> 512 whatever the address; any other flag -> 0. -1 when the
// flag is '0' and the address lies below the record area.
int tsRecordCount(char flag, qint64 nextRecordAddress);

// Decodes an event image. Values are the record's byte times rating / 120,
// except overload (code 64), which keeps the byte.
EventLog decodeEventLog(const QByteArray& image, int voltageRating);

// ---- historical half-hour log

inline constexpr int kHistImageSize = 110599;
inline constexpr int kHistRecordSize = 16;
inline constexpr int kHistSlots = 6911;
inline constexpr int kHistAreaOffset = 23;

struct HistoryLog {
    Status status = Status::Failed;
    // [core::hist field][row]: the records, then the download-time row (the
    // image's clock in local time, zeros in the value fields). No fields
    // unless Ok.
    core::DataTable table;
    bool wrapped = false;
    int counted = 0;  // records the header counts, erased slots included
    int records() const { return table.isEmpty() ? 0 : int(table[0].size()) - 1; }
};

// flag '0' -> (address - 16) / 16 rounded (halves to even), at most 6911;
// flag '1' -> 6911 whatever the address; any other -> 0. -1 when the flag is
// '0' and the address is below 8.
int histRecordCount(char flag, qint64 nextRecordAddress);

// Decodes a history image and applies the short-interval correction.
HistoryLog decodeHistory(const QByteArray& image, int voltageRating);

// The factor (at least 1) that scales up the averages of record row `row`
// for an interval shorter than half an hour; row + 1 must exist. 1 for a bad
// row or time.
double halfHourRatio(const core::DataTable& hist, int row);

// ---- chart memory

inline constexpr int kChartPageSize = 32768;
inline constexpr int kChartMaxPages = 12;

struct ChartMemory {
    // Ok: samples > 0. Empty: no sample (chart may still hold outage rows).
    // Failed: the stream ran out of bytes before its end mark in an image
    // that is not whole pages; chart is then empty.
    Status status = Status::Failed;
    core::ChartData chart;  // source Unit; exactly the stored rows (no spare row)
    int samples = 0;
};

// Decodes the chart memory stream: block headers "STR", "CDF", "PWR" (the
// last adds two outage rows around the outage), 20-byte samples 10 s apart,
// the end mark "END" or erased memory. A memory of whole pages without an
// end mark ends normally after its last complete sample.
ChartMemory decodeChartMemory(const QByteArray& image);

} // namespace logdata
