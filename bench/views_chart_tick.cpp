// One live chart tick with the readings left out (they answer at once from
// the last values): store the sample, draw it on all eight traces, set the
// time axis and the labels, redraw the graph and open the next sample, then
// the work the tick left queued for the event loop (a redraw asked for by
// a setter, the paint), as a user's window runs it before the next tick.
// The table starts with n samples; each iteration adds one. The cost per
// tick must not grow with n.
#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "controls/cwslide.h"
#include "link/device.h"
#include "views/livechart.h"

#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>

namespace {

void BM_ChartTick(benchmark::State& state) {
    const int n = int(state.range(0));
    CWGraph graph;
    graph.resize(800, 560);
    graph.show();
    std::array<CWButton*, views::kTraceCount> buttons{};
    for (auto& b : buttons) b = new CWButton(&graph);
    CWSlide slide;
    QTimer timer;
    timer.setInterval(3600 * 1000);   // the event loop below must not tick it

    link::Link lk;
    link::UnitState unit;
    link::DeviceView view;
    link::Device dev{lk, unit, view};
    core::ChartData data;
    std::array<bool, views::kTraceCount> traceOn{};
    traceOn.fill(true);
    bool chartMode = true;

    // n samples a second apart with moving values, then the open sample.
    data.table = core::DataTable(core::ChartData::FieldCount);
    for (int i = 0; i < n; ++i) {
        data.table[0].push_back(45000 + i / 86400.0);
        for (int f = 1; f < core::ChartData::FieldCount; ++f)
            data.table[f].push_back(f * 10 + 5 * std::sin(i * 0.01 + f));
    }
    data.source = core::ChartSource::Live;
    data.openLiveSample();

    int calls = 0;
    views::LiveChartHost host;
    host.device = &dev;
    host.data = &data;
    host.traceOn = &traceOn;
    host.chartMode = &chartMode;
    host.read = [&](bool (*)(link::Device&)) {
        // A reading "answers" by moving its value a little.
        ++calls;
        unit.vlnRms = float(120 + (calls % 13) * 0.1);
        unit.iRms = float(1.5 + (calls % 7) * 0.01);
        unit.pAvg = float(150 + (calls % 11));
        return true;
    };
    host.graphSizeUnits = [] { return QSizeF(7335, 5370); };
    views::LiveChart chart({&graph, buttons, &slide, &timer}, std::move(host));
    chart.setupLiveChart();
    chart.placeChartLabels();
    for (int k = 1; k <= views::kTraceCount; ++k) graph.plots(k).setVisible(true);

    // The first tick draws the table in full (the traces start empty).
    chart.tick();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        chart.tick();
        QCoreApplication::processEvents();
    }
    timer.stop();
    state.counters["samples_at_end"] = data.samples();
    state.counters["points_drawn_per_trace"] = graph.plots(1).pointCount();
}

BENCHMARK(BM_ChartTick)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

#include "qtbenchmain.h"
