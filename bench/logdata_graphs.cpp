// Redraw of the data view's graphs: each history graph over a full history
// (6911 records and the download-time row) and the chart-memory plot of a
// full 12-page memory (19660 samples). One iteration is one press of the
// graph button (series built, plots given their data, graph redrawn), or one
// chart plot, with the work it leaves queued for the event loop (a redraw
// asked for by a setter, the paint): what the user waits for. The graph is 800 x 560 pixels, offscreen, with the styles the
// window gives it: the data view's markers, steps and fill for the history
// graphs, the live chart's plain lines with all eight traces on for the chart.
#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "controls/cwslide.h"
#include "logdata/dataview.h"

#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

struct Rig {
    QWidget window;
    link::Link lk;
    link::UnitState unit;
    core::DataTable ts, hist;
    core::ChartData chart;
    bool dataMode = true;
    std::unique_ptr<logdata::DataView> view;
    CWGraph* graph = nullptr;

    Rig() {
        logdata::DataViewContext c;
        c.link = &lk;
        c.unit = &unit;
        c.tsData = &ts;
        c.histData = &hist;
        c.chartData = &chart;
        c.dataMode = &dataMode;
        const auto b = [&] { return new CWButton(&window); };
        c.tsDataBtn = b(); c.clrTsDataBtn = b(); c.histDataBtn = b(); c.clrHistDataBtn = b();
        c.cmDataBtn = b(); c.saveBtn = b(); c.expertBtn = b(); c.PavgHistBtn = b();
        c.VavgHistBtn = b(); c.maxMinHistBtn = b(); c.vMaxBtn = b(); c.vMinBtn = b();
        c.iMaxBtn = b(); c.pMaxBtn = b();
        for (CWButton* m : {c.PavgHistBtn, c.VavgHistBtn, c.maxMinHistBtn, c.vMaxBtn, c.vMinBtn,
                            c.iMaxBtn, c.pMaxBtn})
            m->setMode(CWButton::Mode::Latch);
        c.dataProgSlide = new CWSlide(&window);
        c.TreeView1 = new QTreeWidget(&window);
        graph = new CWGraph(&window);
        graph->setGeometry(0, 0, 800, 560);
        c.CWGraph2 = graph;
        c.setupLiveChart = [this] {
            for (int k = 1; k <= 8; ++k) {
                CWGraphPlot p = graph->plots(k);
                p.setLineStyle(CWGraphPlot::kLineSolid);
                p.setPointStyle(CWGraphPlot::kPointNone);
                p.setOption(CWGraphPlot::kOptionFill, false);
                p.setOption(CWGraphPlot::kOptionSmooth, false);
                p.setVisible(true);
                graph->annotations(k).setVisible(true);
            }
            for (int a : {2, 4, 7}) graph->axes(a).setAutoScale(false);
            graph->axes(2).setRange(-25, 175);
            graph->axes(3).setRange(-3, 21);
            graph->axes(4).setRange(-400, 2800);
            graph->axes(5).setRange(-1, 7);
            graph->axes(6).setRange(-10, 70);
            graph->axes(7).setRange(-0.25, 1.75);
            graph->axes(8).setRange(-1420, 9940);
        };
        view = std::make_unique<logdata::DataView>(std::move(c));
        openDataView();
        window.resize(1000, 700);
        window.show();

        // A full history: 6911 half-hour records and the download-time row.
        const int rows = 6912;
        hist = core::DataTable(core::hist::FieldCount, QVector<double>(rows));
        for (int i = 0; i < rows; ++i) {
            const int minutes = i * 30;
            hist[0][i] = 24;
            hist[2][i] = 1 + (minutes / 1440) / 28 % 12;
            hist[1][i] = 1 + (minutes / 1440) % 28;
            hist[3][i] = (minutes / 60) % 24;
            hist[4][i] = minutes % 60;
            hist[6][i] = 150 + (i % 48) * 3;
            hist[7][i] = 400 + (i % 48) * 9;
            hist[8][i] = 114 + (i * 37 % 23) * 0.5;
            hist[9][i] = 124 + i % 5;
            hist[10][i] = 110 + i % 4;
            hist[11][i] = 2 + (i % 11) * 0.2;
        }
    }
    // The styles the window sets when the data view opens.
    void openDataView() {
        for (int p = 1; p <= 7; ++p) graph->plots(p).setVisible(false);
        for (int p : {1, 2, 3, 6, 7}) graph->plots(p).setPointStyle(CWGraphPlot::kPointCircle);
        graph->plots(1).setLineStyle(CWGraphPlot::kLineSteps);
        graph->plots(1).setOption(CWGraphPlot::kOptionFill, true);
        graph->plots(1).setOption(CWGraphPlot::kOptionSmooth, true);
        graph->axes(2).setRange(0, 300);
        graph->axes(4).setAutoScale(true);
        graph->axes(7).setAutoScale(true);
        graph->axes(7).setMinimum(0);
    }
    void fillChart() {
        const int n = 12 * 32768 / 20;
        chart.clear();
        chart.table = core::DataTable(core::ChartData::FieldCount, QVector<double>(n));
        for (int i = 0; i < n; ++i) {
            chart.table[0][i] = 45000 + i * 10.0 / 86400;
            chart.table[1][i] = 118 + (i % 30) * 0.1;
            chart.table[2][i] = 1 + (i % 50) * 0.05;
            chart.table[3][i] = 120 + i % 80;
            chart.table[4][i] = 0.4;
            chart.table[5][i] = 60;
            chart.table[6][i] = 0.95;
            chart.table[7][i] = 1.41;
            chart.table[8][i] = i * 0.0001;
        }
        chart.source = core::ChartSource::Unit;
    }
};

// Built at the first use and never destroyed: its widgets must not outlive
// the application object, which main() destroys before static objects.
Rig& rig() {
    static Rig* r = new Rig;
    return *r;
}

void press(benchmark::State& state, CWButton* logdata::DataViewContext::*button) {
    Rig& r = rig();
    CWButton* b = r.view->context().*button;
    r.openDataView();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        b->setValue(true);
        QCoreApplication::processEvents();
        state.PauseTiming();
        b->setValue(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_AveragePowerGraph(benchmark::State& s) { press(s, &logdata::DataViewContext::PavgHistBtn); }
void BM_AverageVoltageGraph(benchmark::State& s) { press(s, &logdata::DataViewContext::VavgHistBtn); }
void BM_MaxMinGraph(benchmark::State& s) { press(s, &logdata::DataViewContext::maxMinHistBtn); }

void BM_ChartMemoryPlot(benchmark::State& state) {
    Rig& r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        r.openDataView();
        r.fillChart();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        r.view->plotChartData();
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_AveragePowerGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AverageVoltageGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaxMinGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartMemoryPlot)->Unit(benchmark::kMillisecond);

} // namespace

#include "qtbenchmain.h"
