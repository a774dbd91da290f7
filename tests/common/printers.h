#pragma once
// GoogleTest printers for Qt's text types, so a failed comparison shows the
// texts themselves. Included into every test file by the build (-include).
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <ostream>

namespace testfix {

// Quoted, with control and non-ASCII bytes as \xHH.
inline void printBytes(const char* data, qsizetype n, std::ostream* os) {
    static const char hex[] = "0123456789ABCDEF";
    *os << '"';
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '"' || c == '\\') *os << '\\' << char(c);
        else if (c >= 0x20 && c < 0x7F) *os << char(c);
        else *os << "\\x" << hex[c >> 4] << hex[c & 15];
    }
    *os << '"';
}

} // namespace testfix

// Text as UTF-8 in quotes (GoogleTest would otherwise list the characters).
inline void PrintTo(const QString& s, std::ostream* os) {
    const QByteArray u = s.toUtf8();
    *os << '"';
    for (char c : u) {
        if (c == '"' || c == '\\') *os << '\\';
        if (c == '\r') *os << "\\r";
        else if (c == '\n') *os << "\\n";
        else *os << c;
    }
    *os << '"';
}
inline void PrintTo(QStringView s, std::ostream* os) { PrintTo(s.toString(), os); }
inline void PrintTo(const QByteArray& b, std::ostream* os) { testfix::printBytes(b.constData(), b.size(), os); }
// So a QString can follow an assertion as its message: EXPECT_TRUE(x) << text.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
