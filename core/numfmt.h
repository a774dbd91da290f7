#pragma once
// Number formatting the way the program's displays and files write numbers:
// digit patterns such as "##0.00", "0.000", "00", "0#" and "###0.0##", the
// general form (up to 15 significant digits, or 7 for single precision), and
// rounding of halves to even. The decimal separator comes from an injectable
// locale so the same code can be checked in a dot and a comma locale.
#include <QChar>
#include <QString>
#include <QStringView>
#include <string>

namespace core {

struct NumLocale {
    QChar decimal = QLatin1Char('.');
    static NumLocale system();          // the PC's separator
    static NumLocale dot() { return {}; }
    static NumLocale comma() { NumLocale l; l.decimal = QLatin1Char(','); return l; }
};

// The locale used when none is passed. Starts as NumLocale::system().
const NumLocale& numLocale();
void setNumLocale(const NumLocale& loc);

// Nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double roundHalfEven(double v);
long long roundHalfEvenToInt(double v);
// Nearest multiple of 10^-decimals, exact decimal ties to even.
double roundHalfEvenTo(double v, int decimals);

// Formats v by a digit pattern. Integer part: the first '0' and every
// placeholder after it are required digits ("##0" at least one, "00" and
// "0#" at least two). Fraction part: up to as many decimals as placeholders,
// at least up to the last '0' ("0.0##" one to three, "0.##0" three).
// Halves round to even. No digit grouping.
QString formatNumber(double v, QStringView pattern, const NumLocale& loc = numLocale());

// General number form: up to 15 significant digits (7 for single precision),
// no trailing zeros, no grouping; exponent form ("1E+15", "1.5E-05") for
// decimal exponents at or above the digit count or below -4.
QString formatGeneral(double v, const NumLocale& loc = numLocale());
QString formatGeneralSingle(float v, const NumLocale& loc = numLocale());

// Every "," replaced by "." (how data files write numbers).
QString dotRule(QString s);

// Locale-free plain decimal with up to `digits` significant digits, "." as
// separator, no trailing zeros, no point for whole numbers, never an
// exponent (PDF operands). Non-finite values give "0".
std::string formatPlain(double v, int digits = 15);
// Locale-free fixed decimals ("%.2f" without the C locale), halves to even.
std::string formatFixed(double v, int decimals);

// The number at the start of a text (blanks skipped, optional sign, digits,
// optional decimal part with the given separator); 0 when it does not start
// with a number.
double leadingNumber(QStringView text, QChar decimal = QLatin1Char('.'));

} // namespace core
