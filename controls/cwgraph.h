#pragma once
// CWGraph: the window's graph, a QCustomPlot with numbered parts.
//
//   Plots(1..8)       traces; each draws its y values against x values on the
//                     time axis and one y axis (YAxis, 2..8).
//   Axes(1..8)        axis 1 the x (time) axis, axes 2..8 the y axes. The
//                     time axis holds serial day numbers (days since
//                     30 December 1899, local time) and labels them as dates.
//   Cursors(1..2)     horizontal level lines (YPosition on their y axis).
//   Annotations(1..8) captions at pixel positions in the graph.
//
// Axis Minimum and Maximum are set one at a time: both ends are stored and
// applied as a pair once the minimum lies below the maximum, so a new range
// entirely above or below the old one can be set in either order. Equal ends
// show a small range around that value. Setting either end turns AutoScale
// off; AutoScale on fits the axis to the data of the plots on it (and the
// stored ends then follow the fitted range).
//
// Events (none while the graph is disabled):
//   doubleClicked()
//   mouseButtonPressed(button, shift, x, y)  button 1 left, 2 right,
//       4 middle; shift bits 1 Shift, 2 Ctrl, 4 Alt; x and y in pixels from
//       the graph's top-left corner, the same units as width() and height().
//   keyPressed(keyCode)  key codes 32 space, 37 left, 38 up, 39 right,
//       40 down, 48-57 digits, 65-90 letters, 112-123 F1-F12, 13 Enter,
//       27 Escape, 8 Backspace, 9 Tab, 46 Delete; other keys are not reported.
//   plotMouseMoved(x, y, plotIndex)  the pointer moves over a visible trace:
//       the data point nearest to it and the plot index counted from 0.
//   cursorMoved(index, yPosition)  the user dragged a cursor (TrackMode 2).
//
// TrackMode: 1 normal; 2 while a one-shot cursor is armed: a press within a
// few pixels of a visible cursor grabs it and drags its level instead of
// being reported as a press.
//
// Pens are one pixel wide: wider pens make QCustomPlot's adaptive sampling
// far slower on long traces. A dashed plot (LineStyle 2) draws its line and
// its circle markers in two-pixel dashes, so a plot beneath it shows through. The area fill of a dense trace (plot option 7,
// a vertex or more per pixel column) is drawn column by column, the same
// pixels as QCustomPlot's polygon fill in a fraction of its time.
#include <qcustomplot.h>

#include <QColor>
#include <QFont>
#include <QString>
#include <QVector>
#include <QList>
#include <QPair>
#include <array>
#include <initializer_list>
#include <span>

class CWGraph;

// A trace of the graph; a light handle (copy freely). A handle to a plot
// that does not exist reads defaults and ignores writes.
class CWGraphPlot {
public:
    // LineStyle codes.
    static constexpr int kLineNone = 0;
    static constexpr int kLineSolid = 1;
    static constexpr int kLineDash = 2;    // a line of dashes: a curve beneath shows between them
    static constexpr int kLineSteps = 3;   // the data view's style: steps
    // PointStyle codes.
    static constexpr int kPointNone = 0;
    static constexpr int kPointCircle = 1; // the data view's markers
    static constexpr int kPointDot = 21;   // point markers
    // Boolean plot options by number.
    static constexpr int kOptionFill = 7;        // area below the trace filled
    static constexpr int kOptionSmooth = 8;      // antialiased drawing
    static constexpr int kOptionAutoScale = 12;  // data counts for AutoScale (on by default)

    CWGraphPlot() = default;
    CWGraphPlot(CWGraph* g, int index) : g_(g), index_(index) {}
    bool isValid() const;
    int index() const { return index_; } // 1-based

    bool visible() const;
    void setVisible(bool on);
    int lineStyle() const;
    void setLineStyle(int code);
    int pointStyle() const;
    void setPointStyle(int code);
    int yAxis() const;                   // 2..8
    void setYAxis(int axisIndex);
    QColor color() const;
    void setColor(const QColor& c);
    QString name() const;
    void setName(const QString& name);
    bool option(int number) const;
    void setOption(int number, bool on);

    // Replaces the plot's data: y[i] against x[i] for i below the shorter
    // length. Values that are not numbers leave gaps.
    void plotXY(std::span<const double> x, std::span<const double> y);
    void plotXY(const QVector<double>& x, const QVector<double>& y);
    // Adds one point after the data already drawn, in constant time when x
    // is not below the last x (a growing time series); otherwise it is
    // inserted in order. An x that is not a number is left out.
    void appendXY(double x, double y);
    void clearData();
    int pointCount() const;
    // The data as stored (sorted by x).
    QVector<double> xData() const;
    QVector<double> yData() const;

    QCPGraph* qcpGraph() const;

private:
    CWGraph* g_ = nullptr;
    int index_ = 0;
};

// An axis; a light handle.
class CWGraphAxis {
public:
    CWGraphAxis() = default;
    CWGraphAxis(CWGraph* g, int index) : g_(g), index_(index) {}
    bool isValid() const;
    int index() const { return index_; } // 1-based

    double minimum() const;
    void setMinimum(double v);
    double maximum() const;
    void setMaximum(double v);
    // Both ends at once.
    void setRange(double minimum, double maximum);
    bool autoScale() const;
    void setAutoScale(bool on);
    // Tick spacing; 0 lets the axis choose.
    double majorTicks() const;
    void setMajorTicks(double spacing);
    double minorTicks() const;
    void setMinorTicks(double spacing);
    void setTicks(double major, double minor);
    // A unit written after every number label (" ms"); empty for none.
    // Labels shown as dates take none.
    QString unit() const;
    void setUnit(const QString& unit);
    bool visible() const;
    void setVisible(bool on);
    // Grid lines at the major ticks, drawn while the axis is shown (the
    // time axis and axis 2 have them at first).
    bool gridVisible() const;
    void setGridVisible(bool on);
    QString caption() const;
    void setCaption(const QString& text);
    // The colour of the axis line, ticks, numbers and caption.
    QColor color() const;
    void setColor(const QColor& c);
    // The range on screen (differs from the stored ends while they disagree).
    double shownMinimum() const;
    double shownMaximum() const;

    QCPAxis* qcpAxis() const;

private:
    CWGraph* g_ = nullptr;
    int index_ = 0;
};

// A cursor: a horizontal level line; a light handle.
class CWGraphCursor {
public:
    CWGraphCursor() = default;
    CWGraphCursor(CWGraph* g, int index) : g_(g), index_(index) {}
    bool isValid() const;
    int index() const { return index_; } // 1-based

    double yPosition() const;
    void setYPosition(double y);
    bool visible() const;
    void setVisible(bool on);
    int yAxis() const;                   // 2..8; cursor 1 on axis 2, cursor 2 on axis 3
    void setYAxis(int axisIndex);
    QColor color() const;
    void setColor(const QColor& c);

private:
    CWGraph* g_ = nullptr;
    int index_ = 0;
};

// An annotation: a caption at a pixel position; a light handle.
class CWGraphAnnotation {
public:
    CWGraphAnnotation() = default;
    CWGraphAnnotation(CWGraph* g, int index) : g_(g), index_(index) {}
    bool isValid() const;
    int index() const { return index_; } // 1-based

    bool visible() const;
    void setVisible(bool on);
    // Grid lines at the major ticks, drawn while the axis is shown (the
    // time axis and axis 2 have them at first).
    bool gridVisible() const;
    void setGridVisible(bool on);
    QString caption() const;             // Caption text
    void setCaption(const QString& text);
    // The caption's top-left corner in pixels from the graph's top-left; x()
    // and y() keep the position as set. Captions are drawn inside the plot
    // area: one that would run past its right edge is moved left to end
    // there, and when the lowest shown caption would reach below the plot
    // area (into the time axis's labels) the shown captions, a column of
    // value labels, are drawn closer together from the top one down so that
    // the lowest ends there. shownRect() is the caption's box as drawn.
    double x() const;
    void setX(double px);
    double y() const;
    void setY(double px);
    void setPosition(double xPx, double yPx);
    QRectF shownRect() const;
    QColor color() const;
    void setColor(const QColor& c);
    QFont font() const;
    void setFont(const QFont& f);

private:
    CWGraph* g_ = nullptr;
    int index_ = 0;
};

class CWGraph : public QCustomPlot {
    Q_OBJECT

public:
    static constexpr int kPlotCount = 8;
    static constexpr int kAxisCount = 8;
    static constexpr int kCursorCount = 2;
    static constexpr int kAnnotationCount = 8;

    explicit CWGraph(QWidget* parent = nullptr);
    ~CWGraph() override;

    CWGraphPlot plots(int index) { return CWGraphPlot(this, index); }
    CWGraphAxis axes(int index) { return CWGraphAxis(this, index); }
    CWGraphCursor cursors(int index) { return CWGraphCursor(this, index); }
    CWGraphAnnotation annotations(int index) { return CWGraphAnnotation(this, index); }

    int trackMode() const { return trackMode_; }
    void setTrackMode(int mode);

    // Empties the data of every plot (styles, axes, cursors stay).
    void clearData();
    // Redraws now (the window's Refresh). The graph draws each change once:
    // a setter asks for a redraw when control returns to the event loop,
    // and a refresh (or any other redraw) before then takes its place.
    void refresh();
    // Every axis back to its first look: axes 1 and 2 shown with grid
    // lines, 3 to 8 hidden, one colour, no caption, no unit, ticks chosen by the axis,
    // time labels as XLabels::Auto (ranges and AutoScale stay). A view that labels axes of its own
    // starts from here.
    // (It also draws the plots in their numbers' order again and hides the
    // key.)
    void resetAxes();

    // The named plots are drawn over the others, the last named topmost;
    // the rest keep their numbers' order beneath. Cursors and captions stay
    // above every plot.
    void setPlotsOnTop(std::initializer_list<int> plots);
    // A key in the plot area's top left corner: each entry names a plot in
    // the plot's colour, beside a sample of its line. It names only the
    // plots shown and follows their visibility (a plot switched off leaves
    // the key, and comes back to its place in it); none shown, or no
    // entries, hides it.
    void setLegend(const QList<QPair<int, QString>>& entries);

    // Colours of the plot area and of the graph around it.
    void setPlotAreaColor(const QColor& c);
    void setFrameColor(const QColor& c);
    void setGridVisible(bool on);

    // Format of the time axis labels (QDateTime form), "MM/dd/yy\nhh:mm:ss"
    // by default.
    QString timeFormat() const { return timeFormat_; }
    void setTimeFormat(const QString& f);

    // How axis 1 labels its ticks. Auto: as dates while the range shown lies
    // at or after 1 January 1901 (serial day 367), as plain numbers below
    // (the scope's sample numbers).
    enum class XLabels { Auto, Dates, Numbers };
    XLabels xLabels() const { return xLabels_; }
    void setXLabels(XLabels mode);

signals:
    void doubleClicked();
    void mouseButtonPressed(int button, int shift, double x, double y);
    void keyPressed(int keyCode);
    void plotMouseMoved(double x, double y, int plotIndex);
    void cursorMoved(int index, double yPosition);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The widget's font (setFont) is the font of the axis labels.
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class CWGraphPlot;
    friend class CWGraphAxis;
    friend class CWGraphCursor;
    friend class CWGraphAnnotation;

    struct PlotState {
        QCPGraph* graph = nullptr;
        int lineStyle = 1;
        int pointStyle = 0;
        int yAxis = 2;
        QColor color;
        std::array<bool, 33> options{};
    };
    struct AxisState {
        QCPAxis* axis = nullptr;
        double wantMin = 0, wantMax = 10;
        bool autoScale = false;
        double major = 0, minor = 0;
        QString unit;
    };
    struct CursorState {
        QCPItemStraightLine* line = nullptr;
        double y = 0;
        int yAxis = 2;
    };
    struct AnnotationState {
        QCPItemText* text = nullptr;
        double x = 0, y = 0;
    };

    void applyPlotStyle(int i);
    void applyAxisRange(int i);
    void applyAxisTicks(int i);
    void autoScaleAxes();
    void placeCursor(int i);
    void placeAnnotations(bool queue = true);
    void queueReplot();
    void runQueuedReplot();
    // The key's items anew: the entries of setLegend whose plots are shown.
    void showLegend();
    void fitTimeLabels();
    int cursorNear(double ypx) const;

    std::array<PlotState, kPlotCount> plots_{};
    QList<QPair<int, QString>> legendEntries_;
    std::array<AxisState, kAxisCount> axes_{};
    std::array<CursorState, kCursorCount> cursors_{};
    std::array<AnnotationState, kAnnotationCount> annotations_{};
    int trackMode_ = 1;
    int dragCursor_ = 0;
    bool replotPending_ = false;   // a redraw is asked for and none has run since
    XLabels xLabels_ = XLabels::Auto;
    QString timeFormat_;
};
