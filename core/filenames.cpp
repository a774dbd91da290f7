/*
 * Converts file names between system bytes and QString without losing bytes that are not UTF-8,
 * and escapes control characters for messages. decodePath walks the bytes with utf8Sequence,
 * turning each valid sequence into one or two UTF-16 units and each other byte into one escape
 * unit; encodePath reverses this unit by unit. escapedName works on decoded text, so an escape
 * unit (U+DC80 to U+DCFF) is no control character and passes through unchanged.
 */
#include "core/filenames.h"

namespace core {

namespace {

constexpr char16_t kEscape = 0xDC00;

// The length of the valid UTF-8 sequence at `p` (at most `left` bytes) and
// its code point, or 0 when the bytes there are no valid sequence
// (overlong forms, surrogates and code points past U+10FFFF included).
int utf8Sequence(const unsigned char* p, qsizetype left, char32_t& cp) {
    // Bytes below 0x80 are ASCII; 0xC2..0xDF, 0xE0..0xEF and 0xF0..0xF4 begin two-, three- and
    // four-byte forms; every other byte, including 0xC0 and 0xC1, cannot begin a valid sequence
    // and gives 0.
    const unsigned char b = p[0];
    int n;
    char32_t min;
    if (b < 0x80) { cp = b; return 1; }
    if (b >= 0xC2 && b <= 0xDF) { n = 2; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 3; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 4; cp = b & 0x07; min = 0x10000; }
    else return 0;
    // A sequence cut off by the end of the buffer is invalid, so only its lead byte is escaped and
    // the bytes after it are examined again on their own.
    if (left < n) return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // The `min` test rejects overlong forms: E0 80 80 decodes to 0, below the three-byte minimum
    // 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

} // namespace

QString decodePath(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        char32_t cp = 0;
        const int n = utf8Sequence(p + i, size - i, cp);
        // An invalid byte such as 0xFF becomes U+DCFF and the scan moves on by one byte; bytes
        // below 0x80 never reach here, so U+DC00..U+DC7F are never produced.
        if (n == 0) {
            out += QChar(char16_t(kEscape + p[i]));
            ++i;
            continue;
        }
        // Code points past the BMP need a surrogate pair in UTF-16.
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += n;
    }
    return out;
}

QByteArray encodePath(const QString& path) {
    QByteArray out;
    out.reserve(path.size());
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = path[i].unicode();
        if (c < 0x80) {
            out += char(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(path[i + 1].unicode())) {
            out += QString(path.mid(i, 2)).toUtf8();
            ++i;
        } else if (c >= kEscape + 0x80 && c <= kEscape + 0xFF) {
            out += char(c - kEscape);    // a byte that was no part of UTF-8
        } else {
            out += QString(QChar(c)).toUtf8();
        }
    }
    return out;
}

QString escapedName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        // Counts as control: C0 characters, DEL, the C1 range U+0080..U+009F and the two Unicode
        // separators.
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
        if (!control) {
            out += ch;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else {
            // Each byte prints as two lowercase hex digits, so U+0085 gives "\xc2\x85".
            for (const char b : QString(ch).toUtf8())
                out += QStringLiteral("\\x%1").arg(uint(static_cast<unsigned char>(b)), 2, 16, QLatin1Char('0'));
        }
    }
    return out;
}

} // namespace core
