/*
 * Turns the unit's UTC times, given as separate fields or as clock text, into local Stamps, and
 * turns stamps into serial day numbers. localFromClockText parses the text and calls localFromUtc.
 * That function bounds every field, folds them into seconds since 1970 with epochFromUtc and
 * passes the result to localFromEpoch for the zone's rules. Any failure on the way gives
 * kBadStamp.
 */
#include "logdata/logtime.h"

#include "link/datetime.h"

#include <ctime>

namespace logdata {

namespace {

// Bounding every field by kLimit keeps the arithmetic in epochFromUtc well inside long long.
constexpr long long kLimit = 100000000; // far beyond any date the logs can hold

bool sane(long long v) { return v > -kLimit && v < kLimit; }

} // namespace

int bcdValue(uint8_t b) {
    const int hi = b >> 4, lo = b & 15;
    if (hi > 9) return 0;
    if (lo > 9) return hi;
    return hi * 10 + lo;
}

long long epochFromUtc(long long year, long long month, long long day, long long hour,
                       long long minute, long long second) {
    // The month carries into the year: month 13 gives year + 1 and January, month 0 gives year - 1
    // and December. The day is added as an offset from the 1st, and hours, minutes and seconds as
    // seconds.
    year += (month - 1 >= 0) ? (month - 1) / 12 : -((12 - month) / 12);
    month = ((month - 1) % 12 + 12) % 12 + 1;
    const long long days = link::daysFromCivil(year, unsigned(month), 1) + (day - 1);
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

Stamp localFromEpoch(long long utc) {
    // Years 1 to 9999 only; localtime_r handles the zone's rules at that moment.
    constexpr long long kFirst = -62135596800LL;  // 0001-01-01 00:00:00 UTC
    constexpr long long kLast = 253402300799LL;   // 9999-12-31 23:59:59 UTC
    // The one-day margin on each side lets the zone's offset move a time into range; the year
    // check after localtime_r decides.
    if (utc < kFirst - 86400 || utc > kLast + 86400) return kBadStamp;
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return kBadStamp;
    Stamp s;
    s.year = tm.tm_year + 1900;
    s.month = tm.tm_mon + 1;
    s.day = tm.tm_mday;
    s.hour = tm.tm_hour;
    s.minute = tm.tm_min;
    s.second = tm.tm_sec;
    if (s.year < 1 || s.year > 9999) return kBadStamp;
    return s;
}

Stamp localFromUtc(long long year, long long month, long long day, long long hour,
                   long long minute, long long second) {
    if (!sane(year) || !sane(month) || !sane(day) || !sane(hour) || !sane(minute) || !sane(second))
        return kBadStamp;
    return localFromEpoch(epochFromUtc(year, month, day, hour, minute, second));
}

Stamp localFromClockText(const QByteArray& text) {
    if (text.size() != 19) return kBadStamp;
    // Each '0' of kForm takes a digit, and each other character must match and opens the next
    // field: "12:34:56 07/08/2024" gives 12, 34, 56, 7, 8, 2024.
    static constexpr char kForm[] = "00:00:00 00/00/0000";
    long long v[6] = {0, 0, 0, 0, 0, 0}; // hour minute second month day year
    int field = 0;
    for (int i = 0; i < 19; ++i) {
        const char c = text[i];
        if (kForm[i] == '0') {
            if (c < '0' || c > '9') return kBadStamp;
            v[field] = v[field] * 10 + (c - '0');
        } else {
            if (c != kForm[i]) return kBadStamp;
            ++field;
        }
    }
    return localFromUtc(v[5], v[3], v[4], v[0], v[1], v[2]);
}

double serialDay(const Stamp& s) {
    link::SystemTime t;
    t.year = s.year;
    t.month = s.month;
    t.day = s.day;
    t.hour = s.hour;
    t.minute = s.minute;
    t.second = s.second;
    t.milliseconds = 0;
    return link::serialDate(t);
}

} // namespace logdata
