#pragma once
// The chart data files: the live chart's table (columns by model family,
// firmware and rating) and the chart-memory table (always the first family's
// columns), or in Raw mode the chart-memory image. Both tables are read back
// by the data view's chart reader, which relies on their column order and
// number forms.
#include <QByteArray>
#include <QString>

#include "core/datatables.h"
#include "reports/savecommon.h"

namespace reports {

enum class ChartLayout {
    FirstModel,      // date, time, V, A, W, N-G V, Hz, PF, CF, kWh
    SecondModelNG,   // date, time, V, N-G V (second family from "2.00" at 120 V)
    SecondModel,     // date, time, V
};

// The live chart's layout for a unit. Firmware versions compare as text,
// character by character (so "10.0" is below "2.00").
ChartLayout liveChartLayout(int deviceModel, const QString& firmwareVersion, int voltageRating);

// The column line of a layout.
QString chartColumnLine(ChartLayout layout, const core::Dictionary& dict = core::dictionary());

// A sample's date and time: "MM/dd/yyyy,HH:mm:ss" (two fields) from a serial
// day number, to the nearest second.
QString chartDateTime(double serialDay);

// The table: fileHeader, the title line, the column line, then one line per
// real sample of the chart data (the running chart's open sample is never
// written), numbers by the layout's patterns with the dot rule.
QByteArray chartCsvFile(const core::ChartData& data, ChartLayout layout, const QString& title,
                        const Identity& id, const link::SystemTime& now,
                        const core::NumLocale& loc = core::numLocale(),
                        const core::Dictionary& dict = core::dictionary());

// saveChartData: the live chart's table ("<122> <124>"); ignores Raw mode.
SaveResult saveChartData(const core::ChartData& data, const Identity& id, int deviceModel);
// saveCMdata: the chart-memory table ("<155>"), or in Raw mode the image.
SaveResult saveCMdata(const core::ChartData& data, const Identity& id, const QByteArray& image, bool raw);

} // namespace reports
