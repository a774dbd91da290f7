// The window's controls follow its size through the layout record.
#include "appfixture.h"

#include "controls/cwgraph.h"

#include <QApplication>
#include <QLabel>

using apptest::AppFixture;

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

    m.uiInterrupted = false;
    m.resize(2 * w, h);
    QApplication::processEvents();
    ASSERT_EQ(m.inner()->width(), 2 * w);
    EXPECT_TRUE(m.uiInterrupted);
    const QRectF chart2 = m.unitGeometry(m.ChartBtn);
    EXPECT_NEAR(chart2.left(), 2 * chart.left(), 3);
    EXPECT_NEAR(chart2.width(), 2 * chart.width(), 3);
    EXPECT_NEAR(chart2.top(), chart.top(), 3);
    EXPECT_NEAR(chart2.height(), chart.height(), 3);
    EXPECT_NEAR(m.unitGeometry(m.CWGraph2).width(), 2 * graph.width(), 3);
    // The banners are moved, never resized; the right one ends at 98 %.
    EXPECT_EQ(m.adBanner999->size(), banner);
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
    EXPECT_EQ(m.inner()->size(), QSize(659, 473));
}
