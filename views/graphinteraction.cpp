/*
 * Turns a user's clicks, keys and pointer moves on a CWGraph into changes of its axis ranges,
 * size, trace styles and tooltip. The range rules are pure functions over AxisRange, and the
 * handlers only read and write through them. GraphInteraction reads the window only through
 * GraphHost callbacks, each checked by is() or a null test before it is called, so a host may
 * leave any of them empty. Axis 1 is time and axes 2 to kAxisCount are the y axes.
 */
#include "views/graphinteraction.h"

#include "controls/cwgraph.h"
#include "controls/serialday.h"
#include "core/numfmt.h"

#include <cmath>

namespace views {

// The distances from the time under the pointer to each edge are halved or doubled, so that time
// keeps its fraction of the span: 0..100 at fx 0.25 with the left button gives 12.5..62.5, and 25
// is still a quarter in. A non-finite fx, as from a zero width, leaves the range as it is.
AxisRange zoomTimeAxis(AxisRange r, double fx, int button) {
    if (!std::isfinite(fx)) return r;
    const double span = r.maximum - r.minimum;
    const double c = r.minimum + fx * span;
    const double left = c - r.minimum, right = r.maximum - c;
    if (button == kLeftButton) return {c - left / 2, c + right / 2};
    if (button == kRightButton) return {c - 2 * left, c + 2 * right};
    return r;
}

// Unlike the time axis, the result is centred on yc: 0..100 at fy 0.75 gives 50..100 with the left
// button and -125..275 with the right.
AxisRange zoomValueAxis(AxisRange r, double fy, int button) {
    if (!std::isfinite(fy)) return r;
    const double s = r.maximum - r.minimum;
    const double yc = r.minimum + fy * s;
    if (button == kLeftButton) return {yc - s / 4, yc + s / 4};
    if (button == kRightButton) return {yc - 2 * s, yc + 2 * s};
    return r;
}

// Any negative direction pans back, and zero or positive pans forward: 0..50 with +1 gives 5..55.
AxisRange panAxis(AxisRange r, int direction) {
    const double step = (r.maximum - r.minimum) / 10 * (direction < 0 ? -1 : 1);
    return {r.minimum + step, r.maximum + step};
}

QString graphUnit(int plotIndex, bool maxMinGraph) {
    static const char* const plain[] = {"V", "A", "W", "V", "Hz", "", "", "kWh"};
    static const char* const maxMin[] = {"V", "A Max", "W Max", "V", "Hz", "V Min", "V Max", "kWh"};
    // An index outside 0..7 gives an empty unit instead of reading past the tables.
    if (plotIndex < 0 || plotIndex > 7) return QString();
    return QString::fromLatin1((maxMinGraph ? maxMin : plain)[plotIndex]);
}

QString graphToolTip(double x, double y, int plotIndex, bool scopeView, bool maxMinGraph) {
    const QString unit = graphUnit(plotIndex, maxMinGraph);
    if (scopeView) return core::formatNumber(y, u"###0.0##") + QLatin1Char(' ') + unit;
    return controls::formatSerialDay(x, QStringLiteral("MM/dd/yy HH:mm:ss")) + QStringLiteral("  ") +
           core::formatNumber(y, u"###0.##0") + QLatin1Char(' ') + unit;
}

GraphInteraction::GraphInteraction(CWGraph* graph, GraphHost host, QObject* parent)
    : QObject(parent), g_(graph), h_(std::move(host)) {
    connect(g_, &CWGraph::doubleClicked, this, &GraphInteraction::doubleClick);
    connect(g_, &CWGraph::mouseButtonPressed, this, &GraphInteraction::mousePress);
    connect(g_, &CWGraph::keyPressed, this, &GraphInteraction::keyPress);
    connect(g_, &CWGraph::plotMouseMoved, this, &GraphInteraction::plotMove);
}

void GraphInteraction::doubleClick() {
    if (!h_.graphSize || !h_.innerSize || !h_.setGraphSize) return;
    const float height = float(h_.graphSize().height());
    const float inner = float(h_.innerSize().height());
    // A height within 2 units of the inner height counts as already filling the window.
    if (inner - 2 <= height && height <= inner + 2) {
        // Back to the graph's own size, when one was kept.
        if (h_.savedWidth && h_.savedHeight && *h_.savedWidth > 0 && *h_.savedHeight > 0)
            h_.setGraphSize(*h_.savedWidth, *h_.savedHeight);
    } else {
        // The size is saved only when the graph grows to fill the window, so a second double-click
        // can restore it.
        if (h_.savedHeight) *h_.savedHeight = int(core::roundHalfEvenToInt(height));
        if (h_.savedWidth) *h_.savedWidth = int(core::roundHalfEvenToInt(float(h_.graphSize().width())));
        h_.setGraphSize(h_.innerSize().width(), inner);
    }
    if (h_.placeLabels) h_.placeLabels();
}

void GraphInteraction::mousePress(int button, int shift, double x, double y) {
    if (is(h_.scopeRunning)) return;
    if (button != kLeftButton && button != kRightButton) return;
    const double w = g_->width(), h = g_->height();
    // This also rejects NaN sizes before x / w and y / h are computed.
    if (!(w > 0) || !(h > 0)) return;
    CWGraphAxis time = g_->axes(1);
    const AxisRange t = zoomTimeAxis({time.minimum(), time.maximum()}, x / w, button);
    time.setRange(t.minimum, t.maximum);
    // The time axis is zoomed for both buttons. The y axes zoom only when Shift is the sole
    // modifier.
    if (shift != kShiftAlone) return;
    // The press y grows downward, so it is flipped to give 0 at the bottom.
    const double fy = 1 - y / h;
    for (int a = 2; a <= CWGraph::kAxisCount; ++a) {
        CWGraphAxis axis = g_->axes(a);
        const AxisRange r = zoomValueAxis({axis.minimum(), axis.maximum()}, fy, button);
        axis.setRange(r.minimum, r.maximum);
    }
}

void GraphInteraction::keyPress(int keyCode) {
    switch (keyCode) {
    case kKeySpace:
        if (is(h_.dataMode)) return;
        for (int k = 1; k <= CWGraph::kPlotCount; ++k) {
            CWGraphPlot p = g_->plots(k);
            // Only solid and no-line traces swap. A trace in any other style keeps it.
            if (p.lineStyle() == CWGraphPlot::kLineSolid) {
                p.setLineStyle(CWGraphPlot::kLineNone);
                p.setPointStyle(CWGraphPlot::kPointDot);
            } else if (p.lineStyle() == CWGraphPlot::kLineNone) {
                p.setLineStyle(CWGraphPlot::kLineSolid);
                p.setPointStyle(CWGraphPlot::kPointNone);
            }
        }
        return;
    case kKeyUp:
    case kKeyDown:
        for (int a = 2; a <= CWGraph::kAxisCount; ++a) {
            CWGraphAxis axis = g_->axes(a);
            const AxisRange r = panAxis({axis.minimum(), axis.maximum()}, keyCode == kKeyUp ? 1 : -1);
            axis.setRange(r.minimum, r.maximum);
        }
        return;
    case kKeyLeft:
    case kKeyRight: {
        CWGraphAxis time = g_->axes(1);
        const AxisRange r = panAxis({time.minimum(), time.maximum()}, keyCode == kKeyRight ? 1 : -1);
        time.setRange(r.minimum, r.maximum);
        return;
    }
    default: return;
    }
}

void GraphInteraction::plotMove(double x, double y, int plotIndex) {
    // The scope format applies when the scope is shown, even if it is not running.
    const bool scope = is(h_.scopeRunning) || is(h_.scopeShown);
    const bool maxMin = is(h_.maxMinShown) && is(h_.dataMode);
    g_->setToolTip(graphToolTip(x, y, plotIndex, scope, maxMin));
}

} // namespace views
