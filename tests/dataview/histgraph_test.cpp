// The history graphs: the series and axes built from the historical table,
// and the three graph buttons with the four series toggles in the window.
#include "dataviewfixture.h"

#include "common/pcnumber.h"
#include "link/datetime.h"
#include "logdata/histgraphs.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <set>

using namespace dvtest;

namespace {

// Rows of (yy, day, month, h, m, s, avgP, maxP, avgV, maxV, minV, maxA); the
// last is the download-time row.
core::DataTable table(const std::vector<std::array<double, 12>>& rows) {
    core::DataTable t(core::hist::FieldCount);
    for (const auto& r : rows)
        for (int f = 0; f < core::hist::FieldCount; ++f) t[f].append(r[size_t(f)]);
    return t;
}

const std::vector<std::array<double, 12>> kHistory = {
    {24, 31, 12, 23, 30, 0, 150, 900, 119.5, 126, 112, 3.5},
    {25, 1, 1, 0, 0, 0, 250, 1200, 120.25, 128, 110, 6.25},
    {5, 2, 1, 0, 30, 0, 0, 0, 0, 0, 0, 0},  // a year below 10 lies in 2000-2009
    {25, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
};

class HistGraphs : public DataViewFixture {};

} // namespace

TEST(HistSeries, TimesValuesAndAxisTops) {
    const logdata::HistSeries s = logdata::buildHistSeries(table(kHistory));
    ASSERT_EQ(s.x.size(), 4);
    EXPECT_DOUBLE_EQ(s.x[0], link::serialDate({2024, 12, 0, 31, 23, 30, 0, 0}));
    EXPECT_DOUBLE_EQ(s.x[1], link::serialDate({2025, 1, 0, 1, 0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(s.x[2], link::serialDate({2005, 1, 0, 2, 0, 30, 0, 0}));
    EXPECT_EQ(s.avgVolts, (QVector<double>{119.5, 120.25, 0, 0}));
    EXPECT_EQ(s.maxPower.last(), 0);  // every graph ends at the download time with 0
    EXPECT_EQ(s.avgPowerTop, 250);
    EXPECT_EQ(s.maxAmpsTop, 6.25);
    EXPECT_EQ(s.maxPowerTop, 1200);
    EXPECT_TRUE(logdata::buildHistSeries({}).x.isEmpty());
    EXPECT_TRUE(logdata::buildHistSeries(core::DataTable(3, QVector<double>(2))).x.isEmpty());
}

TEST(HistSeries, AxesByRatingAndWithoutPower) {
    struct Case {
        std::vector<std::array<double, 12>> rows;
        int rating;
        double avgPowerMax, avgVoltsMax, maxMinVoltsMax, maxPowerMax;
    };
    const std::array<double, 12> quiet = {24, 1, 6, 10, 0, 0, 0, 0.5, 120, 124, 118, 0};
    const Case cases[] = {
        {kHistory, 120, 500, 300, 240, 2400},
        {kHistory, 240, 500, 600, 480, 2400},
        // No power logged: the power axes still span 0..1 and -0.125..2.
        {{quiet, quiet}, 120, 1, 300, 240, 2},
    };
    for (const Case& c : cases) {
        const logdata::HistAxes a = logdata::histAxes(logdata::buildHistSeries(table(c.rows)), c.rating);
        EXPECT_EQ(a.avgPowerMax, c.avgPowerMax);
        EXPECT_EQ(a.avgVoltsMax, c.avgVoltsMax);
        EXPECT_EQ(a.maxMinVoltsMax, c.maxMinVoltsMax);
        EXPECT_EQ(a.maxPowerMin, -0.125);
        EXPECT_EQ(a.maxPowerMax, c.maxPowerMax);
    }
}

TEST_F(HistGraphs, ButtonsSwitchBetweenTreeAndGraphs) {
    noUnit();
    app::Main& m = openDataView();
    m.histData = table(kHistory);
    m.TreeView1->show();
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn}) b->show();
    CWGraph* g = m.CWGraph2;

    m.PavgHistBtn->setValue(true);
    EXPECT_TRUE(m.TreeView1->isHidden());
    EXPECT_FALSE(g->isHidden());
    EXPECT_TRUE(g->plots(3).visible());
    // The graph keeps its points in time order: the 2005 row comes first.
    EXPECT_EQ(g->plots(3).yData(), (QVector<double>{0, 150, 250, 0}));
    EXPECT_EQ(g->plots(3).lineStyle(), CWGraphPlot::kLineSteps);
    EXPECT_EQ(g->axes(4).minimum(), 0);
    EXPECT_EQ(g->axes(4).maximum(), 500);

    // The max/min press releases the average graph first, then shows its
    // four curves and toggles, all on.
    m.vMaxBtn->setValue(false);
    m.maxMinHistBtn->setValue(true);
    EXPECT_FALSE(m.PavgHistBtn->value());
    EXPECT_TRUE(m.PavgHistBtn->isHidden());
    EXPECT_TRUE(m.VavgHistBtn->isHidden());
    EXPECT_FALSE(m.cmDataBtn->isHidden());  // its row is clear of the toggles
    for (CWButton* b : {m.vMaxBtn, m.vMinBtn, m.iMaxBtn, m.pMaxBtn}) {
        EXPECT_FALSE(b->isHidden());
        EXPECT_TRUE(b->value());
    }
    for (int p : {7, 6, 2, 3}) {
        EXPECT_TRUE(g->plots(p).visible()) << p;
        EXPECT_EQ(g->plots(p).pointCount(), 4) << p;
    }
    EXPECT_EQ(g->plots(7).yData(), (QVector<double>{0, 126, 128, 0}));
    EXPECT_EQ(g->plots(3).lineStyle(), CWGraphPlot::kLineSolid);
    EXPECT_EQ(g->axes(7).maximum(), 240);
    EXPECT_EQ(g->axes(3).maximum(), 12.5);
    EXPECT_EQ(g->axes(4).minimum(), -0.125);
    EXPECT_EQ(g->axes(4).maximum(), 2400);

    // A toggle flips its curve and leaves the axes.
    m.vMinBtn->setValue(false);
    EXPECT_FALSE(g->plots(6).visible());
    m.vMinBtn->setValue(true);
    EXPECT_TRUE(g->plots(6).visible());
    EXPECT_EQ(g->axes(7).maximum(), 240);

    // Releasing it brings the tree back.
    m.maxMinHistBtn->setValue(false);
    for (CWButton* b : {m.vMaxBtn, m.vMinBtn, m.iMaxBtn, m.pMaxBtn}) EXPECT_TRUE(b->isHidden());
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.cmDataBtn}) EXPECT_FALSE(b->isHidden());
    EXPECT_FALSE(m.TreeView1->isHidden());
    EXPECT_TRUE(g->isHidden());
    EXPECT_EQ(g->plots(7).pointCount(), 0);

    // The average voltage graph follows the unit's rating.
    m.unit.voltageRating = 240;
    m.VavgHistBtn->setValue(true);
    EXPECT_EQ(g->plots(1).yData(), (QVector<double>{0, 119.5, 120.25, 0}));
    EXPECT_EQ(g->axes(2).maximum(), 600);
    m.VavgHistBtn->setValue(false);
    EXPECT_FALSE(m.TreeView1->isHidden());
}

namespace {

// A month of half-hour records in the shape of a unit's log (average power
// 102 to 1260 W, a 126 V maximum, a 10.5 A and a 1400 W peak at other
// times), then the download-time row.
core::DataTable monthOfHistory() {
    std::vector<std::array<double, 12>> rows;
    for (int i = 0; i < 31 * 48; ++i) {
        const int day = 1 + i / 48, hour = (i % 48) / 2, minute = (i % 2) * 30;
        const double load = (i % 48) / 47.0;   // rises through each day
        std::array<double, 12> r = {24, double(day), 3, double(hour), double(minute), 0,
                                    102 + load * 1100, 300 + load * 900, 118 + (i % 7) * 0.5,
                                    122.0 + i % 3, 112 + (i % 5) * 0.5, 1 + load * 8};
        if (i == 500) r[6] = 1260;
        if (i == 700) r[9] = 126;
        if (i == 900) r[11] = 10.5;
        if (i == 1100) r[7] = 1400;
        rows.push_back(r);
    }
    rows.push_back({24, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return table(rows);
}

// The topmost pixel row of a curve's colour in the plot area, clear of the
// axes' inner ticks and of the key (a pixel whose channels are high where
// the colour's are and low where it has none), or -1.
int topRowOfColour(const QImage& img, const QRect& area, const QColor& c, const QRect& key) {
    const auto like = [&c](QColor p) {
        const int want[] = {c.red(), c.green(), c.blue()}, got[] = {p.red(), p.green(), p.blue()};
        for (int i = 0; i < 3; ++i)
            if (want[i] > 128 ? got[i] < 110 : got[i] > 60) return false;
        return true;
    };
    for (int y = area.top() + 1; y < area.bottom(); ++y)
        for (int x = area.left() + 8; x < area.right() - 8; ++x)
            if (!key.contains(x, y) && like(img.pixelColor(x, y))) return y;
    return -1;
}

// The value the labels of an axis give at a pixel row: between the two
// labelled ticks around it, as a reader takes it from the scale.
double readAxisAt(const QCPAxis* a, double row) {
    const QVector<double> ticks = a->tickVector();
    const QVector<QString> labels = a->tickVectorLabels();
    std::vector<std::pair<double, double>> marks;   // pixel row, number read
    for (qsizetype i = 0; i < ticks.size() && i < labels.size(); ++i) {
        bool ok = false;
        const double v = labels[i].section(QLatin1Char(' '), 0, 0).toDouble(&ok);
        if (ok) marks.emplace_back(a->coordToPixel(ticks[i]), v);
    }
    if (marks.size() < 2) return std::nan("");
    std::sort(marks.begin(), marks.end());
    size_t i = 1;
    while (i + 1 < marks.size() && marks[i].first < row) ++i;
    const auto [y0, v0] = marks[i - 1];
    const auto [y1, v1] = marks[i];
    return v0 + (row - y0) / (y1 - y0) * (v1 - v0);
}

} // namespace

// Every curve of the three history graphs is read against a shown axis in
// its unit (and colour, when it has the axis alone): at the curve's top on
// the screen the axis's labels read the data's maximum within one tick.
// Hovering the top gives the value with its unit, and a press draws once.
TEST_F(HistGraphs, EveryCurveReadsItsMaximumOnAShownAxisOfItsUnit) {
    noUnit();
    app::Main& m = openDataView();
    m.show();
    m.histData = monthOfHistory();
    m.TreeView1->show();
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn}) b->show();
    CWGraph* g = m.CWGraph2;
    QCoreApplication::processEvents();

    struct Curve { int plot; const char* unit; double max; const char* tooltipUnit; bool ownAxis; };
    struct Graph { const char* name; CWButton* button; std::vector<Curve> curves; };
    const Graph graphs[] = {
        {"average power", m.PavgHistBtn, {{3, "W", 1260, "W", true}}},
        {"average voltage", m.VavgHistBtn, {{1, "V", 121, "V", true}}},
        {"max/min", m.maxMinHistBtn,
         {{7, "V", 126, "V Max", false}, {6, "V", 114, "V Min", false}, {2, "A", 10.5, "A Max", true},
          {3, "W", 1400, "W Max", true}}},
    };
    for (const Graph& gr : graphs) {
        SCOPED_TRACE(gr.name);
        QSignalSpy drawn(g, &QCustomPlot::afterReplot);
        gr.button->setValue(true);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(drawn.size(), 1);
        ASSERT_FALSE(g->isHidden());
        const QImage img = g->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(img.devicePixelRatio(), 1);
        const QRect area = g->axisRect()->rect();
        std::set<int> shownAxes;
        for (const Curve& c : gr.curves) {
            SCOPED_TRACE(c.plot);
            CWGraphPlot p = g->plots(c.plot);
            ASSERT_TRUE(p.visible());
            CWGraphAxis axis = g->axes(p.yAxis());
            EXPECT_TRUE(axis.visible());
            EXPECT_EQ(axis.caption(), QLatin1String(c.unit));
            if (c.ownAxis) EXPECT_EQ(axis.color(), p.color());
            shownAxes.insert(p.yAxis());

            const QRect key = g->legend->visible() ? g->legend->outerRect() : QRect();
            const int top = topRowOfColour(img, area, p.color(), key);
            ASSERT_GE(top, 0);
            const QVector<double> ticks = axis.qcpAxis()->tickVector();
            ASSERT_GE(ticks.size(), 2);
            const double tick = ticks[1] - ticks[0];
            EXPECT_NEAR(readAxisAt(axis.qcpAxis(), top), c.max, tick);

            // The tooltip over the top sample: its value and unit.
            const QVector<double> xs = p.xData(), ys = p.yData();
            const auto at = std::max_element(ys.begin(), ys.end()) - ys.begin();
            const QPointF pt(g->axes(1).qcpAxis()->coordToPixel(xs[at]), axis.qcpAxis()->coordToPixel(ys[at]));
            QMouseEvent move(QEvent::MouseMove, pt, g->mapToGlobal(pt), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(g, &move);
            EXPECT_TRUE(g->toolTip().endsWith(QLatin1Char(' ') + QLatin1String(c.tooltipUnit))) << g->toolTip();
            EXPECT_TRUE(g->toolTip().contains(testfix::pcNumber(QString::number(c.max))))
                << g->toolTip();
        }
        // No other y axis is shown.
        for (int a = 2; a <= 8; ++a) EXPECT_EQ(g->axes(a).visible(), shownAxes.count(a) > 0) << a;
        gr.button->setValue(false);
    }
}

// The max/min graph's key names the curves shown: a toggle clicked off
// takes its curve's name out of the key, clicked on again puts it back in its
// place; with every curve off there is no key.
TEST_F(HistGraphs, TheMaxMinKeyNamesTheCurvesShownAndFollowsTheToggles) {
    noUnit();
    app::Main& m = openDataView();
    m.show();
    m.histData = monthOfHistory();
    m.TreeView1->show();
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn}) b->show();
    CWGraph* g = m.CWGraph2;
    m.maxMinHistBtn->setValue(true);
    QCoreApplication::processEvents();
    const auto key = [g] {
        QStringList names;
        if (!g->legend->visible()) return names;
        for (int i = 0; i < g->legend->itemCount(); ++i) {
            auto* item = qobject_cast<QCPPlottableLegendItem*>(g->legend->item(i));
            if (!item) return QStringList{QStringLiteral("?")};
            EXPECT_TRUE(item->plottable()->visible()) << item->plottable()->name().toStdString();
            names << item->plottable()->name();
        }
        return names;
    };
    const auto toggle = [](CWButton* b) {
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    EXPECT_EQ(key(), (QStringList{"V Max", "V Min", "I Max", "P Max"}));
    toggle(m.vMinBtn);
    EXPECT_EQ(key(), (QStringList{"V Max", "I Max", "P Max"}));
    toggle(m.pMaxBtn);
    EXPECT_EQ(key(), (QStringList{"V Max", "I Max"}));
    toggle(m.vMaxBtn);
    toggle(m.iMaxBtn);
    EXPECT_EQ(key(), QStringList{});
    EXPECT_FALSE(g->legend->visible());
    toggle(m.vMinBtn);
    EXPECT_EQ(key(), QStringList{"V Min"});
    toggle(m.pMaxBtn);
    toggle(m.vMaxBtn);
    EXPECT_EQ(key(), (QStringList{"V Max", "V Min", "P Max"}));
}

namespace {

// Whether a curve's colour is drawn within a pixel of (x, y).
bool colourNear(const QImage& img, QPointF at, const QColor& c) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p(int(std::lround(at.x())) + dx, int(std::lround(at.y())) + dy);
            if (img.rect().contains(p) && img.pixelColor(p) == c) return true;
        }
    return false;
}

} // namespace

// With every curve on, each curve's peak is drawn where it lies: the axes
// put every curve's top half-way up, so a band of voltage markers at the
// same height must not cover the current's or the power's peak. The power
// and current axes take their curve's colour; the voltage axis, shared by
// two curves, is named with both colours in the key.
TEST_F(HistGraphs, MaxMinPeaksStayVisibleAndEachAxisShowsItsCurvesColours) {
    noUnit();
    app::Main& m = openDataView();
    m.show();
    // Two weeks of records: V Max 120 V (half of the 240 V axis) all along,
    // V Min 110 V, an 1800 W and a 10 A peak (each half its axis) at other
    // times.
    std::vector<std::array<double, 12>> rows;
    for (int i = 0; i < 14 * 48; ++i) {
        const int day = 1 + i / 48, hour = (i % 48) / 2, minute = (i % 2) * 30;
        std::array<double, 12> r = {24, double(day), 3, double(hour), double(minute), 0, 400, 900, 119, 120, 110, 5};
        if (i == 200) r[7] = 1800;
        if (i == 450) r[11] = 10;
        rows.push_back(r);
    }
    rows.push_back({24, 15, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    m.histData = table(rows);
    m.TreeView1->show();
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn}) b->show();
    CWGraph* g = m.CWGraph2;
    m.maxMinHistBtn->setValue(true);
    QCoreApplication::processEvents();
    const QImage img = g->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.devicePixelRatio(), 1);

    const struct { int plot, row; double value; } peaks[] = {{3, 200, 1800}, {2, 450, 10}, {7, 300, 120}};
    for (const auto& p : peaks) {
        SCOPED_TRACE(p.plot);
        CWGraphPlot plot = g->plots(p.plot);
        ASSERT_EQ(plot.yData().value(p.row), p.value);
        const QPointF at(g->axes(1).qcpAxis()->coordToPixel(plot.xData()[p.row]),
                         g->axes(plot.yAxis()).qcpAxis()->coordToPixel(p.value));
        EXPECT_NEAR(at.y(), g->axisRect()->rect().center().y(), 2);  // all at half height
        EXPECT_TRUE(colourNear(img, at, plot.color())) << at.x() << ", " << at.y();
    }

    EXPECT_EQ(g->axes(3).color(), g->plots(2).color());
    EXPECT_EQ(g->axes(4).color(), g->plots(3).color());
    // The key names the four curves drawn, each in its colour, as their
    // toggles do.
    ASSERT_TRUE(g->legend->visible());
    ASSERT_EQ(g->legend->itemCount(), 4);
    const int keyPlots[] = {7, 6, 2, 3};
    const char* const names[] = {"V Max", "V Min", "I Max", "P Max"};
    for (int i = 0; i < 4; ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(g->legend->item(i));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->plottable(), g->plots(keyPlots[i]).qcpGraph());
        EXPECT_EQ(item->plottable()->name(), QLatin1String(names[i]));
        EXPECT_EQ(item->textColor(), g->plots(keyPlots[i]).color());
    }
    EXPECT_EQ(g->plots(7).yAxis(), 7);
    EXPECT_EQ(g->plots(6).yAxis(), 7);
    // The key is part of this graph alone.
    m.PavgHistBtn->setValue(true);
    EXPECT_FALSE(g->legend->visible());
}

// Where curves of the max/min graph coincide, each stays visible: the
// current and the power rise and fall together (each axis is twice its
// curve's top), and the two voltages share one axis. A month downloaded from
// the unit, the window at its design size: around each day's highest and
// lowest value of every curve, the curve keeps a quarter of the pixels it has
// when drawn alone, and some on every day.
TEST_F(HistGraphs, EveryMaxMinCurveStaysVisibleAtItsExtremes) {
    unitsim::UnitState s = tqState();
    s.setClock(1717200000 /* 2024-06-01 */);
    unitsim::fillLogs(s, unitsim::LogPreset::Month, s.clockNow());
    startUnit(s);
    app::Main& m = openDataView();
    m.show();
    ASSERT_EQ(m.width(), std::lround(app::Main::kDesignWidthTwips / 15));
    click(m.histDataBtn);
    ASSERT_FALSE(m.maxMinHistBtn->isHidden());
    m.maxMinHistBtn->setValue(true);
    CWGraph* g = m.CWGraph2;
    const auto shot = [g] {
        g->replot();
        return g->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage all = shot();
    ASSERT_EQ(all.devicePixelRatio(), 1);

    const struct { int plot; CWButton* toggle; const char* name; } curves[] = {
        {7, m.vMaxBtn, "V Max"}, {6, m.vMinBtn, "V Min"}, {2, m.iMaxBtn, "I Max"}, {3, m.pMaxBtn, "P Max"}};
    for (const auto& c : curves) {
        SCOPED_TRACE(c.name);
        for (const auto& o : curves)
            if (o.plot != c.plot) o.toggle->setValue(false);
        const QImage alone = shot();
        for (const auto& o : curves)
            if (o.plot != c.plot) o.toggle->setValue(true);

        CWGraphPlot p = g->plots(c.plot);
        const QVector<double> xs = p.xData(), ys = p.yData();
        ASSERT_GE(ys.size(), 30 * 48);
        for (const bool highest : {true, false}) {
            SCOPED_TRACE(highest ? "highest" : "lowest");
            int shown = 0, drawn = 0, days = 0;
            for (qsizetype day = 0; day + 48 <= ys.size(); day += 48) {
                const auto first = ys.begin() + day, last = first + 48;
                const auto at = (highest ? std::max_element(first, last) : std::min_element(first, last)) - ys.begin();
                const QPoint centre(int(std::lround(g->axes(1).qcpAxis()->coordToPixel(xs[at]))),
                                    int(std::lround(g->axes(p.yAxis()).qcpAxis()->coordToPixel(ys[at]))));
                int shownToday = 0, drawnToday = 0;
                for (int dy = -3; dy <= 3; ++dy)
                    for (int dx = -3; dx <= 3; ++dx) {
                        const QPoint q = centre + QPoint(dx, dy);
                        if (!all.rect().contains(q)) continue;
                        shownToday += all.pixelColor(q) == p.color();
                        drawnToday += alone.pixelColor(q) == p.color();
                    }
                // A value at the axis's end may lie under its line and ticks.
                if (drawnToday == 0) continue;
                ++days;
                EXPECT_GT(shownToday, 0) << "day " << day / 48 << " at " << centre.x() << ", " << centre.y();
                shown += shownToday;
                drawn += drawnToday;
            }
            EXPECT_GE(days, 28);
            EXPECT_GE(4 * shown, drawn) << shown << " of " << drawn << " pixels shown";
        }
    }
}
