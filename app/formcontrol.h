#pragma once
// Layout capture and rescaling of the window's controls.
//
// Positions are kept in layout units as doubles: the inner area measures
// 10005 units across, and 7864.74 units down with the banner shown (6783.962
// with it hidden) at the moment the units are declared; the unit size stays
// fixed afterwards, so the area's size in units follows the window.
//
// captureLayout records every control's left/top/width/height together with
// the area's size; scaleControls moves and sizes each recorded control by
// the ratio of the present size to the recorded one. The two banner pictures
// are moved, never resized; the right one keeps its right edge at 98 % of
// the inner width (below the left one where the two would meet). Fonts are never touched here;
// a text that no longer fits its control shrinks by itself (controls/textfit.h).
//
// Wiring in the window: declareUnits() after the start-up size is set, then
// captureLayout() and scaleControlsSafe(); from resizeEvent and from
// changeEvent(QEvent::WindowStateChange) call handleResize(windowState()) and,
// when it returns true, place the chart labels again and update(). Set
// uiInterrupted on every resize whatever it returns.
#include <QList>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace app {

// The first inner size of a window designed at `design`: the design itself
// when it fits the screen's free area with `frame` (title bar and borders)
// around it, else the largest size of the design's proportions that does.
// An empty area leaves the design.
QSize fitFirstSize(QSize design, QSize available, QSize frame);

class FormControl {
public:
    static constexpr double kDesignWidthUnits = 10005.0;
    static constexpr double kBannerHeightUnits = 7864.74;
    static constexpr double kShortHeightUnits = 6783.962;

    struct Record {
        QPointer<QWidget> widget;
        double left = 0, top = 0, width = 0, height = 0;  // layout units
    };

    // `area` is the inner area the controls sit on (their parent).
    explicit FormControl(QWidget* area);

    // Declares the area's present size (or `pixels` when given) to measure
    // widthUnits x heightUnits. Moves nothing.
    void declareUnits(double widthUnits, double heightUnits, QSize pixels = QSize());
    double pixelsPerUnitX() const { return ppuX_; }
    double pixelsPerUnitY() const { return ppuY_; }
    // The unit's size in pixels, to set it back after controls were placed
    // in other units.
    QSizeF unitSize() const { return QSizeF(ppuX_, ppuY_); }
    void setUnitSize(QSizeF pixelsPerUnit);

    // Conversions between layout units and the area's pixels.
    QRect toPixels(const QRectF& units) const;
    QRectF toUnits(const QRect& pixels) const;
    // Places a control at a position given in layout units.
    void place(QWidget* w, double left, double top, double width, double height) const;
    void place(QWidget* w, const QRectF& units) const;
    QRectF unitGeometry(const QWidget* w) const;
    // The area's present size in units.
    QSizeF innerSizeUnits() const;

    // The controls to record: by default every direct child widget of the
    // area, in the area's order, except windows and those whose object name
    // contains "Menu". Setting an explicit list replaces that.
    void setControls(const QList<QWidget*>& controls);
    // The banner pictures, left (998) and right (999). Either may be null.
    void setBanners(QWidget* left, QWidget* right);

    void captureLayout();
    // Adds to the record every control that has none yet (placed since the
    // last capture), where it stands now; the other records and the recorded
    // size stay.
    void recordNewControls();
    // False when nothing was done: no capture yet, or an area of zero size.
    bool scaleControls();
    // scaleControls with every failure swallowed (start-up).
    void scaleControlsSafe() noexcept;

    // Controls placed on the layout of an area that measured `from` units
    // (banners excepted) are moved and sized onto the area's present size,
    // as a rescale from that size moves recorded controls. Records nothing.
    void scaleFrom(const QList<QWidget*>& controls, QSizeF from);

    // The window's resize or state change. Minimised (or an area of zero
    // size): nothing moves. Otherwise, whenever the area's size differs from
    // the recorded one: scaleControls then captureLayout, and true.
    bool handleResize(Qt::WindowStates state);

    const QList<Record>& records() const { return records_; }
    QSizeF savedSize() const { return saved_; }  // (0,0) before the first capture
    double ratioX() const { return ratioX_; }
    double ratioY() const { return ratioY_; }
    int lastWindowState() const { return lastState_; } // 0 normal, 1 minimised, 2 maximised

private:
    QList<QWidget*> controlsInOrder() const;
    void remember(QWidget* w, const QRectF& units) const;

    QPointer<QWidget> area_;
    QList<QPointer<QWidget>> explicit_;
    bool useExplicit_ = false;
    QPointer<QWidget> bannerLeft_, bannerRight_;
    double ppuX_ = 1.0, ppuY_ = 1.0;
    QList<Record> records_;
    QSizeF saved_;
    double ratioX_ = 0, ratioY_ = 0;
    int lastState_ = 0;
    // How far the right banner stands below its own place (units): under
    // the left one in a window too narrow for both side by side.
    double rightBannerDrop_ = 0;
    // The unit geometry last set on each control, so that a capture keeps the
    // exact doubles of a control nobody moved since (no drift by rounding).
    mutable QList<QPair<QPointer<QWidget>, QRectF>> lastSet_;
};

} // namespace app
