// Graph: numbered plots and axes, axis ends set one at a time, data, cursors,
// annotations and the events the window's handlers use.
#include "controls/cwgraph.h"
#include "controls/serialday.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Fixture for tests that need real geometry or drawing: the graph is shown at 640 by 480, waited
// on until the window is exposed, and refreshed once, so pixel conversions and grabs work on a
// laid-out plot.
struct ShownGraph {
    CWGraph g;
    ShownGraph() {
        g.resize(640, 480);
        g.show();
        (void)QTest::qWaitForWindowExposed(&g);
        g.refresh();
    }
    // Sends a synthetic move with no button held straight to the graph; sendEvent is synchronous,
    // so any signal it causes has fired before move returns.
    void move(QPointF p) {
        QMouseEvent e(QEvent::MouseMove, p, g.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&g, &e);
    }
};

// Items are numbered from 1. Axis 1 is the shared x (key) axis, and every plot uses it as its key
// axis.
TEST(CWGraph, PlotsAndAxesMapOneBased) {
    CWGraph g;
    EXPECT_EQ(g.axes(1).qcpAxis(), g.xAxis);
    // Entry k-1 is plot k's default y axis: plots 1 to 5 use axes 2 to 6, plots 6 and 7 both use
    // axis 7, and plot 8 uses axis 8.
    const int yAxisOf[] = {2, 3, 4, 5, 6, 7, 7, 8}; // plots 6 and 7 share axis 7
    for (int k = 1; k <= 8; ++k) {
        ASSERT_TRUE(g.plots(k).isValid());
        EXPECT_EQ(g.plots(k).yAxis(), yAxisOf[k - 1]) << k;
        EXPECT_EQ(g.plots(k).qcpGraph()->valueAxis(), g.axes(yAxisOf[k - 1]).qcpAxis()) << k;
        EXPECT_EQ(g.plots(k).qcpGraph()->keyAxis(), g.axes(1).qcpAxis()) << k;
        EXPECT_EQ(g.plots(k).qcpGraph()->pen().width(), 1);
    }
    // Eight distinct axes.
    for (int a = 1; a <= 8; ++a)
        for (int b = a + 1; b <= 8; ++b) EXPECT_NE(g.axes(a).qcpAxis(), g.axes(b).qcpAxis());

    // Moving plot 3 to axis 5 rebinds its QCustomPlot graph, so a range set later through axes(5)
    // shows on plot 3's value axis.
    g.plots(3).setYAxis(5);
    EXPECT_EQ(g.plots(3).qcpGraph()->valueAxis(), g.axes(5).qcpAxis());
    g.axes(5).setRange(-1, 7);
    EXPECT_EQ(g.plots(3).qcpGraph()->valueAxis()->range(), QCPRange(-1, 7));

    // Items that do not exist read defaults and ignore writes.
    for (int bad : {0, 9}) {
        // Indices 0 and 9 fall outside 1..8; these writes must be ignored without crashing, and
        // reads give defaults such as a minimum of 0.
        g.plots(bad).setVisible(true);
        g.plots(bad).plotXY(QVector<double>{1}, QVector<double>{2});
        g.axes(bad).setMinimum(3);
        g.annotations(bad).setCaption(QStringLiteral("x"));
        EXPECT_FALSE(g.plots(bad).isValid());
        EXPECT_EQ(g.axes(bad).minimum(), 0);
    }
    // Only cursors 1 and 2 are used elsewhere; cursor 3 acts as an item that does not exist, so
    // the write is ignored and it still reads as hidden.
    g.cursors(3).setVisible(true);
    EXPECT_FALSE(g.cursors(3).visible());
    // Axis 1 is refused as a y axis, so plot 2 keeps its default axis 3.
    g.plots(2).setYAxis(1); // the x axis is no y axis
    EXPECT_EQ(g.plots(2).yAxis(), 3);
}

TEST(CWGraph, AxisEndsSetOneAtATimeApplyAsAPair) {
    // Each case starts from 0..10 and sets two ends: a first, then b, with minFirst choosing
    // whether a is the minimum. lo and hi are the expected final range.
    struct Case { const char* name; double firstMin; bool minFirst; double a, b; double lo, hi; };
    // Start from 0..10; set the two ends in the given order.
    const Case cases[] = {
        {"new range above, minimum first", 0, true, 500, 600, 500, 600},
        {"new range above, maximum first", 0, false, 600, 500, 500, 600},
        {"new range below, minimum first", 0, true, -200, -100, -200, -100},
        {"new range below, maximum first", 0, false, -100, -200, -200, -100},
        {"overlapping", 0, true, 5, 8, 5, 8},
    };
    for (const Case& c : cases) {
        CWGraph g;
        CWGraphAxis ax = g.axes(2);
        // Example: from 0..10, setting minimum 500 first gives a minimum above the maximum; the
        // pair applies only once maximum 600 arrives, giving 500..600 in either order.
        ax.setRange(0, 10);
        if (c.minFirst) ax.setMinimum(c.a); else ax.setMaximum(c.a);
        if (c.minFirst) ax.setMaximum(c.b); else ax.setMinimum(c.b);
        EXPECT_EQ(ax.minimum(), c.lo) << c.name;
        EXPECT_EQ(ax.maximum(), c.hi) << c.name;
        EXPECT_EQ(ax.qcpAxis()->range(), QCPRange(c.lo, c.hi)) << c.name;
    }

    // While the ends disagree the shown range stays; the stored ends read back.
    CWGraph g;
    // With the minimum at 5000 and the maximum at 2800, the ends disagree. minimum() reads back
    // the stored 5000, while the shown range stays -400..2800.
    g.axes(4).setRange(-400, 2800);
    g.axes(4).setMinimum(5000);
    EXPECT_EQ(g.axes(4).minimum(), 5000);
    EXPECT_EQ(g.axes(4).shownMinimum(), -400);
    EXPECT_EQ(g.axes(4).shownMaximum(), 2800);

    // Equal ends (a single sample on the time axis) show a range around it.
    const double t = 45327.5;
    // A zero-width range cannot be drawn, so the shown range is widened to lie strictly around t.
    g.axes(1).setRange(t, t);
    EXPECT_LT(g.axes(1).shownMinimum(), t);
    EXPECT_GT(g.axes(1).shownMaximum(), t);
}

TEST(CWGraph, AutoScaleFitsTheDataAndAnEndSetByCodeEndsIt) {
    CWGraph g;
    // Plot 3 draws on axis 4 by default. Autoscale fits axis 1 to the x data 100..102 and axis 4
    // to the y data -2..40.
    g.plots(3).setVisible(true);
    g.plots(3).plotXY(QVector<double>{100, 101, 102}, QVector<double>{-2, 40, 7});
    g.axes(1).setAutoScale(true);
    g.axes(4).setAutoScale(true);
    EXPECT_EQ(g.axes(1).minimum(), 100);
    EXPECT_EQ(g.axes(1).maximum(), 102);
    EXPECT_EQ(g.axes(4).minimum(), -2);
    EXPECT_EQ(g.axes(4).maximum(), 40);

    // Setting one end by code turns autoscale off for that axis; the other end keeps the fitted
    // 40.
    g.axes(4).setMinimum(0); // "autoscaled, minimum 0"
    EXPECT_FALSE(g.axes(4).autoScale());
    EXPECT_EQ(g.axes(4).qcpAxis()->range(), QCPRange(0, 40));

    // New data rescales an axis that is still automatic.
    g.plots(3).plotXY(QVector<double>{50, 60}, QVector<double>{1, 2});
    // Axis 1 is still automatic and follows the new x data down to 50. Axis 4 is now manual and
    // keeps 40, even though the new y data peak at 2.
    EXPECT_EQ(g.axes(1).minimum(), 50);
    EXPECT_EQ(g.axes(4).maximum(), 40);
}

TEST(CWGraph, PlotXYClearDataAndOddInput) {
    CWGraph g;
    // The pairs (3,30), (1,10) and (2,20) are sorted by x, and each y stays with its x.
    g.plots(1).plotXY(QVector<double>{3, 1, 2}, QVector<double>{30, 10, 20}); // unsorted
    EXPECT_EQ(g.plots(1).xData(), (QVector<double>{1, 2, 3}));
    EXPECT_EQ(g.plots(1).yData(), (QVector<double>{10, 20, 30}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // x has four values and y three, so the pairing stops at three pairs. Two of those pairs hold
    // a NaN, and only two points are expected to count.
    g.plots(2).plotXY(QVector<double>{1, nan, 3, 4}, QVector<double>{1, 2, nan}); // shorter y, NaN x
    EXPECT_EQ(g.plots(2).pointCount(), 2);

    g.plots(2).setLineStyle(0);
    g.plots(2).setPointStyle(21);
    // clearData empties all eight plots but leaves styles alone; the point style 21 set just
    // before must survive.
    g.clearData();
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(g.plots(k).pointCount(), 0) << k;
    EXPECT_EQ(g.plots(2).pointStyle(), 21); // styles stay

    // Replacing data: a second PlotXY replaces the first.
    g.plots(1).plotXY(QVector<double>{1, 2}, QVector<double>{1, 2});
    // A second plotXY replaces the data instead of appending to it, so one point remains.
    g.plots(1).plotXY(QVector<double>{5}, QVector<double>{6});
    EXPECT_EQ(g.plots(1).pointCount(), 1);
}

TEST(CWGraph, StyleCodes) {
    CWGraph g;
    struct Case { int line, point; QCPGraph::LineStyle ls; QCPScatterStyle::ScatterShape shape; };
    // Line codes 1, 0 and 3 map to solid, none and step-left. Point codes 0, 21 and 1 map to no
    // marker, disc and circle.
    const Case cases[] = {
        {1, 0, QCPGraph::lsLine, QCPScatterStyle::ssNone},
        {0, 21, QCPGraph::lsNone, QCPScatterStyle::ssDisc},
        {3, 1, QCPGraph::lsStepLeft, QCPScatterStyle::ssCircle},
    };
    for (const Case& c : cases) {
        g.plots(4).setLineStyle(c.line);
        g.plots(4).setPointStyle(c.point);
        EXPECT_EQ(g.plots(4).lineStyle(), c.line);
        EXPECT_EQ(g.plots(4).qcpGraph()->lineStyle(), c.ls);
        EXPECT_EQ(g.plots(4).qcpGraph()->scatterStyle().shape(), c.shape);
    }
    // Option 7 gives the graph a brush, that is, an area fill. Option 12 is on without being set,
    // and an unknown option such as 99 reads false.
    g.plots(1).setOption(7, true);
    EXPECT_NE(g.plots(1).qcpGraph()->brush().style(), Qt::NoBrush);
    EXPECT_TRUE(g.plots(1).option(7));
    EXPECT_TRUE(g.plots(1).option(12)); // on by default
    EXPECT_FALSE(g.plots(1).option(99));
}

TEST(CWGraph, HundredThousandPointsDrawAndRedraw) {
    ShownGraph f;
    const int n = 100000;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        // x advances one second per point in serial days (1/86400 of a day), and y is a sine of
        // 120 ± 5, inside axis 2's range of 100..140.
        x[size_t(i)] = 45000 + i / 86400.0;
        y[size_t(i)] = 120 + 5 * std::sin(i * 0.01);
    }
    for (int k = 1; k <= 8; ++k) {
        f.g.plots(k).setVisible(true);
        f.g.plots(k).plotXY(x, y);
    }
    f.g.axes(1).setRange(x.front(), x.back());
    f.g.axes(2).setRange(100, 140);
    const QColor trace(255, 0, 255);
    for (int k = 1; k <= 8; ++k) f.g.plots(k).setColor(trace);
    f.g.refresh();
    EXPECT_EQ(f.g.plots(8).pointCount(), n);
    // The traces are drawn: their colour fills many pixels of the picture.
    const QImage img = f.g.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The grab is in device pixels, so its size is the widget size times the device pixel ratio.
    ASSERT_EQ(img.size(), f.g.size() * img.devicePixelRatio());
    int traced = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Counts pixels whose summed RGB distance from the magenta trace colour is under 60;
            // the comparison adds 0 or 1 to the total.
            traced += std::abs(c.red() - trace.red()) + std::abs(c.green() - trace.green()) +
                          std::abs(c.blue() - trace.blue()) < 60;
        }
    EXPECT_GT(traced, 200);
}

// A dense trace's area fill is drawn column by column; the pixels must be
// those of the plain polygon fill. The reference is a plain QCustomPlot graph
// with the same data and styles on the same axes, drawn alone.
TEST(CWGraph, DenseAreaFillHasThePixelsOfThePolygonFill) {
    ShownGraph f;
    CWGraph& g = f.g;
    // The reference is a plain QCustomPlot graph on the same axes as plot 1: the x axis and axis
    // 2.
    QCPGraph* plain = g.addGraph(g.xAxis, g.axes(2).qcpAxis());
    // Only one of the two traces is visible in each picture, so each grab holds exactly one fill
    // to compare.
    const auto image = [&](bool ours) {
        g.plots(1).setVisible(ours);
        plain->setVisible(!ours);
        g.refresh();
        return g.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    struct Case {
        const char* name;
        int lineStyle;
        double lo, hi;       // y axis
        int gapEvery;        // a value that is not a number every so many points
        bool halfPixels;     // levels exactly on pixel-row centres
    };
    const Case cases[] = {
        {"steps above the base", CWGraphPlot::kLineSteps, 0, 120, 0, false},
        {"steps on row centres", CWGraphPlot::kLineSteps, 0, 120, 0, true},
        {"steps across the base", CWGraphPlot::kLineSteps, -60, 60, 0, false},
        {"lines across the base", CWGraphPlot::kLineSolid, -60, 60, 0, false},
        {"steps with gaps", CWGraphPlot::kLineSteps, 0, 120, 700, false},
        {"base below the axis", CWGraphPlot::kLineSteps, 40, 120, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses plot 1. Its styles are set anew, and the plain graph copies them
        // below.
        CWGraphPlot p = g.plots(1);
        p.setLineStyle(c.lineStyle);
        p.setOption(CWGraphPlot::kOptionFill, true);
        p.setOption(CWGraphPlot::kOptionSmooth, true);
        // Ranges are set and refreshed before the data are built, so the pixel-row snapping uses
        // the layout that will be drawn.
        g.axes(1).setRange(0, 1);
        g.axes(2).setRange(c.lo, c.hi);
        g.refresh();
        QCPAxis* ya = g.axes(2).qcpAxis();
        const int n = 6912;
        QVector<double> x(n), y(n);
        // A fixed seed makes the pseudo-random levels identical on every run. (seed >> 8) % 10000
        // / 10000 lies in [0, 1).
        unsigned seed = 12345;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            x[i] = double(i) / n;
            const double r = double((seed >> 8) % 10000) / 10000.0;
            // The first 40 of every 300 points sit at the mid level 0.5, giving flat runs. The
            // rest are random, scaled to 0.9 of the span, plus 5 when the axis starts at or above
            // 0. For example, with range 0..120 and level 0.5 the value is 0 + 120*0.5*0.9 + 5 =
            // 59.
            y[i] = c.lo + (c.hi - c.lo) * (i % 300 < 40 ? 0.5 : r) * 0.9 + (c.lo < 0 ? 0 : 5);
            // Converts the value to a pixel, takes the floor, adds 0.5 and converts back, so the
            // level falls exactly on a pixel-row centre.
            if (c.halfPixels) y[i] = ya->pixelToCoord(std::floor(ya->coordToPixel(y[i])) + 0.5);
            // With gapEvery 700, the points at i = 5, 705, 1405 and so on become NaN gaps.
            if (c.gapEvery && i % c.gapEvery == 5) y[i] = std::numeric_limits<double>::quiet_NaN();
        }
        p.plotXY(x, y);
        // x is built ascending, so the data are passed as already sorted.
        plain->setData(x, y, true);
        plain->setPen(p.qcpGraph()->pen());
        plain->setBrush(p.qcpGraph()->brush());
        plain->setLineStyle(p.qcpGraph()->lineStyle());
        // The reference copies the drawn graph's pen, brush and line style and draws its fill
        // antialiased.
        plain->setAntialiasedFill(true);

        // Ours is grabbed first, with the plain graph hidden, and then the reference, with plot 1
        // hidden.
        const QImage ours = image(true), reference = image(false);
        ASSERT_EQ(ours.size(), reference.size());
        int differ = 0;
        QString where;
        for (int yy = 0; yy < ours.height(); ++yy)
            for (int xx = 0; xx < ours.width(); ++xx)
                if (ours.pixel(xx, yy) != reference.pixel(xx, yy) && ++differ <= 5)
                    where += QStringLiteral(" (%1,%2)").arg(xx).arg(yy);
        EXPECT_EQ(differ, 0) << where.toStdString();
    }
    // Plot 1 is hidden again so the extra plain graph ends up the only trace shown.
    g.plots(1).setVisible(false);
}

TEST(CWGraph, CursorsAndAnnotations) {
    ShownGraph f;
    CWGraph& g = f.g;
    g.axes(2).setRange(-300, 300);
    g.axes(3).setRange(-4, 4);
    // Cursor 1 follows axis 2 and cursor 2 follows axis 3 by default. Setting a position does not
    // make a cursor visible.
    g.cursors(1).setYPosition(150);
    g.cursors(1).setVisible(true);
    g.cursors(2).setYPosition(3);
    EXPECT_EQ(g.cursors(1).yPosition(), 150);
    EXPECT_TRUE(g.cursors(1).visible());
    EXPECT_FALSE(g.cursors(2).visible());
    EXPECT_EQ(g.cursors(1).yAxis(), 2);
    EXPECT_EQ(g.cursors(2).yAxis(), 3);

    for (int k = 1; k <= 8; ++k) {
        g.annotations(k).setCaption(QStringLiteral("%1 V").arg(k));
        // Annotation k sits at y = 22 + 40k, so annotation 3 is at 142. Only odd-numbered
        // annotations are made visible.
        g.annotations(k).setPosition(470, 22 + 40 * k);
        g.annotations(k).setVisible(k % 2 == 1);
    }
    EXPECT_EQ(g.annotations(3).caption(), QStringLiteral("3 V"));
    EXPECT_EQ(g.annotations(3).x(), 470);
    EXPECT_EQ(g.annotations(3).y(), 142);
    EXPECT_FALSE(g.annotations(4).visible());

    // The cursor's dashed line in its colour along the row of its level,
    // across the plot area, and gone once it is hidden.
    const auto cursorPixels = [&g] {
        g.refresh();
        const QImage img = g.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The grab is in device pixels, so the cursor's row at level 150 and each x are scaled by
        // the device pixel ratio. Rows -1 to +1 are scanned to allow for rounding.
        const int row = int(std::lround(g.axes(2).qcpAxis()->coordToPixel(150) * img.devicePixelRatio()));
        const QRect area = g.axisRect()->rect();
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int x = area.left(); x <= area.right(); ++x)
                n += img.pixelColor(int(x * img.devicePixelRatio()), row + dy) == g.cursors(1).color();
        return std::pair(n, area.width());
    };
    const auto [shown, width] = cursorPixels();
    // The line is dashed, so more than a third of the width is enough to show it.
    EXPECT_GT(shown, width / 3);
    g.cursors(1).setVisible(false);
    EXPECT_EQ(cursorPixels().first, 0);
}

// A change draws the graph once: the redraw the setters ask for gives way to
// a refresh made before control returns to the event loop, and nothing
// changed draws nothing.
TEST(CWGraph, DrawsOncePerChange) {
    ShownGraph f;
    CWGraph& g = f.g;
    // Draws still pending from showing the graph are flushed before the spy starts counting.
    QCoreApplication::processEvents();
    QSignalSpy drawn(&g, &QCustomPlot::afterReplot);
    // Touches each kind of setter: range, visibility, data, annotation and cursor. Together they
    // must still cost one draw.
    const auto change = [&g](double top) {
        g.axes(2).setRange(0, top);
        g.plots(1).setVisible(true);
        g.plots(1).plotXY(QVector<double>{0, 1, 2}, QVector<double>{1, top, 2});
        g.annotations(1).setCaption(QStringLiteral("%1 V").arg(top));
        g.cursors(1).setYPosition(top / 2);
    };
    struct Case { const char* what; bool refresh; int draws; };
    const Case cases[] = {
        {"setters, then a refresh", true, 1},
        {"setters alone", false, 1},
    };
    // top grows by 10 before each case (110, then 120), so every pass is a real change.
    double top = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawn.clear();
        change(top += 10);
        if (c.refresh) g.refresh();
        // Two passes of the event loop give any deferred redraw the chance to run, so a second
        // draw would be seen.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(drawn.size(), c.draws);
        EXPECT_EQ(g.axes(2).qcpAxis()->range().upper, top);
    }
    // With nothing changed, a further turn of the loop must not draw.
    drawn.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn.size(), 0);
}

// Numbers on an axis carry its unit; resetAxes gives every axis its first
// look again.
TEST(CWGraph, AxisUnitsAndTheFirstLook) {
    CWGraph g;
    CWGraphAxis x = g.axes(1);
    x.setUnit(QStringLiteral("ms"));
    x.setTicks(6, 1.2);
    QVector<double> ticks;
    QVector<QString> labels;
    // Over 0..63.7 the ticker gives eleven labels from "0 ms" to "60 ms", each carrying the axis
    // unit.
    x.qcpAxis()->ticker()->generate(QCPRange(0, 63.7), QLocale::c(), 'g', 6, ticks, nullptr, &labels);
    ASSERT_EQ(labels.size(), 11);
    EXPECT_EQ(labels[0], QStringLiteral("0 ms"));
    EXPECT_EQ(labels[10], QStringLiteral("60 ms"));
    g.axes(4).setVisible(true);
    g.axes(4).setCaption(QStringLiteral("W"));
    g.axes(4).setColor(Qt::green);
    g.axes(2).setVisible(false);
    g.setXLabels(CWGraph::XLabels::Numbers);

    // After the reset, the unit is empty, the tick setting reads 0 and x labels are Auto. Only
    // axes 1 and 2 are visible, every caption is empty and all axes share axis 1's colour.
    g.resetAxes();
    EXPECT_TRUE(x.unit().isEmpty());
    EXPECT_EQ(x.majorTicks(), 0);
    EXPECT_EQ(g.xLabels(), CWGraph::XLabels::Auto);
    for (int a = 1; a <= 8; ++a) {
        EXPECT_EQ(g.axes(a).visible(), a <= 2) << a;
        EXPECT_TRUE(g.axes(a).caption().isEmpty()) << a;
        EXPECT_EQ(g.axes(a).color(), g.axes(1).color()) << a;
    }
    labels.clear();
    x.qcpAxis()->ticker()->generate(QCPRange(0, 63.7), QLocale::c(), 'g', 6, ticks, nullptr, &labels);
    EXPECT_FALSE(labels.first().endsWith(QStringLiteral("ms")));
}

// The chart's eight value labels at their design places (a column near the
// right edge, the last one low in the graph) on a graph of the design size
// at 96 and at 120 dots per inch: drawn inside the plot area, clear of the
// time axis's labels, in order and apart.
TEST(CWGraph, ValueLabelsAreDrawnInsideThePlotArea) {
    const char* const captions[8] = {"121.75 V", "9.75 A", "1104.0 W", "0.5 V",
                                     "60.0 Hz", "0.875", "1.375", "39.062 kWh"};
    // Heights on a 397-pixel-tall design, scaled by h/397. For example, k = 1 on a 358-pixel graph
    // sits at 358*22/397, about 19.8.
    const double designY[8] = {22, 64, 108, 152, 196, 238, 282, 326}; // of 397
    struct Case { int w, h, fontPx; bool moved; }; // moved: drawn higher than placed
    // The two smaller graphs are expected to push some labels higher than placed. The 1400 by 1000
    // graph keeps every placed position.
    const Case cases[] = {{489, 358, 16, true}, {611, 448, 20, true}, {1400, 1000, 16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        CWGraph g;
        g.resize(c.w, c.h);
        // A span of three serial days makes the time axis show dates, whose labels take two lines
        // under the plot.
        g.axes(1).setRange(45000, 45003); // dates: two lines of labels under the plot
        QFont window(QStringLiteral("Carlito"));
        window.setPixelSize(c.fontPx);      // the window's 12 points
        g.setFont(window);
        g.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
        // The design column is at 470 of 495 pixels wide; for example, a width of 489 gives x of
        // about 464.2.
        const double x = c.w * 470.0 / 495.0;
        for (int k = 1; k <= 8; ++k) {
            CWGraphAnnotation a = g.annotations(k);
            QFont f = a.font();
            f.setPixelSize(c.fontPx);
            a.setFont(f);
            a.setCaption(QString::fromLatin1(captions[k - 1]));
            a.setPosition(x, c.h * designY[k - 1] / 397.0);
            a.setVisible(true);
        }
        g.refresh();
        const QRectF area = g.axisRect()->rect();
        QRectF above;
        bool anyMoved = false;
        for (int k = 1; k <= 8; ++k) {
            const QRectF r = g.annotations(k).shownRect();
            EXPECT_LE(r.right(), area.right()) << k;
            EXPECT_LE(r.bottom(), area.bottom()) << k;
            EXPECT_GE(r.top(), 0) << k;
            // Each shown label must start at or below the bottom of the one before it, so the
            // labels stay in order and never overlap.
            if (k > 1) EXPECT_GE(r.top(), above.bottom()) << k; // in order, none on another
            above = r;
            // A label counts as moved when its shown top differs from the y it was given.
            anyMoved = anyMoved || r.top() != g.annotations(k).y();
        }
        EXPECT_EQ(anyMoved, c.moved); // a graph with room keeps the column's places
        // A hidden caption does not count: the first one alone stays put.
        for (int k = 2; k <= 8; ++k) g.annotations(k).setVisible(false);
        g.refresh();
        EXPECT_EQ(g.annotations(1).shownRect().top(), g.annotations(1).y());
    }
}

TEST(CWGraph, PressKeyAndDoubleClickEvents) {
    ShownGraph f;
    QSignalSpy press(&f.g, &CWGraph::mouseButtonPressed);
    QSignalSpy keys(&f.g, &CWGraph::keyPressed);
    QSignalSpy dbl(&f.g, &CWGraph::doubleClicked);

    QTest::mousePress(&f.g, Qt::LeftButton, Qt::ShiftModifier, QPoint(320, 240));
    QTest::mouseRelease(&f.g, Qt::LeftButton, Qt::ShiftModifier, QPoint(320, 240));
    QTest::mousePress(&f.g, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(10, 20));
    QTest::mouseRelease(&f.g, Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
    // Releases do not emit this signal; only the two presses are counted.
    ASSERT_EQ(press.count(), 2);
    EXPECT_EQ(press[0][0].toInt(), 1);
    // The shift argument is 1 for Shift alone. Shift with Control gives 3, so Control adds 2.
    EXPECT_EQ(press[0][1].toInt(), 1);
    EXPECT_EQ(press[0][2].toDouble(), 320);
    EXPECT_EQ(press[0][3].toDouble(), 240);
    EXPECT_EQ(press[1][0].toInt(), 2);
    EXPECT_EQ(press[1][1].toInt(), 3);

    // Space and the four arrow keys are reported as the numeric codes 32 and 37 to 40.
    const std::pair<Qt::Key, int> keyCases[] = {
        {Qt::Key_Space, 32}, {Qt::Key_Left, 37}, {Qt::Key_Up, 38}, {Qt::Key_Right, 39}, {Qt::Key_Down, 40}};
    for (auto [key, code] : keyCases) {
        QTest::keyClick(&f.g, key);
        ASSERT_FALSE(keys.isEmpty());
        EXPECT_EQ(keys.takeLast()[0].toInt(), code);
    }
    QTest::keyClick(&f.g, Qt::Key_VolumeUp);
    // A key with no code emits nothing.
    EXPECT_TRUE(keys.isEmpty());

    QTest::mouseDClick(&f.g, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(dbl.count(), 1);

    f.g.setEnabled(false); // a disabled graph reports nothing
    QTest::keyClick(&f.g, Qt::Key_Up);
    EXPECT_TRUE(keys.isEmpty());
}

TEST(CWGraph, MouseOverATraceGivesItsPointAndIndex) {
    ShownGraph f;
    CWGraph& g = f.g;
    // 12 h 34 min 56 s is 45296 seconds, added as 45296/86400 of a day to serial day 45327.
    const double t0 = 45327 + (12 * 3600 + 34 * 60 + 56) / 86400.0;
    g.axes(1).setRange(t0 - 0.01, t0 + 0.01);
    g.axes(4).setRange(0, 300);
    g.plots(3).setVisible(true);
    // The middle point is index 1 from zero, and the signal reports 2 for it, so the index counts
    // from 1.
    g.plots(3).plotXY(QVector<double>{t0 - 0.005, t0, t0 + 0.005}, QVector<double>{100, 230.125, 100});
    g.plots(1).setVisible(false);
    // Plot 1 holds a point at the same spot but is hidden, so the report must come from plot 3.
    g.plots(1).plotXY(QVector<double>{t0}, QVector<double>{230.125}); // hidden: never reported
    g.refresh();
    QSignalSpy spy(&g, &CWGraph::plotMouseMoved);

    const QPointF onPoint(g.axes(1).qcpAxis()->coordToPixel(t0), g.axes(4).qcpAxis()->coordToPixel(230.125));
    // The pointer is 2 pixels right of and 1 pixel below the point, yet the signal gives the data
    // point's exact x and y rather than the pointer's coordinates.
    f.move(onPoint + QPointF(2, 1));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toDouble(), t0);
    EXPECT_EQ(spy[0][1].toDouble(), 230.125);
    EXPECT_EQ(spy[0][2].toInt(), 2);

    // At the height of value 10, far below the trace, no new signal is emitted.
    f.move(QPointF(onPoint.x(), g.axes(4).qcpAxis()->coordToPixel(10))); // far from the trace
    EXPECT_EQ(spy.count(), 1);
}

TEST(CWGraph, TrackModeTwoLetsTheUserDragAnArmedCursor) {
    ShownGraph f;
    CWGraph& g = f.g;
    g.axes(2).setRange(-300, 300);
    g.cursors(1).setYPosition(0);
    g.cursors(1).setVisible(true);
    g.refresh();
    QSignalSpy press(&g, &CWGraph::mouseButtonPressed);
    QSignalSpy moved(&g, &CWGraph::cursorMoved);
    QCPAxis* ax = g.axes(2).qcpAxis();
    const int x = 320;
    const QPoint onCursor(x, int(std::lround(ax->coordToPixel(0))));
    const QPoint target(x, int(std::lround(ax->coordToPixel(150))));

    // Normal mode: a press on the cursor is an ordinary press.
    QTest::mousePress(&g, Qt::LeftButton, Qt::NoModifier, onCursor);
    QTest::mouseRelease(&g, Qt::LeftButton, Qt::NoModifier, onCursor);
    EXPECT_EQ(press.count(), 1);

    // In track mode 2 a press on a visible cursor grabs it. No ordinary press is reported, and the
    // drag ends with a single cursorMoved for cursor 1.
    g.setTrackMode(2);
    QTest::mousePress(&g, Qt::LeftButton, Qt::NoModifier, onCursor);
    f.move(target);
    QTest::mouseRelease(&g, Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_EQ(press.count(), 1);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][0].toInt(), 1);
    // The cursor is dropped at the release point, so its level matches the target within rounding
    // to a pixel.
    EXPECT_NEAR(g.cursors(1).yPosition(), 150, 2.5); // within a pixel
}

TEST(CWGraph, TimeAxisLabelsAreDates) {
    CWGraph g;
    const double t0 = 45327.5; // 02/05/24 12:00
    QVector<double> ticks;
    QVector<QString> labels;
    // The range covers 600 seconds from noon.
    g.axes(1).qcpAxis()->ticker()->generate(QCPRange(t0, t0 + 600 / 86400.0), QLocale::c(), 'g', 6, ticks,
                                             nullptr, &labels);
    ASSERT_FALSE(ticks.isEmpty());
    ASSERT_EQ(ticks.size(), labels.size());
    for (int i = 0; i < ticks.size(); ++i) {
        // Every label is the tick's serial day formatted as date over time, and every tick falls
        // on a whole second, within 1e-3 s.
        EXPECT_EQ(labels[i], controls::formatSerialDay(ticks[i], QStringLiteral("MM/dd/yy\nhh:mm:ss")));
        // Whole seconds: steps of a nice time unit.
        EXPECT_NEAR(ticks[i] * 86400, std::round(ticks[i] * 86400), 1e-3);
    }
    EXPECT_TRUE(labels.first().startsWith(QStringLiteral("02/05/24\n12:")));

    QFont big = g.font();
    big.setPointSize(17);
    g.setFont(big);
    // A font set on the graph also becomes the font of the time axis's tick labels.
    EXPECT_EQ(g.axes(1).qcpAxis()->tickLabelFont().pointSize(), 17);

    // The scope's sample numbers on the same axis read as numbers.
    labels.clear();
    // Under Auto labels, small values such as the 0..256 sample numbers are labelled as plain
    // numbers. Setting Dates forces date labels for the same range.
    g.axes(1).qcpAxis()->ticker()->generate(QCPRange(0, 256), QLocale::c(), 'g', 6, ticks, nullptr, &labels);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first(), QStringLiteral("0"));
    g.setXLabels(CWGraph::XLabels::Dates);
    labels.clear();
    g.axes(1).qcpAxis()->ticker()->generate(QCPRange(0, 256), QLocale::c(), 'g', 6, ticks, nullptr, &labels);
    EXPECT_EQ(labels.first(), controls::formatSerialDay(ticks.first(), QStringLiteral("MM/dd/yy\nhh:mm:ss")));
}

} // namespace
