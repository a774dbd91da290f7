#pragma once
// Wires the live chart (views/livechart.h) into the window: its hooks
// (setupLiveChart, applyChartInterval, placeChartLabels), chartTimer, the
// trace buttons and the interval slide; and the graph's interaction
// (views/graphinteraction.h) on CWGraph2.
namespace views {
class LiveChart;
}

namespace app {

class Main;

// Builds the window's live chart and the graph interaction (children of
// the window) and fills the chart's hooks.
views::LiveChart* wireLiveChart(Main& m);
// The window's live chart (nullptr before wireLiveChart).
views::LiveChart* liveChartOf(const Main& m);

} // namespace app
