#pragma once
// The analysis routines that the three rule sets share: the trend sign of a
// list (getSlope), three-point moving means of daily means, chart samples or
// daily event counts (movingMean), the steady recurrence of events
// (isRegular), the times of day at which power peaks or voltage minimums
// recur (getPeakUsage) and the choice of the nominal line voltage.
//
// Everything here is a pure function of its inputs. A routine that cannot
// work on what it is given returns its neutral value: a trend of 0, the list
// [0], false, or empty times. No routine ever divides by zero or returns a
// NaN.
#include <QString>
#include <QStringView>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

#include "core/datatables.h"

namespace expert {

// Mode texts: the data kind a routine is told, compared exactly.
inline constexpr QStringView kHist = u"hist";
inline constexpr QStringView kChart = u"chart";
inline constexpr QStringView kTimestamp = u"timestamp";

// What the analysis reads: the tables (any may be null when not loaded) and
// the unit's identity.
struct Inputs {
    const core::DataTable* tsData = nullptr;
    const core::DataTable* histData = nullptr;
    const core::ChartData* chartData = nullptr;
    int deviceModel = 0;          // 0 first family, 1 second family
    int voltageRating = 120;      // 120 or 240
    QString firmwareVersion;
    int ovRecordCount = 0;        // the unit's over-voltage record counter
    bool eventsFromFile = false;  // tsData was opened from a file, not downloaded
    int nominalVoltage = 120;     // set by the rule sets that need it
};

// Trend sign of a list: the least-squares slope of the values against their
// index, 1 above the dead band (0.05, or 0.01 for the second family), -1
// below its negative, else 0. In mode "chart" a list whose mean is below 1 in
// absolute value is flat.
int getSlope(QStringView mode, const QVector<double>& values, int deviceModel);

// Three-point moving means. "hist": of the daily means of a history column
// (48 records a day, oldest day first); "chart": of a chart field over the
// real samples; "timestamp": of the daily counts of events whose code is
// `first` or `second`, from the earliest to the latest event of the log.
// Any other mode, or data too short, gives [0].
QVector<double> movingMean(const Inputs& in, QStringView mode, int first, int second);

// True when events of code `first` or `second` recur at steady intervals:
// more intervals than 1% of the rows, at least two, and no trend in their
// lengths (getSlope of the interval list with its trailing 0 entry).
bool isRegular(const Inputs& in, QStringView mode, int first, int second);

// Serial day number (days since 30 December 1899, time as the fraction) of a
// row of the event or history table, from its fields 0..5 (two-digit year,
// day, month, hour, minute, second). Nothing when a field cannot be read.
std::optional<double> rowSerial(const core::DataTable& t, int row);

// Whether a table has at least `fields` fields of one common length.
bool wellFormed(const core::DataTable* t, int fields);
// Rows of a well-formed table (0 when not well-formed).
int rowCount(const core::DataTable* t, int fields);

// Times of day (hh:mm) at which runs of power peaks (column 6) or of low
// minimum voltage (any other column, below 0.95 x nominal voltage) end on
// more than a quarter of the days: one text per run order (first, second,
// third run of a day), each possibly empty. Mode other than "hist": empty.
using Times = std::array<QString, 3>;
Times getPeakUsage(const Inputs& in, QStringView mode, int column);
// "t0." / "t0 and t1." / "t0, t1, and t2." (empty when t0 is empty).
QString timesText(const Times& t);

// ---- nominal voltage -------------------------------------------------------
// The proposal: the rating, or for a unit not rated 120 V 208, 230 or 240 by
// the mean voltage.
int proposeNominalVoltage(int voltageRating, double meanVolts);
// The confirmed value from the typed answer (nullopt: cancelled): whole part
// of the number typed in the PC's format; a text that is not a number keeps
// the proposal; a value outside 100..260 V gives the rating.
int confirmNominalVoltage(int voltageRating, int proposal, const std::optional<QString>& answer);
// The input box: prompt, title, default answer -> the answer, or nullopt.
using AskText = std::function<std::optional<QString>(const QString& prompt, const QString& title,
                                                     const QString& defaultText)>;
QString nominalPrompt(int proposal);
inline const QString kNominalTitle = QStringLiteral("Nominal Voltage");
// Proposes, asks and confirms. meanVolts is used only when the rating is not 120.
int chooseNominalVoltage(int voltageRating, double meanVolts, const AskText& ask);

} // namespace expert
