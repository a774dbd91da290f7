// Serial day numbers, the UTC offset and the unit's clock texts, with the
// clock injected; the PC's own clock in pinned zones.
#include "core/dictionary.h"
#include "link/datetime.h"
#include "linktest.h"
#include "common/zone.h"

#include <cmath>

namespace {

link::SystemTime rec(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    link::SystemTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.milliseconds = ms;
    return t;
}

// A clock standing still, `eastHours` ahead of UTC.
struct FixedClock : link::WallClock {
    link::SystemTime utc, local;
    link::SystemTime utcNow() const override { return utc; }
    link::SystemTime localNow() const override { return local; }
};

struct ScopedClock {
    FixedClock clock;
    ScopedClock(link::SystemTime utc, link::SystemTime local) {
        clock.utc = utc;
        clock.local = local;
        link::setWallClock(&clock);
    }
    ~ScopedClock() { link::setWallClock(nullptr); }
};

} // namespace

TEST(DateTime, SerialDates) {
    const struct {
        link::SystemTime t;
        double value;
    } cases[] = {
        {rec(1900, 1, 1), 2},
        {rec(1900, 3, 1), 61},
        {rec(2025, 1, 1), 45658},
        {rec(2024, 2, 29, 12), 45351.5},
        {rec(2000, 3, 1), 36586}, // 2000 is a leap year
        {rec(2100, 3, 1), 73110}, // 2100 is not
        {rec(2025, 1, 1, 0, 0, 0, 500), 45658 + 0.5 / 86400},
        {rec(2025, 1, 1, 6, 30, 15), 45658 + (6 * 3600 + 30 * 60 + 15) / 86400.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.year);
        EXPECT_DOUBLE_EQ(link::serialDate(c.t), c.value);
    }
    EXPECT_DOUBLE_EQ(link::serialDate(rec(2024, 3, 1)) - link::serialDate(rec(2024, 2, 29)), 1.0);
    EXPECT_DOUBLE_EQ(link::serialDate(rec(2025, 3, 1)) - link::serialDate(rec(2025, 2, 28)), 1.0);
    double out = 0;
    link::systemTimeDate(rec(2025, 1, 1, 0, 0, 0, 999), out);
    EXPECT_DOUBLE_EQ(out, 45658);
}

TEST(DateTime, OffsetAndLocalTimeStrings) {
    {
        // Two hours east of UTC.
        ScopedClock c(rec(2019, 2, 28, 10, 0, 0), rec(2019, 2, 28, 12, 0, 0));
        EXPECT_NEAR(link::utcOffset(), -2.0 / 24, 1e-9);
        EXPECT_EQ(link::localTimeString("13:05:09 02/28/2019"), "15:05:09 02/28/2019");
        EXPECT_EQ(link::localTimeString("23:30:00 12/31/2019"), "01:30:00 01/01/2020");
        EXPECT_EQ(link::localTimeString("23:00:00 02/28/2024"), "01:00:00 02/29/2024");
    }
    {
        // Five hours west.
        ScopedClock c(rec(2020, 1, 1, 5, 0, 0), rec(2020, 1, 1, 0, 0, 0));
        EXPECT_NEAR(link::utcOffset(), 5.0 / 24, 1e-9);
        EXPECT_EQ(link::localTimeString("01:30:00 01/01/2020"), "20:30:00 12/31/2019");
        // Fields beyond their range carry; a field that is not a number reads 0.
        EXPECT_EQ(link::localTimeString("05:60:00 13/01/2019"), "01:00:00 01/01/2020");
        EXPECT_EQ(link::localTimeString("xx:10:00 01/02/2020"), "19:10:00 01/01/2020");
        EXPECT_EQ(link::localTimeString("05:00:00 03/00/2020"), "00:00:00 02/29/2020");
        EXPECT_EQ(link::localTimeString(""), "01:01:01 01/01/1901");
    }
}

// The PC's own clock in zones with odd, large and half-hour daylight-saving
// offsets, read at a January and a July instant: the offset is UTC minus
// local time, in days, with daylight saving where the zone has it then.
TEST(DateTime, OffsetOfThePcClockInItsZone) {
    const std::time_t january = 1736942400; // 2025-01-15 12:00:00 UTC
    const std::time_t july = 1752580800;    // 2025-07-15 12:00:00 UTC
    const struct {
        const char* zone;
        double januaryHours, julyHours;
    } cases[] = {
        {"America/New_York", 5, 4},       {"Pacific/Kiritimati", -14, -14}, {"Asia/Kathmandu", -5.75, -5.75},
        {"Australia/Lord_Howe", -11, -10.5}, {"Europe/London", 0, -1},
    };
    for (const auto& c : cases) {
        testfix::ScopedZone zone(c.zone);
        for (const auto& [at, hours] : {std::pair{january, c.januaryHours}, std::pair{july, c.julyHours}}) {
            const link::SystemWallClock pinned(at);
            link::setWallClock(&pinned);
            EXPECT_NEAR(link::utcOffset() * 24, hours, 1e-9) << c.zone << " at " << at;
            link::setWallClock(nullptr);
        }
    }
    // Unpinned, the clock reads the time now.
    const std::time_t before = std::time(nullptr);
    const link::SystemTime now = link::wallClock().utcNow();
    EXPECT_GE(now.year, 2025);
    EXPECT_LE(std::fabs(link::serialDate(now) - (25569.0 + double(before) / 86400)), 5.0 / 86400);
}

TEST(DateTime, DayDifference) {
    EXPECT_EQ(link::dayDifference("23:00:00 12/30/2024", "01:00:00 01/02/2025"), 2);
    EXPECT_EQ(link::dayDifference("00:00:00 02/28/2024", "00:00:00 03/01/2024"), 2);
    EXPECT_EQ(link::dayDifference("00:00:00 02/28/2025", "00:00:00 03/01/2025"), 1);
    EXPECT_EQ(link::dayDifference("12:00:00 01/01/2025", "00:00:00 01/02/2025"), 0); // half a day: to even
    EXPECT_EQ(link::dayDifference("12:00:00 01/01/2025", "00:00:00 01/03/2025"), 2); // 1.5: to even
    EXPECT_EQ(link::dayDifference("00:00:00 01/05/2025", "00:00:00 01/01/2025"), -4);
    EXPECT_EQ(link::dayDifference("ab:00:00 01/01/2025", "00:00:00 01/09/2025"), 0);
    EXPECT_EQ(link::dayDifference("00:00:00 01/01/2025", "00:00:00 01/09"), 0);
}

TEST(DateTime, MonthsAndClockArithmetic) {
    linktest::installNumberedDictionary();
    EXPECT_EQ(link::monthString(1), "E101");
    EXPECT_EQ(link::monthString(12), "E112");
    for (double bad : {0.0, 13.0, 1.5, -1.0}) EXPECT_EQ(link::monthString(bad), "") << bad;

    const struct {
        const char* clock;
        double minutes;
        const char* out;
    } cases[] = {
        {"10:40:00", 30, "10:10:0"},
        {"10:20:00", 30, "9:50:0"},
        {"10:30:05", 30, "10:0:5"},
        {"01:10:00", 30, "0:40:0"},   // not 24:40
        {"00:10:00", 30, "23:40:0"},  // wraps to the day before
        {"00:00:00", 1440, "0:0:0"},
        {"23:59:59", 0, "23:59:59"},
    };
    for (const auto& c : cases) EXPECT_EQ(link::dateTimeCalc(c.clock, c.minutes), c.out) << c.clock;
}
