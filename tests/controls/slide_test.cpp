// Meter slide: clamping, pointers, events and painting.
#include "controls/cwcolor.h"
#include "controls/cwslide.h"
#include "controls/textfit.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

TEST(CWSlide, OutOfRangeValuesAreClamped) {
    struct Case { double in, expected; };
    const Case cases[] = {
        {100, 100}, {-5, 0}, {280, 280}, {1e9, 280},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) {
        CWSlide s;
        s.axis().setRange(0, 280);
        s.setValue(50);
        s.setValue(c.in);
        EXPECT_EQ(s.value(), c.expected) << c.in;
    }
}

TEST(CWSlide, ScaleChangeReclampsAndAutoScaleGrowsInstead) {
    CWSlide s;
    s.axis().setRange(0, 280);
    s.setValue(200);
    s.axis().setMaximum(10); // the neutral-ground meter's small scale
    EXPECT_EQ(s.value(), 10);
    s.axis().setMaximum(280);
    s.setValue(200);
    EXPECT_EQ(s.value(), 200);

    s.axis().setAutoScale(true);
    s.setValue(500);
    EXPECT_EQ(s.value(), 500);
    EXPECT_EQ(s.axis().maximum(), 500);
}

TEST(CWSlide, SevenPointersAndInvalidOnesAreHarmless) {
    CWSlide s;
    s.setOrientation(Qt::Vertical);
    s.axis().setRange(0, 100);
    s.setPointerCount(7);
    for (int i = 1; i <= 7; ++i) {
        s.pointers(i).setValue(i * 10);
        s.pointers(i).setReadoutOn(1);
    }
    s.pointers(2).setColor(controls::fromBgr(0x000000));
    s.pointers(5).setColor(controls::fromBgr(0x0080FF));
    EXPECT_EQ(s.pointers(7).value(), 70);
    EXPECT_EQ(s.value(), 10); // Value is pointer 1
    EXPECT_EQ(controls::toBgr(s.pointers(5).color()), 0x0080FFu);
    EXPECT_EQ(s.pointer().index(), 1);

    for (int bad : {0, 8, -1}) {
        EXPECT_FALSE(s.pointers(bad).isValid());
        s.pointers(bad).setValue(5);
        s.pointers(bad).setReadoutOn(0);
        EXPECT_EQ(s.pointers(bad).value(), 0);
    }
    s.pointer().setReadoutOn(0);
    EXPECT_EQ(s.pointers(1).readoutOn(), 0);
    EXPECT_EQ(s.pointers(2).readoutOn(), 1);
}

TEST(CWSlide, ValueChangedOnCodeSetButNotWhileDisabled) {
    CWSlide s;
    s.axis().setRange(0, 60);
    QSignalSpy spy(&s, &CWSlide::valueChanged);
    QSignalSpy any(&s, &CWSlide::pointerValueChanged);
    s.setValue(2.5);
    s.setValue(2.5); // unchanged: no signal
    s.setEnabled(false);
    s.setValue(3);
    s.setEnabled(true);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toDouble(), 2.5);
    EXPECT_EQ(any.count(), 1);
    EXPECT_EQ(s.value(), 3);
}

TEST(CWSlide, ClickSignalAndDraggingAnInteractiveSlide) {
    CWSlide s;
    s.resize(300, 40);
    s.axis().setRange(0, 60);
    s.setDragStep(1);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    QSignalSpy clicks(&s, &CWSlide::clicked);
    QSignalSpy values(&s, &CWSlide::valueChanged);

    QTest::mouseClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(values.count(), 0); // a meter is not moved by clicks

    s.setInteractive(true);
    QTest::mouseClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(299, 10));
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(s.value(), 60);
    QTest::mouseClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
    EXPECT_EQ(s.value(), 0);
    EXPECT_EQ(s.value(), std::round(s.value())); // snapped to the drag step
    EXPECT_EQ(values.count(), 2);
}

TEST(CWSlide, PaintsMetersAndTheStackedSlide) {
    CWSlide meter;
    meter.resize(400, 40);
    meter.axis().setRange(0, 280);
    meter.axis().setTicks(40, 20);
    meter.setReadoutVisible(true);
    meter.setUnitText(QStringLiteral("V"));
    // The bar ends where its value stands on the scale drawn under it: its
    // right end (the rightmost pixel of the pointer's colour in any row; the
    // readout over it is another colour) against the major ticks 0 to 280,
    // the dark marks a few rows below the bar.
    struct Seen { int left = 1 << 20, right = -1, bottom = -1; std::vector<int> ticks; };
    const auto look = [&meter](double v) {
        meter.setValue(v);
        const QImage img = meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
        Seen s;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == meter.pointers(1).color()) {
                    s.left = std::min(s.left, x);
                    s.right = std::max(s.right, x);
                    s.bottom = std::max(s.bottom, y);
                }
        if (s.bottom >= 0)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, s.bottom + 6).lightness() < 80) s.ticks.push_back(x);
        return s;
    };
    const Seen full = look(280);
    ASSERT_EQ(full.ticks.size(), 8u);
    const double zero = full.ticks.front(), top = full.ticks.back();
    ASSERT_GT(top - zero, 300);
    for (double v : {280.0, 240.0, 121.0, 40.0}) {
        const Seen s = look(v);
        EXPECT_NEAR(s.left, zero, 2.5) << v;
        EXPECT_NEAR(s.right, zero + v / 280 * (top - zero), 2.5) << v;
    }
    EXPECT_EQ(look(0).right, -1);   // no bar at the scale's start

    CWSlide stack;
    stack.setOrientation(Qt::Vertical);
    stack.resize(120, 300);  // room for the scale's labels beside the bars
    stack.axis().setRange(0, 100);
    stack.axis().setTicks(1e-9, 0); // absurd spacing: no ticks, no hang
    stack.setPointerCount(7);
    const QColor colours[7] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(255, 255, 0), QColor(0, 255, 255),
                               QColor(255, 0, 255), QColor(128, 0, 128), QColor(255, 128, 0)};
    for (int i = 1; i <= 7; ++i) {
        stack.pointers(i).setValue(i * 14);
        stack.pointers(i).setColor(colours[i - 1]);
    }
    // Every pointer's band shows, the lowest value at the bottom, each higher
    // one above the one before.
    const QImage img = stack.grab().toImage().convertToFormat(QImage::Format_RGB32);
    double lastMeanY = 1e9;
    for (int i = 0; i < 7; ++i) {
        long long sumY = 0, count = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == colours[i]) sumY += y, ++count;
        ASSERT_GT(count, 20) << "pointer " << i + 1;
        const double meanY = double(sumY) / double(count);
        EXPECT_LT(meanY, lastMeanY) << "pointer " << i + 1;
        lastMeanY = meanY;
    }

    CWSlide empty; // equal ends: the pointer sits at the start, no bar
    empty.resize(200, 40);
    empty.axis().setRange(5, 5);
    empty.setValue(7);
    EXPECT_EQ(empty.value(), 5);
    empty.pointers(1).setColor(QColor(255, 0, 0));
    const QImage flat = empty.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(flat.size(), empty.size() * flat.devicePixelRatio());
    bool red = false;
    for (int y = 0; y < flat.height() && !red; ++y)
        for (int x = 0; x < flat.width() && !red; ++x) red = flat.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_FALSE(red);
}

// The interval slide's readout is drawn in the scale numbers' font, shrunk
// with them where the slide is short (the chart's interval slide in a small
// window), never dropped, and always a pixel inside the track's border: the
// track takes the room the readout needs, the numbers give way.
TEST(CWSlide, AReadoutShrinksWithTheNumbersAndStaysInsideTheTrack) {
    double readoutHeight[2] = {0, 0};
    const int heights[2] = {31, 90};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(heights[k]);
        CWSlide s;
        QFont f(QStringLiteral("Carlito"));
        f.setPointSizeF(12);
        s.setFont(f);
        s.resize(152, heights[k]);
        s.axis().setRange(0, 60);
        s.axis().setTicks(10, 5);
        s.setValue(1);
        s.setUnitText(QStringLiteral(" s"));
        s.setReadoutFormat(QStringLiteral("0"));
        s.setReadoutVisible(true);
        EXPECT_TRUE(s.scaleLabelsDrawn());
        // The readout's ink: what changes between the value with its unit
        // and the unit alone.
        const QImage with = s.grab().toImage().convertToFormat(QImage::Format_RGB32);
        s.pointer().setReadoutOn(0);
        const QImage without = s.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRect ink;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        // A pixel inside the track's one-pixel border.
        EXPECT_TRUE(s.trackRect().adjusted(2, 2, -2, -2).contains(ink))
            << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        readoutHeight[k] = ink.height();
        const QFont numbers = s.scaleLabelFont();
        if (k == 0) {
            EXPECT_LT(numbers.pointSizeF(), 12.0);
            EXPECT_TRUE(controls::readable(numbers));
        } else {
            EXPECT_EQ(numbers.pointSizeF(), 12.0);
        }
    }
    EXPECT_LT(readoutHeight[0], readoutHeight[1]);  // the short slide's readout is the smaller
}

// The event slide's pointers are running totals: pointer k ends kind k's
// segment. Pointers with equal values leave the lower one on top, so an
// empty kind hides nothing of the kind before it.
TEST(CWSlide, StackedPointersWithEqualValuesShowTheLowerIndex) {
    CWSlide stack;
    stack.setOrientation(Qt::Vertical);
    stack.resize(50, 300);
    stack.axis().setRange(0, 100);
    stack.axis().setTicks(0, 0);
    stack.setScaleLabelsVisible(false);
    stack.setPointerCount(5);
    const QColor colours[] = {Qt::red, Qt::blue, Qt::yellow, Qt::green, Qt::cyan};
    const double values[] = {30, 30, 60, 60, 100};
    for (int i = 1; i <= 5; ++i) {
        stack.pointers(i).setColor(colours[i - 1]);
        stack.pointers(i).setValue(values[i - 1]);
    }
    // The colours met going up the bar, each run once.
    const QImage img = stack.grab().toImage();
    std::vector<QRgb> seen;
    for (int y = img.height() - 1; y >= 0; --y) {
        const QRgb c = img.pixel(8, y) | 0xff000000u;
        const bool pointerColour = std::any_of(std::begin(colours), std::end(colours),
                                               [&](const QColor& k) { return k.rgb() == c; });
        if (pointerColour && (seen.empty() || seen.back() != c)) seen.push_back(c);
    }
    const std::vector<QRgb> expected = {QColor(Qt::red).rgb(), QColor(Qt::yellow).rgb(), QColor(Qt::cyan).rgb()};
    EXPECT_EQ(seen, expected);
}

} // namespace

// A slide smaller than its scale's labels at its font still draws its
// reading: the track keeps a fifth of the slide's breadth and the labels,
// then the ticks, give way.
TEST(CWSlide, AReadingIsDrawnHoweverSmallTheSlideAgainstItsFont) {
    struct Case { Qt::Orientation o; QSize size; int fontPx; };
    const Case cases[] = {
        {Qt::Horizontal, {380, 33}, 13},  // a meter 11 % below its design height
        {Qt::Horizontal, {300, 22}, 16},
        {Qt::Horizontal, {200, 12}, 16},
        {Qt::Vertical, {40, 200}, 10},    // the event mix in a small window
        {Qt::Vertical, {16, 200}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        CWSlide s;
        QFont f(QStringLiteral("Carlito"));
        f.setPixelSize(c.fontPx);
        s.setFont(f);
        s.setOrientation(c.o);
        s.resize(c.size);
        s.axis().setRange(0, 280);
        s.axis().setTicks(40, 20);
        s.setValue(140);
        s.pointer().setColor(QColor(0, 255, 0));
        const QImage img = s.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int lit = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) lit += img.pixelColor(x, y) == QColor(0, 255, 0);
        // Half the scale's length, and across it at least a pixel or two.
        const bool horiz = c.o == Qt::Horizontal;
        const int length = horiz ? c.size.width() : c.size.height();
        const int breadth = horiz ? c.size.height() : c.size.width();
        EXPECT_GE(lit, length / 3 * std::max(1, breadth / 5 - 2));
    }
}

namespace {

// Counts the paints a widget gets.
struct PaintCount : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++n;
        return false;
    }
};

} // namespace

// The meter view sets every slide and asks for a refresh on every reading: a
// slide paints once for a change and not at all when nothing it shows changed.
TEST(CWSlide, PaintsOnlyWhenWhatItShowsChanges) {
    CWSlide s;
    s.resize(300, 40);
    s.axis().setRange(0, 280);
    s.axis().setTicks(40, 20);
    s.setValue(120);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    QCoreApplication::processEvents();
    PaintCount paints;
    s.installEventFilter(&paints);
    const auto settled = [&] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return paints.n;
    };

    // The same values again, refreshed: nothing to paint.
    s.setValue(120);
    s.axis().setRange(0, 280);
    s.axis().setTicks(40, 20);
    s.setSlideColor(s.slideColor());
    s.pointer().setColor(s.pointer().color());
    s.pointer().setReadoutOn(s.pointer().readoutOn());
    s.setUnitText(s.unitText());
    s.refresh();
    EXPECT_EQ(settled(), 0);

    // A new value, refreshed at once: one paint, then none for the update
    // that the change had asked for.
    s.setValue(121);
    s.refresh();
    EXPECT_EQ(paints.n, 1);
    EXPECT_EQ(settled(), 1);

    // A change without a refresh paints once when events run.
    s.pointer().setColor(Qt::red);
    s.axis().setRange(0, 10);
    EXPECT_EQ(settled(), 2);
    s.refresh();
    EXPECT_EQ(settled(), 2);
}

// A download's progress comes in steps far smaller than a pixel, with events
// run between them: the slide paints when its bar reaches another pixel or
// its readout another text, never for a step that draws the same, and what
// it shows at the end is the last value.
TEST(CWSlide, ProgressInSmallStepsPaintsOnlyWhatMoves) {
    struct Case {
        const char* name;
        Qt::Orientation orientation;
        bool readout;
    };
    const Case cases[] = {
        {"bar", Qt::Horizontal, false},
        {"upright", Qt::Vertical, false},
        {"with percent", Qt::Horizontal, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWSlide s;
        s.setOrientation(c.orientation);
        s.resize(c.orientation == Qt::Horizontal ? QSize(160, 30) : QSize(30, 160));
        s.axis().setRange(0, 100);
        s.setScaleLabelsVisible(false);
        s.setReadoutVisible(c.readout);
        s.setReadoutFormat(QStringLiteral("0"));
        s.setUnitText(QStringLiteral(" %"));
        s.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
        QCoreApplication::processEvents();
        PaintCount paints;
        s.installEventFilter(&paints);
        double lastPainted = -1;
        const int steps = 10000;
        for (int i = 1; i <= steps; ++i) {
            s.setValue(100.0 * i / steps);
            const int before = paints.n;
            QCoreApplication::processEvents();
            if (paints.n != before) lastPainted = s.value();
        }
        // At most one paint per pixel of the bar and per percent shown.
        EXPECT_GT(paints.n, 20);
        EXPECT_LE(paints.n, 160 + (c.readout ? 101 : 0));
        // The bar's last pixel (and "100 %") comes past 99.5: it was painted.
        EXPECT_GE(lastPainted, 99.5);
    }
}

// A slide short of room for its numbers in its own font draws them smaller,
// down to the smallest readable size; only a slide too short even for that
// goes without them.
TEST(CWSlide, ScaleNumbersShrinkBeforeTheyGo) {
    CWSlide s;
    QFont f(QStringLiteral("Carlito"));
    f.setPointSizeF(12);
    s.setFont(f);
    s.axis().setRange(0, 60);
    s.axis().setTicks(10, 5);
    s.resize(300, 60);
    EXPECT_TRUE(s.scaleLabelsDrawn());
    EXPECT_EQ(s.scaleLabelFont().pointSizeF(), 12.0);

    s.resize(152, 24);
    EXPECT_TRUE(s.scaleLabelsDrawn());
    EXPECT_LT(s.scaleLabelFont().pointSizeF(), 12.0);
    EXPECT_TRUE(controls::readable(s.scaleLabelFont()));

    s.resize(152, 14);
    EXPECT_FALSE(s.scaleLabelsDrawn());
}
