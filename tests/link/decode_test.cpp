// Reply decoders and text conversions of the wire formats.
#include "link/decode.h"

#include <gtest/gtest.h>

using link::kFractionError;

// Each table pairs an input with its expected output; every row is checked in turn, with the input
// printed if it fails.
TEST(Decode, TextConversions) {
    // ascii2hex writes two upper-case digits per byte, zero bytes included: "\x00\x10\x9c" gives
    // "00109C".
    EXPECT_EQ(link::ascii2hex(QByteArray("\x0A\xFF", 2)), "0AFF");
    EXPECT_EQ(link::ascii2hex(QByteArray()), "");
    EXPECT_EQ(link::ascii2hex(QByteArray("\x00\x10\x9c", 3)), "00109C");

    // hex2bin turns one upper-case hex digit into four bits; a space stays a space, and lower case
    // or non-hex gives empty text.
    const struct { char in; const char* out; } bins[] = {
        {'0', "0000"}, {'7', "0111"}, {'A', "1010"}, {'F', "1111"}, {' ', " "}, {'a', ""}, {'G', ""}};
    for (const auto& b : bins) EXPECT_EQ(link::hex2bin(QLatin1Char(b.in)), b.out) << b.in;

    // A single digit reads as hex in either case, a non-digit as 0, while "12" reads 12 and "2.5"
    // reads 2.
    const struct { const char* in; int out; } decs[] = {
        {"c", 12}, {"C", 12}, {"9", 9}, {"a", 10}, {"F", 15}, {"x", 0}, {"", 0}, {"12", 12}, {"2.5", 2}};
    for (const auto& d : decs) EXPECT_EQ(link::HexToDec(d.in), d.out) << d.in;

    EXPECT_EQ(link::complement("10010110"), "01101001");
    EXPECT_EQ(link::complement("10"), "01");

    // BinaryToDecimal takes exactly two bits and answers with two decimal digits; any other length
    // or digit gives empty text.
    const struct { const char* in; const char* out; } twos[] = {
        {"00", "00"}, {"01", "01"}, {"10", "02"}, {"11", "03"}, {"1", ""}, {"21", ""}};
    for (const auto& t : twos) EXPECT_EQ(link::BinaryToDecimal(t.in), t.out) << t.in;

    // The result is padded to at least four bits, and halves round to even: 2.5 gives 2 ("0010"),
    // 3.5 gives 4 ("0100").
    const struct { double in; const char* out; } dbs[] = {
        {0, "0000"}, {5, "0101"}, {18, "10010"}, {2.5, "0010"}, {3.5, "0100"}, {255, "11111111"}};
    for (const auto& d : dbs) EXPECT_EQ(link::DecimalToBinary(d.in), d.out) << d.in;

    EXPECT_EQ(link::hex2ascii("4142"), "AB");
    // With an odd digit count, the last digit stands alone as a byte: "414" gives 0x41 then 0x04.
    EXPECT_EQ(link::hex2ascii("414"), QByteArray("A\x04", 2));
    EXPECT_EQ(link::hex2ascii("ff0a"), QByteArray("\xFF\x0A", 2));
    EXPECT_EQ(link::hex2ascii("G1"), QByteArray("\x00", 1));
    EXPECT_EQ(link::hex2ascii(link::ascii2hex(QByteArray("\x00\x7F\x80\xFE", 4))), QByteArray("\x00\x7F\x80\xFE", 4));
}

// Four bytes read as 8.24 fixed point (0x01800000 is 1.5), shorter replies as pure fractions (0x7F
// is 127/256). Signed values use ones' complement. Lengths 0 and 5 give kFractionError.
TEST(Decode, FixedPointReplies) {
    const struct {
        QByteArray bytes;
        bool isSigned;
        double value;
    } cases[] = {
        {QByteArray("\x7F", 1), true, 0.49609375},
        {QByteArray("\xFF", 1), true, 0.0}, // ones' complement: all ones is zero
        {QByteArray("\x80", 1), true, -0.49609375},
        {QByteArray("\xFF", 1), false, 0.99609375},
        {QByteArray("\x80\x00", 2), false, 0.5},
        {QByteArray("\xFF\xFE", 2), true, -1.0 / 65536},
        {QByteArray("\x01\xEB\x85", 3), false, 125829.0 / 16777216},
        {QByteArray("\x01\x80\x00\x00", 4), false, 1.5},
        {QByteArray("\xFF\xFF\xFF\xFF", 4), false, 256.0}, // single precision rounds up
        {QByteArray(), false, kFractionError},
        {QByteArray("\x01\x02\x03\x04\x05", 5), false, kFractionError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_DOUBLE_EQ(link::unscaledFraction(c.bytes, c.isSigned), c.value);
    }
    EXPECT_EQ(float(link::unscaledFraction("\x01\x02\x03\x04\x05", false)), link::kFractionErrorF);
    EXPECT_EQ(link::kFractionErrorF, 31415926784.0f);
}

TEST(Decode, BinFractionSumsInSinglePrecision) {
    bool ok = true;
    // ok is preset true so that a failure visibly clears it; an input whose length is not a
    // multiple of eight returns 0.
    EXPECT_EQ(link::binFraction("0101", &ok), 0.0f);
    EXPECT_FALSE(ok);
    EXPECT_EQ(link::binFraction("1000000x", &ok), 0.0f);
    EXPECT_FALSE(ok);
    EXPECT_EQ(link::binFraction("10000000", &ok), 0.5f);
    EXPECT_TRUE(ok);
    // 32 bits: 255 + (2^24-1)/2^24 is not representable; the fraction is
    // summed first (exactly), then the integer bits, rounding each time.
    const float v = link::binFraction(QString(32, QLatin1Char('1')), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, 256.0f);
    // 0x00 0x00 0x00 0x01 is exactly 2^-24.
    EXPECT_EQ(link::binFraction(QString(31, QLatin1Char('0')) + QLatin1Char('1')), 1.0f / 16777216.0f);
}
