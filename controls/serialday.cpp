#include "controls/serialday.h"

#include <cmath>

namespace controls {

namespace {
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
} // namespace

QDateTime serialDayToDateTime(double serial) {
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6) return {};
    double whole = 0;
    const double frac = std::modf(serial, &whole);
    qint64 ms = std::llround(std::fabs(frac) * double(kMsPerDay));
    QDate date = kDayZero.addDays(qint64(whole));
    if (ms >= kMsPerDay) { // rounding carried into the next day
        ms -= kMsPerDay;
        date = date.addDays(1);
    }
    if (!date.isValid() || date.year() < 100 || date.year() > 9999) return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

double dateTimeToSerialDay(const QDateTime& dt) {
    if (!dt.isValid()) return 0;
    const QDateTime local = dt.toLocalTime();
    const double days = double(kDayZero.daysTo(local.date()));
    const double frac = double(local.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    return days >= 0 ? days + frac : days - frac;
}

QString formatSerialDay(double serial, const QString& format) {
    const QDateTime dt = serialDayToDateTime(serial);
    return dt.isValid() ? dt.toString(format) : QString();
}

} // namespace controls
