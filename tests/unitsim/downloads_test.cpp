// Log downloads and scope frames of the first family, read through the pty.
#include "tests/unitsim/port.h"
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

using namespace unitsim;
using unitsim_test::bytes;
using unitsim_test::Port;
using unitsim_test::Rig;

namespace {

std::time_t utc(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900; tm.tm_mon = mo - 1; tm.tm_mday = d;
    tm.tm_hour = h; tm.tm_min = mi; tm.tm_sec = s;
    return timegm(&tm);
}

uint8_t at(const std::string& s, size_t i) { return static_cast<uint8_t>(s[i]); }

}  // namespace

TEST(UnitsimDownloads, TimeStampedLogImage) {
    Config c = makeConfig(Family::TQ);
    c.state.tsRecords = {{32, utc(2024, 6, 15, 13, 45, 30), 100}, {64, utc(2024, 6, 16, 0, 0, 1), 42}};
    Rig rig(c);
    std::string img = rig.port->ask("gE", 8196, 3000);
    ASSERT_EQ(img.size(), 8196u);
    EXPECT_EQ(img.substr(0, 4), "0" + bytes({0x01, 0xB0, 0x10}));  // next record at 0x1B000 + 16
    EXPECT_EQ(img.substr(4, 8), bytes({0x20, 0x24, 0x15, 0x06, 0x30, 0x45, 0x13, 100}));
    EXPECT_EQ(img.substr(12, 8), bytes({0x40, 0x24, 0x16, 0x06, 0x01, 0x00, 0x00, 42}));
    EXPECT_EQ(img.substr(20), std::string(8176, '\xFF'));

    // Past 512 records the log wraps: flag "1", writing goes on from slot 1.
    UnitState s = rig.sim.state();
    s.tsRecords.assign(513, TsRecord{1, utc(2024, 1, 1, 0, 0, 0), 0});
    std::string w = buildTsImage(s);
    EXPECT_EQ(w.substr(0, 4), "1" + bytes({0x01, 0xB0, 0x08}));

    EXPECT_EQ(rig.port->ask(std::string("s>") + "Y", 2), "OK");
    img = rig.port->ask("gE", 8196, 3000);
    EXPECT_EQ(img.substr(0, 4), "0" + bytes({0x01, 0xB0, 0x00}));
}

TEST(UnitsimDownloads, HistoryImage) {
    Config c = makeConfig(Family::TQ);
    c.state.rating = 240;
    HistRecord r;
    r.startUtc = utc(2017, 6, 21, 13, 5, 0);
    r.maxAmps = 12.5;
    r.minVolts = 220;
    r.maxVolts = 250;
    r.avgVolts = 120;
    r.maxWatts = -400;
    r.avgWatts = 1000;
    c.state.histRecords = {r};
    c.state.frozenClockUtc = utc(2024, 1, 1, 4, 59, 59);
    Rig rig(c);
    std::string img = rig.answer("gD");
    ASSERT_EQ(img.size(), 110599u);
    EXPECT_EQ(img.substr(0, 19), "04:59:59 01/01/2024");
    EXPECT_EQ(img.substr(19, 4), "0" + bytes({0, 0, 0x20}));  // one record: 16 + 16
    EXPECT_EQ(img.substr(23, 16),
              bytes({0x17, 0x21, 0x06, 0x00, 0x05, 0x13,   // year day month second minute hour
                     0x80, 0x0C,                           // 12.5 A
                     110, 125,                             // 220 V and 250 V on the 120 V scale
                     0xF6, 0x20,                           // 120 V * 36000 / 512 = 8437.5 -> 8438
                     0x9B, 0xFF,                           // -400 W: ones' complement of 100
                     0x89, 0x00}));                        // 1000 W * 36000 / 262144 -> 137
    EXPECT_EQ(at(img, 39), 0xFF);
    EXPECT_EQ(rig.port->ask(std::string("s@") + "Y", 2), "OK");
    EXPECT_TRUE(rig.sim.state().histRecords.empty());
}

TEST(UnitsimDownloads, ChartMemoryPages) {
    Config c = makeConfig(Family::TQ);
    ChartSample smp;
    smp.volts = 120; smp.amps = 1.5; smp.watts = 400; smp.ngVolts = 0.5; smp.hertz = 60;
    smp.pf = -0.992; smp.cf = 1.414; smp.kwh = 116;
    ChartBlock b;
    b.utc = utc(2017, 6, 21, 13, 5, 0);
    b.samples = {smp, smp};
    c.state.chartBlocks = {b};
    c.state.chartPages = 4;
    Rig rig(c);
    std::string page = rig.port->ask("g`" + bytes({0x02, 0x00}), 32770, 3000);
    ASSERT_EQ(page.size(), 32770u);
    EXPECT_EQ(page[1], '2');  // memory of 4 pages
    const std::string data = page.substr(2);
    EXPECT_EQ(data.substr(0, 9), "STR" + bytes({0x13, 0x05, 0x00, 0x06, 0x21, 0x17}));
    EXPECT_EQ(data.substr(9, 20),
              bytes({0x3C, 0x00, 0x01, 0x80, 0x00, 0x64, 0x00, 0x00, 0x80, 0x01, 0xEB, 0x85,
                     0x80, 0x00, 0x01, 0x6A, 0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(data.substr(49, 3), "END");
    EXPECT_EQ(at(data, 52), 0xFF);
    // Page 1 is erased; a page beyond the memory as well.
    EXPECT_EQ(rig.port->ask("g`" + bytes({0x02, 0x80}), 32770, 3000).substr(2), std::string(32768, '\xFF'));
    EXPECT_EQ(rig.port->ask("g`" + bytes({0x04, 0x00}), 32770, 3000).substr(2), std::string(32768, '\xFF'));
}

TEST(UnitsimScope, FramesFollowTheTimeBaseSteps) {
    Config c = makeConfig(Family::TQ);
    c.state.scopeVolts = {-512, 508, 0, 100};
    c.state.scopeAmps = {-1.0 / 128, 255.9921875, 1.5};
    Rig rig(c);
    std::string f = rig.answer("gS");
    ASSERT_EQ(f.size(), 258u);
    EXPECT_EQ(f.substr(0, 6), "VV" + bytes({0x80, 0x7F, 0x00, 25}));

    std::string a = rig.answer("gT");
    ASSERT_EQ(a.size(), 514u);
    EXPECT_EQ(a.substr(0, 8), "AA" + bytes({0xFF, 0xFF, 0x7F, 0xFF, 0x00, 0xC0}));

    // "gU" then three "a" 40 ms apart (each well within the settling time,
    // however late a busy machine sends it): 1024 samples of three bytes.
    rig.fresh();
    rig.port->sendPaced({"gU", "a", "a", "a"}, 40);
    std::string u = rig.settled(4);
    ASSERT_EQ(u.size(), 3074u);
    EXPECT_EQ(u.substr(0, 2), "VA");
    EXPECT_EQ(u.substr(2, 3), bytes({0x80, 0xFF, 0xFF}));
    // Each "a" is logged as the step it is.
    auto cmds = rig.sim.commands();
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_EQ(cmds[0].command, "gU");
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(cmds[i].command, "a");
}
