// The live chart's work per sample: PlotXY of eight traces of n points and a
// full redraw of the graph, with what the setters leave queued for the event
// loop, at pen width 1 (the graph's own) and, for comparison, width 2.
#include "controls/cwgraph.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

void fill(int n, std::vector<double>& x, std::vector<double>& y) {
    x.resize(size_t(n));
    y.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        x[size_t(i)] = 45000 + i / 86400.0;
        y[size_t(i)] = 120 + 5 * std::sin(i * 0.01) + (i % 7) * 0.3;
    }
}

void tick(benchmark::State& state, int penWidth) {
    const int n = int(state.range(0));
    std::vector<double> x, y;
    fill(n, x, y);
    CWGraph g;
    g.resize(800, 500);
    for (int k = 1; k <= 8; ++k) {
        g.plots(k).setVisible(true);
        if (penWidth != 1) g.plots(k).qcpGraph()->setPen(QPen(g.plots(k).color(), penWidth));
    }
    g.axes(1).setRange(x.front(), x.back() * 1.0000001);
    g.axes(2).setRange(100, 140);
    for (auto _ : state) {
        for (int k = 1; k <= 8; ++k) {
            g.plots(k).plotXY(x, y);
            if (penWidth != 1) g.plots(k).qcpGraph()->setPen(QPen(g.plots(k).color(), penWidth));
        }
        g.refresh();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 8 * n);
}

// The pointer moving over the plot area with eight long traces shown (the
// tooltip search runs on every move).
void BM_HoverOverTraces(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<double> x, y;
    fill(n, x, y);
    CWGraph g;
    g.resize(800, 500);
    for (int k = 1; k <= 8; ++k) {
        g.plots(k).setVisible(true);
        g.plots(k).plotXY(x, y);
    }
    g.axes(1).setRange(x.front(), x.back());
    for (int a = 2; a <= 8; ++a) g.axes(a).setRange(100, 140);
    g.replot();
    int i = 0;
    for (auto _ : state) {
        const QPointF p(100 + (i++ % 600), 250);
        QMouseEvent e(QEvent::MouseMove, p, g.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&g, &e);
        QCoreApplication::processEvents();
    }
}

void BM_ChartTickPen1(benchmark::State& s) { tick(s, 1); }
void BM_ChartTickPen2(benchmark::State& s) { tick(s, 2); }

} // namespace

BENCHMARK(BM_HoverOverTraces)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartTickPen1)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartTickPen2)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

#include "qtbenchmain.h"
