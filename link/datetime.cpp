/*
 * Reads the PC's clock into SystemTime records and converts the unit's clock texts through two day
 * counts. SystemWallClock reads the real-time clock, or one fixed instant, in UTC or local form.
 * The clock in use is a swappable pointer that falls back to the system clock. daysFromCivil and
 * civilFromDays convert between dates and days since 1970, and serialDate turns a record into a
 * serial day number. localTimeString and dayDifference read clock texts by fixed 1-based character
 * positions and work through these counts; utcOffset subtracts the serial dates of local now from
 * UTC now.
 */
#include "link/datetime.h"

#include "core/dictionary.h"
#include "core/numfmt.h"

#include <cmath>
#include <ctime>

namespace zb::link {

namespace {

// tm counts years from 1900 and months from 0, while the record wants the four-digit year and
// months 1-12.
SystemTime fromTm(const std::tm& tm, int ms) {
    SystemTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.dayOfWeek = tm.tm_wday;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.milliseconds = ms;
    return t;
}

} // namespace

timespec SystemWallClock::instant() const {
    // A fixed instant has no fraction of a second, so its milliseconds read 0.
    if (fixed_) return timespec{*fixed_, 0};
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

SystemTime SystemWallClock::utcNow() const {
    const timespec ts = instant();
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    // Nanoseconds become milliseconds by truncation, so the result is always 0 to 999.
    return fromTm(tm, int(ts.tv_nsec / 1000000));
}

SystemTime SystemWallClock::localNow() const {
    const timespec ts = instant();
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return fromTm(tm, int(ts.tv_nsec / 1000000));
}

namespace {

const SystemWallClock systemClock;
// Never null: setWallClock puts the system clock back in place of a null pointer.
const WallClock* currentClock = &systemClock;

long long leapYearsThrough(long long y) { // leap years in 1..y (Gregorian)
    // Floor division keeps negative years right. For example, leapYearsThrough(1903) = 475 - 19 +
    // 4 = 460, and leapYearsThrough(1969) = 492 - 19 + 4 = 477.
    auto fl = [](long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return fl(y, 4) - fl(y, 100) + fl(y, 400);
}

// Days before the first of each month in a common year; serialDate adds the leap day itself.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Characters `from`..`from+len-1` (1-based) of a text, read as a number the
// way a lenient reader does: blanks skipped, 0 when no number starts there.
double fieldValue(const QString& text, int from, int len) {
    return core::leadingNumber(QStringView(text).mid(from - 1, len));
}

// The same field read strictly: false when it is not a number.
bool strictField(const QString& text, int from, int len, long long& out) {
    // A text too short for the field fails rather than being read as a partial field.
    if (text.size() < from - 1 + len) return false;
    bool ok = false;
    const double v = text.mid(from - 1, len).trimmed().toDouble(&ok);
    // Values of magnitude above 1e9 are refused so the rounded result fits the later int casts.
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e9) return false;
    out = core::roundHalfEvenToInt(v);
    return true;
}

QString two(long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

} // namespace

// Counts in years that start in March, so January and February belong to the year before and the
// leap day falls at a year's end. For example, 1970-01-01 gives 0 and 2000-03-01 gives 10957 + 31
// + 29 = 11017.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

// The inverse of daysFromCivil. era is a 400-year block of 146097 days, and the floor division
// keeps days before the year 0 correct.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

const WallClock& wallClock() { return *currentClock; }
void setWallClock(const WallClock* clock) { currentClock = clock ? clock : &systemClock; }

double serialDate(const SystemTime& t) {
    const long long y = t.year;
    // A month outside 1-12 adds no days for earlier months.
    const int before = (t.month >= 1 && t.month <= 12) ? kDaysBefore[t.month - 1] : 0;
    // g counts leap days from 1904 on; years before 1904 add none, since 1900 is not a leap year.
    // For 1970-01-01, g = 477 - 460 = 17, and the result is 1 + 25550 + 0 + 17 + 1 = 25569.
    long long g = y - 1 >= 1904 ? leapYearsThrough(y - 1) - leapYearsThrough(1903) : 0;
    if (isLeap(y) && t.month > 2) g += 1;
    return 1.0 + 365.0 * double(y - 1900) + before + double(g) + t.day + t.hour / 24.0 +
           t.minute / 1440.0 + (t.second + t.milliseconds / 1000.0) / 86400.0;
}

void systemTimeDate(const SystemTime& t, double& out) {
    SystemTime s = t;
    s.milliseconds = 0;
    out = serialDate(s);
}

double systemTimeDate(const SystemTime& t) {
    double v = 0;
    systemTimeDate(t, v);
    return v;
}

void utcOffset(double& out) {
    // Local first, then UTC, each to the second.
    const double local = systemTimeDate(wallClock().localNow());
    const double utc = systemTimeDate(wallClock().utcNow());
    out = utc - local;
}

double utcOffset() {
    double v = 0;
    utcOffset(v);
    return v;
}

QString localTimeString(const QString& deviceTimeText) {
    const QString bad = QString::fromLatin1(kBadTimeText);
    const double offsetDays = utcOffset();
    // Field positions in "hh:mm:ss MM/DD/YYYY": year 16-19, month 10-11, day 13-14, hour 1-2,
    // minute 4-5, second 7-8.
    double f[6] = {fieldValue(deviceTimeText, 16, 4), fieldValue(deviceTimeText, 10, 2),
                   fieldValue(deviceTimeText, 13, 2), fieldValue(deviceTimeText, 1, 2),
                   fieldValue(deviceTimeText, 4, 2),  fieldValue(deviceTimeText, 7, 2)};
    long long v[6];
    for (int i = 0; i < 6; ++i) {
        // Any non-finite field, or one beyond 1e7 in size, gives the fallback text.
        if (!std::isfinite(f[i]) || std::fabs(f[i]) > 1e7) return bad;
        v[i] = core::roundHalfEvenToInt(f[i]);
    }
    // Fields beyond their range carry into the next larger unit.
    long long year = v[0], month = v[1];
    // Month 13 of 2023 becomes January 2024, and month 0 becomes December of the year before.
    year += (month - 1 >= 0) ? (month - 1) / 12 : -((12 - month) / 12);
    month = ((month - 1) % 12 + 12) % 12 + 1;
    // The day is counted from the first of the month, so day 0 or day 32 carries into the
    // neighbouring month.
    long long days = daysFromCivil(year, unsigned(month), 1) + (v[2] - 1);
    long long secs = days * 86400 + v[3] * 3600 + v[4] * 60 + v[5];
    // Subtracting the offset turns UTC into local time; an offset of 5/24 day moves 12:00:00 back
    // to 07:00:00.
    secs -= std::llround(offsetDays * 86400.0);
    // Floor division, so a time before 1970 lands on the day before with rem kept within 0 to
    // 86399.
    long long dayNo = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    long long rem = secs - dayNo * 86400;
    long long y;
    unsigned m, d;
    civilFromDays(dayNo, y, m, d);
    // A year outside 1 to 9999 gives the fallback rather than a year of more than four digits.
    if (y < 1 || y > 9999) return bad;
    return two(rem / 3600) + QLatin1Char(':') + two(rem / 60 % 60) + QLatin1Char(':') + two(rem % 60) +
           QLatin1Char(' ') + two(m) + QLatin1Char('/') + two(d) + QLatin1Char('/') +
           QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'));
}

int dayDifference(const QString& start, const QString& stop) {
    SystemTime rec[2];
    const QString* texts[2] = {&start, &stop};
    for (int i = 0; i < 2; ++i) {
        long long y, mo, d, h, mi, s;
        // Unlike localTimeString, any field that is not a number makes the whole result 0.
        if (!strictField(*texts[i], 16, 4, y) || !strictField(*texts[i], 10, 2, mo) ||
            !strictField(*texts[i], 13, 2, d) || !strictField(*texts[i], 1, 2, h) ||
            !strictField(*texts[i], 4, 2, mi) || !strictField(*texts[i], 7, 2, s))
            return 0;
        rec[i].year = int(y);
        rec[i].month = int(mo);
        rec[i].day = int(d);
        rec[i].hour = int(h);
        rec[i].minute = int(mi);
        rec[i].second = int(s);
        rec[i].milliseconds = 0;
    }
    // Rounding is half to even, so a difference of 2.5 days gives 2 and 3.5 days gives 4.
    const double diff = core::roundHalfEven(serialDate(rec[1]) - serialDate(rec[0]));
    // A result outside the 16-bit signed range also gives 0.
    if (!std::isfinite(diff) || diff > 32767 || diff < -32768) return 0;
    return int(diff);
}

QString monthString(double month) {
    // Only whole months from 1 to 12 have a name; 2.5 gives an empty text.
    if (month >= 1 && month <= 12 && month == std::floor(month))
        return core::dictionary().text(100 + int(month));
    return QString();
}

QString dateTimeCalc(const QString& clockText, double minutes) {
    const double h = fieldValue(clockText, 1, 2);
    const double m = fieldValue(clockText, 4, 2);
    const double s = fieldValue(clockText, 7, 2);
    // Minutes of the day, moved back and wrapped into one day.
    double total = std::fmod(h * 60.0 + m - minutes, 1440.0);
    if (total < 0) total += 1440.0;
    // A non-finite field makes fmod non-finite, and that is shown as midnight.
    if (!std::isfinite(total)) total = 0;
    const double hours = std::floor(total / 60.0);
    const double mins = total - hours * 60.0;
    return core::formatGeneral(hours) + QLatin1Char(':') + core::formatGeneral(mins) + QLatin1Char(':') +
           core::formatGeneral(s);
}

} // namespace zb::link
