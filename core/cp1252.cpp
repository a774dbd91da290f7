/*
 * Converts between Windows-1252 bytes and strings through one table for codes 0x80 to 0x9F, the
 * only range where a code differs from its code point. Reading a file splits its bytes into lines
 * before decoding each line; joining encodes each line and ends it with CR LF.
 */
#include "core/cp1252.h"

#include <QFile>
#include <QFileInfo>

namespace core {

namespace {
// Code points of 0x80..0x9F; unassigned codes keep their own value.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

QString fromCp1252(const QByteArray& bytes) {
    QString s;
    s.reserve(bytes.size());
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Only 0x80 to 0x9F go through the table; any other byte is its own code point, so 0xE9
        // becomes U+00E9.
        if (b >= 0x80 && b < 0xA0)
            s.append(QChar(kHigh[b - 0x80]));
        else
            s.append(QChar(b));
    }
    return s;
}

namespace {
// The Windows-1252 code of a character, or -1 when it has none.
int cp1252Code(QChar ch) {
    const char16_t u = ch.unicode();
    // Characters outside the direct ranges are searched in the table, so U+0081 maps back to 0x81,
    // the table's own value there.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u) return 0x80 + i;
    return -1;
}
} // namespace

QByteArray toCp1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const int code = cp1252Code(ch);
        out.append(code < 0 ? '?' : static_cast<char>(code));
    }
    return out;
}

bool inCp1252(QChar ch) {
    const int code = cp1252Code(ch);
    // A character without a code gives -1, so this one test refuses it along with the C0 controls.
    if (code < 0x20 || code == 0x7F) return false;
    // An unassigned code stands for its own C1 control.
    return !(code >= 0x80 && code < 0xA0 && kHigh[code - 0x80] == code);
}

bool inCp1252(const QString& text) {
    for (QChar ch : text)
        if (!inCp1252(ch)) return false;
    return true;
}

QString controlsBlanked(const QString& text) {
    QString out = text;
    for (QChar& ch : out) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0)) ch = QLatin1Char(' ');
    }
    return out;
}

QByteArray::size_type splitLines(const QByteArray& bytes, QList<QByteArray>& out) {
    out.clear();
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (bytes[i] == '\n') {
            qsizetype end = i;
            // Only a single CR right before the LF is dropped: "a\r\r\n" gives the line "a\r".
            if (end > start && bytes[end - 1] == '\r') --end;
            out.append(bytes.mid(start, end - start));
            start = i + 1;
        }
    }
    // After a final LF, start equals n, so no empty line is added: "a\n" gives one line, "a\nb"
    // two.
    if (start < n) {
        QByteArray last = bytes.mid(start);
        if (last.endsWith('\r')) last.chop(1);
        out.append(last);
    }
    return out.size();
}

bool readAnsiLines(const QString& path, QStringList& lines, QString* error) {
    lines.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray data = f.readAll();
    // A read error is checked after readAll, so a partly read file is reported rather than
    // returned as lines.
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        return false;
    }
    QList<QByteArray> raw;
    splitLines(data, raw);
    lines.reserve(raw.size());
    for (const QByteArray& l : raw) lines.append(fromCp1252(l));
    return true;
}

QByteArray joinAnsiLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) {
        out += toCp1252(l);
        // Every line gets CR LF, the last included; an empty list gives no bytes.
        out += "\r\n";
    }
    return out;
}

} // namespace core
