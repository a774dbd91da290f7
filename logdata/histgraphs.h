#pragma once
// The series of the history graphs, built from the historical table: the
// interval start of every row (the download-time row included) as a serial
// day number, the columns drawn and the axis tops they need.
#include <QVector>

#include "core/datatables.h"

namespace logdata {

struct HistSeries {
    QVector<double> x;                       // serial day numbers, local time
    QVector<double> avgPower, maxPower, avgVolts, maxVolts, minVolts, maxAmps;
    double avgPowerTop = 0;   // largest average power, from 0
    double maxAmpsTop = 0;    // largest maximum current, from 0
    double maxPowerTop = 0;   // largest maximum power, at least 1
};

// Every row of `hist` (table[field][row]); an empty or malformed table gives
// empty series.
HistSeries buildHistSeries(const core::DataTable& hist);

// Axis ranges of the graphs. The power axis spans at least 0..1 even when no
// power was logged; the voltage axes follow the unit's rating (120 V: 0..300
// for the average, top 240 for the max/min graph).
struct HistAxes {
    double avgPowerMax = 1;
    double avgVoltsMax = 300;
    double maxMinVoltsMax = 240;
    double maxAmpsMax = 0;
    double maxPowerMin = -0.125, maxPowerMax = 2;
};
HistAxes histAxes(const HistSeries& s, int voltageRating);

} // namespace logdata
