// Live quantities: the load moves, the line sags with a record each time,
// surges are counted and the energy grows, from whatever the state holds.
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

using namespace unitsim;

TEST(LiveMotion, LoadSagsSurgesAndEnergyMoveWithTime) {
    UnitState s = defaultState(Family::TQ);
    s.surgeCount = s.uvRecordCount = 0;
    s.energyKwh = 0;
    s.frozenClockUtc = 1718452800;
    LiveMotion live;
    const Clock::time_point t0 = Clock::now();
    auto at = [&](double sec) {
        live.apply(s, t0 + std::chrono::milliseconds(static_cast<long>(sec * 1000)));
    };
    at(0);
    const double amps0 = s.amps;
    at(6);
    EXPECT_NE(s.amps, amps0);
    EXPECT_NEAR(s.watts, s.lineVolts * s.amps * s.powerFactor, 1e-9);
    EXPECT_GT(s.lineVolts, 115);
    EXPECT_EQ(s.uvRecordCount, 0u);
    at(21);  // inside the first sag: below the record point, one record
    EXPECT_LT(s.lineVolts, s.uvRecord);
    EXPECT_EQ(s.uvRecordCount, 1u);
    EXPECT_EQ(s.surgeCount, 1u);
    at(31);
    EXPECT_GT(s.lineVolts, 115);
    EXPECT_EQ(s.surgeCount, 2u);
    EXPECT_EQ(s.uvRecordCount, 1u);
    // The ring has them in the order they happened (surges at 15 and 30 s, the
    // sag at 20 s), each with the time since the one before, and "t" counts
    // from the newest.
    ASSERT_EQ(s.events.size(), 3u);
    const std::pair<EventType, int64_t> ring[] = {
        {EventType::Surge, 0}, {EventType::UvRecord, 5}, {EventType::Surge, 10}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.events[i].type, ring[i].first) << i;
        EXPECT_EQ(s.events[i].intervalSec, ring[i].second) << i;
    }
    EXPECT_EQ(s.newestEventUtc, 1718452800 + 30);
    s.frozenClockUtc += 100;
    EXPECT_EQ(s.newestEventAge(), 70);
    EXPECT_GT(s.energyKwh, 0.0);
    // Cleared counts grow again from zero.
    s.surgeCount = 0;
    at(46);
    EXPECT_EQ(s.surgeCount, 1u);
    // Never a negative load, whatever the base.
    for (double t = 46; t < 120; t += 0.7) {
        at(t);
        EXPECT_GE(s.amps, 0.0);
        EXPECT_GE(s.neutralGroundVolts, 0.0);
    }
}
