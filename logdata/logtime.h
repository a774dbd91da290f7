#pragma once
// Times in the unit's logs: BCD bytes, the unit's UTC clock turned into
// local time with the zone's offset at that very moment (so records on
// either side of a daylight-saving change keep their true local times), and
// serial day numbers of local times.
#include <QByteArray>
#include <cstdint>

namespace logdata {

// A byte's two hexadecimal digits read as a decimal number from the left; a
// digit A to F ends it (0x23 reads 23, 0x1A reads 1, 0xA1 and 0xFF read 0).
int bcdValue(uint8_t byte);

// A local (or UTC) date and time, the year with all its digits.
struct Stamp {
    int year = 1901, month = 1, day = 1, hour = 1, minute = 1, second = 1;
    bool operator==(const Stamp&) const = default;
};
// The stamp that stands for a time that cannot be converted: 01:01:01 on
// 1 January 1901.
inline constexpr Stamp kBadStamp{};

// A UTC date and time to local time. Fields beyond their range carry into
// the next larger unit (month 13 is January of the next year, day 0 the last
// day of the month before); a result outside the years 1 to 9999 gives
// kBadStamp.
Stamp localFromUtc(long long year, long long month, long long day, long long hour,
                   long long minute, long long second);
// The same for seconds since 1970-01-01 00:00:00 UTC.
Stamp localFromEpoch(long long utcSeconds);
// Seconds since 1970 of a UTC date and time (fields carry as above).
long long epochFromUtc(long long year, long long month, long long day, long long hour,
                       long long minute, long long second);

// The unit's clock text "hh:mm:ss MM/DD/YYYY" (UTC) to local time; kBadStamp
// when it is not such a text.
Stamp localFromClockText(const QByteArray& text);

// Serial day number (days since 30 December 1899, time of day as the
// fraction) of a stamp.
double serialDay(const Stamp& s);

} // namespace logdata
