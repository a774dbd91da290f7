#pragma once
// Shared by the logged-data fuzz targets: shaping the fuzzer's bytes into
// images of the right size, and the checks every result must pass.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "logdata/decoders.h"
#include "logdata/trees.h"

namespace fuzzlog {

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The bytes repeated (or cut) to exactly n bytes; erased bytes when empty.
inline QByteArray tiled(const QByteArray& b, qsizetype n) {
    if (b.isEmpty()) return QByteArray(n, char(0xFF));
    QByteArray out;
    out.reserve(n);
    while (out.size() < n) out.append(b.left(n - out.size()));
    return out;
}

// Trees are built for small tables only: a full tree costs a fuzzer
// hundreds of runs and adds no new paths.
constexpr int kTreeRows = 64;

// Every field of a table holds the same number of rows.
inline void checkTable(const core::DataTable& t, qsizetype rows) {
    for (const auto& f : t)
        if (f.size() != rows) std::abort();
}

inline void checkEvents(const logdata::EventLog& log) {
    if (log.status != logdata::Status::Ok && log.rows() != 0) std::abort();
    checkTable(log.table, log.rows());
    if (log.rows() <= kTreeRows) logdata::eventTree(log.table);
}

inline void checkHistory(const logdata::HistoryLog& log) {
    if (log.status != logdata::Status::Ok && log.records() != 0) std::abort();
    checkTable(log.table, log.table.isEmpty() ? 0 : log.records() + 1);
    if (log.records() <= kTreeRows) logdata::historyTree(log.table);
}

inline void checkChart(const logdata::ChartMemory& m) {
    if (m.status == logdata::Status::Failed && !m.chart.isEmpty()) std::abort();
    checkTable(m.chart.table, m.chart.columns());
}

} // namespace fuzzlog
