// Live quantities: the load moves, the line sags with a record each time,
// surges are counted and the energy grows, from whatever the state holds.
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

using namespace unitsim;

TEST(LiveMotion, LoadSagsSurgesAndEnergyMoveWithTime) {
    UnitState s = defaultState(Family::TQ);
    s.surgeCount = s.uvRecordCount = 0;
    s.energyKwh = 0;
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
