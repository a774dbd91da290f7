// The window's controls follow its size through the layout record.
#include "appfixture.h"

#include "app/viewlayout.h"
#include "controls/cwgraph.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>

using apptest::AppFixture;

// Reads each control's place in layout units, doubles only the inner width, then checks that
// horizontal values double while vertical values, the font and the banner's pixel size stay the
// same, and that returning to the first width brings them back within 3 units.
TEST_F(AppFixture, DoubleWidthDoublesLeftAndWidthAndKeepsTheBannerRight) {
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.show();
    QApplication::processEvents();
    const QRectF chart = m.unitGeometry(m.ChartBtn);
    const QRectF graph = m.unitGeometry(m.CWGraph2);
    const QSize banner = m.adBanner999->size();
    const QFont font = m.ChartBtn->font();
    const int w = m.inner()->width();
    const int h = m.inner()->height();

    // Cleared first, so the check after the resize shows that the resize itself set the flag.
    m.uiInterrupted = false;
    m.resize(2 * w, h);
    QApplication::processEvents();
    ASSERT_EQ(m.inner()->width(), 2 * w);
    EXPECT_TRUE(m.uiInterrupted);
    const QRectF chart2 = m.unitGeometry(m.ChartBtn);
    // For example, a button at left 1000 units with width 800 should end near 2000 and 1600, while
    // its top and height stay where they were.
    EXPECT_NEAR(chart2.left(), 2 * chart.left(), 3);
    EXPECT_NEAR(chart2.width(), 2 * chart.width(), 3);
    EXPECT_NEAR(chart2.top(), chart.top(), 3);
    EXPECT_NEAR(chart2.height(), chart.height(), 3);
    EXPECT_NEAR(m.unitGeometry(m.CWGraph2).width(), 2 * graph.width(), 3);
    // The banners are moved, never resized; the right one ends at 98 %.
    EXPECT_EQ(m.adBanner999->size(), banner);
    // right() is the last pixel column, so adding 1 gives the edge; at an inner width of 1318 that
    // edge should sit within 2 pixels of 1291.64.
    EXPECT_NEAR(m.adBanner999->geometry().right() + 1, 0.98 * m.inner()->width(), 2);
    EXPECT_EQ(m.ChartBtn->font(), font);

    // Back to the first size: the controls come back (within rounding).
    m.resize(w, h);
    QApplication::processEvents();
    EXPECT_NEAR(m.unitGeometry(m.ChartBtn).left(), chart.left(), 3);
    EXPECT_NEAR(m.unitGeometry(m.ChartBtn).width(), chart.width(), 3);
}

TEST_F(AppFixture, MinimiseAndRestoreMoveNothing) {
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.show();
    QApplication::processEvents();
    const QRect before = m.ChartBtn->geometry();
    m.showMinimized();
    QApplication::processEvents();
    EXPECT_EQ(m.ChartBtn->geometry(), before);
    m.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(m.ChartBtn->geometry(), before);
    // The design size of the tall window, which the default banner setting gives.
    EXPECT_EQ(m.inner()->size(), QSize(659, 473));
}

TEST_F(AppFixture, MaximiseAndRestoreBothRescale) {
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.show();
    QApplication::processEvents();
    const QRect before = m.ChartBtn->geometry();
    const QSize inner = m.inner()->size();
    m.showMaximized();
    QApplication::processEvents();
    // Where the platform ignores the request the inner size is unchanged and nothing rescales, so
    // the test is skipped rather than failed.
    if (m.inner()->size() == inner) GTEST_SKIP() << "the platform does not maximise";
    EXPECT_NE(m.ChartBtn->geometry(), before);
    // The left edge, taken as a fraction of the inner width, must stay within 0.01 of its fraction
    // before maximising.
    EXPECT_NEAR(double(m.ChartBtn->x()) / m.inner()->width(), double(before.x()) / inner.width(), 0.01);
    m.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(m.inner()->size(), inner);
    EXPECT_NEAR(m.ChartBtn->x(), before.x(), 2);
    EXPECT_NEAR(m.ChartBtn->width(), before.width(), 2);
}

TEST_F(AppFixture, SecondFamilySettingsViewKeepsTheLanguageListAtItsPlace) {
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    const QRectF combo = m.unitGeometry(m.langCombo);
    // These unit fields and settingsMode choose the view that showActiveView lays out; the
    // language list must keep its place while the meter button moves to the left edge.
    m.unit.deviceModel = 1;
    m.unit.firmwareVersion = QStringLiteral("2.00");
    m.settingsMode = true;
    app::showActiveView(m);
    EXPECT_FALSE(m.langCombo->isHidden());
    EXPECT_NEAR(m.unitGeometry(m.langCombo).left(), combo.left(), 2);
    EXPECT_NEAR(m.unitGeometry(m.langCombo).top(), combo.top(), 2);
    EXPECT_NEAR(m.unitGeometry(m.measBtn).left(), 0, 1);
}
