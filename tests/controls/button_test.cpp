// Two-state button: change signal on every change of Value (click or code),
// silence while disabled, captions, mouse-up order and the momentary mode
// (a press let go off the button taken back).
#include "controls/cwbutton.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct ShownButton {
    CWButton b;
    ShownButton() {
        b.setTexts(QStringLiteral("Off"), QStringLiteral("On"));
        b.resize(100, 40);
        b.show();
        (void)QTest::qWaitForWindowExposed(&b);
    }
};

TEST(CWButton, ChangeSignalOnClickAndOnCodeSet) {
    ShownButton f;
    QSignalSpy spy(&f.b, &CWButton::valueChanged);

    QTest::mouseClick(&f.b, Qt::LeftButton);
    EXPECT_TRUE(f.b.value());
    f.b.setValue(false);
    f.b.setValue(false); // no change, no signal
    f.b.setValue(true);

    ASSERT_EQ(spy.count(), 3);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());
    EXPECT_TRUE(spy[2][0].toBool());
}

TEST(CWButton, HandlerRunsBeforeSetValueReturnsAndMayReleaseAnother) {
    // The view buttons release each other in code: the released button's
    // handler must run inside the pressing button's handler.
    CWButton a, b;
    QStringList log;
    QObject::connect(&a, &CWButton::valueChanged, [&](bool v) {
        log << QStringLiteral("a%1").arg(v);
        if (v) b.setValue(false);
        log << QStringLiteral("a-end");
    });
    QObject::connect(&b, &CWButton::valueChanged, [&](bool v) { log << QStringLiteral("b%1").arg(v); });
    b.setValue(true);
    log.clear();
    a.setValue(true);
    EXPECT_EQ(log, (QStringList{"a1", "b0", "a-end"}));
    EXPECT_FALSE(b.value());
}

TEST(CWButton, NoChangeSignalWhileDisabledButValueAndCaptionFollow) {
    CWButton b;
    b.setTexts(QStringLiteral("Connect"), QStringLiteral("Disconnect"));
    QSignalSpy changed(&b, &CWButton::valueChanged);
    QSignalSpy state(&b, &CWButton::stateChanged);

    b.setEnabled(false);
    b.setValue(true);
    b.setEnabled(true);

    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(state.count(), 1);
    EXPECT_TRUE(b.value());
    EXPECT_EQ(b.text(), QStringLiteral("Disconnect"));

    b.setValue(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(b.text(), QStringLiteral("Connect"));
}

TEST(CWButton, CaptionFollowsValueAndTextChanges) {
    CWButton b;
    b.setOffText(QStringLiteral("Hold"));
    b.setOnText(QStringLiteral("Waiting"));
    EXPECT_EQ(b.text(), QStringLiteral("Hold"));
    b.setValue(true);
    EXPECT_EQ(b.text(), QStringLiteral("Waiting"));
    b.setOnText(QStringLiteral("Fired")); // the shown caption changes at once
    EXPECT_EQ(b.text(), QStringLiteral("Fired"));
    b.setOffText(QStringLiteral("Run"));  // not shown while pressed
    EXPECT_EQ(b.text(), QStringLiteral("Fired"));
    b.setValue(false);
    EXPECT_EQ(b.text(), QStringLiteral("Run"));
}

TEST(CWButton, MouseUpFollowsTheValueChangeAndRightClickDoesNotToggle) {
    ShownButton f;
    QStringList log;
    QObject::connect(&f.b, &CWButton::valueChanged, [&](bool v) { log << QStringLiteral("value %1").arg(v); });
    QObject::connect(&f.b, &CWButton::mouseUp, [&](int button, int shift, int, int) {
        log << QStringLiteral("up %1 %2 value %3").arg(button).arg(shift).arg(f.b.value());
    });

    QTest::mouseClick(&f.b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(&f.b, Qt::RightButton, Qt::ShiftModifier, QPoint(10, 10));

    EXPECT_EQ(log, (QStringList{"value 1", "up 1 0 value 1", "up 2 1 value 1"}));
}

TEST(CWButton, HandlerThatDisablesTheButtonStopsItsMouseUp) {
    ShownButton f;
    QSignalSpy up(&f.b, &CWButton::mouseUp);
    QObject::connect(&f.b, &CWButton::valueChanged, [&] { f.b.setEnabled(false); });
    QTest::mouseClick(&f.b, Qt::LeftButton);
    EXPECT_TRUE(f.b.value());
    EXPECT_EQ(up.count(), 0);
}

TEST(CWButton, MomentaryModeIsPressedOnlyWhileHeld) {
    ShownButton f;
    f.b.setMode(CWButton::Mode::Momentary);
    QSignalSpy spy(&f.b, &CWButton::valueChanged);
    QTest::mousePress(&f.b, Qt::LeftButton);
    EXPECT_TRUE(f.b.value());
    QTest::mouseRelease(&f.b, Qt::LeftButton);
    EXPECT_FALSE(f.b.value());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());

    // Let go off the button, the press is taken back: Value goes false, but
    // a handler that acts on the release (Save, Expert, the clears) hears
    // nothing of it, and no mouse-up follows.
    QSignalSpy up(&f.b, &CWButton::mouseUp);
    QTest::mousePress(&f.b, Qt::LeftButton);
    QTest::mouseRelease(&f.b, Qt::LeftButton, Qt::NoModifier, QPoint(-10, 20));
    EXPECT_FALSE(f.b.value());
    ASSERT_EQ(spy.count(), 3);
    EXPECT_TRUE(spy[2][0].toBool());
    EXPECT_EQ(up.count(), 0);
}

// A disabled button keeps its caption readable on either face; a busy
// caption ("Cycling...") stands on the pressed, coloured face.
TEST(CWButton, DisabledCaptionStaysReadableOnBothFaces) {
    const auto lum = [](const QColor& c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); };
    for (bool pressed : {false, true}) {
        SCOPED_TRACE(pressed);
        CWButton b(QStringLiteral("Power Cycle"), QStringLiteral("Cycling..."));
        b.resize(170, 100);
        b.setValue(pressed);
        b.setEnabled(false);
        const QImage img = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Along the middle row: the caption's strokes against the face.
        const int y = img.height() / 2;
        const double face = lum(img.pixelColor(8, y));
        double most = 0;
        for (int x = 8; x < img.width() - 8; ++x) most = std::max(most, std::abs(lum(img.pixelColor(x, y)) - face));
        EXPECT_GT(most, 60);
    }
}

TEST(CWButton, PaintsBothStatesWithAndWithoutPictures) {
    CWButton b(QStringLiteral("Off"), QStringLiteral("On"));
    b.resize(90, 40);
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    b.setOnImage(pm);
    b.setOffImage(pm);
    const QImage off = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    b.setValue(true);
    const QImage on = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto redPixels = [](const QImage& img) {
        const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) n += rgb.pixelColor(x, y) == QColor(Qt::red);
        return n;
    };
    EXPECT_EQ(redPixels(on), 0); // pictures hidden
    b.setImageVisible(true);
    b.setEnabled(false);
    // The picture, scaled to the button's height (34 of 40 pixels), is drawn
    // also on a disabled button; only the caption may cover some of it.
    EXPECT_GT(redPixels(b.grab().toImage()), 34 * 34 / 2);
    // The pressed face has the pressed colour, the released face the
    // released one (beside the caption, at mid-height).
    const auto distance = [](const QColor& a, const QColor& c) {
        return std::abs(a.red() - c.red()) + std::abs(a.green() - c.green()) + std::abs(a.blue() - c.blue());
    };
    const QPoint face(6, 20);
    EXPECT_LT(distance(on.pixelColor(face), b.onColor()), distance(on.pixelColor(face), b.offColor()));
    EXPECT_LT(distance(off.pixelColor(face), b.offColor()), distance(off.pixelColor(face), b.onColor()));
}

} // namespace
