// Query replies of both families, read through the pty at the family's rate.
#include "tests/unitsim/port.h"
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

using namespace unitsim;
using unitsim_test::bytes;
using unitsim_test::Port;
using unitsim_test::Rig;

namespace {

}  // namespace

// Each family's unit takes a command sent at the other family's rate but stays silent, then
// answers the same probe once a port is opened at its own rate; the loop runs TQ at 115200 and NU
// at 9600.
TEST(UnitsimRate, AnswersOnlyAtItsOwnFamilysRate) {
    struct Case { Family family; const char* probe; speed_t good, bad; std::string reply; };
    for (const Case& c : {Case{Family::TQ, "gN", B115200, B9600, "1KD1"},
                          Case{Family::NU, "r", B9600, B115200, "2.00"}}) {
        Simulator sim(makeConfig(c.family));
        ASSERT_TRUE(sim.start());
        {
            // Taken at the foreign rate, and nothing sent for it.
            Port wrong(sim.slavePath(), c.bad);
            // A single write at the foreign rate; waitForCommands then proves the simulator took
            // it, so the empty sent log means it chose not to answer, not that the probe never
            // arrived.
            wrong.write(c.probe);
            ASSERT_TRUE(sim.waitForCommands(1, 10000));
            ASSERT_TRUE(sim.waitIdle(10000));
            EXPECT_TRUE(sim.sentLog().empty()) << c.probe;
        }
        // Opened after the wrong-rate port has been closed at the end of its block, so the two
        // ports never share the slave.
        Port right(sim.slavePath(), c.good);
        EXPECT_EQ(sim.currentBaud(), c.family == Family::TQ ? 115200 : 9600);
        // The reply is four bytes long in both cases, so ask returns as soon as it is complete.
        EXPECT_EQ(right.ask(c.probe, 4), c.reply) << c.probe;
        // The unanswered probe is logged as not answered, the good one as a command.
        auto cmds = sim.commands();
        // Exactly two commands: the foreign-rate probe and this one, in arrival order.
        ASSERT_EQ(cmds.size(), 2u);
        EXPECT_FALSE(cmds[0].answered);
        EXPECT_TRUE(cmds[1].answered);
        EXPECT_EQ(cmds[1].command, c.probe);
    }
}

// The port stays at 9600 throughout: the TQ unit ignores it, and after setFamily the same open
// port is answered without reopening.
TEST(UnitsimRate, FamilyCanBeSwitchedWhileRunning) {
    Simulator sim(makeConfig(Family::TQ));
    ASSERT_TRUE(sim.start());
    Port p(sim.slavePath(), B9600);
    // "r" is a NU query; while the unit is TQ at 115200 it is taken and goes unanswered.
    p.write("r");
    ASSERT_TRUE(sim.waitForCommands(1, 10000));
    ASSERT_TRUE(sim.waitIdle(10000));
    EXPECT_TRUE(sim.sentLog().empty());
    sim.setFamily(Family::NU);
    // The firmware is set after the switch so the reply shows the state as it is now, not a
    // default.
    sim.update([](UnitState& s) { s.firmware = "1.67"; });
    EXPECT_EQ(p.ask("r", 4), "1.67");
}

TEST(UnitsimTq, QueryRepliesEncodePhysicalValues) {
    struct Case {
        const char* cmd;
        std::function<void(UnitState&)> set;
        std::string want;
    };
    // The user id is padded with spaces or cut to ten characters; counts are big-endian, 258
    // giving 0x01 0x02, and 70000 stopping at 0xFFFF. On a 240 V unit thresholds are halved: 145
    // gives 72.5, sent as 72, and 147 gives 73.5, sent as 74.
    const std::vector<Case> cases = {
        {"gN", [](UnitState& s) { s.firmware = "1GB0"; }, "1GB0"},
        {"gO", [](UnitState& s) { s.chipId = {10, 1, 65, 2, 255}; }, bytes({10, 1, 65, 2, 255})},
        {"gP", [](UnitState& s) { s.userId = "ABC"; }, "ABC       "},
        {"gP", [](UnitState& s) { s.userId = "ABCDEFGHIJKL"; }, "ABCDEFGHIJ"},
        {"gV", [](UnitState& s) { s.rating = 240; }, bytes({240})},
        {"g4", [](UnitState& s) { s.lineVolts = 120.0; }, bytes({0x3C, 0x00})},
        {"g4", [](UnitState& s) { s.lineVolts = 240.5; }, bytes({0x78, 0x40})},
        {"g6", [](UnitState& s) { s.amps = 1.5; }, bytes({0x01, 0x80})},
        {"g8", [](UnitState& s) { s.watts = 150; }, bytes({0x00, 0x26})},      // 37.5 -> 38
        {"g8", [](UnitState& s) { s.watts = -100; }, bytes({0xFF, 0xE6})},     // ones' complement of 25
        {"g5", [](UnitState& s) { s.neutralGroundVolts = 0.5; }, bytes({0x00, 0x00, 0x80})},
        {"g;", [](UnitState& s) { s.frequency = 60; }, bytes({0x01, 0xEB, 0x85})},
        {"g:", [](UnitState& s) { s.powerFactor = 0.95; s.pfLetter = 'L'; }, bytes({0x7A, 'L'})},
        {"g:", [](UnitState& s) { s.powerFactor = -0.5; s.pfLetter = 'C'; }, bytes({0xBF, 'C'})},
        {"g7", [](UnitState& s) { s.peakVolts = 169.7; }, bytes({0x2A, 0x6D})},
        {"g>", [](UnitState& s) { s.powerOutCount = 258; }, bytes({0x01, 0x02})},
        {"g@", [](UnitState& s) { s.uvCutoffCount = 2; }, bytes({0, 2})},
        {"g?", [](UnitState& s) { s.uvRecordCount = 3; }, bytes({0, 3})},
        {"gA", [](UnitState& s) { s.ovRecordCount = 4; }, bytes({0, 4})},
        {"gB", [](UnitState& s) { s.ovCutoffCount = 5; }, bytes({0, 5})},
        {"gC", [](UnitState& s) { s.surgeCount = 6; }, bytes({0, 6})},
        {"g_", [](UnitState& s) { s.overloadCount = 70000; }, bytes({0xFF, 0xFF})},
        {"g9", [](UnitState& s) { s.energyKwh = 348; s.energyStartUtc = 1700000000; },
         bytes({0x01, 0x80, 0x00, 0x00}) + "22:13:20 11/14/2023"},
        {"g9", [](UnitState& s) { s.energyKwh = 12.5; s.energyStartUtc = 0; },
         bytes({0x00, 0x0D, 0xCB, 0x09}) + "00:00:00 01/01/1970"},
        // Thresholds on a 240 V unit go out on the 120 V scale, halves to even.
        {"gK", [](UnitState& s) { s.rating = 240; s.ovCutoff = 280; }, bytes({140})},
        {"gL", [](UnitState& s) { s.rating = 240; s.ovRecord = 270; }, bytes({135})},
        {"gM", [](UnitState& s) { s.rating = 240; s.ovRestore = 260; }, bytes({130})},
        {"gJ", [](UnitState& s) { s.rating = 240; s.uvRestore = 190; }, bytes({95})},
        {"gI", [](UnitState& s) { s.rating = 240; s.uvRecord = 180; }, bytes({90})},
        {"gH", [](UnitState& s) { s.rating = 240; s.uvCutoff = 160; }, bytes({80})},
        {"gK", [](UnitState& s) { s.rating = 240; s.ovCutoff = 145; }, bytes({72})},
        {"gK", [](UnitState& s) { s.rating = 240; s.ovCutoff = 147; }, bytes({74})},
        {"gK", [](UnitState& s) { s.rating = 120; s.ovCutoff = 140; }, bytes({140})},
        {"gZ", [](UnitState& s) { s.rating = 240; s.overloadRecord = 25; }, bytes({25})},
        {"gY", [](UnitState& s) { s.batteryVolts = 2.81; }, bytes({240})},
        {"g^", [](UnitState& s) { s.autoTx = true; }, "Y"},
        {"ga", [](UnitState& s) { s.chartLogging = '1'; }, "1"},
        {"gb", [](UnitState& s) { s.gndDetect = false; }, "N"},
        {"gg", [](UnitState& s) { s.olShutdown = true; }, "Y"},
        {"gh", [](UnitState& s) { s.powerFailHold = false; }, "N"},
    };
    Rig rig(makeConfig(Family::TQ));
    for (const Case& c : cases) {
        // Each case starts from the default state, so a field set by an earlier case cannot leak
        // into a later reply.
        rig.sim.setState(defaultState(Family::TQ));
        // update applies only the case's own changes on top of that default.
        rig.sim.update(c.set);
        // Nothing may follow the reply.
        EXPECT_EQ(rig.answer(c.cmd), c.want) << c.cmd;
    }
}

// Each outlet state has its own single character; cycling also needs a cycle period, set here to
// 60000 ms.
TEST(UnitsimTq, OutletAndClockReplies) {
    Rig rig(makeConfig(Family::TQ));
    const std::pair<Outlets, char> outlets[] = {
        {Outlets::Off, '0'},    {Outlets::On, '1'},     {Outlets::Cycling, 'C'},
        {Outlets::FaultG, 'G'}, {Outlets::FaultR, 'R'}, {Outlets::FaultS, 'S'},
        {Outlets::FaultT, 'T'}, {Outlets::FaultV, 'V'}};
    for (auto [o, ch] : outlets) {
        // The binding is captured by value (o = o) because a structured binding cannot be captured
        // directly.
        rig.sim.update([o = o](UnitState& s) { s.outlets = o; s.cycleMs = 60000; });
        EXPECT_EQ(rig.answer("gQ"), std::string(1, ch));
    }
    // The clock in UTC, held still so it reads to the second.
    rig.sim.update([](UnitState& s) { s.frozenClockUtc = 1704085199; });
    // 1704085199 falls one second before 05:00 UTC on 01/01/2024; the clock is frozen so the
    // second cannot tick over between setting it and reading it.
    EXPECT_EQ(rig.answer("gR"), "04:59:59 01/01/2024");
    // 951782400 is midnight UTC on 02/29/2000; adding 86399 gives that day's last second, which
    // checks the leap day of a century year.
    rig.sim.update([](UnitState& s) { s.frozenClockUtc = 951782400 + 86399; });  // a leap day's last second
    EXPECT_EQ(rig.answer("gR"), "23:59:59 02/29/2000");
}

// Each NU reply is checked the same way: default state, one change, whole answer.
TEST(UnitsimNu, QueryReplies) {
    Rig rig(makeConfig(Family::NU));
    struct Case { const char* cmd; std::function<void(UnitState&)> set; std::string want; };
    const std::vector<Case> cases = {
        {"r", [](UnitState& s) { s.firmware = "1*14"; }, "1*14"},
        {"i", [](UnitState& s) { s.chipId = {1, 2, 3, 4, 5}; }, bytes({1, 2, 3, 4, 5})},
        {"g", [](UnitState& s) { s.centerTap = true; }, "180"},
        {"g", [](UnitState& s) { s.centerTap = false; }, "120"},
        {"j", [](UnitState& s) { s.autoTx = true; }, "Y"},
        {"s", [](UnitState& s) { s.outlets = Outlets::Off; }, "Of"},
        {"s", [](UnitState& s) { s.outlets = Outlets::On; }, "On"},
        {"s", [](UnitState& s) { s.outlets = Outlets::Cycling; s.cycleMs = 60000; }, "Cy"},
        {"s", [](UnitState& s) { s.outlets = Outlets::FaultG; }, "NG"},
        {"s", [](UnitState& s) { s.outlets = Outlets::FaultR; }, "RP"},
        {"s", [](UnitState& s) { s.outlets = Outlets::FaultS; }, "20"},
        // "v": one character, code - 48 - 5 = 120 reads 120 V on a 120 V unit.
        {"v", [](UnitState& s) { s.lineVolts = 120; }, bytes({173})},
        // "p": code 4 reads 4 + 1 = 5 V; anything below 3 V reads 0 from code 0.
        {"p", [](UnitState& s) { s.neutralGroundVolts = 5; }, bytes({4})},
        {"p", [](UnitState& s) { s.neutralGroundVolts = 0.4; }, bytes({0})},
        // "t": days.hours.minutes.seconds, each BCD + 48; a fixed age, or the unit's
        // clock less the newest event's time; days stop at 99.
        {"t", [](UnitState& s) { s.newestEventAgeSec = 3600; }, "0.1.0.0"},
        {"t", [](UnitState& s) { s.newestEventAgeSec = 86400 + 12 * 3600 + 34 * 60 + 56; },
         std::string("1.B.d.") + char(0x56 + 48)},
        {"t", [](UnitState& s) { s.frozenClockUtc = 1718452800; s.newestEventUtc = 1718452800 - 3600 - 7; },
         std::string("0.1.0.") + char(0x07 + 48)},
        {"t", [](UnitState& s) { s.frozenClockUtc = 1718452800; s.newestEventUtc = 1718452800 - 150 * 86400 - 59; },
         std::string(1, char(0x99 + 48)) + ".0.0." + char(0x59 + 48)},
    };
    // As with TQ, each case is reset first so the outlet, clock and event fields of one case do
    // not affect the next.
    for (const Case& c : cases) {
        rig.sim.setState(defaultState(Family::NU));
        rig.sim.update(c.set);
        EXPECT_EQ(rig.answer(c.cmd), c.want) << c.cmd;
    }
}

// The unit's "v" code for a 240 V unit must decode, through the tool's own arithmetic, to within 1
// V of the voltage it was set to.
TEST(UnitsimNu, LineVoltageCodeOnA240VoltUnitReadsBackTheVoltage) {
    // The tool's reading of an averaged "v" code on a 240 V unit (Wye and center tap).
    auto read240 = [](int code, bool ct) {
        // Example: code 173 gives a = 120, b = 198 and v = 198 + 4.2 = 202.2, before the step
        // corrections below.
        double a = code - 48 - 5, b = 1.65 * a, v = b + (240 - b) / 10;
        // Steps that depend on the voltage range pull the linear estimate back toward the true
        // value; only the first matching step in each chain applies.
        if (v > 280) v -= 4; else if (v > 250) v -= 3; else if (v > 240) v -= 2; else if (v > 228) v -= 1;
        if (v < 105) v -= 6; else if (v < 120) v -= 5; else if (v < 123) v -= 4;
        else if (v < 130) v -= 3; else if (v < 145) v -= 2; else if (v < 160) v -= 1;
        // A center-tap unit reads 10 V higher.
        if (ct) v += 10;
        return rhe(v);
    };
    Rig rig(makeConfig(Family::NU));
    // Each voltage is set and then read once, for both wiring kinds.
    for (bool ct : {false, true}) {
        for (double volts : {208.0, 240.0, 255.0}) {
            rig.sim.update([&](UnitState& s) { s.firmware = "1*14"; s.centerTap = ct; s.lineVolts = volts; });
            std::string r = rig.port->ask("v", 1);
            ASSERT_EQ(r.size(), 1u);
            EXPECT_NEAR(read240(static_cast<uint8_t>(r[0]), ct), volts, 1.0) << volts << " ct " << ct;
        }
    }
}

namespace {
// Decodes a "+" reply back into the image (byte 255 comes first).
std::array<uint8_t, 256> decodeImage(const std::string& wire) {
    // The wire alternates an encoded byte with '.', so the 512-byte reply carries 256 image bytes;
    // image byte k sits at wire position 2·(255−k).
    std::array<uint8_t, 256> img{};
    // The subtraction wraps as uint8_t, so encoded characters below 48 decode to large values
    // rather than negative ones.
    for (int k = 0; k < 256; ++k)
        img[k] = static_cast<uint8_t>(static_cast<uint8_t>(wire[2 * (255 - k)]) - 48);
    return img;
}
}  // namespace

// The "+" reply must equal buildImage of the same state, with the counts, thresholds and event
// ring placed at fixed addresses.
TEST(UnitsimNu, MemoryImageHoldsCountsThresholdsAndEventRing) {
    Rig rig(makeConfig(Family::NU));
    UnitState s = defaultState(Family::NU);
    s.events.clear();
    s.uvRecordCount = 0; s.ovRecordCount = 0; s.powerOutCount = 0; s.surgeCount = 0;
    // Sixty outages fill the ring; the surge added next wraps around and overwrites record 0.
    for (int i = 0; i < 60; ++i) s.addEvent(EventType::Outage, 60);
    // Worked age: 1 day, 13 h, 5 min, 9 s, which appears below as BCD 09, 05, 13 with type bits
    // above the hour, and 01.
    s.addEvent(EventType::Surge, 86400 + 13 * 3600 + 5 * 60 + 9);  // the 61st lands in record 0
    s.uvRecordCount = 102;
    s.ovRecordCount = 1523;
    s.nuRecordCode = 0x81;
    s.nuCutoffCode = 0x31;
    rig.sim.setState(s);

    std::string wire = rig.answer("+");
    ASSERT_EQ(wire.size(), 512u);
    // Every odd wire position is the separator, so a byte that encodes to '.' would be
    // indistinguishable from it.
    for (size_t i = 1; i < wire.size(); i += 2) ASSERT_EQ(wire[i], '.') << i;
    auto img = decodeImage(wire);
    EXPECT_EQ(img, buildImage(s));
    // Counts: three BCD bytes, most significant at the highest address.
    EXPECT_EQ(img[243], 0x00); EXPECT_EQ(img[242], 0x01); EXPECT_EQ(img[241], 0x02);
    EXPECT_EQ(img[246], 0x00); EXPECT_EQ(img[245], 0x15); EXPECT_EQ(img[244], 0x23);
    EXPECT_EQ(img[247], 0x60);  // 60 outages
    EXPECT_EQ(img[250], 0x01);  // one surge
    // Record 0: seconds, minutes, type|hours, days; the ring continues at record 1.
    EXPECT_EQ(img[1], 0x09); EXPECT_EQ(img[2], 0x05); EXPECT_EQ(img[3], 0xD3); EXPECT_EQ(img[4], 0x01);
    // Record 1 is the oldest surviving outage: 0 s, 1 min (its 60-second interval), type bits with
    // hour 0.
    EXPECT_EQ(img[5], 0x00); EXPECT_EQ(img[6], 0x01); EXPECT_EQ(img[7], 0x80);
    EXPECT_EQ(img[253], 4);
    EXPECT_EQ(img[254], 0x81);
    EXPECT_EQ(img[255], 0x31);
    // Nothing in a built image may be 254: its character is the separator.
    for (int k = 0; k < 256; ++k) EXPECT_NE(img[k], 254) << k;

    // A raw image overrides the state (to send broken images).
    rig.sim.update([](UnitState& st) { st.useRawImage = true; st.rawImage.fill(0); st.rawImage[7] = 254; });
    wire = rig.answer("+");
    // The 254 at address 7 comes out as '.' in the byte's own slot.
    EXPECT_EQ(wire[2 * (255 - 7)], '.');
}

// Each threshold table must convert a voltage to its digit and the digit back to the same voltage.
TEST(UnitsimNu, ThresholdTablesMatchTheToolsReading) {
    struct Case { int which, rating, volts, digit; };
    for (const Case& c : {Case{0, 120, 150, 0}, Case{0, 120, 160, 8}, Case{1, 120, 0, 1},
                          Case{1, 120, 95, 8}, Case{2, 120, 135, 0}, Case{3, 120, 100, 0},
                          Case{2, 240, 300, 8}, Case{3, 240, 170, 1}, Case{0, 240, 270, 1}}) {
        // Checked in both directions for each case, so each table must hold a pair that reads
        // back.
        EXPECT_EQ(nuThresholdDigit(c.which, c.rating, c.volts), c.digit) << c.which << " " << c.volts;
        EXPECT_EQ(nuThresholdVolts(c.which, c.rating, c.digit), c.volts) << c.which << " " << c.digit;
    }
    // 151 V is not in table 0 at 120 V, so there is no digit for it and the result is -1.
    EXPECT_EQ(nuThresholdDigit(0, 120, 151), -1);
    // Several bits: record nibbles test from bit 8 down, cut-off nibbles from bit 1 up.
    EXPECT_EQ(nuThresholdVolts(2, 240, 0x3), 280);
    EXPECT_EQ(nuThresholdVolts(0, 240, 0x3), 270);
}
