#pragma once
// Serial day numbers for display: days since 30 December 1899 (day 0) with
// the time of day as the fraction, in local time. For a negative number the
// whole part counts the days back and the fraction is still the time of day
// (-1.25 is 29 December 1899, 06:00). Times are rounded to the millisecond.
#include <QDateTime>
#include <QString>

namespace controls {

// The local date and time of a serial day number; an invalid QDateTime for
// a value that is not a number or lies outside years 100 to 9999.
QDateTime serialDayToDateTime(double serial);
// The serial day number of a date and time, taken in local time; 0 for an
// invalid one (a local time the clocks skip is invalid).
double dateTimeToSerialDay(const QDateTime& dt);
// The serial day number of a calendar date and time of day as they stand,
// in no time zone; 0 when either is invalid.
double serialDay(const QDate& date, const QTime& time);
// A serial day number as text in a QDateTime format ("MM/dd/yy hh:mm:ss" by
// default), from its date and time of day whatever the time zone; an empty
// text for a value that has no date.
QString formatSerialDay(double serial, const QString& format = QStringLiteral("MM/dd/yy hh:mm:ss"));

} // namespace controls
