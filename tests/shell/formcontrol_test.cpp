#include "app/formcontrol.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using app::FormControl;

namespace {

// A small window: the design's inner area at 659 x 473 pixels with a few
// controls and both banners, placed in layout units.
struct Fixture {
    Fixture() {
        area = std::make_unique<QWidget>();
        area->resize(659, 473);
        measBtn = new QPushButton(area.get());
        graph = new QLabel(area.get());
        helpBtn = new QPushButton(area.get());
        combo = new QLabel(area.get());
        bannerL = new QLabel(area.get());
        bannerR = new QLabel(area.get());
        menu = new QLabel(area.get());
        menu->setObjectName("fileMenu");
        measBtn->setFont(QFont("Carlito", 12));
        fc = std::make_unique<FormControl>(area.get());
        fc->declareUnits(FormControl::kDesignWidthUnits, FormControl::kBannerHeightUnits);
        fc->place(measBtn, 720, 5400, 735, 720);
        fc->place(graph, 0, 0, 7335, 5370);
        fc->place(helpBtn, 9600, 0, 300, 270);
        fc->place(combo, 5160, 5640, 1215, 465);
        fc->place(bannerL, 148, 6315, 3150, 570);
        fc->place(bannerR, 5040, 6459, 4650, 405);
        fc->place(menu, 10, 10, 100, 100);
        fc->setBanners(bannerL, bannerR);
        fc->captureLayout();
        fc->scaleControlsSafe();
    }
    std::unique_ptr<QWidget> area;
    QWidget *measBtn, *graph, *helpBtn, *combo, *bannerL, *bannerR, *menu;
    std::unique_ptr<FormControl> fc;
};

} // namespace

TEST(FormControl, StartupCaptureRightAlignsBannerOnly) {
    Fixture f;
    EXPECT_EQ(f.fc->records().size(), 6);  // the "Menu" control is not recorded
    EXPECT_NEAR(f.fc->savedSize().width(), 10005, 1e-6);
    EXPECT_NEAR(f.fc->savedSize().height(), 7864.74, 1e-6);
    EXPECT_EQ(f.fc->unitGeometry(f.measBtn), QRectF(720, 5400, 735, 720));
    const QRectF r = f.fc->unitGeometry(f.bannerR);
    EXPECT_NEAR(r.right(), 0.98 * 10005, 1e-6);
    EXPECT_EQ(r.width(), 4650);
    EXPECT_EQ(f.fc->unitGeometry(f.bannerL), QRectF(148, 6315, 3150, 570));
    // Units to pixels: the design's inner area in pixels.
    EXPECT_EQ(f.fc->toPixels(QRectF(0, 0, 10005, 7864.74)), QRect(0, 0, 659, 473));
}

TEST(FormControl, DoubleWidthScalesAcrossOnly) {
    Fixture f;
    f.area->resize(1318, 473);
    EXPECT_TRUE(f.fc->handleResize(Qt::WindowNoState));
    EXPECT_DOUBLE_EQ(f.fc->ratioX(), 2.0);
    EXPECT_DOUBLE_EQ(f.fc->ratioY(), 1.0);
    EXPECT_EQ(f.fc->unitGeometry(f.measBtn), QRectF(1440, 5400, 1470, 720));
    EXPECT_EQ(f.measBtn->geometry(), QRect(95, 325, 97, 43));
    EXPECT_EQ(f.fc->unitGeometry(f.graph), QRectF(0, 0, 14670, 5370));
    EXPECT_EQ(f.fc->unitGeometry(f.helpBtn), QRectF(19200, 0, 600, 270));
    // Banners move but keep their size; the right one ends at 98 % of the width.
    const QRectF l = f.fc->unitGeometry(f.bannerL), r = f.fc->unitGeometry(f.bannerR);
    EXPECT_EQ(l, QRectF(296, 6315, 3150, 570));
    EXPECT_NEAR(r.right(), 0.98 * 20010, 1e-6);
    EXPECT_EQ(r.size(), QSizeF(4650, 405));
    EXPECT_NEAR(f.bannerR->geometry().x() + f.bannerR->width(), 0.98 * 1318, 1.0);
    // Fonts are untouched; the skipped control stays where it was.
    EXPECT_EQ(f.measBtn->font().pointSizeF(), 12);
    EXPECT_EQ(f.fc->unitGeometry(f.menu), QRectF(10, 10, 100, 100));
    // Same size again: nothing to do.
    EXPECT_FALSE(f.fc->handleResize(Qt::WindowNoState));
}

TEST(FormControl, MinimiseRestoreAndMaximise) {
    Fixture f;
    const QRect before = f.measBtn->geometry();
    // Minimise then restore to the same size: neither step rescales.
    EXPECT_FALSE(f.fc->handleResize(Qt::WindowMinimized));
    EXPECT_EQ(f.fc->lastWindowState(), 1);
    EXPECT_FALSE(f.fc->handleResize(Qt::WindowNoState));
    EXPECT_EQ(f.measBtn->geometry(), before);
    // A window system that collapses the area while minimised moves nothing.
    f.area->resize(0, 0);
    EXPECT_FALSE(f.fc->handleResize(Qt::WindowMinimized));
    EXPECT_FALSE(f.fc->handleResize(Qt::WindowNoState));
    f.area->resize(659, 473);
    EXPECT_FALSE(f.fc->handleResize(Qt::WindowNoState));
    EXPECT_EQ(f.measBtn->geometry(), before);
    // Maximise, then restore: both rescale.
    f.area->resize(1280, 946);
    EXPECT_TRUE(f.fc->handleResize(Qt::WindowMaximized));
    EXPECT_EQ(f.fc->lastWindowState(), 2);
    EXPECT_NE(f.measBtn->geometry(), before);
    // Minimised straight from maximised, then back to normal at the old size:
    // the size differs from the recorded one, so it rescales.
    EXPECT_FALSE(f.fc->handleResize(Qt::WindowMinimized));
    f.area->resize(659, 473);
    EXPECT_TRUE(f.fc->handleResize(Qt::WindowNoState));
    EXPECT_EQ(f.measBtn->geometry(), before);
    EXPECT_EQ(f.fc->unitGeometry(f.measBtn), QRectF(720, 5400, 735, 720));
}

TEST(FormControl, ManyResizesDoNotDrift) {
    Fixture f;
    const QRect g = f.graph->geometry(), b = f.measBtn->geometry();
    for (int i = 1; i <= 40; ++i) {
        f.area->resize(659 + 7 * i, 473 + 3 * i);
        ASSERT_TRUE(f.fc->handleResize(Qt::WindowNoState));
    }
    for (int i = 39; i >= 0; --i) {
        f.area->resize(659 + 7 * i, 473 + 3 * i);
        ASSERT_TRUE(f.fc->handleResize(Qt::WindowNoState));
    }
    EXPECT_EQ(f.graph->geometry(), g);
    EXPECT_EQ(f.measBtn->geometry(), b);
    const QRectF u = f.fc->unitGeometry(f.measBtn);
    EXPECT_NEAR(u.x(), 720, 1e-6);
    EXPECT_NEAR(u.width(), 735, 1e-6);
}

TEST(FormControl, MovedOrRefusingControls) {
    Fixture f;
    // A control that refuses a new height keeps it and takes the rest.
    f.combo->setFixedHeight(f.combo->height());
    const int h = f.combo->height();
    // Code moves a control after the capture: the next rescale starts from the record.
    f.helpBtn->move(10, 10);
    f.area->resize(659, 946);
    EXPECT_TRUE(f.fc->handleResize(Qt::WindowNoState));
    EXPECT_EQ(f.combo->height(), h);
    EXPECT_NEAR(f.fc->unitGeometry(f.combo).y(), 5640 * 2, 1e-9);
    EXPECT_NEAR(f.fc->unitGeometry(f.combo).width(), 1215, 1e-9);
    EXPECT_NEAR(f.fc->unitGeometry(f.helpBtn).y(), 0, 1e-9);
    EXPECT_NEAR(f.fc->unitGeometry(f.helpBtn).x(), 9600, 1e-9);
    // A control deleted after the capture is passed over.
    delete f.graph;
    f.area->resize(700, 500);
    EXPECT_TRUE(f.fc->handleResize(Qt::WindowNoState));
    EXPECT_EQ(f.fc->records().size(), 5);
}

TEST(FormControl, NothingMovesBeforeCaptureOrWithShortUnits) {
    QWidget area;
    area.resize(659, 419);
    auto* b = new QPushButton(&area);
    FormControl fc(&area);
    fc.declareUnits(FormControl::kDesignWidthUnits, FormControl::kShortHeightUnits);
    EXPECT_NEAR(fc.innerSizeUnits().height(), 6783.962, 1e-6);
    fc.place(b, 1000, 6000, 500, 300);
    const QRect g = b->geometry();
    area.resize(900, 600);
    EXPECT_FALSE(fc.scaleControls());
    EXPECT_FALSE(fc.handleResize(Qt::WindowNoState));
    EXPECT_EQ(b->geometry(), g);
    // The unit size stays: the area in units follows its pixels.
    EXPECT_NEAR(fc.innerSizeUnits().width(), 10005.0 * 900 / 659, 1e-6);
}
