#include "logdata/histgraphs.h"

#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "link/datetime.h"
#include "logdata/dataview.h"

#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace logdata {

HistSeries buildHistSeries(const core::DataTable& hist) {
    HistSeries s;
    if (hist.size() < core::hist::FieldCount) return s;
    qsizetype rows = hist[0].size();
    for (int f = 1; f < core::hist::FieldCount; ++f) rows = std::min(rows, hist[f].size());
    s.x.resize(rows);
    s.avgPower.resize(rows);
    s.maxPower.resize(rows);
    s.avgVolts.resize(rows);
    s.maxVolts.resize(rows);
    s.minVolts.resize(rows);
    s.maxAmps.resize(rows);
    using namespace core::hist;
    for (qsizetype i = 0; i < rows; ++i) {
        const auto whole = [&](int f) {
            const double v = hist[f][i];
            return std::isfinite(v) ? int(std::trunc(v)) : 0;
        };
        link::SystemTime t;
        t.year = 2000 + whole(Year);
        t.month = whole(Month);
        t.day = whole(Day);
        t.hour = whole(Hour);
        t.minute = whole(Minute);
        t.second = whole(Second);
        s.x[i] = link::serialDate(t);
        s.avgPower[i] = hist[AvgPower][i];
        s.maxPower[i] = hist[MaxPower][i];
        s.avgVolts[i] = hist[AvgVolts][i];
        s.maxVolts[i] = hist[MaxVolts][i];
        s.minVolts[i] = hist[MinVolts][i];
        s.maxAmps[i] = hist[MaxAmps][i];
        if (s.avgPower[i] > s.avgPowerTop) s.avgPowerTop = s.avgPower[i];
        if (s.maxAmps[i] > s.maxAmpsTop) s.maxAmpsTop = s.maxAmps[i];
        if (s.maxPower[i] > s.maxPowerTop) s.maxPowerTop = s.maxPower[i];
    }
    if (s.maxPowerTop < 1) s.maxPowerTop = 1;
    return s;
}

HistAxes histAxes(const HistSeries& s, int voltageRating) {
    HistAxes a;
    const double scale = voltageRating == 240 ? 2.0 : 1.0;
    a.avgPowerMax = std::max(2 * s.avgPowerTop, 1.0);
    a.avgVoltsMax = 300 * scale;
    a.maxMinVoltsMax = 240 * scale;
    a.maxAmpsMax = 2 * s.maxAmpsTop;
    a.maxPowerMax = 2 * s.maxPowerTop;
    return a;
}

// ---------------------------------------------------------------------
// The graph buttons of the data view
// ---------------------------------------------------------------------

namespace {

// An axis a history graph's curves are read against: shown with the unit of
// its curves as caption, in their colour (one curve) or in the graph's own
// axis colour when curves of two colours share it.
struct CurveAxis {
    int axis;
    const char* unit;
    std::initializer_list<int> plots;
};

// Shows exactly the given y axes (the time axis stays); the grid lines
// follow the first.
void showCurveAxes(CWGraph* g, std::initializer_list<CurveAxis> shown) {
    g->resetAxes();
    g->axes(2).setVisible(false);
    g->axes(2).setGridVisible(false);
    for (const CurveAxis& c : shown) {
        CWGraphAxis a = g->axes(c.axis);
        a.setCaption(QString::fromLatin1(c.unit));
        if (c.plots.size() == 1) a.setColor(g->plots(*c.plots.begin()).color());
        a.setVisible(true);
        a.setGridVisible(&c == shown.begin());
    }
}

} // namespace

void DataView::drawAveragePower() {
    c_.VavgHistBtn->setValue(false);
    c_.maxMinHistBtn->setValue(false);
    c_.TreeView1->hide();
    const HistSeries s = buildHistSeries(*c_.histData);
    const HistAxes a = histAxes(s, c_.unit->voltageRating);
    CWGraph* g = c_.CWGraph2;
    showCurveAxes(g, {{4, "W", {3}}});
    g->axes(4).setRange(0, a.avgPowerMax);
    CWGraphPlot p = g->plots(3);
    p.setLineStyle(CWGraphPlot::kLineSteps);
    p.setOption(CWGraphPlot::kOptionSmooth, true);
    p.setOption(CWGraphPlot::kOptionFill, true);
    g->axes(1).setAutoScale(true);
    p.setOption(CWGraphPlot::kOptionAutoScale, true);
    p.setVisible(true);
    g->show();
    p.plotXY(s.x, s.avgPower);
    // The fixed power range holds over the autoscaled data.
    g->axes(4).setRange(0, a.avgPowerMax);
    g->refresh();
}

void DataView::drawAverageVoltage() {
    c_.PavgHistBtn->setValue(false);
    c_.maxMinHistBtn->setValue(false);
    c_.TreeView1->hide();
    const HistSeries s = buildHistSeries(*c_.histData);
    const HistAxes a = histAxes(s, c_.unit->voltageRating);
    CWGraph* g = c_.CWGraph2;
    showCurveAxes(g, {{2, "V", {1}}});
    g->axes(1).setAutoScale(true);
    CWGraphPlot p = g->plots(1);
    p.setOption(CWGraphPlot::kOptionAutoScale, true);
    p.setVisible(true);
    g->show();
    p.plotXY(s.x, s.avgVolts);
    g->axes(2).setRange(0, a.avgVoltsMax);
    g->axes(4).setAutoScale(true);
    g->axes(7).setAutoScale(true);
    g->axes(7).setMinimum(0);
    g->refresh();
}

void DataView::drawMaxMin() {
    c_.PavgHistBtn->setValue(false);
    c_.PavgHistBtn->hide();
    c_.VavgHistBtn->setValue(false);
    c_.VavgHistBtn->hide();
    c_.cmDataBtn->hide();
    for (CWButton* b : {c_.vMaxBtn, c_.vMinBtn, c_.iMaxBtn, c_.pMaxBtn}) b->show();
    for (CWButton* b : {c_.vMaxBtn, c_.vMinBtn, c_.iMaxBtn, c_.pMaxBtn}) b->setValue(true);
    c_.TreeView1->hide();
    const HistSeries s = buildHistSeries(*c_.histData);
    const HistAxes a = histAxes(s, c_.unit->voltageRating);
    CWGraph* g = c_.CWGraph2;
    // The two voltage curves share one voltage axis, which keeps the
    // graph's own colour; the key names each curve shown in its colour, as
    // its toggle does, and follows the toggles. Every axis is
    // twice its curve's top, so the tops meet half-way up: the power and
    // then the current are drawn over the voltage markers, whose band would
    // hide their peaks. The current follows the power (both axes are twice
    // their tops), so its line and markers are dashed: the power shows
    // between the dashes wherever the two lie on each other.
    showCurveAxes(g, {{7, "V", {7, 6}}, {3, "A", {2}}, {4, "W", {3}}});
    g->setPlotsOnTop({3, 2});
    g->setLegend({{7, c_.vMaxBtn->offText()},
                  {6, c_.vMinBtn->offText()},
                  {2, c_.iMaxBtn->offText()},
                  {3, c_.pMaxBtn->offText()}});
    g->axes(1).setAutoScale(true);
    g->show();
    const auto draw = [&](int plot, const QVector<double>& y) {
        CWGraphPlot p = g->plots(plot);
        p.setOption(CWGraphPlot::kOptionAutoScale, true);
        p.setVisible(true);
        p.plotXY(s.x, y);
    };
    g->axes(7).setRange(0, a.maxMinVoltsMax);
    draw(7, s.maxVolts);
    draw(6, s.minVolts);
    g->axes(3).setRange(0, a.maxAmpsMax);
    g->plots(2).setLineStyle(CWGraphPlot::kLineDash);
    draw(2, s.maxAmps);
    CWGraphPlot p3 = g->plots(3);
    p3.setLineStyle(CWGraphPlot::kLineSolid);
    p3.setOption(CWGraphPlot::kOptionSmooth, false);
    p3.setOption(CWGraphPlot::kOptionFill, false);
    g->axes(4).setRange(a.maxPowerMin, a.maxPowerMax);
    draw(3, s.maxPower);
    g->refresh();
}

void DataView::showTreeAgain(bool fromMaxMin) {
    if (fromMaxMin) {
        for (CWButton* b : {c_.vMaxBtn, c_.vMinBtn, c_.iMaxBtn, c_.pMaxBtn}) b->hide();
        c_.PavgHistBtn->show();
        c_.VavgHistBtn->show();
        c_.cmDataBtn->show();
    }
    CWGraph* g = c_.CWGraph2;
    g->clearData();
    g->refresh();
    if (!g->isHidden()) g->hide();
    c_.TreeView1->show();
}

} // namespace logdata
