#pragma once
// Shared by the logged-data fuzz targets: shaping the fuzzer's bytes into
// images of the right size, the program's English dictionary (the tables'
// title and column lines and the event names come from it), and the checks
// every result must pass.
#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "core/cp1252.h"
#include "core/dictionary.h"
#include "logdata/decoders.h"
#include "logdata/trees.h"

namespace fuzzlog {

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The bytes repeated (or cut) to exactly n bytes; erased bytes when empty.
// Like the other shapes below, the result lives in a buffer kept from run to
// run (valid until the next call).
inline const QByteArray& tiled(const QByteArray& b, qsizetype n) {
    static QByteArray out;
    out.resize(0);
    out.reserve(n);  // so the doubling below never moves the bytes it copies
    if (b.isEmpty()) {
        out.append(n, char(0xFF));
        return out;
    }
    out.append(b.constData(), std::min(b.size(), n));
    while (out.size() < n) out.append(out.constData(), std::min(out.size(), n - out.size()));
    return out;
}

// The bytes followed by erased memory (0xFF) up to n bytes, or cut to n: a
// log whose records are the ones the bytes hold. Repeating the bytes instead
// filled all 6911 slots of a history image on every run, which (with a fresh
// 110 KB buffer each time, mapped anew by the address sanitizer) held the
// history targets to a few dozen runs a second. The buffer is kept from run
// to run.
inline const QByteArray& padded(const QByteArray& b, qsizetype n) {
    static QByteArray out;
    out.resize(n);
    char* d = out.data();
    const qsizetype k = std::min(b.size(), n);
    std::memcpy(d, b.constData(), size_t(k));
    std::memset(d + k, 0xFF, size_t(n - k));
    return out;
}

// Loads the program's dictionary once, before the first input.
inline void loadDictionary() {
    QStringList lines;
    if (!core::readAnsiLines(QStringLiteral(ZB_DICTIONARY), lines)) std::abort();
    core::setDictionary(core::Dictionary(lines));
}

// A raw file as the writers make it: the bytes as its header, the kind line,
// an empty line, the image and a line end.
inline const QByteArray& rawFile(const QByteArray& header, const char* kind, const QByteArray& image) {
    static QByteArray out;
    out.resize(0);
    out.append(header).append("\r\n").append(kind).append("\r\n\r\n").append(image).append("\r\n");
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
