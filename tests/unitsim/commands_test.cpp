// Setting commands: argument bytes arrive after pauses, the state changes, and a
// later query reads the change back.
#include "tests/unitsim/port.h"
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

using namespace unitsim;
using unitsim_test::bytes;
using unitsim_test::Port;
using unitsim_test::Rig;

namespace {

Config tq240() {
    Config c = makeConfig(Family::TQ);
    c.state.rating = 240;
    return c;
}

}  // namespace

TEST(UnitsimTqCommands, ThresholdsAreStoredInVoltsAndReadBack) {
    Rig rig(tq240());
    // 240 V unit: 280/270/260/160/180/190 V and overload 25 go out as these bytes.
    const std::pair<const char*, int> steps[] = {{"s7", 140}, {"s8", 135}, {"s9", 130}, {"s4", 80},
                                                 {"s5", 90},  {"s6", 95},  {"sB", 25}};
    for (auto [cmd, b] : steps) EXPECT_EQ(rig.send(cmd, bytes({b}), 5), "OK") << cmd;
    UnitState s = rig.sim.state();
    EXPECT_DOUBLE_EQ(s.ovCutoff, 280);
    EXPECT_DOUBLE_EQ(s.ovRecord, 270);
    EXPECT_DOUBLE_EQ(s.ovRestore, 260);
    EXPECT_DOUBLE_EQ(s.uvCutoff, 160);
    EXPECT_DOUBLE_EQ(s.uvRecord, 180);
    EXPECT_DOUBLE_EQ(s.uvRestore, 190);
    EXPECT_EQ(s.overloadRecord, 25);
    const std::pair<const char*, int> reads[] = {{"gK", 140}, {"gL", 135}, {"gM", 130}, {"gH", 80},
                                                 {"gI", 90},  {"gJ", 95},  {"gZ", 25}};
    for (auto [q, b] : reads) EXPECT_EQ(rig.answer(q), bytes({b})) << q;
}

TEST(UnitsimTqCommands, ArgumentBytesAreNeverTakenForCommands) {
    Rig rig(tq240());
    // 0x67 is 'g', 0x73 's': as argument bytes they are thresholds, written with or without a pause.
    EXPECT_EQ(rig.send("s8", "g", 5), "OK");
    EXPECT_EQ(rig.port->ask(std::string("s7") + "s", 2), "OK");
    EXPECT_DOUBLE_EQ(rig.sim.state().ovRecord, 0x67 * 2);
    EXPECT_DOUBLE_EQ(rig.sim.state().ovCutoff, 0x73 * 2);
    auto cmds = rig.sim.commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].command, "s8");
    EXPECT_EQ(cmds[0].args, "g");
    // Leading junk and an unknown command are skipped; the next command is still found.
    EXPECT_EQ(rig.port->ask("xqgzgN", 4), "1KD1");
    // They are logged as unknown; argument bytes are not. An unknown name
    // whose second byte may begin a command gives up only its first.
    EXPECT_EQ(rig.sim.unknownBytes(), "xqgz");
    EXPECT_EQ(rig.port->ask("sgN", 4), "1KD1");
    EXPECT_EQ(rig.sim.unknownBytes(), "xqgzs");
    rig.sim.clearLog();
    EXPECT_EQ(rig.sim.unknownBytes(), "");
}

TEST(UnitsimTqCommands, HalfReceivedCommandIsDroppedAfterTheArgumentTimeout) {
    Config c = tq240();
    c.argTimeoutMs = 60;
    Rig rig(c);
    rig.port->write("s7");
    // Time the pause from when the simulator has the command, not from the write.
    for (int i = 0; i < 1000 && rig.sim.byteLog().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(rig.sim.byteLog().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.answer("gN"), "1KD1");
}

TEST(UnitsimTqCommands, UserIdAndClock) {
    Rig rig(makeConfig(Family::TQ));
    EXPECT_EQ(rig.send("s:", "AB        ", 2), "OK");
    EXPECT_EQ(rig.answer("gP"), "AB        ");

    // 12/31/23 23:59:59 at UTC-5 goes out as 04 59 59 01 01 24, weekday 1.
    // The clock stands still, so it reads back to the second.
    rig.sim.update([](UnitState& s) { s.frozenClockUtc = 1; });
    EXPECT_EQ(rig.send("s;", bytes({0x04, 0x59, 0x59, 0x01, 0x01, 0x24, 0x01}), 2), "OK");
    EXPECT_EQ(rig.sim.state().weekday, 1);
    EXPECT_EQ(rig.sim.state().clockNow(), 1704085199);
    EXPECT_EQ(rig.answer("gR"), "04:59:59 01/01/2024");
    // Running, the unit's clock keeps the host's pace from the time set.
    rig.sim.update([](UnitState& s) { s.frozenClockUtc = 0; });
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(rig.send("s;", bytes({0x04, 0x59, 0x59, 0x01, 0x01, 0x24, 0x01}), 2), "OK");
    const std::time_t after = std::time(nullptr);
    const int64_t offset = rig.sim.state().clockOffsetSec;
    EXPECT_GE(offset, 1704085199 - after);
    EXPECT_LE(offset, 1704085199 - before);
}

TEST(UnitsimTqCommands, SwitchesNeedTheirConfirmByte) {
    Rig rig(makeConfig(Family::TQ));
    struct Step { const char* cmd; const char* arg; bool ok; const char* query; const char* readBack; };
    const Step steps[] = {
        {"sC", "Y", true, "g^", "Y"},  {"sD", "X", false, "g^", "Y"}, {"sD", "Y", true, "g^", "N"},
        {"sE", "Y", true, "ga", "Y"},  {"sI", "Y", true, "gg", "N"},  {"sH", "Y", true, "gg", "Y"},
        {"sF", "N", false, "gb", "N"}, {"sF", "Y", false, "gb", "Y"}, {"sJ", "Y", true, "gh", "Y"},
        {"sJ", "N", true, "gh", "N"},  {"sJ", "?", false, "gh", "N"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(rig.send(s.cmd, s.arg, 5), s.ok ? "OK" : "") << s.cmd << s.arg;
        EXPECT_EQ(rig.answer(s.query), s.readBack) << s.cmd << s.arg;
    }
}

TEST(UnitsimTqCommands, OutletsAndPowerCycle) {
    Config c = makeConfig(Family::TQ);
    c.state.cycleMs = 80;
    Rig rig(c);
    EXPECT_EQ(rig.answer("s1"), "OK");
    EXPECT_EQ(rig.answer("gQ"), "0");
    EXPECT_EQ(rig.answer("s2"), "OK");
    EXPECT_EQ(rig.answer("gQ"), "1");
    // A power cycle runs for its time, then the outlets are on by themselves.
    const auto before = Clock::now();
    EXPECT_EQ(rig.answer("s3"), "OK");
    const auto begun = rig.sim.commands().at(0).time;
    EXPECT_EQ(rig.answer("gQ"), "C");
    ASSERT_TRUE(rig.sim.waitForState([](const UnitState& s) { return s.outlets == Outlets::On; }, 10000));
    EXPECT_GE(Clock::now() - begun, std::chrono::milliseconds(80));
    EXPECT_GE(begun, before);
    EXPECT_EQ(rig.answer("gQ"), "1");
}

TEST(UnitsimEngine, PowerCycleEndsAfterItsTime) {
    Config c = makeConfig(Family::NU);
    Engine e(Family::NU, c.state);
    e.state.cycleMs = 3000;
    const Clock::time_point t0{};
    e.feed("c", t0);
    EXPECT_EQ(e.state.outlets, Outlets::Cycling);
    EXPECT_EQ(e.nextDue(), t0 + std::chrono::milliseconds(3000));
    // A second "c" while it runs does not lengthen it.
    e.feed("c", t0 + std::chrono::milliseconds(20));
    e.poll(t0 + std::chrono::milliseconds(2999));
    EXPECT_EQ(e.state.outlets, Outlets::Cycling);
    e.poll(t0 + std::chrono::milliseconds(3000));
    EXPECT_EQ(e.state.outlets, Outlets::On);
}

TEST(UnitsimTqCommands, ClearCommands) {
    Config c = makeConfig(Family::TQ);
    c.state.tsLog = "log";
    c.state.historyLog = "hist";
    Rig rig(c);
    EXPECT_EQ(rig.send("s=", "N", 5), "");
    EXPECT_EQ(rig.answer("g>"), bytes({0, 3}));
    EXPECT_EQ(rig.send("s=", "Y", 5), "OK");
    for (const char* q : {"g>", "g@", "g?", "gA", "gB", "gC", "g_"})
        EXPECT_EQ(rig.answer(q), bytes({0, 0})) << q;

    rig.sim.update([](UnitState& s) { s.frozenClockUtc = 1704085199; });
    EXPECT_EQ(rig.send("s?", "Y", 5), "OK");
    EXPECT_EQ(rig.answer("g9"), bytes({0, 0, 0, 0}) + "04:59:59 01/01/2024");

    EXPECT_EQ(rig.send("s>", "Y", 5), "OK");
    EXPECT_EQ(rig.send("s@", "Y", 5), "OK");
    EXPECT_TRUE(rig.sim.state().tsLog.empty());
    EXPECT_TRUE(rig.sim.state().historyLog.empty());
}

TEST(UnitsimNuCommands, ThresholdCodesAreEchoedAndStoredInTheImage) {
    Rig rig(makeConfig(Family::NU));
    // Shutdown 160 V with UV shutdown 95 V is 0xB8; record points 135 and 100 are 0x30.
    EXPECT_EQ(rig.send("a", bytes({0xB8}), 20), bytes({0xB8}));
    EXPECT_EQ(rig.send("b", bytes({0x30}), 20), bytes({0x30}));
    UnitState s = rig.sim.state();
    EXPECT_EQ(s.nuCutoffCode, 0x88);
    EXPECT_EQ(s.nuRecordCode, 0x00);
    EXPECT_EQ(nuThresholdVolts(0, 120, s.nuCutoffCode >> 4), 160);
    EXPECT_EQ(nuThresholdVolts(1, 120, s.nuCutoffCode & 15), 95);
    std::string img = rig.answer("+");
    ASSERT_EQ(img.size(), 512u);
    EXPECT_EQ(static_cast<uint8_t>(img[0]), 0xB8);  // byte 255 first, as its code + 48
    EXPECT_EQ(static_cast<uint8_t>(img[2]), 0x30);  // byte 254

    // Code bytes that are command letters ('r' 0x72, 'p' 0x70) are only arguments.
    EXPECT_EQ(rig.send("a", "r", 20), "r");
    EXPECT_EQ(rig.send("b", "p", 0), "p");
    EXPECT_EQ(rig.sim.state().nuCutoffCode, 0x42);
    EXPECT_EQ(rig.sim.state().nuRecordCode, 0x40);
}

TEST(UnitsimNuCommands, SwitchesOutletsAndClear) {
    Config c = makeConfig(Family::NU);
    c.state.cycleMs = 1000;  // long enough to be seen running on a busy machine
    Rig rig(c);
    struct Step { std::vector<std::string> writes; const char* query; const char* want; };
    const Step steps[] = {
        {{"k"}, "j", "Y"},         {{"l"}, "j", "N"},       {{"n2"}, "g", "180"},
        {{"n1"}, "g", "120"},      {{"o", "o"}, "s", "Of"}, {{"O"}, "s", "On"},
        {{"c", "c"}, "s", "Cy"},
    };
    for (const Step& s : steps) {
        rig.fresh();
        for (const std::string& w : s.writes) {
            rig.port->write(w);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the tool's pause
        }
        EXPECT_EQ(rig.settled(s.writes.size()), "") << s.writes[0];  // none of these answers
        EXPECT_EQ(rig.answer(s.query), s.want) << s.writes[0];
    }
    ASSERT_TRUE(rig.sim.waitForState([](const UnitState& s) { return s.outlets == Outlets::On; }, 10000));
    EXPECT_EQ(rig.answer("s"), "On");

    ASSERT_GT(rig.sim.state().events.size(), 0u);
    EXPECT_EQ(rig.answer("z"), "");
    UnitState s = rig.sim.state();
    EXPECT_TRUE(s.events.empty());
    EXPECT_EQ(s.powerOutCount + s.uvRecordCount + s.ovRecordCount + s.surgeCount, 0u);
    std::string img = rig.answer("+");
    ASSERT_EQ(img.size(), 512u);
    EXPECT_EQ(img[2 * (255 - 247)], '0');  // outage count 0
}

TEST(UnitsimEngine, SurvivesRandomBytesOfEitherFamily) {
    // Arbitrary input, also through the scope, download and clock paths, never upsets the parser.
    for (Family f : {Family::TQ, Family::NU}) {
        Engine e(f, defaultState(f));
        uint32_t x = 12345;
        auto next = [&x] { x = x * 1664525u + 1013904223u; return x >> 24; };
        const std::string alphabet = f == Family::TQ ? "gs:;`SUaY4DE7?" : "+tvpabnsoczr";
        Clock::time_point t{};
        size_t replies = 0;
        for (int i = 0; i < 20000; ++i) {
            std::string chunk;
            for (unsigned n = next() % 6; n > 0; --n)
                chunk.push_back(next() % 2 ? alphabet[next() % alphabet.size()] : static_cast<char>(next()));
            t += std::chrono::milliseconds(next() % 50);
            replies += e.feed(chunk, t).size() + e.poll(t).size();
        }
        EXPECT_GT(replies, 100u);
    }
}
