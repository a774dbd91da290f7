#pragma once
// CWSlide: a painted meter slide.
//
// A scale (Axis: Minimum, Maximum, AutoScale, major and minor tick spacing)
// with one or more pointers (Pointers(1..n): PointerValue, ReadoutOn 1/0,
// PointerColor). Pointers are drawn as filled bars from the scale's start,
// the largest first (of equal ones the higher index first, so the lower one
// shows), so stacked running values (the event slide's seven pointers) show
// as coloured segments; a single pointer reads as a bar meter.
// SlideColor is the colour of the slide's track. The track keeps a fifth of
// the slide's breadth (at least 4 px), and the room its readout needs,
// however small the slide and however large its font: the scale's labels
// shrink (the readout with them), then they and the ticks give way, so a
// reading is always drawn.
//
// Value is the value of pointer 1. Values outside the scale are clamped to it
// (with AutoScale on, the scale grows to take them instead); never an error.
// A value that is not a number is taken as the scale's minimum.
//
// Events: clicked() on a left click; valueChanged(value) on every change of
// pointer 1's value, by code or by the user dragging an interactive slide;
// pointerValueChanged(index, value) for any pointer. None of them is emitted
// while the slide is disabled.
//
// The readout: when readoutVisible() is set, the slide paints pointer 1's
// value followed by unitText() as it stands (" V" gives "121.0 V") while its
// ReadoutOn is 1, and the unit alone while it is 0, in the font of the
// scale's numbers (smaller where the track is short), its letters a pixel
// inside the track's border; a track too short even for the smallest
// readable size shows none (a readout is never drawn cut off or over the
// border). Off by default (the window's value labels show the reading).
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <vector>

class CWSlide;

// A pointer of a slide; a light handle (copy freely). A handle to a pointer
// that does not exist reads 0 / black and ignores writes.
class CWSlidePointer {
public:
    CWSlidePointer() = default;
    CWSlidePointer(CWSlide* slide, int index) : slide_(slide), index_(index) {}

    bool isValid() const;
    int index() const { return index_; } // 1-based

    double value() const;                 // PointerValue
    void setValue(double v);
    int readoutOn() const;                // ReadoutOn: 1 shown, 0 unit only
    void setReadoutOn(int on);
    QColor color() const;                 // PointerColor
    void setColor(const QColor& c);

private:
    CWSlide* slide_ = nullptr;
    int index_ = 0;
};

// The scale of a slide; a light handle.
class CWSlideAxis {
public:
    CWSlideAxis() = default;
    explicit CWSlideAxis(CWSlide* slide) : slide_(slide) {}

    double minimum() const;
    void setMinimum(double v);
    double maximum() const;
    void setMaximum(double v);
    void setRange(double minimum, double maximum);
    bool autoScale() const;
    void setAutoScale(bool on);
    // Tick spacing in scale units; 0 or less means no ticks of that kind.
    double majorTicks() const;
    void setMajorTicks(double spacing);
    double minorTicks() const;
    void setMinorTicks(double spacing);
    void setTicks(double major, double minor);

private:
    CWSlide* slide_ = nullptr;
};

class CWSlide : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QColor slideColor READ slideColor WRITE setSlideColor)

public:
    explicit CWSlide(QWidget* parent = nullptr);
    ~CWSlide() override;

    // Pointer 1's value (the slide's Value).
    double value() const;
    void setValue(double v);

    // The scale.
    CWSlideAxis axis() { return CWSlideAxis(this); }

    // The current pointer (Pointer): pointer 1 unless another was chosen.
    CWSlidePointer pointer() { return CWSlidePointer(this, current_); }
    int pointerIndex() const { return current_; }
    void setPointerIndex(int index);
    // Pointers(i), i from 1 to pointerCount().
    CWSlidePointer pointers(int index) { return CWSlidePointer(this, index); }
    int pointerCount() const { return int(pointers_.size()); }
    // At least 1; new pointers start at the scale's minimum, green, ReadoutOn 1.
    void setPointerCount(int n);

    QColor slideColor() const { return slideColor_; }
    void setSlideColor(const QColor& c);

    Qt::Orientation orientation() const { return orientation_; }
    void setOrientation(Qt::Orientation o);

    // The user may drag pointer 1 with the left mouse button (an interval
    // slide); meters are not interactive.
    bool isInteractive() const { return interactive_; }
    void setInteractive(bool on);
    // A dragged value is rounded to a multiple of this step (0: not rounded).
    double dragStep() const { return dragStep_; }
    void setDragStep(double step);

    // Readout painted by the slide itself.
    bool readoutVisible() const { return readoutVisible_; }
    void setReadoutVisible(bool on);
    QString unitText() const { return unitText_; }
    void setUnitText(const QString& unit);
    // Digit pattern of the readout (core::formatNumber), "##0.0##" by default.
    QString readoutFormat() const { return readoutFormat_; }
    void setReadoutFormat(const QString& pattern);

    // Scale labels shown (numbers at the major ticks).
    bool scaleLabelsVisible() const { return scaleLabels_; }
    void setScaleLabelsVisible(bool on);

    // Whether the scale's numbers are drawn at the present size, and in
    // which font (the slide's own, or smaller where the slide is short of room).
    bool scaleLabelsDrawn() const { return layout().labels; }
    QFont scaleLabelFont() const { return layout().labelFont; }
    // Where the track lies, its border included; a readout's letters stay
    // inside its border with a pixel to spare (readoutRoom).
    QRect trackRect() const;
    static QRect readoutRoom(const QRect& track);

    // Redraws at once (the window's Refresh) what changed since the last
    // paint; a slide that shows its state already is left alone.
    void refresh();

    QSize sizeHint() const override;

signals:
    void clicked();
    void valueChanged(double value);
    void pointerValueChanged(int index, double value);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    friend class CWSlidePointer;
    friend class CWSlideAxis;

    struct Pointer {
        double value = 0;
        int readoutOn = 1;
        QColor color = QColor(0, 255, 0);
    };

    void setPointerValue(int index, double v);
    // Something shown changed: a paint is asked for.
    void changed();
    template <typename T>
    void setAndRepaint(T& field, const T& value);
    double clampToScale(double v);
    void reclampAll();
    double valueAtPixel(const QPoint& p) const;
    // Where the track goes and which parts of the scale are drawn beside it.
    struct Layout {
        QRect track;
        bool ticks = true;
        bool labels = true;
        QFont labelFont;
    };
    Layout layout() const;
    // The breadth of track a readout in `f` needs: its letters, a pixel's
    // gap and the border on either side (0 without a readout).
    int readoutBreadth(const QFont& f) const;
    static constexpr int kReadoutInset = 2;
    // What the last paint drew of a value: the bar's length in pixels, the readout.
    int barLength(double v) const;
    QString readoutText() const;
    bool drawnAlike(int index, double before, double after) const;

    std::vector<Pointer> pointers_;
    int current_ = 1;
    double min_ = 0, max_ = 10;
    bool autoScale_ = false;
    double major_ = 1, minor_ = 0.5;
    QColor slideColor_;
    Qt::Orientation orientation_ = Qt::Horizontal;
    bool interactive_ = false;
    double dragStep_ = 0;
    bool dragging_ = false;
    bool readoutVisible_ = false;
    bool scaleLabels_ = true;
    QString unitText_;
    QString readoutFormat_ = QStringLiteral("##0.0##");
    bool dirty_ = true; // changed since the last paint
    QRect paintedBar_;       // where the last paint put the bars
    QString paintedReadout_; // and the readout it drew

    // The layout and the scale (ticks, labels) as last drawn, kept while
    // what they are drawn from stays the same, so that a paint for a moving
    // value draws the bars and the readout alone.
    struct ScaleCache {
        QSize size;
        qreal dpr = 0;
        Qt::Orientation orientation = Qt::Horizontal;
        double min = 0, max = 0, major = 0, minor = 0;
        bool labels = false;
        bool readout = false;
        QString unit;
        QFont font;
        QColor ink;
        Layout layout;
        QPixmap pixmap; // null: nothing beside the track
        bool valid = false;
    };
    ScaleCache scale_;
    const ScaleCache& scaleCache();
};
