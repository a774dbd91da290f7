// Pure rules of the device layer: meter display, wire encodings, the second
// family's calibrations and memory-image decoding.
#include <gtest/gtest.h>

#include "common/commalocale.h"
#include "devicetest.h"
#include "link/commands.h"
#include "link/importpic.h"
#include "link/measurements.h"
#include "link/meterdisplay.h"
#include "link/settingsquery.h"

using namespace link;

namespace {

// The context of a 120 V unit: under-voltage cutoff and record at 90 and 100, over-voltage record
// and cutoff at 130 and 140.
MeterContext ctx120() {
    MeterContext c;
    c.voltageRating = 120;
    c.uvCutoff = 90; c.uvRecord = 100; c.ovRecord = 130; c.ovCutoff = 140;
    return c;
}

struct ColourCase { Meter m; double v; uint32_t colour; };

TEST(MeterDisplay, PointerColoursAtTheirBoundaries) {
    // At the 120 V rating, 1800 W and 2400 W equal the current's 15 A and 20 A limits. Line
    // voltage turns yellow between cutoff and record on either side (95, 140) and red beyond the
    // cutoffs (89, 141). Frequencies near both 50 and 60 Hz read green.
    const ColourCase cases[] = {
        {Meter::I, 15.0, kGreen}, {Meter::I, 15.001, kYellow}, {Meter::I, 20.0, kYellow},
        {Meter::I, 20.001, kRed},
        {Meter::Vln, 140, kYellow}, {Meter::Vln, 141, kRed}, {Meter::Vln, 89, kRed},
        {Meter::Vln, 95, kYellow}, {Meter::Vln, 120, kGreen},
        {Meter::P, 1800, kGreen}, {Meter::P, 1801, kYellow}, {Meter::P, 2401, kRed},
        {Meter::F, 54, kRed}, {Meter::F, 60.5, kGreen}, {Meter::F, 60.6, kYellow},
        {Meter::F, 50.4, kGreen}, {Meter::F, 51.2, kRed},
        {Meter::Pf, 0.39, kRed}, {Meter::Pf, 0.5, kYellow}, {Meter::Pf, 0.6, kGreen},
        {Meter::Cf, 1.41, kGreen}, {Meter::Cf, 1.46, kYellow}, {Meter::Cf, 1.61, kRed},
        {Meter::Cf, 1.19, kRed}, {Meter::Vng, 2.9, kGreen}, {Meter::Vng, 3, kYellow},
        {Meter::Vng, 5.01, kRed},
    };
    for (const auto& c : cases) {
        MeterModel now;
        // The starting colour matches no case, so every passing case shows the decision replaced
        // it.
        now.pointerColor = 0x123456;
        const MeterDecision d = meterDisplay(c.m, c.v, ctx120(), now, core::NumLocale::dot());
        EXPECT_EQ(d.color, c.colour) << int(c.m) << " " << c.v;
        EXPECT_TRUE(d.setColor);
    }
}

TEST(MeterDisplay, LabelsScalesAndNeedleSteps) {
    MeterModel now;
    const auto dot = core::NumLocale::dot();
    // Frequency 54 Hz: nominal 60, scale 55..65.
    MeterDecision f = meterDisplay(Meter::F, 54, ctx120(), now, dot);
    EXPECT_EQ(f.label, "54.00 Hz");
    EXPECT_EQ(f.axisMin, 55);
    EXPECT_EQ(f.axisMax, 65);
    EXPECT_FALSE(f.refresh);
    // Second family neutral-ground below 3 V.
    MeterContext nu = ctx120();
    nu.secondModel = true;
    MeterDecision v = meterDisplay(Meter::Vng, 0, nu, now, dot);
    EXPECT_EQ(v.label, "0-3 V");
    EXPECT_EQ(v.color, kGreen);
    EXPECT_EQ(v.axisMax, 10);
    // On the first family the neutral-ground scale runs to 280, not the second family's 10.
    EXPECT_EQ(meterDisplay(Meter::Vng, 25, ctx120(), now, dot).axisMax, 280);
    // Neutral-ground colour only on a 120 V unit.
    MeterContext r240 = ctx120();
    r240.voltageRating = 240;
    // Neutral-ground colour is set only on a 120 V unit, so at 240 V the decision sets none.
    EXPECT_FALSE(meterDisplay(Meter::Vng, 9, r240, now, dot).setColor);
    // The needle moves only beyond the step; the label of a meter that is off stays.
    now.value = 120;
    // From 120, a move to 121 is within the needle step; 121.01 is beyond it.
    EXPECT_FALSE(meterDisplay(Meter::Vln, 121, ctx120(), now, dot).moveNeedle);
    EXPECT_TRUE(meterDisplay(Meter::Vln, 121.01, ctx120(), now, dot).moveNeedle);
    now.readoutOn = false;
    MeterModel m = now;
    m.label = "V";
    // With the readout off the label stays "V", but the value and colour still change: 150 is
    // above the 140 cutoff, so the pointer turns red.
    applyMeterDecision(m, meterDisplay(Meter::Vln, 150, ctx120(), m, dot));
    EXPECT_EQ(m.label, "V");
    EXPECT_EQ(m.value, 150);
    EXPECT_EQ(m.pointerColor, kRed);
}

struct LabelCase { Meter m; double v; bool secondModel; const char* label; };

// Two decimals from 10 A and from 100 V up, three below.
TEST(MeterDisplay, LabelPatternsAtTheirBoundaries) {
    const LabelCase cases[] = {
        {Meter::I, 9.999, false, "9.999 A"},   {Meter::I, 10.0, false, "10.00 A"},
        {Meter::I, 12.345, false, "12.35 A"},  {Meter::Vng, 99.999, false, "99.999 V"},
        {Meter::Vng, 100.0, false, "100.00 V"}, {Meter::Vng, 100.5, false, "100.50 V"},
        {Meter::Vng, 2.9, true, "0-3 V"},      {Meter::Vng, 3.4, true, "3 V"},
        {Meter::Vln, 121.5, false, "121.50 V"}, {Meter::Vln, 121.5, true, "122 V"},
    };
    for (const auto& c : cases) {
        MeterContext ctx = ctx120();
        ctx.secondModel = c.secondModel;
        EXPECT_EQ(meterDisplay(c.m, c.v, ctx, MeterModel{}, core::NumLocale::dot()).label, c.label)
            << int(c.m) << " " << c.v;
    }
    // A comma locale changes only the decimal mark: 1.5 A with three decimals is "1,500 A".
    EXPECT_EQ(meterDisplay(Meter::I, 1.5, ctx120(), MeterModel{}, core::NumLocale::comma()).label, "1,500 A");
}

TEST(MeterDisplay, ResetEmptiesMetersAndCounts) {
    DeviceView view;
    UnitState unit;
    view.meter(Meter::F).label = "60.00 Hz";
    view.meter(Meter::F).value = 60;
    view.meter(Meter::F).pointerColor = kRed;
    view.recPointers[6] = 99;
    view.countTexts[0] = "5";
    unit.surgeCount = 5;
    unit.overloadCount = 2;
    // The reset puts each meter back to its bare unit and value 0 and clears the record pointers
    // and counts. It keeps the pointer colours and the count texts.
    resetMeters(view, unit);
    EXPECT_EQ(view.meter(Meter::F).label, "Hz");
    EXPECT_EQ(view.meter(Meter::F).value, 0);
    EXPECT_EQ(view.meter(Meter::F).pointerColor, kRed);
    EXPECT_EQ(view.recPointers[6], 0);
    EXPECT_EQ(view.countTexts[0], "5");
    EXPECT_EQ(unit.surgeCount + unit.overloadCount, 0);
}

TEST(MeterDisplay, CurrencySymbolAndRate) {
    EXPECT_EQ(currencySymbol(QLocale(QLocale::English, QLocale::UnitedStates)).symbol, "$");
    EXPECT_EQ(currencySymbol(QLocale(QLocale::English, QLocale::UnitedStates)).charset, 0);
    const CurrencySymbol pl = currencySymbol(QLocale(QLocale::Polish, QLocale::Poland));
    EXPECT_TRUE(pl.symbol.contains(QStringLiteral("z\u0142"))) << pl.symbol.toStdString();
    // The symbol is matched by its letters, since the text around them may vary; the charset is
    // what marks the Polish one apart.
    EXPECT_EQ(pl.charset, 238);
    EXPECT_EQ(currencySymbol(QLocale(QLocale::German, QLocale::Germany)).charset, 0);
    // A rate typed with the PC's decimal comma counts in full.
    EXPECT_DOUBLE_EQ(energyRate("0,17", core::NumLocale::comma()), 0.17);
    EXPECT_DOUBLE_EQ(energyRate("0.17", core::NumLocale::comma()), 0.17);
    EXPECT_DOUBLE_EQ(energyRate("0.17", core::NumLocale::dot()), 0.17);
    // A rate that is not a number counts as 0.
    EXPECT_DOUBLE_EQ(energyRate("abc", core::NumLocale::dot()), 0);
}

TEST(MeterDisplay, RateReadTheSameWhateverTheCLibraryLocale) {
    testfix::CommaCLocale comma;
    // The test is skipped where no comma C locale can be set, since it then proves nothing.
    if (!comma.active()) GTEST_SKIP() << "no comma locale can be set up here";
    EXPECT_DOUBLE_EQ(energyRate("0,17", core::NumLocale::comma()), 0.17);
    EXPECT_DOUBLE_EQ(energyRate("0.17", core::NumLocale::dot()), 0.17);
}

TEST(WireEncoding, ThresholdBytesBothWays) {
    struct Case { double volts; int rating; int byte; };
    // Over-voltage volts are scaled by 120 / rating and rounded half to even: at 240 V, 145 and
    // 147 become 72.5 and 73.5, which go out as 72 and 74.
    for (const Case& c : {Case{290, 240, 145}, Case{145, 240, 72}, Case{147, 240, 74},
                          Case{125, 120, 125}, Case{280, 240, 140}})
        EXPECT_EQ(thresholdToWire(c.volts, c.rating), c.byte) << c.volts;
    struct Back { int byte; int rating; int volts; };
    // The way back scales by rating / 120 with the same rounding: 132 at 230 V is 253, and at 180
    // V bytes 3 and 5 give 4.5 and 7.5, read as 4 and 8.
    for (const Back& b : {Back{135, 240, 270}, Back{132, 230, 253}, Back{3, 180, 4},
                          Back{5, 180, 8}, Back{97, 120, 97}})
        EXPECT_EQ(thresholdFromWire(b.byte, b.rating), b.volts) << b.byte;
}

TEST(WireEncoding, SecondFamilyCodeBytes) {
    // These two codes are the bytes the odd-replies peer echoes for its second-family threshold
    // write.
    EXPECT_EQ(nuShutdownCode(150, 0), 0x31);
    EXPECT_EQ(nuRecordCode(135, 100), 0x30);
    EXPECT_EQ(nuShutdownCode(160, 95), 0xB8);
    EXPECT_EQ(nuShutdownCode(290, 160), 0x74);
    EXPECT_EQ(nuRecordCode(300, 140), 0xB8);
    // Pairs with no code give an empty result rather than a byte.
    EXPECT_FALSE(nuShutdownCode(151, 80).has_value());
    EXPECT_FALSE(nuRecordCode(135, 101).has_value());
}

TEST(WireEncoding, ClockBytesInBcdWithWeekday) {
    // 01/01/2024 04:59:59 UTC, a Monday.
    const double serial = serialDate(devtest::at(2024, 1, 1, 4, 59, 59));
    EXPECT_EQ(clockBytes(serial), QByteArray("\x04\x59\x59\x01\x01\x24\x01", 7));
    // The weekday is the last byte, and a Sunday is 0.
    EXPECT_EQ(clockBytes(serialDate(devtest::at(2025, 6, 15, 23, 0, 0))).back(), 0); // Sunday
}

TEST(Calibration, SecondFamilyVoltages) {
    struct Case { double avg; int rating; bool ct, f20, fRP; double volts; };
    const Case cases[] = {
        {173 - 48, 120, false, false, false, 120}, {60 - 48, 120, false, false, false, 22},
        {55 - 48, 120, false, false, false, 0},    {173 - 48, 120, false, true, false, 208},
        {173 - 48, 120, false, false, true, 100},
        // 240 V: a = 140, b = 231, v = 231.9 - 1 = 230.9 -> 231; center tap adds 10.
        {145, 240, false, false, false, 231}, {145, 240, true, false, false, 241},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vlgCalibration(c.avg, c.rating, c.ct, c.f20, c.fRP), c.volts) << c.avg;
    // 240 V on both sides of each band edge. The table gives the value
    // before the bands (v0 = 1.485 (average - 5) + 24) and the volts worked
    // out by hand: above 228, 240, 250 and 280 one, two, three and four volts
    // come off; below 160, 145, 130, 123, 120 and 105 one, two, three, four,
    // five and six, and the result below 95 and 65 is pulled further down:
    // 64.7 + (64.7 - 100) / 3.2 = 53.67, 65.3 + (65.3 - 100) / 4 = 56.63,
    // 94.7 + (94.7 - 100) / 4 = 93.38.
    const struct { double v0, volts; } bands[] = {
        {70.7, 54},   {71.3, 57},   // 64.7 and 65.3 after the six volts
        {100.7, 93},  {101.3, 95},  // 94.7 and 95.3
        {104.7, 99},  {105.3, 100}, // 98.7 (six off) and 100.3 (five off)
        {119.7, 115}, {120.3, 116}, // 114.7 (five) and 116.3 (four)
        {122.7, 119}, {123.3, 120}, // 118.7 (four) and 120.3 (three)
        {129.7, 127}, {130.3, 128}, // 126.7 (three) and 128.3 (two)
        {144.7, 143}, {145.3, 144}, // 142.7 (two) and 144.3 (one)
        {159.7, 159}, {160.3, 160}, // 158.7 (one) and 160.3 (none)
        {227.7, 228}, {228.3, 227}, {239.7, 239}, {240.3, 238},
        {249.7, 248}, {250.3, 247}, {279.7, 277}, {280.3, 276},
    };
    for (const auto& b : bands)
        EXPECT_EQ(vlgCalibration((b.v0 - 24) / 1.485 + 5, 240, false, false, false), b.volts) << b.v0;
    EXPECT_EQ(vngCalibration(2, false, false, 120), 0);
    EXPECT_EQ(vngCalibration(3.4, false, false, 120), 4);
    EXPECT_EQ(vngCalibration(3, false, false, 120), 3);
    EXPECT_EQ(vngCalibration(7, true, false, 118), 120);
    EXPECT_EQ(vngCalibration(7, false, true, 118), 118);
}

TEST(MemoryImage, ByteReadingsAndCounts) {
    EXPECT_EQ(decimalReading("59"), 59);
    // Only leading decimal digits are read: "5A" gives 5, and "A5" has none and gives 0.
    EXPECT_EQ(decimalReading("5A"), 5);
    EXPECT_EQ(decimalReading("A5"), 0);
    // Each byte is two decimal digits, most significant first: "01", "05" and "23" make 10523, and
    // three "99" make the largest count, 999999.
    EXPECT_EQ(threeByteCount("00", "01", "02"), 102);
    EXPECT_EQ(threeByteCount("01", "05", "23"), 10523);
    EXPECT_EQ(threeByteCount("00", "00", "00"), 0);
    EXPECT_EQ(threeByteCount("99", "99", "99"), 999999);
}

TEST(MemoryImage, ThresholdNibbles) {
    struct Case { const char* b254; const char* b255; int rating; NuThresholds t; };
    // ovRecord, uvRecord, ovCutoff, ovRestore, uvCutoff, uvRestore
    const Case cases[] = {
        {"81", "31", 240, {300, 170, 270, 260, 0, 190}},
        {"81", "31", 120, {160, 95, 135, 130, 0, 105}},
        {"33", "00", 240, {280, 160, 260, 250, 140, 190}},
        {"33", "00", 120, {145, 90, 150, 140, 80, 105}},
        {"00", "84", 230, {135, 100, 160, 140, 90, 105}},
    };
    for (const Case& c : cases) {
        const NuThresholds t = nuThresholdsFromImage(c.b254, c.b255, c.rating);
        EXPECT_EQ(t.ovRecord, c.t.ovRecord) << c.b254;
        EXPECT_EQ(t.uvRecord, c.t.uvRecord) << c.b254;
        EXPECT_EQ(t.ovCutoff, c.t.ovCutoff) << c.b255;
        EXPECT_EQ(t.ovRestore, c.t.ovRestore) << c.b255;
        EXPECT_EQ(t.uvCutoff, c.t.uvCutoff) << c.b255;
        EXPECT_EQ(t.uvRestore, c.t.uvRestore);
    }
}

TEST(MemoryImage, RingOffsetAndRotation) {
    const std::pair<const char*, int> offsets[] = {{"00", 0}, {"F1", 60}, {"F2", 60}, {"F3", 61},
                                                  {"06", 2}, {"0A", 2}, {"0E", 4}, {"08", 2}};
    // Offsets stop at 60 for F1 and F2, while F3 gives 61.
    for (const auto& o : offsets) EXPECT_EQ(ringOffset(o.first), o.second) << o.first;

    UnitState u;
    for (int r = 0; r < 60; ++r) {
        u.nuEventTable[r].number = r + 1;
        u.nuEventTable[r].seconds = r;
        u.nuEventTable[r].time = QString::number(r);
    }
    u.surgeCount = 60;
    // The ring is rotated only when the total is above 60 and the offset is at most 60.
    rotateEventRing(u, "08"); // a total of exactly 60: no rotation
    EXPECT_EQ(u.nuEventTable[0].seconds, 0);
    u.surgeCount = 61;
    rotateEventRing(u, "F3"); // offset above 60: unchanged
    EXPECT_EQ(u.nuEventTable[0].seconds, 0);
    rotateEventRing(u, "08");
    // An offset of 2 moves the seconds column two places left: row 0 takes old row 2, and the old
    // rows 0 and 1 end up in rows 58 and 59.
    EXPECT_EQ(u.nuEventTable[0].seconds, 2);
    EXPECT_EQ(u.nuEventTable[57].seconds, 59);
    EXPECT_EQ(u.nuEventTable[58].seconds, 0);
    EXPECT_EQ(u.nuEventTable[59].seconds, 1);
    // Row 59 still has its own number, 60, so the number column stays in place as the time column
    // does.
    EXPECT_EQ(u.nuEventTable[59].number, 60);
    EXPECT_EQ(u.nuEventTable[0].time, "0"); // the time column stays in place
}

TEST(MemoryImage, ReplySplitRejectsBrokenImages) {
    QByteArray reply;
    // Image byte k holds k, except 254 (whose character would be ".").
    for (int k = 255; k >= 0; --k) reply += char(((k == 254 ? 0x12 : k) + 48) % 256), reply += '.';
    QStringList bytes;
    ASSERT_TRUE(imageFromReply(reply, bytes));
    EXPECT_EQ(bytes[0], "00");
    EXPECT_EQ(bytes[255], "FF");
    EXPECT_EQ(bytes[207], "CF");
    EXPECT_EQ(bytes[254], "12");
    QByteArray broken = reply;
    // Byte 255 comes first and each byte takes two characters, so index 2 is the character of byte
    // 254. Making it "." puts two separators together, and the reply is rejected.
    broken[2 * (255 - 254)] = '.'; // a byte of value 254 travels as "."
    EXPECT_FALSE(imageFromReply(broken, bytes));
    // A reply cut to 300 characters is too short for 256 bytes and is rejected.
    EXPECT_FALSE(imageFromReply(reply.left(300), bytes));
}

} // namespace
