#pragma once
// The data tables that several layers share: the time-stamped event table,
// the historical table and the chart sample table. They are plain data:
// decoders and file readers fill them, the views draw them, the writers and
// the analysis read them. Every table is indexed by field and then by row:
// table[field][row].
#include <QVector>
#include <algorithm>

namespace core {

using DataTable = QVector<QVector<double>>;

// Fields of the time-stamped event table (tsData).
namespace ts {
enum Field { Year = 0, Day, Month, Hour, Minute, Second, Code, Value, FieldCount };
}

// Fields of the historical table (histData). The last record holds the
// download time.
namespace hist {
enum Field { Year = 0, Day, Month, Hour, Minute, Second, AvgPower, MaxPower, AvgVolts,
             MaxVolts, MinVolts, MaxAmps, FieldCount };
}

// Where the chart samples came from.
enum class ChartSource { None, Live, Unit, File };

// The chart sample table. Fields: 0 time (serial day number, local time),
// 1 line-neutral volts, 2 amps, 3 watts, 4 neutral-ground volts, 5 hertz,
// 6 power factor, 7 crest factor, 8 kWh. While the live chart runs the last
// column is its open (zero) sample, marked by openSample; it is never a
// measurement and nothing but the chart itself may read it.
struct ChartData {
    enum Field { Time = 0, Volts, Amps, Watts, VoltsNG, Hertz, PowerFactor, CrestFactor, Kwh,
                 FieldCount };

    DataTable table;
    bool openSample = false;
    ChartSource source = ChartSource::None;

    bool isEmpty() const { return table.isEmpty() || table[0].isEmpty(); }
    // Columns in the table, the open sample included.
    int columns() const { return table.isEmpty() ? 0 : int(table[0].size()); }
    // Real samples: the columns less the open sample.
    int samples() const { return columns() - (openSample && columns() > 0 ? 1 : 0); }
    double at(int field, int column) const { return table[field][column]; }
    void clear() { table.clear(); openSample = false; source = ChartSource::None; }

    // The live chart starts: a zero column is appended after whatever the
    // table holds (samples of an earlier run, or a table read from the unit
    // or a file, so its last sample is never written over) and marked as
    // the open sample. An empty or ragged table is first squared to nine
    // fields of equal length. Nothing happens while a sample is open.
    void openLiveSample() {
        if (openSample) return;
        if (table.isEmpty()) source = ChartSource::Live;
        table.resize(FieldCount);
        qsizetype n = 0;
        for (const auto& f : table) n = std::max(n, f.size());
        for (auto& f : table) {
            f.resize(n, 0.0);
            f.push_back(0.0);
        }
        openSample = true;
    }
    // The live chart stops: its open sample is dropped, the samples stay.
    void closeLiveSample() {
        if (!openSample) return;
        for (auto& f : table)
            if (!f.isEmpty()) f.pop_back();
        openSample = false;
    }
};

} // namespace core
