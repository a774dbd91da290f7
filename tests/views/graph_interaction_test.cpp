// Graph interaction: the zoom, pan and tooltip rules on given ranges, and
// the handlers on the window's graph driven by real key and mouse events.
#include "app/appfixture.h"

#include "controls/cwgraph.h"
#include "controls/serialday.h"
#include "views/graphinteraction.h"

#include <QTest>
#include "common/pcnumber.h"

using apptest::AppFixture;
using views::AxisRange;

namespace {

// The time axis counts in serial days, as dateTimeToSerialDay gives them, so one minute is a day
// divided by its 1440 minutes.
constexpr double kMinute = 1.0 / 1440.0;

} // namespace

// Panning moves a range by a tenth of its span: 200 gives 20, so {-25, 175} goes to {-5, 195}, and
// ten minutes moves by one. Time zoom keeps the point under the pointer at its fraction: factor 1
// halves the span and 2 doubles it, while 4 and a NaN fraction leave the range as it is. Value
// zoom instead centres on the value under the pointer: 0.9 of {0, 100} is 90, which becomes the
// middle of a span of 50, giving {65, 115}.
TEST(GraphRules, ZoomAndPanOnGivenRanges) {
    // A serial day with a fraction, so the minute steps below are small against a large base.
    const double t0 = 45327.5;               // a 10-minute time window
    const AxisRange window{t0, t0 + 10 * kMinute};
    struct Case {
        const char* what;
        AxisRange got, want;
    } cases[] = {
        {"up", views::panAxis({-25, 175}, 1), {-5, 195}},
        {"down", views::panAxis({-25, 175}, -1), {-45, 155}},
        {"right", views::panAxis(window, 1), {t0 + kMinute, t0 + 11 * kMinute}},
        {"left", views::panAxis(window, -1), {t0 - kMinute, t0 + 9 * kMinute}},
        {"in at the middle", views::zoomTimeAxis(window, 0.5, 1), {t0 + 2.5 * kMinute, t0 + 7.5 * kMinute}},
        {"in at the right edge", views::zoomTimeAxis(window, 1, 1), {t0 + 5 * kMinute, t0 + 10 * kMinute}},
        {"out at the left edge", views::zoomTimeAxis(window, 0, 2), {t0, t0 + 20 * kMinute}},
        {"out at the middle", views::zoomTimeAxis(window, 0.5, 2), {t0 - 5 * kMinute, t0 + 15 * kMinute}},
        {"middle button", views::zoomTimeAxis(window, 0.5, 4), window},
        {"y in", views::zoomValueAxis({-25, 175}, 0.5, 1), {25, 125}},
        {"y out (four times)", views::zoomValueAxis({-25, 175}, 0.5, 2), {-325, 475}},
        {"y in near the top", views::zoomValueAxis({0, 100}, 0.9, 1), {65, 115}},
        {"no number", views::zoomTimeAxis(window, NAN, 1), window},
    };
    // The 1e-9 tolerance absorbs rounding on values near 45327 without hiding a one-minute (about
    // 0.0007) error.
    for (const Case& c : cases) {
        EXPECT_NEAR(c.got.minimum, c.want.minimum, 1e-9) << c.what;
        EXPECT_NEAR(c.got.maximum, c.want.maximum, 1e-9) << c.what;
    }
}

// Each case gives the tooltip for a time, a value, a trace index and the scope and max/min flags.
// The unit depends on the trace: index 5 has none unless max/min is on. Scope text has no time
// part and its own number of decimals.
TEST(GraphRules, TooltipNamesTimeValueAndUnit) {
    // The time comes from the same conversion the graph uses, so the expected date and time text
    // matches it exactly.
    const double t = controls::dateTimeToSerialDay(QDateTime(QDate(2024, 2, 5), QTime(12, 34, 56)));
    struct Case {
        double x, y;
        int plot;
        bool scope, maxMin;
        const char* text;
    } cases[] = {
        {t, 230.125, 0, false, false, "02/05/24 12:34:56  230.125 V"},
        {t, 0.95, 5, false, false, "02/05/24 12:34:56  0.950 "},      // no unit: ends in the blank
        {t, 12.5, 7, false, false, "02/05/24 12:34:56  12.500 kWh"},
        {t, 98.5, 5, false, true, "02/05/24 12:34:56  98.500 V Min"},
        {t, 7.25, 1, false, true, "02/05/24 12:34:56  7.250 A Max"},
        {0, 1.25, 1, true, false, "1.25 A"},
        {0, -170, 0, true, false, "-170.0 V"},
        {t, 1, 9, false, false, "02/05/24 12:34:56  1.000 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(views::graphToolTip(c.x, c.y, c.plot, c.scope, c.maxMin), testfix::pcNumber(c.text)) << c.text;
}

namespace {

// Starts the application window and takes its graph with fixed ranges: axis 1 is a ten-minute time
// window, axes 2 and 3 are two value axes with spans of 200 and 24.
class GraphEvents : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // start() must return no value; otherwise SetUp stops here and no test uses a half-built
        // window.
        ASSERT_FALSE(start().has_value());
        g = win->CWGraph2;
        // Shown, so the graph has a real size for pointer fractions and takes key and mouse
        // events.
        g->show();
        g->axes(1).setRange(45327.5, 45327.5 + 10 * kMinute);
        g->axes(2).setRange(-25, 175);
        g->axes(3).setRange(-3, 21);
    }
    void expectRange(int axis, double lo, double hi) {
        EXPECT_NEAR(g->axes(axis).minimum(), lo, 1e-9) << axis;
        EXPECT_NEAR(g->axes(axis).maximum(), hi, 1e-9) << axis;
    }

    CWGraph* g = nullptr;
};

} // namespace

// Up pans both value axes by a tenth of their own span: 24 gives 2.4, so {-3, 21} goes to {-0.6,
// 23.4}.
TEST_F(GraphEvents, KeysOnAnEmptyGraphPanAndSwitchTheTraces) {
    // No points are plotted, so the keys act on the axes alone.
    ASSERT_EQ(g->plots(1).pointCount(), 0);
    QTest::keyClick(g, Qt::Key_Up);
    expectRange(2, -5, 195);
    expectRange(3, -0.6, 23.4);
    QTest::keyClick(g, Qt::Key_Down);
    expectRange(2, -25, 175);
    QTest::keyClick(g, Qt::Key_Right);
    EXPECT_NEAR(g->axes(1).minimum(), 45327.5 + kMinute, 1e-9);
    QTest::keyClick(g, Qt::Key_A);     // any other key: nothing
    QTest::keyClick(g, Qt::Key_F5);
    expectRange(2, -25, 175);

    // Space: every trace, shown or hidden, to points and back; a trace in
    // another style stays.
    g->plots(8).setLineStyle(CWGraphPlot::kLineSteps);
    // Only traces 1 to 7 switch; trace 8, set to steps, is left in its style.
    QTest::keyClick(g, Qt::Key_Space);
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(g->plots(k).lineStyle(), CWGraphPlot::kLineNone) << k;
        EXPECT_EQ(g->plots(k).pointStyle(), CWGraphPlot::kPointDot) << k;
    }
    EXPECT_EQ(g->plots(8).lineStyle(), CWGraphPlot::kLineSteps);
    QTest::keyClick(g, Qt::Key_Space);
    EXPECT_EQ(g->plots(1).lineStyle(), CWGraphPlot::kLineSolid);
    EXPECT_EQ(g->plots(1).pointStyle(), CWGraphPlot::kPointNone);
    // Not in the data view.
    win->dataMode = true;
    // In the data view Space is ignored, so trace 1 keeps the solid line from the last toggle.
    QTest::keyClick(g, Qt::Key_Space);
    EXPECT_EQ(g->plots(1).lineStyle(), CWGraphPlot::kLineSolid);
}

// Left zooms in, right zooms out, and the middle button does nothing. Shift adds the value axes,
// but not together with Control.
TEST_F(GraphEvents, MouseZoomsTimeAndWithShiftAloneTheYAxes) {
    const QPoint middle(g->width() / 2, g->height() / 2);
    // The time under the pointer, taking the plot as spanning the widget's width linearly.
    const double c = g->axes(1).minimum() + double(middle.x()) / g->width() * 10 * kMinute;
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        bool timeZooms, yZooms;
    } cases[] = {
        {Qt::LeftButton, Qt::NoModifier, true, false},
        {Qt::LeftButton, Qt::ShiftModifier, true, true},
        {Qt::RightButton, Qt::ShiftModifier, true, true},
        {Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, true, false},
        {Qt::LeftButton, Qt::ControlModifier, true, false},
        {Qt::MiddleButton, Qt::ShiftModifier, false, false},
    };
    for (const Case& k : cases) {
        // Each case starts from the same ranges, so the spans below compare against 10 minutes and
        // 200.
        g->axes(1).setRange(45327.5, 45327.5 + 10 * kMinute);
        g->axes(2).setRange(-25, 175);
        QTest::mouseClick(g, k.button, k.mods, middle);
        const double span = g->axes(1).maximum() - g->axes(1).minimum();
        // Ten minutes zoomed in gives 5, and zoomed out gives 20.
        const double want = !k.timeZooms ? 10 * kMinute : k.button == Qt::LeftButton ? 5 * kMinute : 20 * kMinute;
        EXPECT_NEAR(span, want, 1e-9) << int(k.button) << " " << int(k.mods);
        if (k.timeZooms) {
            // The time under the pointer stays under it.
            const double f = double(middle.x()) / g->width();
            EXPECT_NEAR(g->axes(1).minimum() + f * span, c, 1e-9);
        }
        const double ySpan = g->axes(2).maximum() - g->axes(2).minimum();
        // The value zoom is stronger outward: 200 becomes 100 in, or 800 (four times) out.
        EXPECT_NEAR(ySpan, !k.yZooms ? 200 : k.button == Qt::LeftButton ? 100 : 800, 1e-9);
    }
    // Off the centre: the value under the pointer becomes the middle of the
    // value axes (pixel rows count downward, values upward).
    for (const QPoint at : {QPoint(g->width() / 2, g->height() / 4), QPoint(g->width() / 3, g->height() * 7 / 8)}) {
        SCOPED_TRACE(at.y());
        g->axes(2).setRange(-25, 175);
        g->axes(3).setRange(-3, 21);
        QTest::mouseClick(g, Qt::LeftButton, Qt::ShiftModifier, at);
        // Rows count downward, so a quarter of the way down is f = 0.75: axis 2 centres on 125 (75
        // to 175) and axis 3 on 15 (9 to 21), each span halved.
        const double f = 1 - double(at.y()) / g->height();
        expectRange(2, -25 + f * 200 - 50, -25 + f * 200 + 50);
        expectRange(3, -3 + f * 24 - 6, -3 + f * 24 + 6);
    }
    // While the scope's capture loop runs a click does nothing.
    g->axes(1).setRange(45327.5, 45327.5 + 10 * kMinute);
    // The scope's capture loop is marked as running, so the click must not change the time span.
    win->scopeRunningFlag = true;
    QTest::mouseClick(g, Qt::LeftButton, Qt::ShiftModifier, middle);
    EXPECT_NEAR(g->axes(1).maximum() - g->axes(1).minimum(), 10 * kMinute, 1e-9);
}

TEST_F(GraphEvents, DoubleClickFillsTheWindowAndGivesTheSizeBack) {
    app::Main& m = *win;
    const QSizeF own = m.unitGeometry(g).size();
    // The labels are placed first, so labelX is a real baseline to compare against after the graph
    // widens.
    m.hooks.placeChartLabels();
    const double labelX = g->annotations(1).x();
    emit g->doubleClicked();
    const QSizeF inner = m.innerSizeUnits();
    EXPECT_NEAR(m.unitGeometry(g).height(), inner.height(), 2);
    EXPECT_NEAR(m.unitGeometry(g).width(), inner.width(), 2);
    // The old height is kept in whole units for the second double click to restore.
    EXPECT_EQ(m.savedGraphHeight, qRound(own.height()));
    EXPECT_GT(g->annotations(1).x(), labelX);
    emit g->doubleClicked();
    EXPECT_NEAR(m.unitGeometry(g).height(), own.height(), 2);
    EXPECT_NEAR(m.unitGeometry(g).width(), own.width(), 2);
}

// The same pointer move gives a timed text, then "Min" in the data view with max/min on, then the
// scope format once CH1togBtn is visible, where x is ignored.
TEST_F(GraphEvents, TooltipFollowsTheView) {
    const double t = controls::dateTimeToSerialDay(QDateTime(QDate(2024, 2, 5), QTime(12, 34, 56)));
    emit g->plotMouseMoved(t, 230.125, 0);
    EXPECT_EQ(g->toolTip(), testfix::pcNumber("02/05/24 12:34:56  230.125 V"));
    win->dataMode = true;
    win->maxMinHistBtn->setValue(true);
    emit g->plotMouseMoved(t, 98.5, 5);
    EXPECT_EQ(g->toolTip(), testfix::pcNumber("02/05/24 12:34:56  98.500 V Min"));
    win->dataMode = false;
    win->CH1togBtn->show();
    emit g->plotMouseMoved(0.001, 1.25, 1);
    EXPECT_EQ(g->toolTip(), testfix::pcNumber("1.25 A"));
}
