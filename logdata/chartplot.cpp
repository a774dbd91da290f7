/*
 * Draws the chart table on the second graph in place of the data buttons, then shows the save and
 * expert buttons. An open last sample is dropped first. Nothing is drawn if the table is empty or
 * has too few fields. Each trace gets a caption with its last value and unit.
 */
#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "core/numfmt.h"
#include "logdata/dataview.h"

namespace logdata {

// The chart table on the graph with the eight traces of the live chart; the
// data fill the left four fifths of the time axis.
void DataView::plotChartData() {
    core::ChartData& cd = *c_.chartData;
    if (cd.openSample && cd.columns() > 0) {
        // Every field loses its last entry, so the columns stay equal in length.
        for (auto& field : cd.table) field.removeLast();
        cd.openSample = false;
    }
    if (cd.isEmpty() || cd.table.size() < core::ChartData::FieldCount) return;
    if (c_.setupLiveChart) c_.setupLiveChart();
    for (CWButton* b : {c_.tsDataBtn, c_.clrTsDataBtn, c_.clrHistDataBtn, c_.histDataBtn, c_.cmDataBtn})
        b->hide();
    CWGraph* g = c_.CWGraph2;
    g->show();
    const QVector<double>& t = cd.table[core::ChartData::Time];
    const double first = t.first(), last = t.last();
    CWGraphAxis x = g->axes(1);
    x.setAutoScale(false);
    x.setMinimum(first);
    // For example, times 0 to 8 give an axis from 0 to 10.
    x.setMaximum(first + 1.25 * (last - first));
    for (int k = 1; k <= 8; ++k) {
        CWGraphPlot p = g->plots(k);
        // Plots 1 to 7 autoscale; plot 8, the kWh trace, keeps its own scaling.
        if (k <= 7) p.setOption(CWGraphPlot::kOptionAutoScale, true);
        p.plotXY(t, cd.table[k]);
    }
    static const char* const units[8] = {" V", " A", " W", " V", " Hz", "", "", " kWh"};
    for (int k = 1; k <= 8; ++k)
        g->annotations(k).setCaption(core::formatNumber(cd.table[k].last(), u"###0.0##") +
                                     QLatin1String(units[k - 1]));
    if (c_.placeChartLabels) c_.placeChartLabels();
    g->refresh();
    c_.saveBtn->show();
    c_.expertBtn->show();
}

} // namespace logdata
