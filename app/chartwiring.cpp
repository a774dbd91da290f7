/*
 * Builds the window's live chart from its controls and from a host of pointers and callbacks into
 * Main, then points Main's chart hooks at it. It then attaches a GraphInteraction to CWGraph2,
 * with callbacks for the scope state, the sizes and label placement. Both objects get the window
 * as their Qt parent, so the window deletes them, and their lambdas capture the window by
 * reference.
 */
#include "app/chartwiring.h"

#include "app/devicebridge.h"
#include "app/mainwindow.h"
#include "controls/cwgraph.h"
#include "views/graphinteraction.h"
#include "views/livechart.h"


namespace app {

views::LiveChart* wireLiveChart(Main& m) {
    views::LiveChartControls c;
    c.graph = m.CWGraph2;
    c.traceButtons = {m.vlnChartBtn, m.aChartBtn, m.pChartBtn, m.vngChartBtn,
                      m.fChartBtn, m.pfChartBtn, m.cfChartBtn, m.euChartBtn};
    c.intervalSlide = m.chartIntervalSlide;
    c.timer = &m.chartTimer;
    views::LiveChartHost h;
    h.device = &m.device();
    h.data = &m.chartData;
    h.traceOn = &m.chartTraceOn;
    h.chartMode = &m.chartMode;
    h.read = [&m](bool (*reading)(link::Device&)) { return runDevice(m, reading); };
    h.errorSub = [&m] { m.conn.errorSub(); };
    h.graphSizeUnits = [&m] { return m.unitGeometry(m.CWGraph2).size(); };
    auto* chart = new views::LiveChart(c, std::move(h), &m);
    // liveChartOf finds the chart by this name among the window's direct children.
    chart->setObjectName(QStringLiteral("liveChart"));
    m.hooks.setupLiveChart = [chart] { chart->setupLiveChart(); };
    m.hooks.applyChartInterval = [chart] { chart->applyChartInterval(); };
    m.hooks.placeChartLabels = [chart] { chart->placeChartLabels(); };

    // The graph's zoom, pan, trace style, full-window switch and tooltip.
    views::GraphHost g;
    g.scopeRunning = [&m] { return m.scopeRunningFlag; };
    g.scopeShown = [&m] { return !m.CH1togBtn->isHidden(); };
    g.dataMode = [&m] { return m.dataMode; };
    g.maxMinShown = [&m] { return m.maxMinHistBtn->value(); };
    g.graphSize = [&m] { return m.unitGeometry(m.CWGraph2).size(); };
    g.innerSize = [&m] { return m.innerSizeUnits(); };
    // Places the graph at the origin and raises it above its siblings, so the resized graph is
    // drawn over them.
    g.setGraphSize = [&m](double w, double h) {
        m.place(m.CWGraph2, 0, 0, w, h);
        m.CWGraph2->raise();
    };
    g.placeLabels = [chart] { chart->placeChartLabels(); };
    g.savedWidth = &m.savedGraphWidth;
    g.savedHeight = &m.savedGraphHeight;
    new views::GraphInteraction(m.CWGraph2, std::move(g), &m);
    return chart;
}

views::LiveChart* liveChartOf(const Main& m) {
    // Null until wireLiveChart has run, since only a direct child with this name matches.
    return m.findChild<views::LiveChart*>(QStringLiteral("liveChart"), Qt::FindDirectChildrenOnly);
}

} // namespace app
