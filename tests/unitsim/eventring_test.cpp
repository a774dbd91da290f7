// The second family's event ring filled from simulated time and downloaded
// through the tool's own serial code: every event the ring holds comes back
// at the time it happened and of its kind, also once the ring has gone round.
#include "link/datetime.h"
#include "link/modcomm.h"
#include "logdata/download.h"
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace unitsim;

namespace {

// The PC's clock held at one time, the same in UTC and local time.
class PinnedClock : public link::WallClock {
public:
    link::SystemTime at;
    link::SystemTime utcNow() const override { return at; }
    link::SystemTime localNow() const override { return at; }
};

link::SystemTime fields(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_wday, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

} // namespace

TEST(UnitsimEventRing, SimulatedLogsDownloadAtTheirTimes) {
    const std::time_t now = 1718452800; // 06/15/24 12:00:00, the unit's clock and the PC's
    struct Case { const char* preset; bool wrapped; };
    for (const Case& c : {Case{"month", false}, Case{"wrapped", true}, Case{"full", true}}) {
        SCOPED_TRACE(c.preset);
        Config cfg = makeConfig(Family::NU);
        LogPreset preset;
        ASSERT_TRUE(parseLogPreset(c.preset, &preset));
        cfg.state.frozenClockUtc = now;
        fillLogs(cfg.state, preset, now);

        // What the unit went through: every event of the four kinds the
        // second family records, oldest first, with its time.
        struct Event { std::time_t utc; int code; };
        std::vector<Event> happened;
        int counts[4] = {}; // outage, UV record, OV record, surge
        for (const TsRecord& r : cfg.state.tsRecords) {
            const int kind = r.code & 0x7F;
            const int slot = kind == 1 ? 0 : kind == 4 ? 1 : kind == 8 ? 2 : kind == 32 ? 3 : -1;
            if (slot < 0) continue;
            happened.push_back({r.utc, kind});
            ++counts[slot];
        }
        ASSERT_FALSE(happened.empty());
        EXPECT_EQ(happened.size() > 60, c.wrapped) << happened.size();

        Simulator sim(cfg);
        ASSERT_TRUE(sim.start());
        setenv("ZBDT_COM1", sim.slavePath().c_str(), 1);
        PinnedClock clock;
        clock.at = fields(now);
        link::setWallClock(&clock);
        link::Link lk;
        lk.comPort = 1;
        link::UnitState unit;
        unit.deviceModel = 1;
        unit.voltageRating = 120;
        unit.firmwareVersion = QStringLiteral("2.00");
        ASSERT_EQ(link::CommOpen(1, QStringLiteral("COM1"), QStringLiteral("baud=9600 parity=N data=8 stop=1")), 0);
        const logdata::EventLogDownload d = logdata::downloadEventLog(lk, unit);
        link::CommClose(1);
        link::setWallClock(nullptr);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(unit.powerOffCount, counts[0]);
        EXPECT_EQ(unit.uvRecordCount, counts[1]);
        EXPECT_EQ(unit.ovRecordCount, counts[2]);
        EXPECT_EQ(unit.surgeCount, counts[3]);

        // The newest 60 at most, newest first, each at its own time; the
        // records carry the unit's record points (100 V and 135 V).
        const size_t n = std::min<size_t>(happened.size(), 60);
        ASSERT_EQ(d.rows.size(), core::ts::FieldCount);
        ASSERT_EQ(size_t(d.rows[0].size()), n);
        for (size_t i = 0; i < n; ++i) {
            const Event& e = happened[happened.size() - 1 - i];
            const link::SystemTime t = fields(e.utc);
            const std::vector<double> want = {double(t.year % 100), double(t.day), double(t.month),
                                              double(t.hour),       double(t.minute), double(t.second),
                                              double(e.code),
                                              e.code == 4 ? 100.0 : e.code == 8 ? 135.0 : 0.0};
            std::vector<double> got;
            for (int f = 0; f < core::ts::FieldCount; ++f) got.push_back(d.rows[f][int(i)]);
            ASSERT_EQ(got, want) << "event " << i << " of " << n;
        }
    }
}
