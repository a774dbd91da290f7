// One live chart tick with the readings left out (they answer at once from
// the last values): store the sample, draw it on all eight traces, set the
// time axis and the labels, redraw the graph and open the next sample, then
// the work the tick left queued for the event loop (a redraw asked for by
// a setter, the paint), as a user's window runs it before the next tick.
// The table starts with n samples; each iteration adds one. The cost per
// tick must not grow with n.
//
// BM_ChartBytesPerSample: the memory a live sample costs the whole process,
// a chart started empty and fed 10^5 samples by its own tick (with the
// paint after each), as a window left watching a line grows: the resident
// set's growth per sample (/proc/self/statm) and the heap's (mallinfo2),
// at 1,500 samples (25 minutes at the default interval) and at the end;
// target 400 bytes at 10^5.
#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "controls/cwslide.h"
#include "link/device.h"
#include "views/livechart.h"

#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

namespace {

// A graph with its trace buttons, slide and timer, and the live chart over
// a table of n samples a second apart with moving values (none: a chart
// started on an empty table), its readings answered at once.
struct ChartRig {
    CWGraph graph;
    std::array<CWButton*, views::kTraceCount> buttons{};
    CWSlide slide;
    QTimer timer;
    link::Link lk;
    link::UnitState unit;
    link::DeviceView view;
    link::Device dev{lk, unit, view};
    core::ChartData data;
    std::array<bool, views::kTraceCount> traceOn{};
    bool chartMode = true;
    int calls = 0;
    std::unique_ptr<views::LiveChart> chart;

    explicit ChartRig(int n) {
        graph.resize(800, 560);
        graph.show();
        for (auto& b : buttons) b = new CWButton(&graph);
        timer.setInterval(3600 * 1000);   // the event loop must not tick it
        traceOn.fill(true);
        data.table = core::DataTable(core::ChartData::FieldCount);
        for (int i = 0; i < n; ++i) {
            data.table[0].push_back(45000 + i / 86400.0);
            for (int f = 1; f < core::ChartData::FieldCount; ++f)
                data.table[f].push_back(f * 10 + 5 * std::sin(i * 0.01 + f));
        }
        if (n == 0) data.table.clear();
        data.source = core::ChartSource::Live;
        data.openLiveSample();

        views::LiveChartHost host;
        host.device = &dev;
        host.data = &data;
        host.traceOn = &traceOn;
        host.chartMode = &chartMode;
        host.read = [this](bool (*)(link::Device&)) {
            // A reading "answers" by moving its value a little.
            ++calls;
            unit.vlnRms = float(120 + (calls % 13) * 0.1);
            unit.iRms = float(1.5 + (calls % 7) * 0.01);
            unit.pAvg = float(150 + (calls % 11));
            unit.vngRms = float(0.4 + (calls % 5) * 0.01);
            unit.lineFrequency = float(60 + (calls % 3) * 0.01);
            unit.powerFactor = float(0.9 + (calls % 17) * 0.001);
            unit.crestFactor = float(1.41 + (calls % 19) * 0.001);
            unit.energyKwh = float(12 + calls * 1e-6);
            return true;
        };
        host.graphSizeUnits = [] { return QSizeF(7335, 5370); };
        chart = std::make_unique<views::LiveChart>(
            views::LiveChartControls{&graph, buttons, &slide, &timer}, std::move(host));
        chart->setupLiveChart();
        chart->placeChartLabels();
        for (int k = 1; k <= views::kTraceCount; ++k) graph.plots(k).setVisible(true);
    }
    ~ChartRig() { timer.stop(); }
    // A tick and the work it left for the event loop.
    void tick() {
        chart->tick();
        QCoreApplication::processEvents();
    }
};

void BM_ChartTick(benchmark::State& state) {
    ChartRig rig(int(state.range(0)));
    // The first tick draws the table in full (the traces start empty).
    rig.tick();
    for (auto _ : state) rig.tick();
    state.counters["samples_at_end"] = rig.data.samples();
    state.counters["points_drawn_per_trace"] = rig.graph.plots(1).pointCount();
}

// The resident set and the heap in use, in bytes.
double residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}
double heapBytes() {
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks) + double(mi.hblkhd);
}

void BM_ChartBytesPerSample(benchmark::State& state) {
    // A brief run (CI's check that it runs) takes a tenth of the samples.
    const int samples = std::getenv("ZB_BENCH_BRIEF") ? int(state.range(0)) / 10 : int(state.range(0));
    constexpr int kEarly = 1500;
    for (auto _ : state) {
        ChartRig rig(0);
        // The first tick and its paint set up what any chart needs once.
        rig.tick();
        const double rss0 = residentBytes(), heap0 = heapBytes();
        double rssEarly = 0, heapEarly = 0;
        for (int i = 1; i < samples; ++i) {
            rig.tick();
            if (i == kEarly) {
                rssEarly = residentBytes() - rss0;
                heapEarly = heapBytes() - heap0;
            }
        }
        const double n = samples - 1;
        state.counters["rss_per_sample"] = (residentBytes() - rss0) / n;
        state.counters["heap_per_sample"] = (heapBytes() - heap0) / n;
        state.counters["rss_per_sample_1500"] = rssEarly / kEarly;
        state.counters["heap_per_sample_1500"] = heapEarly / kEarly;
        state.counters["samples"] = rig.data.samples();
        if (rig.data.samples() != samples) state.SkipWithError("a tick took no sample");
    }
}

BENCHMARK(BM_ChartTick)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ChartBytesPerSample)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

#include "qtbenchmain.h"
