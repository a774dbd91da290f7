#pragma once
// Shared by the report and event-file tests: the program's English
// dictionary, a pinned report date, content-stream helpers and event tables.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "core/cp1252.h"
#include "core/datatables.h"
#include "core/dictionary.h"

namespace reportstest {

inline void loadEnglish() {
    QStringList lines;
    core::readAnsiLines(QStringLiteral(ZB_BIN_DIR "/EN.dictionary"), lines);
    core::setDictionary(core::Dictionary(lines));
}

inline QDateTime pinnedDate() { return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 41)); }

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The content streams of a written file, in page order (the writer writes
// no compression: each stream lies between "stream" and "endstream").
inline QList<QByteArray> pageStreams(const QByteArray& file) {
    QList<QByteArray> out;
    qsizetype at = 0;
    while ((at = file.indexOf("<< /Length", at)) >= 0) {
        const qsizetype s = file.indexOf("stream\r\n", at) + 8;
        const qsizetype e = file.indexOf("endstream", s);
        out << file.mid(s, e - s);
        at = e;
    }
    return out;
}

inline int pageCount(const QByteArray& file) { return int(file.count("<< /Type /Page\r\n")); }

// A table of n events: day and time from the index, codes and values from
// the lists (cycled).
inline core::DataTable events(int n, QList<double> codes = {4}, QList<double> values = {96}) {
    core::DataTable t(core::ts::FieldCount);
    for (int i = 0; i < n; ++i) {
        t[core::ts::Year] << 24;
        t[core::ts::Day] << 1 + i % 28;
        t[core::ts::Month] << 1 + (i / 28) % 12;
        t[core::ts::Hour] << i % 24;
        t[core::ts::Minute] << i % 60;
        t[core::ts::Second] << (i * 7) % 60;
        t[core::ts::Code] << codes[i % codes.size()];
        t[core::ts::Value] << values[i % values.size()];
    }
    return t;
}

} // namespace reportstest
