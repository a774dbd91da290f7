#pragma once
// Pure decoders and text helpers of the wire formats: reply bytes to
// hexadecimal text, bit text and fixed-point numbers.
#include <QByteArray>
#include <QString>

// POSIX declares a function ::link (unistd.h, which the standard library and
// Qt pull in), so a namespace of that name cannot live at global scope. The
// link layer is zb::link; the using-directive below lets callers write link::X.
// Open it in other files as `namespace zb::link {`.
namespace zb::link {

// Failure value of the fixed-point decoders; compare results taken in single
// precision with kFractionErrorF.
inline constexpr double kFractionError = 31415926535.0;
inline constexpr float kFractionErrorF = 31415926535.0f;

QString ascii2hex(const QByteArray& bytes);
QString hex2bin(QChar digit);
int HexToDec(const QString& digit);
float binFraction(const QString& bits, bool* ok = nullptr);
QString complement(QString bits);
QString BinaryToDecimal(const QString& twoBits);
QString DecimalToBinary(double number);
QByteArray hex2ascii(const QString& hex);
// Fixed-point reply of 1..4 bytes, signed in ones' complement; kFractionError on failure.
double unscaledFraction(const QByteArray& reply, bool isSigned);

} // namespace zb::link

using namespace zb;
