/*
 * Checks the number helpers against fixed expectations: pattern formats under a dot and a comma
 * separator, the general form and when it switches to exponents, half-to-even rounding, plain and
 * fixed output, and reading a leading number. One test repeats calls with the C library's locale
 * set to a comma to show it has no effect. The last test covers CP1252 bytes and line splitting.
 */
#include "core/numfmt.h"
#include "core/cp1252.h"
#include "common/commalocale.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace core;

TEST(NumFmt, PatternsInDotAndCommaLocales) {
    struct Case { double v; const char* pattern; const char* dot; const char* comma; };
    // Worked cases: 0.375 goes to 0.38 because 8 is even; "0#" pads 7 to 07; "###0.0##" keeps one
    // decimal for 1.5 and rounds 1.23456 to three, 1.235; -0.001 rounds to zero and shows no minus
    // sign.
    const Case cases[] = {
        {120.456, "##0.00", "120.46", "120,46"},
        {0.125, "0.00", "0.12", "0,12"},      // exact half: to even
        {0.375, "0.00", "0.38", "0,38"},
        {2.5, "##0", "2", "2"},
        {3.5, "##0", "4", "4"},
        {7, "0#", "07", "07"},
        {24, "0#", "24", "24"},
        {5, "00", "05", "05"},
        {1.5, "###0.0##", "1.5", "1,5"},
        {1.23456, "###0.0##", "1.235", "1,235"},
        {2, "###0.00##", "2.00", "2,00"},
        {0.1234, "###0.00##", "0.1234", "0,1234"},
        {59.97, "###0.##0", "59.970", "59,970"},
        {-0.001, "0.00", "0.00", "0,00"},
        {-12.345, "0.000", "-12.345", "-12,345"},
        {0.4, "##0", "0", "0"},
        {3, "0000", "0003", "0003"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatNumber(c.v, QString::fromLatin1(c.pattern), NumLocale::dot()), QString::fromLatin1(c.dot))
            << c.v << " " << c.pattern;
        EXPECT_EQ(formatNumber(c.v, QString::fromLatin1(c.pattern), NumLocale::comma()), QString::fromLatin1(c.comma))
            << c.v << " " << c.pattern;
    }
}

TEST(NumFmt, GeneralForm) {
    struct Case { double v; const char* out; };
    // Fifteen significant digits: 123456789012345 prints whole, 1e15 turns into 1E+15, and 0.00001
    // into 1E-05 with a two-digit exponent, while 0.0001 stays plain.
    const Case cases[] = {
        {0, "0"}, {120, "120"}, {0.1, "0.1"}, {-2.25, "-2.25"},
        {123456789012345.0, "123456789012345"}, {1e15, "1E+15"},
        {0.0001, "0.0001"}, {0.00001, "1E-05"}, {1.0 / 3, "0.333333333333333"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatGeneral(c.v, NumLocale::dot()), QString::fromLatin1(c.out)) << c.v;
    EXPECT_EQ(formatGeneral(1.5, NumLocale::comma()), QStringLiteral("1,5"));
    EXPECT_EQ(formatGeneralSingle(0.1f, NumLocale::dot()), QStringLiteral("0.1"));
    // The single-precision form keeps seven significant digits, so 12345678 shows as 1.234568E+07.
    EXPECT_EQ(formatGeneralSingle(12345678.f, NumLocale::dot()), QStringLiteral("1.234568E+07"));
}

TEST(NumFmt, RoundingAndPlain) {
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    // Values beyond the 64-bit range saturate rather than wrap.
    EXPECT_EQ(roundHalfEvenToInt(1e30), INT64_MAX);
    EXPECT_EQ(formatPlain(595.28), "595.28");
    EXPECT_EQ(formatPlain(842), "842");
    EXPECT_EQ(formatPlain(1e20), "100000000000000000000");
    EXPECT_EQ(formatPlain(1e-7), "0.0000001");
    // The double nearest 1.005 lies just below it, so two places give 1.00.
    EXPECT_EQ(formatFixed(1.005, 2), "1.00");
    EXPECT_EQ(formatFixed(-0.001, 2), "0.00");
    EXPECT_DOUBLE_EQ(leadingNumber(u" 0.12abc"), 0.12);
    EXPECT_DOUBLE_EQ(leadingNumber(u"abc"), 0);
    EXPECT_DOUBLE_EQ(leadingNumber(u"0,15", QLatin1Char(',')), 0.15);
}

// The program runs with the C library's number locale taken from the user's
// environment: nothing here may read or write numbers through it.
TEST(NumFmt, SameResultsUnderACommaCLocale) {
    testfix::CommaCLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma locale can be set up here";
    struct Round { double v; int decimals; double want; };
    // 2.8125 is exact in binary, so at two places it is a true half and goes to the even 2.81.
    for (const Round& r : {Round{121.5, 2, 121.5}, Round{0.4999, 3, 0.5}, Round{-0.5, 3, -0.5},
                           Round{1.4142, 3, 1.414}, Round{2.8125, 2, 2.81}, Round{60.0001, 2, 60}})
        EXPECT_DOUBLE_EQ(roundHalfEvenTo(r.v, r.decimals), r.want) << r.v;
    EXPECT_EQ(formatPlain(595.28), "595.28");
    EXPECT_EQ(formatFixed(1.5, 2), "1.50");
    EXPECT_EQ(formatNumber(121.5, u"00.00", NumLocale::dot()), QStringLiteral("121.50"));
    EXPECT_EQ(formatGeneral(1.5e-5, NumLocale::dot()), QStringLiteral("1.5E-05"));
    EXPECT_DOUBLE_EQ(leadingNumber(u"0.12"), 0.12);
}

TEST(Cp1252, RoundTripsEveryByteAndSplitsLines) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(char(i));
    // Every one of the 256 bytes survives decoding and encoding again.
    EXPECT_EQ(toCp1252(fromCp1252(all)), all);
    EXPECT_EQ(fromCp1252("\x80"), QString(QChar(0x20AC)));
    EXPECT_EQ(toCp1252(QString(QChar(0x4E00))), QByteArray("?"));

    QList<QByteArray> lines;
    splitLines("a\r\nb\nc", lines);
    EXPECT_EQ(lines, (QList<QByteArray>{"a", "b", "c"}));
    // The list is replaced, not appended to, and the final ending adds no line, leaving only the
    // blank line between the two endings.
    splitLines("a\r\n\r\n", lines);
    EXPECT_EQ(lines, (QList<QByteArray>{"a", ""}));
}
