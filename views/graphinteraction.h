#pragma once
// What the user does with a graph, the same in every view that draws on it
// (live chart, scope, data view): a double-click switches the graph between
// its own size and the window's whole inner area; a mouse press zooms the
// time axis around the pointer (left in, right out) and, with Shift alone,
// every y axis too; the arrow keys pan by a tenth of the span; the space bar
// switches every trace between a line and point markers (not in the data
// view); moving over a trace shows its time, value and unit as the tooltip.
//
// The rules are plain functions over axis ranges (tested on their own);
// GraphInteraction attaches them to a CWGraph's events. The handlers change
// only the graph's size, axis ranges, trace styles and tooltip: views that
// set their axes on every sample or frame overwrite zoom and pan then.
#include <QObject>
#include <QSizeF>
#include <QString>
#include <functional>

class CWGraph;

namespace views {

struct AxisRange {
    double minimum = 0, maximum = 0;
    bool operator==(const AxisRange&) const = default;
};

// Mouse buttons and shift state as the graph reports them.
inline constexpr int kLeftButton = 1, kRightButton = 2;
inline constexpr int kShiftAlone = 1;
// Key codes as the graph reports them.
inline constexpr int kKeySpace = 32, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

// The time axis zoomed at fraction fx (0 left edge .. 1 right edge) of the
// graph's width: the time under the pointer stays there; the left button
// halves the span, the right doubles it, any other button changes nothing.
AxisRange zoomTimeAxis(AxisRange r, double fx, int button);
// A y axis zoomed at fraction fy (0 bottom .. 1 top) of the graph's height,
// centred on the value there: the left button halves the span, the right
// makes it four times as large.
AxisRange zoomValueAxis(AxisRange r, double fy, int button);
// An axis moved by a tenth of its span: +1 towards larger values, -1 back.
AxisRange panAxis(AxisRange r, int direction);

// The unit of a trace by its plot index (0 for plot 1); the data view's
// graph of maxima and minima names some of its traces differently.
QString graphUnit(int plotIndex, bool maxMinGraph);
// The tooltip over a trace: in the scope view the value and unit, elsewhere
// the time (a serial day number) as "MM/dd/yy hh:mm:ss", two blanks, the
// value and the unit.
QString graphToolTip(double x, double y, int plotIndex, bool scopeView, bool maxMinGraph);

// What the handlers read of the window.
struct GraphHost {
    std::function<bool()> scopeRunning;   // the scope's capture loop runs
    std::function<bool()> scopeShown;     // the scope view is shown (its channel button)
    std::function<bool()> dataMode;       // the data view is active
    std::function<bool()> maxMinShown;    // the data view's graph of maxima and minima
    // The graph's and the window's inner size in layout units; setting the
    // graph's size keeps it at the window's top-left corner.
    std::function<QSizeF()> graphSize;
    std::function<QSizeF()> innerSize;
    std::function<void(double width, double height)> setGraphSize;
    // Places the value labels after a size change.
    std::function<void()> placeLabels;
    // The graph's own size while it fills the window (whole layout units).
    int* savedWidth = nullptr;
    int* savedHeight = nullptr;
};

class GraphInteraction : public QObject {
    Q_OBJECT
public:
    // Connects to the graph's events; lives as long as `parent`.
    GraphInteraction(CWGraph* graph, GraphHost host, QObject* parent = nullptr);

    void doubleClick();
    void mousePress(int button, int shift, double x, double y);
    void keyPress(int keyCode);
    void plotMove(double x, double y, int plotIndex);

private:
    bool is(const std::function<bool()>& f) const { return f && f(); }

    CWGraph* g_;
    GraphHost h_;
};

} // namespace views
