#pragma once
// Small builders of the logged-data tables the analysis reads.
#include <QDate>
#include <QDateTime>
#include <functional>
#include <vector>

#include "core/datatables.h"
#include "expert/analysis.h"

namespace testtables {

// One half-hour record's measured values.
struct Rec {
    double avgP = 100, maxP = 150, avgV = 120, maxV = 122, minV = 118, maxA = 1;
};

inline void putTime(core::DataTable& t, const QDateTime& when) {
    t[0].append(when.date().year() % 100);
    t[1].append(when.date().day());
    t[2].append(when.date().month());
    t[3].append(when.time().hour());
    t[4].append(when.time().minute());
    t[5].append(when.time().second());
}

// `records` half-hour records from `start`, values by `fill(row)`, then the
// download-time row.
inline core::DataTable history(int records, std::function<Rec(int)> fill = {},
                               QDateTime start = QDateTime(QDate(2018, 7, 1), QTime(0, 0))) {
    core::DataTable t(core::hist::FieldCount);
    for (int r = 0; r < records; ++r) {
        putTime(t, start.addSecs(qint64(r) * 1800));
        const Rec v = fill ? fill(r) : Rec{};
        t[6].append(v.avgP);
        t[7].append(v.maxP);
        t[8].append(v.avgV);
        t[9].append(v.maxV);
        t[10].append(v.minV);
        t[11].append(v.maxA);
    }
    putTime(t, start.addSecs(qint64(records) * 1800 + 600));
    for (int c = 6; c < core::hist::FieldCount; ++c) t[c].append(0);
    return t;
}

struct Ev {
    QDateTime when;
    int code;
};
inline core::DataTable events(const std::vector<Ev>& evs) {
    core::DataTable t(core::ts::FieldCount);
    for (const Ev& e : evs) {
        putTime(t, e.when);
        t[6].append(e.code);
        t[7].append(0);
    }
    return t;
}

// One chart sample.
struct Sample {
    double volts = 120, amps = 1, watts = 100, voltsNG = 0.5, hertz = 60, pf = 1, cf = 1.414, kwh = 0;
};
inline double serialOf(const QDateTime& t) {
    return QDate(1899, 12, 30).daysTo(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
}
// `count` samples `step` seconds apart, values by `fill(i)`.
inline core::ChartData chart(int count, std::function<Sample(int)> fill = {}, int stepSeconds = 5,
                             core::ChartSource source = core::ChartSource::Unit,
                             QDateTime start = QDateTime(QDate(2020, 3, 2), QTime(8, 0))) {
    core::ChartData c;
    c.source = source;
    c.table = core::DataTable(core::ChartData::FieldCount);
    for (int i = 0; i < count; ++i) {
        const Sample s = fill ? fill(i) : Sample{};
        c.table[0].append(serialOf(start.addSecs(qint64(i) * stepSeconds)));
        c.table[1].append(s.volts);
        c.table[2].append(s.amps);
        c.table[3].append(s.watts);
        c.table[4].append(s.voltsNG);
        c.table[5].append(s.hertz);
        c.table[6].append(s.pf);
        c.table[7].append(s.cf);
        c.table[8].append(s.kwh);
    }
    return c;
}
// The live chart's open sample: zeros at the end, flagged.
inline void addOpenSample(core::ChartData& c) {
    for (auto& f : c.table) f.append(0);
    c.openSample = true;
    c.source = core::ChartSource::Live;
}

// A fill that applies `edit` to the rows `which` selects and leaves the rest plain.
template <class R>
std::function<R(int)> editRows(std::function<bool(int)> which, std::function<void(R&)> edit) {
    return [=](int i) {
        R v;
        if (which(i)) edit(v);
        return v;
    };
}
// A fill that edits every row by its index.
template <class R>
std::function<R(int)> editEach(std::function<void(R&, int)> edit) {
    return [=](int i) {
        R v;
        edit(v, i);
        return v;
    };
}

} // namespace testtables
