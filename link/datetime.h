#pragma once
// Date and time helpers of the wire formats: serial day numbers (days since
// 30 December 1899, time of day as the fraction), the PC's offset from UTC,
// the unit's 19-character clock text "hh:mm:ss MM/DD/YYYY" (UTC) shown in
// local time, whole days between two clock texts, month names and a clock text
// moved back by some minutes. The clock is injectable for tests.
#include <QString>
#include <ctime>
#include <optional>

// See link/link.h for why the layer lives in zb::link.
namespace zb::link {

// A date-time record: year (four digits), month 1-12, day of the week (not
// used here), day of the month, hour, minute, second, milliseconds.
struct SystemTime {
    int year = 1900, month = 1, dayOfWeek = 0, day = 1, hour = 0, minute = 0, second = 0,
        milliseconds = 0;
};

// The PC's clock: UTC now and local now.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual SystemTime utcNow() const = 0;
    virtual SystemTime localNow() const = 0;
};

// The system's clock in the process's time zone, read now, or at one fixed
// instant (seconds since 1970 UTC) when one is given.
class SystemWallClock final : public WallClock {
public:
    SystemWallClock() = default;
    explicit SystemWallClock(std::time_t instant) : fixed_(instant) {}
    SystemTime utcNow() const override;
    SystemTime localNow() const override;

private:
    timespec instant() const;
    std::optional<std::time_t> fixed_;
};

// The clock in use (the system's by default); nullptr restores the system's.
const WallClock& wallClock();
void setWallClock(const WallClock* clock);

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12), and back.
long long daysFromCivil(long long y, unsigned m, unsigned d);
void civilFromDays(long long days, long long& y, unsigned& m, unsigned& d);

// Serial day number of a record, milliseconds kept. Day, hour, minute and
// second are taken as they come (no range checks).
double serialDate(const SystemTime& t);
// The same to the second (milliseconds dropped).
void systemTimeDate(const SystemTime& t, double& out);
double systemTimeDate(const SystemTime& t);
// UTC now minus local now, in days (positive west of Greenwich).
void utcOffset(double& out);
double utcOffset();
// A clock text in UTC to the same form in local time (the PC's current
// offset); "01:01:01 01/01/1901" when it cannot be converted.
QString localTimeString(const QString& deviceTimeText);
// Whole days from start to stop (both UTC clock texts), halves to even; 0
// when either text cannot be read.
int dayDifference(const QString& start, const QString& stop);
// Dictionary entry 100 + month for months 1 to 12; empty otherwise.
QString monthString(double month);
// "hh:mm:ss" moved back by `minutes`, wrapping within one day; numbers
// written without leading zeros ("10:40:00" and 30 give "10:10:0").
QString dateTimeCalc(const QString& clockText, double minutes);

// Fallback text of localTimeString.
inline constexpr const char* kBadTimeText = "01:01:01 01/01/1901";

} // namespace zb::link

using namespace zb;
