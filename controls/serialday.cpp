#include "controls/serialday.h"

#include <cmath>

namespace controls {

namespace {
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// The calendar date and the time of day of a serial day number, taken as
// they stand (no time zone); false for a value that has no date.
bool splitSerialDay(double serial, QDate& date, QTime& time) {
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6) return false;
    double whole = 0;
    const double frac = std::modf(serial, &whole);
    qint64 ms = std::llround(std::fabs(frac) * double(kMsPerDay));
    date = kDayZero.addDays(qint64(whole));
    if (ms >= kMsPerDay) { // rounding carried into the next day
        ms -= kMsPerDay;
        date = date.addDays(1);
    }
    if (!date.isValid() || date.year() < 100 || date.year() > 9999) return false;
    time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return true;
}

} // namespace

QDateTime serialDayToDateTime(double serial) {
    QDate date;
    QTime time;
    if (!splitSerialDay(serial, date, time)) return {};
    return QDateTime(date, time);
}

double serialDay(const QDate& date, const QTime& time) {
    if (!date.isValid() || !time.isValid()) return 0;
    const double days = double(kDayZero.daysTo(date));
    const double frac = double(time.msecsSinceStartOfDay()) / double(kMsPerDay);
    return days >= 0 ? days + frac : days - frac;
}

double dateTimeToSerialDay(const QDateTime& dt) {
    if (!dt.isValid()) return 0;
    const QDateTime local = dt.toLocalTime();
    return serialDay(local.date(), local.time());
}

QString formatSerialDay(double serial, const QString& format) {
    // Written from the date and the time of day alone: a value whose local
    // time the clocks skip (the hour put forward in spring) still has its text.
    QDate date;
    QTime time;
    if (!splitSerialDay(serial, date, time)) return QString();
    return QDateTime(date, time, Qt::UTC).toString(format);
}

} // namespace controls
