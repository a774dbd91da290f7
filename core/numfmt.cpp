/*
 * Implements digit-pattern and general number formatting, half-to-even rounding and locale-free
 * parsing. Digits always come from std::to_chars and std::from_chars, which ignore the C library's
 * number locale; the chosen separator is put in only at the end. fixedDigits serves the pattern
 * and fixed forms, while decompose and positional serve the general and plain forms. The
 * process-wide locale is taken from the system's decimal point the first time it is read, until
 * setNumLocale replaces it.
 */
#include "core/numfmt.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace core {

NumLocale NumLocale::system() {
    NumLocale l;
    const QString dp = QLocale::system().decimalPoint();
    // Only the first character of the separator is used; an empty one keeps the dot.
    if (!dp.isEmpty()) l.decimal = dp.at(0);
    return l;
}

namespace {
NumLocale& currentLocale() {
    static NumLocale loc = NumLocale::system();
    return loc;
}

// Fixed notation with exactly `decimals` digits after the point, using the
// exact binary value and ties to even (std::to_chars semantics).
std::string fixedDigits(double v, int decimals) {
    // When the text does not fit the buffer, as with a huge value and many decimals, to_chars
    // fails and the result is "0".
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}
} // namespace

const NumLocale& numLocale() { return currentLocale(); }
void setNumLocale(const NumLocale& loc) { currentLocale() = loc; }

double roundHalfEven(double v) {
    if (!std::isfinite(v)) return v;
    return std::nearbyint(v); // default rounding mode: to nearest, ties to even
}

long long roundHalfEvenToInt(double v) {
    const double r = roundHalfEven(v);
    // r == r is false only for NaN; infinities and values past the long long range are clamped
    // before the cast, which would otherwise be undefined.
    if (!(r == r)) return 0;
    if (r >= 9.2e18) return INT64_MAX;
    if (r <= -9.2e18) return INT64_MIN;
    return static_cast<long long>(r);
}

double roundHalfEvenTo(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    // Rounds on the exact binary value: 2.675 is stored slightly below 2.675 and gives 2.67, while
    // the exact tie 0.125 gives 0.12.
    const std::string s = fixedDigits(v, decimals);
    // Read back without the C library, whose number locale may want a comma.
    double r = 0;
    std::from_chars(s.data(), s.data() + s.size(), r);
    return r;
}

QString formatNumber(double v, QStringView pattern, const NumLocale& loc) {
    if (!std::isfinite(v)) v = 0;
    const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
    const QStringView intPart = dot < 0 ? pattern : pattern.left(dot);
    const QStringView fracPart = dot < 0 ? QStringView() : pattern.mid(dot + 1);

    // Required integer digits run from the first '0' to the end of the integer part: "##0" gives
    // 1, "0#" gives 2, "###" gives 0.
    int minInt = 0;
    const qsizetype firstZero = intPart.indexOf(QLatin1Char('0'));
    if (firstZero >= 0) minInt = int(intPart.size() - firstZero);
    int maxDec = 0, minDec = 0;
    // maxDec counts every placeholder and minDec is the position of the last '0'; other characters
    // are ignored, so "0.##0" gives 3 and 3.
    for (qsizetype i = 0; i < fracPart.size(); ++i) {
        if (fracPart[i] == QLatin1Char('0') || fracPart[i] == QLatin1Char('#')) {
            ++maxDec;
            if (fracPart[i] == QLatin1Char('0')) minDec = maxDec;
        }
    }

    // The digits are built without the sign, so trimming and padding see only digits; the sign is
    // added back below.
    std::string s = fixedDigits(std::fabs(v), maxDec);
    std::string ip = s, fp;
    if (auto p = s.find('.'); p != std::string::npos) {
        ip = s.substr(0, p);
        fp = s.substr(p + 1);
    }
    while (int(fp.size()) > minDec && !fp.empty() && fp.back() == '0') fp.pop_back();
    // With no required integer digit, 0.5 under "#.##" gives ".5", and 0 under "#" gives an empty
    // text.
    if (ip == "0" && minInt == 0) ip.clear();
    while (int(ip.size()) < minInt) ip.insert(ip.begin(), '0');

    // The minus is written only when some printed digit is nonzero, so -0.001 under "0.00" gives
    // "0.00".
    bool zero = true;
    for (char c : ip + fp) if (c != '0') { zero = false; break; }
    QString out;
    if (v < 0 && !zero) out += QLatin1Char('-');
    out += QString::fromLatin1(ip.c_str());
    if (!fp.empty()) {
        out += loc.decimal;
        out += QString::fromLatin1(fp.c_str());
    }
    return out;
}

namespace {
// v rounded to `digits` significant digits: sign, the digits without
// trailing zeros, and the decimal exponent after rounding.
struct Decimal {
    bool neg = false;
    std::string digits;
    int exp = 0;
};

Decimal decompose(double v, int digits) {
    char buf[64];
    // Scientific form with digits - 1 decimals holds exactly `digits` significant digits: 1234.5
    // at 3 gives "1.23e+03", digits "123" and exp 3.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
    const std::string sci(buf, r.ptr);
    const auto epos = sci.find('e');
    Decimal d;
    // The exponent is read after rounding, so 9.99 at two digits gives "1.0e+01" and exp 1.
    d.exp = std::atoi(sci.c_str() + epos + 1);
    for (size_t i = 0; i < epos; ++i) {
        if (sci[i] == '-') d.neg = true;
        else if (sci[i] != '.') d.digits += sci[i];
    }
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// The digits written out in plain positional form, without sign.
std::string positional(const Decimal& d) {
    // Negative exponents lead with zeros: digits "15" with exp -3 give "0.0015".
    if (d.exp < 0) return "0." + std::string(size_t(-d.exp - 1), '0') + d.digits;
    // When all digits fall before the point, zeros pad to the exponent: "12" with exp 3 gives
    // "1200".
    if (int(d.digits.size()) <= d.exp + 1)
        return d.digits + std::string(size_t(d.exp + 1 - d.digits.size()), '0');
    // Otherwise the point goes after exp + 1 digits: "125" with exp 0 gives "1.25".
    return d.digits.substr(0, size_t(d.exp + 1)) + "." + d.digits.substr(size_t(d.exp + 1));
}

QString general(double v, int digits, const NumLocale& loc) {
    if (!std::isfinite(v) || v == 0) return QStringLiteral("0");
    const Decimal d = decompose(v, digits);
    std::string out;
    // 1e15 at 15 digits has exp 15 and gives "1E+15"; 1.5e-5 has exp -5 and gives "1.5E-05"; %02d
    // pads the exponent to at least two digits.
    if (d.exp >= digits || d.exp < -4) {
        out = d.digits.substr(0, 1);
        if (d.digits.size() > 1) {
            out += '.';
            out.append(d.digits, 1);
        }
        char e[16];
        std::snprintf(e, sizeof e, "E%c%02d", d.exp < 0 ? '-' : '+', std::abs(d.exp));
        out += e;
    } else {
        out = positional(d);
    }
    QString q = QString::fromLatin1(out.c_str());
    // The exponent text has no point, so only the mantissa's point is replaced.
    q.replace(QLatin1Char('.'), loc.decimal);
    if (d.neg) q.prepend(QLatin1Char('-'));
    return q;
}
} // namespace

QString formatGeneral(double v, const NumLocale& loc) { return general(v, 15, loc); }
// The float is widened and printed at 7 digits, so 0.1f gives "0.1" rather than the digits of its
// double expansion.
QString formatGeneralSingle(float v, const NumLocale& loc) { return general(double(v), 7, loc); }

QString dotRule(QString s) {
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return s;
}

std::string formatPlain(double v, int digits) {
    // Always positional whatever the exponent, so 1e20 gives a 1 followed by twenty zeros.
    if (!std::isfinite(v) || v == 0) return "0";
    const Decimal d = decompose(v, digits);
    std::string out = positional(d);
    if (d.neg) out.insert(out.begin(), '-');
    return out;
}

std::string formatFixed(double v, int decimals) {
    if (!std::isfinite(v)) v = 0;
    std::string s = fixedDigits(v, decimals);
    // "-0.00" -> "0.00"
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

double leadingNumber(QStringView text, QChar decimal) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
    std::string s;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) s += char(text[i++].unicode());
    bool any = false;
    // QChar::isDigit accepts digits of other scripts, so the code point is also held below 128 to
    // keep from_chars input ASCII.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) { s += char(text[i++].unicode()); any = true; }
    if (i < n && text[i] == decimal) {
        s += '.';
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) { s += char(text[i++].unicode()); any = true; }
    }
    // A lone sign or separator with no digit counts as no number.
    if (!any) return 0;
    // Locale-free: strtod would follow the C library's number locale.
    double v = 0;
    // from_chars takes no leading '+', so that sign is stepped over; `any` guarantees s is not
    // empty.
    const auto r = std::from_chars(s.data() + (s[0] == '+' ? 1 : 0), s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large, or too small to be told from 0.
        const bool large = s.find_first_of("123456789") < s.find('.');
        return large ? (s[0] == '-' ? -HUGE_VAL : HUGE_VAL) : 0.0;
    }
    return v;
}

} // namespace core
