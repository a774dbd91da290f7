/*
 * Converts device replies between raw bytes, uppercase hexadecimal text, bit strings and numbers.
 * unscaledFraction chains the reply path: ascii2hex, then hex2bin on each digit, then binFraction,
 * after complement when a signed value is negative. The other functions turn single hex digits,
 * two-bit groups and numbers into the values and texts the memory-image decoder works on. None of
 * them keeps state.
 */
#include "link/decode.h"

#include "core/numfmt.h"

#include <cmath>

namespace zb::link {

// Each byte becomes two uppercase digits, high nibble first, so the output is twice the input
// length; byte 0x4F gives "4F".
QString ascii2hex(const QByteArray& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0xF]);
    }
    return out;
}

// Only uppercase A-F count as digits; a space passes through and anything else gives an empty
// string. Bits come most significant first: 'A' (10) tests masks 8, 4, 2, 1 and gives "1010".
QString hex2bin(QChar digit) {
    const char16_t c = digit.unicode();
    int v;
    if (c >= u'0' && c <= u'9') v = c - u'0';
    else if (c >= u'A' && c <= u'F') v = c - u'A' + 10;
    else if (c == u' ') return QStringLiteral(" ");
    else return QString();
    QString out(4, QLatin1Char('0'));
    for (int i = 0; i < 4; ++i)
        if (v & (8 >> i)) out[i] = QLatin1Char('1');
    return out;
}

// A lone letter A-F in either case is read as a hex digit; anything else goes through
// core::leadingNumber and gives 0 when not finite or outside the 16-bit signed range.
int HexToDec(const QString& digit) {
    if (digit.size() == 1) {
        const char16_t c = digit.at(0).toUpper().unicode();
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    }
    const double v = core::leadingNumber(digit);
    if (!std::isfinite(v) || v > 32767.0 || v < -32768.0) return 0;
    return int(core::roundHalfEvenToInt(v));
}

// Only strings of 8, 16, 24 or 32 zeros and ones are read; anything else gives 0 with ok false. A
// 32-bit string is 8 integer bits, then 24 fraction bits. Shorter ones are all fraction, padded on
// the right to 24 bits, so "10000000" gives 0.5.
float binFraction(const QString& bits, bool* ok) {
    if (ok) *ok = false;
    const int len = int(bits.size());
    for (QChar c : bits)
        if (c != QLatin1Char('0') && c != QLatin1Char('1')) return 0.0f;
    QString integer, fraction;
    switch (len) {
    case 32: integer = bits.left(8); fraction = bits.mid(8, 24); break;
    case 24: integer = QStringLiteral("00000000"); fraction = bits; break;
    case 16: integer = QStringLiteral("00000000"); fraction = bits + QStringLiteral("00000000"); break;
    case 8: integer = QStringLiteral("00000000"); fraction = bits + QStringLiteral("0000000000000000"); break;
    default: return 0.0f;
    }
    // Summed in single precision, rounding after each addition: the fraction
    // bits from 2^-1 down to 2^-24, then the integer bits from 2^7 to 2^0.
    float sum = 0.0f;
    for (int i = 0; i < 24; ++i)
        if (fraction.at(i) == QLatin1Char('1')) sum = sum + std::ldexp(1.0f, -(i + 1));
    for (int i = 0; i < 8; ++i)
        if (integer.at(i) == QLatin1Char('1')) sum = sum + std::ldexp(1.0f, 7 - i);
    if (ok) *ok = true;
    return sum;
}

QString complement(QString bits) {
    for (QChar& c : bits) {
        if (c == QLatin1Char('0')) c = QLatin1Char('1');
        else if (c == QLatin1Char('1')) c = QLatin1Char('0');
    }
    return bits;
}

QString BinaryToDecimal(const QString& twoBits) {
    if (twoBits == QLatin1String("00")) return QStringLiteral("00");
    if (twoBits == QLatin1String("01")) return QStringLiteral("01");
    if (twoBits == QLatin1String("10")) return QStringLiteral("02");
    if (twoBits == QLatin1String("11")) return QStringLiteral("03");
    return QString();
}

// Non-finite and negative input become 0, and huge values saturate to all ones. Padding reaches at
// least four digits but never cuts: 5 gives "0101", 0 gives "0000", 18 gives "10010".
QString DecimalToBinary(double number) {
    double n = std::isfinite(number) ? core::roundHalfEven(number) : 0.0;
    if (n < 0) n = 0;
    unsigned long long v = n >= 1.8e19 ? ~0ULL : static_cast<unsigned long long>(n);
    QString out;
    while (v) {
        out.prepend(QLatin1Char((v & 1) ? '1' : '0'));
        v >>= 1;
    }
    while (out.size() < 4) out.prepend(QLatin1Char('0'));
    return out;
}

// Each pair becomes one byte from its leading valid digits, in either case: "41" gives 0x41, "4G"
// gives 4, "G4" gives 0, and a lone last digit stands alone.
QByteArray hex2ascii(const QString& hex) {
    auto digitValue = [](QChar c) -> int {
        const char16_t u = c.toUpper().unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        return -1;
    };
    QByteArray out;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        int value = 0;
        // The pair's leading hexadecimal digits (one or two) give the code.
        for (qsizetype j = i; j < std::min(i + 2, hex.size()); ++j) {
            const int d = digitValue(hex.at(j));
            if (d < 0) break;
            value = value * 16 + d;
        }
        out += char(value);
    }
    return out;
}

double unscaledFraction(const QByteArray& reply, bool isSigned) {
    const QString hex = ascii2hex(reply);
    QString bits;
    for (QChar c : hex) bits += hex2bin(c);
    bool ok = false;
    double value;
    // A one-byte signed 0x80 flips to "01111111", which is 0.49609375, and returns -0.49609375.
    if (isSigned && bits.startsWith(QLatin1Char('1')))
        value = -double(binFraction(complement(bits), &ok));
    else
        value = double(binFraction(bits, &ok));
    // A reply shorter than one byte or longer than four fails binFraction.
    return ok ? value : kFractionError;
}

} // namespace zb::link
