/*
 * Draws the window's graph on QCustomPlot and lets callers reach its plots, axes, cursors and
 * captions through small handles that carry a 1-based number. CWGraph keeps each item's settings
 * in plots_, axes_, cursors_ and annotations_. A handle checks its number, stores the setting and
 * calls an apply step (applyPlotStyle, applyAxisRange, applyAxisTicks, placeCursor,
 * placeAnnotations), which pushes it into the QCustomPlot objects and usually calls queueReplot,
 * so a burst of changes draws once. New data runs autoScaleAxes, and beforeReplot fits the time
 * labels to the width. Mouse and key events become the window system's button, shift and key codes
 * in signals, and in track mode 2 a cursor can be dragged.
 */
#include "controls/cwgraph.h"
#include "controls/mousecodes.h"

#include "controls/serialday.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Ticks for a graph axis: numbers or serial day numbers shown as dates, at a
// fixed spacing when one is set, else at a spacing the ticker chooses.
class CWTicker : public QCPAxisTicker {
public:
    // mode: 0 numbers, 1 dates, 2 dates from serial day 367 up.
    explicit CWTicker(int mode) : mode_(mode) {}
    // A major spacing of 0 leaves the step to the ticker's own choice; minor counts only when
    // major is set, as getSubTickCount shows.
    void setSpacing(double major, double minor) { major_ = major; minor_ = minor; }
    // The format handed to formatSerialDay for date labels; the default puts the date and the time
    // on two lines.
    void setTimeFormat(const QString& f) { format_ = f; }
    // The mode is read only in generate(), so a change shows from the next redraw.
    void setMode(int mode) { mode_ = mode; }
    // Appended after a blank to number labels, never to date labels.
    void setUnit(const QString& unit) { unit_ = unit; }
    // At a fixed spacing, only every n-th tick (counted from 0) is labelled.
    void setLabelStride(int n) { stride_ = std::max(1, n); }

    // Decides once per pass whether the labels are dates, before the base class asks for the step,
    // sub-ticks and labels: in mode 2 a range from 400 to 500 gives dates, one from 0 to 500 gives
    // numbers.
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override {
        time_ = mode_ == 1 || (mode_ == 2 && range.lower >= 367);
        QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels);
    }

protected:
    // A fixed spacing wins unless it would give more than 200 ticks: a range of 0 to 100 with
    // major 0.25 would give 400, so the ticker's own step is used instead.
    double getTickStep(const QCPRange& range) override {
        const double size = range.size();
        if (major_ > 0 && size / major_ <= 200) return major_;
        if (!time_) return QCPAxisTicker::getTickStep(range);
        // Whole seconds, minutes, hours and days.
        static const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200,
                                       10800, 21600, 43200, 86400, 172800, 432000, 604800, 1209600,
                                       2592000, 7776000, 15552000, 31536000};
        // The wanted step in seconds: the range in days times 86400 over the tick count. One day
        // with 6 ticks wants 14400 s, so the loop picks 21600 s and returns 0.25 day.
        const double want = size * 86400.0 / std::max(1, tickCount());
        for (double s : steps)
            if (s >= want) return s / 86400.0;
        // A range too long for the largest entry falls back to the base step.
        return QCPAxisTicker::getTickStep(range);
    }
    // Sub-ticks come from the fixed spacing only when this step is that spacing, allowing for
    // rounding: major 10 with minor 2 gives lround(5) - 1 = 4 sub-ticks, clamped to 0 to 20.
    int getSubTickCount(double tickStep) override {
        if (major_ > 0 && minor_ > 0 && std::fabs(tickStep - major_) < 1e-12 * std::max(1.0, major_))
            return std::clamp(int(std::lround(major_ / minor_)) - 1, 0, 20);
        // Without a fixed spacing, date ticks carry no sub-ticks.
        if (time_) return 0;
        return QCPAxisTicker::getSubTickCount(tickStep);
    }
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override {
        if (time_) return controls::formatSerialDay(tick, format_);
        // With stride 2 and major 5, tick 10 gives llround(2) % 2 = 0 and is labelled, tick 15
        // gives 3 and is left blank; the tick and its grid line stay.
        if (stride_ > 1 && major_ > 0 && std::llround(tick / major_) % stride_ != 0) return QString();
        QString text = QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
        if (!unit_.isEmpty()) text += QLatin1Char(' ') + unit_;
        return text;
    }

private:
    // 0, 1 or 2, as in the constructor's comment.
    int mode_;
    // Set in generate() and read by the step, sub-tick and label hooks of the same pass.
    bool time_ = false;
    QString unit_;
    // At least 1, as setLabelStride keeps it.
    int stride_ = 1;
    // 0 means no fixed spacing.
    double major_ = 0, minor_ = 0;
    // Used until setTimeFormat gives another.
    QString format_ = QStringLiteral("MM/dd/yy\nhh:mm:ss");
};

using controls::buttonCode;
using controls::shiftCode;

// The window system's key code of a key, 0 for keys it does not report.
int keyCode(int key) {
    // Letters and digits map in order: Qt::Key_C gives 65 + 2 = 67.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 65 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 48 + (key - Qt::Key_0);
    // F1 to F12 follow each other from 112.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space: return 32;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    // The main Enter key and the keypad's give the same code.
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Delete: return 46;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    // A 0 tells keyPressEvent to pass the key on to QCustomPlot.
    default: return 0;
    }
}

// The default colour of axes, ticks and labels, and what resetAxes restores.
const QColor kAxisColour(200, 200, 200);
// Room for one label of the time axis (a date is about 60 pixels wide),
// and about what a y axis with its numbers and caption takes.
constexpr int kTimeLabelPixels = 75;
// Taken off the width for each visible y axis in fitTimeLabels.
constexpr int kYAxisPixels = 70;

// One colour per plot, by its 0-based index.
const QColor kTraceColours[CWGraph::kPlotCount] = {
    QColor(255, 255, 255), QColor(0, 255, 255), QColor(0, 255, 0),   QColor(255, 0, 0),
    QColor(255, 255, 0),   QColor(0, 0, 255),   QColor(255, 0, 255), QColor(255, 128, 0)};

// The constructor gives every axis a CWTicker, which this static cast relies on.
CWTicker* tickerOf(QCPAxis* a) { return static_cast<CWTicker*>(a->ticker().data()); }

// A trace whose area fill is drawn pixel column by pixel column.
//
// QCustomPlot fills the area under a trace with one polygon through every
// vertex of the trace. A long, busy trace (a history of several thousand
// records, several vertices per pixel column) makes that polygon a comb
// of thousands of edges crossing each scan line, and the scan converter
// sorts the crossings of a line one by one: tens of milliseconds per redraw.
// Without antialiasing the polygon fills exactly the pixels whose centres it
// holds, so in each pixel column the fill runs from the base line to the
// trace's level at the column's centre. Those runs are written straight into
// an image that is drawn once, the same pixels in the same colour. Sparse
// traces, antialiased or scaled painting and printing keep the polygon.
class CWPlotGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

    // Drawn before everything else on its layer.
    void toBackOfLayer() { moveToLayer(layer(), true); }

protected:
    // Falls back to QCustomPlot's polygon whenever columnFill declines.
    void drawFill(QCPPainter* painter, QVector<QPointF>* lines) const override {
        if (!columnFill(painter, *lines)) QCPGraph::drawFill(painter, lines);
    }

private:
    // Returns true when the fill is drawn or there is nothing to fill, false when the polygon must
    // be drawn instead.
    bool columnFill(QCPPainter* painter, const QVector<QPointF>& lines) const {
        const QBrush brush = painter->brush();
        // A missing or fully transparent brush fills nothing, so neither path draws.
        if (brush.style() == Qt::NoBrush || brush.color().alpha() == 0) return true;
        // Only a plain solid fill down to the base line on a horizontal key axis, painted on
        // screen untransformed with ordinary blending, matches the polygon pixel for pixel;
        // channel fills, impulses, printing and other blending keep the polygon.
        if (brush.style() != Qt::SolidPattern || channelFillGraph() || lineStyle() == lsImpulse ||
            keyAxis()->orientation() != Qt::Horizontal || painter->modes().testFlag(QCPPainter::pmVectorized) ||
            !painter->transform().isIdentity() || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
            return false;
        // The clip rectangle grown by a pixel on each side, which the image covers.
        const QRect area = clipRect().adjusted(-1, -1, 1, 1);
        // Fewer points than pixel columns: 300 points over a 600-pixel area take the polygon.
        if (area.isEmpty() || lines.size() < area.width()) return false; // sparse: the polygon is cheap
        // The hint must be applied before antialiasing is read, since it is what sets it; an
        // antialiased fill covers partial pixels that whole columns cannot reproduce.
        applyFillAntialiasingHint(painter);
        if (painter->antialiasing()) return false;

        // Rows whose centres lie between the base line and the level y: a
        // centre on the upper edge is outside, one on the lower edge inside,
        // as the scan converter decides.
        const double base = getFillBasePoint(lines.first()).y();
        // Image rows r0 to r1 - 1 are filled. With area.top() 10, base 110 and y 40.3: a = 30.3, b
        // = 100, floor(30.8) = 30 and floor(100.5) = 100, so pixel rows 40 to 109, whose centres
        // 40.5 to 109.5 lie between 40.3 and 110. The clamp keeps rows inside the image.
        const auto rows = [&](double y) {
            const double a = std::min(y, base) - area.top(), b = std::max(y, base) - area.top();
            const int r0 = int(std::clamp(std::floor(a + 0.5), 0.0, double(area.height())));
            const int r1 = int(std::clamp(std::floor(b + 0.5), 0.0, double(area.height())));
            return std::pair(r0, r1);
        };
        // Premultiplied ARGB lets each pixel be written as one word and drawn with the usual
        // blending.
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The colour premultiplied to match the image, so an alpha of 70 stays a translucent fill.
        const QRgb colour = brush.color().rgba64().premultiplied().toArgb32();
        // Row length in pixels; bytesPerLine can include padding, so columns step by this, not by
        // the width.
        const auto stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
        QRgb* const pixels = reinterpret_cast<QRgb*>(image.bits());
        const auto finite = [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
        // Each column centre c + 0.5 within a segment [xa, xb) of the trace
        // (a gap, marked by a point that is not a number, has none).
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            // Each pair of neighbouring points is one segment; a non-finite end, a gap, skips it.
            const QPointF p = lines[i], q = lines[i + 1];
            if (!finite(p) || !finite(q)) continue;
            const double xa = std::min(p.x(), q.x()), xb = std::max(p.x(), q.x());
            // min and max order the ends; a segment with no width holds no column centre.
            if (!(xb > xa)) continue;
            // Column c is inside when xa <= c + 0.5 < xb: xa 3.2 and xb 7.6 give c0 = ceil(2.7) =
            // 3 and c1 = ceil(7.1) - 1 = 7, centres 3.5 to 7.5, then clipped to the area.
            const int c0 = std::max(area.left(), int(std::ceil(xa - 0.5)));
            const int c1 = std::min(area.right(), int(std::ceil(xb - 0.5)) - 1);
            const double slope = (q.y() - p.y()) / (q.x() - p.x());
            for (int c = c0; c <= c1; ++c) {
                // The level at the column centre is interpolated along the segment.
                const auto [r0, r1] = rows(p.y() + slope * (c + 0.5 - p.x()));
                // Starts at row r0 of column c and steps one image row at a time.
                QRgb* px = pixels + qsizetype(r0) * stride + (c - area.left());
                for (int r = r0; r < r1; ++r, px += stride) *px = colour;
            }
        }
        // Drawn once at the area's top-left, in place of the polygon.
        painter->drawImage(area.topLeft(), image);
        return true;
    }
};

} // namespace

// ---- construction ----

CWGraph::CWGraph(QWidget* parent) : QCustomPlot(parent) {
    // Strong focus lets key presses reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // Moves arrive without a button held, which plotMouseMoved needs.
    setMouseTracking(true);
    // Nothing is antialiased and polylines take the fast path; a plot turns smoothing back on with
    // kOptionSmooth.
    setNoAntialiasingOnDrag(true);
    setAntialiasedElements(QCP::aeNone);
    setNotAntialiasedElements(QCP::aeAll);
    setPlottingHint(QCP::phFastPolylines, true);

    const QColor axisColour = kAxisColour;
    setBackground(QColor(0, 0, 0));
    axisRect()->setBackground(QColor(0, 0, 0));

    // axes_[0] is the time axis and axes_[1] the first y axis; the rest are extra left axes,
    // hidden until shown.
    axes_[0].axis = xAxis;
    axes_[1].axis = yAxis;
    for (int i = 2; i < kAxisCount; ++i) {
        axes_[size_t(i)].axis = axisRect()->addAxis(QCPAxis::atLeft);
        axes_[size_t(i)].axis->setVisible(false);
    }
    // QCustomPlot's top and right axes are not used.
    xAxis2->setVisible(false);
    yAxis2->setVisible(false);
    for (int i = 0; i < kAxisCount; ++i) {
        AxisState& a = axes_[size_t(i)];
        // Axis 0 starts in mode 2, dates only from serial day 367 up; the others show numbers.
        a.axis->setTicker(QSharedPointer<QCPAxisTicker>(new CWTicker(i == 0 ? 2 : 0)));
        a.axis->setBasePen(QPen(axisColour, 1));
        a.axis->setTickPen(QPen(axisColour, 1));
        a.axis->setSubTickPen(QPen(axisColour, 1));
        a.axis->setTickLabelColor(axisColour);
        a.axis->setLabelColor(axisColour);
        a.axis->grid()->setPen(QPen(QColor(70, 70, 70), 1, Qt::DotLine));
        // Grids only for the time axis and the first y axis.
        a.axis->grid()->setVisible(i < 2);
        // Each axis starts at 0 to 10.
        a.wantMin = 0;
        a.wantMax = 10;
        applyAxisRange(i);
    }

    for (int i = 0; i < kPlotCount; ++i) {
        PlotState& p = plots_[size_t(i)];
        p.yAxis = i < 6 ? i + 2 : i + 1; // plots 6 and 7 share axis 7
        // p.yAxis is a 1-based axis number, hence yAxis - 1 as the index: plot 0 draws against
        // axes_[1].
        p.graph = new CWPlotGraph(xAxis, axes_[size_t(p.yAxis - 1)].axis);
        p.graph->setAdaptiveSampling(true);
        p.color = kTraceColours[i];
        // Every option off except auto-scale.
        p.options.fill(false);
        p.options[size_t(CWGraphPlot::kOptionAutoScale)] = true;
        applyPlotStyle(i);
    }

    // Hidden until showLegend has entries to show.
    legend->setVisible(false);
    legend->setBrush(QColor(0, 0, 0));
    legend->setBorderPen(QPen(axisColour, 1));
    // The legend stands in the plot area's top-left corner.
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    for (int i = 0; i < kCursorCount; ++i) {
        CursorState& c = cursors_[size_t(i)];
        // Cursor i starts on axis i + 2.
        c.yAxis = i + 2;
        c.line = new QCPItemStraightLine(this);
        c.line->setPen(QPen(i == 0 ? QColor(255, 255, 0) : QColor(0, 255, 255), 1, Qt::DashLine));
        c.line->setClipToAxisRect(true);
        c.line->setVisible(false);
        // Binds the line to its axes at the stored value.
        placeCursor(i);
    }

    for (int i = 0; i < kAnnotationCount; ++i) {
        AnnotationState& a = annotations_[size_t(i)];
        a.text = new QCPItemText(this);
        // Captions are placed in widget pixels, not clipped to the plot area; placeAnnotations
        // sets their coordinates.
        a.text->setClipToAxisRect(false);
        a.text->position->setType(QCPItemPosition::ptAbsolute);
        a.text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        a.text->setColor(Qt::white);
        QFont f(QStringLiteral("Carlito"), 12);
        f.setBold(true);
        a.text->setFont(f);
        a.text->setVisible(false);
        a.text->position->setCoords(0, 0);
    }
    // Captions are fitted to the plot area as each redraw lays it out.
    connect(this, &QCustomPlot::afterLayout, this, [this] { placeAnnotations(false); });
    // Whatever draws the graph draws every change made so far.
    connect(this, &QCustomPlot::beforeReplot, this, [this] {
        // Any redraw, queued or not, satisfies the pending request, so the queued call after it
        // does nothing.
        replotPending_ = false;
        // Fitted just before the redraw lays out the axes, so the labels suit the current width.
        fitTimeLabels();
    });
}

CWGraph::~CWGraph() = default;

// A change draws the graph once: the setters ask for a redraw when control
// returns to the event loop, and any redraw before then (refresh(), a
// resize) takes its place.
void CWGraph::queueReplot() {
    // A second change before the event loop runs adds no second request.
    if (replotPending_) return;
    replotPending_ = true;
    // Queued, so it runs after the current handler and all of its setters have returned.
    QMetaObject::invokeMethod(this, &CWGraph::runQueuedReplot, Qt::QueuedConnection);
}

void CWGraph::runQueuedReplot() {
    // False when another redraw has already run and beforeReplot cleared the flag.
    if (replotPending_) replot();
}

void CWGraph::refresh() { replot(); }

void CWGraph::setTrackMode(int mode) {
    trackMode_ = mode;
    // Leaving drag mode drops the dragged cursor, so its release emits no cursorMoved.
    if (mode != 2) dragCursor_ = 0;
}

void CWGraph::clearData() {
    // Only the data goes: axis ranges stay as they were and autoScaleAxes is not run.
    for (auto& p : plots_) p.graph->data()->clear();
    queueReplot();
}

void CWGraph::setPlotAreaColor(const QColor& c) {
    axisRect()->setBackground(c);
    queueReplot();
}

void CWGraph::setFrameColor(const QColor& c) {
    setBackground(c);
    queueReplot();
}

void CWGraph::setGridVisible(bool on) {
    // Only the time axis and the first y axis; other grids go through CWGraphAxis::setGridVisible.
    axes_[0].axis->grid()->setVisible(on);
    axes_[1].axis->grid()->setVisible(on);
    queueReplot();
}

void CWGraph::setTimeFormat(const QString& f) {
    timeFormat_ = f;
    // An empty format brings back the ticker's default.
    tickerOf(axes_[0].axis)->setTimeFormat(f.isEmpty() ? QStringLiteral("MM/dd/yy\nhh:mm:ss") : f);
    queueReplot();
}

// The time axis's labels take the room they have (the graph's width less
// the y axes shown beside the plot area), so that they do not run into
// each other on a narrow graph: dates choose a longer step, and numbers at
// a fixed spacing are labelled at every second (fourth ...) tick, the grid
// staying at every tick.
void CWGraph::fitTimeLabels() {
    int width = this->width();
    // Axes from index 1 up are y axes beside the plot area: a 600-pixel graph with two of them
    // shown leaves 460.
    for (int i = 1; i < kAxisCount; ++i)
        if (axes_[size_t(i)].axis->visible()) width -= kYAxisPixels;
    width = std::max(width, 1);
    CWTicker* t = tickerOf(xAxis);
    // 460 / 75 gives 6 ticks; the count stays within 2 to 10.
    t->setTickCount(std::clamp(width / kTimeLabelPixels, 2, 10));
    int stride = 1;
    const AxisState& a = axes_[0];
    const QCPRange range = xAxis->range();
    // Labels are thinned only at a fixed spacing.
    if (a.major > 0 && range.size() > 0) {
        // Pixels between major ticks: width 460 and major 10 over a range of 100 give 46.
        const double perTick = width * a.major / range.size();
        const double widest = std::max(std::fabs(range.lower), std::fabs(range.upper));
        // The widest label is taken as the largest multiple of the spacing within the larger end,
        // as 1000 for a range up to 1003 with major 10.
        QString label = QString::number(std::floor(widest / a.major) * a.major);
        if (!a.unit.isEmpty()) label += QStringLiteral(" ") + a.unit;
        // Its width plus 8 pixels of gap. The stride doubles until labelled ticks stand that far
        // apart: 46 pixels against a need of 60 gives stride 2 (92 pixels), at most 16.
        const double need = QFontMetricsF(xAxis->tickLabelFont()).horizontalAdvance(label) + 8;
        while (perTick * stride < need && stride < 16) stride *= 2;
    }
    t->setLabelStride(stride);
}

void CWGraph::resetAxes() {
    for (int i = 0; i < kAxisCount; ++i) {
        AxisState& a = axes_[size_t(i)];
        a.major = a.minor = 0;
        a.unit.clear();
        CWTicker* t = tickerOf(a.axis);
        t->setSpacing(0, 0);
        t->setUnit(QString());
        // Only the time axis and the first y axis stay visible.
        a.axis->setVisible(i < 2);
        a.axis->grid()->setVisible(i < 2);
        a.axis->setLabel(QString());
        // Goes through the handle with the 1-based number, which colours ticks and labels as well
        // and queues a redraw.
        CWGraphAxis(this, i + 1).setColor(kAxisColour);
    }
    // Then automatic x labels, the default drawing order and no legend.
    setXLabels(XLabels::Auto);
    setPlotsOnTop({});
    setLegend({});
}

void CWGraph::setPlotsOnTop(std::initializer_list<int> plots) {
    // Plot numbers from bottom to top: those not named in ascending order, then the named ones in
    // the order given, each once, unknown numbers dropped. setPlotsOnTop({3, 1}) gives 2, 4, 5 and
    // so on, then 3, with 1 on top.
    std::vector<int> order;  // bottom first
    for (int k = 1; k <= kPlotCount; ++k)
        if (std::find(plots.begin(), plots.end(), k) == plots.end()) order.push_back(k);
    for (int k : plots)
        if (k >= 1 && k <= kPlotCount && std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);
    // Each goes to the back of the layer, the topmost first: the plots end
    // in this order ahead of the cursors and captions.
    for (auto k = order.rbegin(); k != order.rend(); ++k)
        static_cast<CWPlotGraph*>(plots_[size_t(*k - 1)].graph)->toBackOfLayer();
    // The new order shows with the next redraw.
    queueReplot();
}

void CWGraph::setLegend(const QList<QPair<int, QString>>& entries) {
    legendEntries_.clear();
    for (const auto& [k, text] : entries) {
        // Numbers outside the plots are skipped.
        if (k < 1 || k > kPlotCount) continue;
        legendEntries_.append({k, text});
        // The text also becomes the plot's name, which the legend item shows.
        plots_[size_t(k - 1)].graph->setName(text);
    }
    showLegend();
}

void CWGraph::showLegend() {
    // Rebuilt from legendEntries_ each time, so a hidden plot gets no entry.
    legend->clearItems();
    legend->setFont(font());
    for (const auto& entry : legendEntries_) {
        const PlotState& p = plots_[size_t(entry.first - 1)];
        if (!p.graph->visible()) continue;
        auto* item = new QCPPlottableLegendItem(legend, p.graph);
        legend->addItem(item);
        item->setFont(font());
        item->setTextColor(p.color);
    }
    // With no entry shown, the legend box is hidden.
    legend->setVisible(legend->itemCount() > 0);
    queueReplot();
}

void CWGraph::setXLabels(XLabels mode) {
    xLabels_ = mode;
    // Numbers, Dates and any other mode (Auto) map to ticker modes 0, 1 and 2.
    tickerOf(axes_[0].axis)->setMode(mode == XLabels::Numbers ? 0 : mode == XLabels::Dates ? 1 : 2);
    queueReplot();
}

// ---- internal application of stored settings ----

void CWGraph::applyPlotStyle(int i) {
    PlotState& p = plots_[size_t(i)];
    QCPGraph* g = p.graph;
    // One pixel: wider pens defeat adaptive sampling.
    QPen pen(p.color, 1);
    // Dash 2 on and 2 off, in pen widths.
    if (p.lineStyle == CWGraphPlot::kLineDash) pen.setDashPattern({2, 2});
    g->setPen(pen);
    switch (p.lineStyle) {
    case CWGraphPlot::kLineNone: g->setLineStyle(QCPGraph::lsNone); break;
    // Each value is held until the next point.
    case CWGraphPlot::kLineSteps: g->setLineStyle(QCPGraph::lsStepLeft); break;
    default: g->setLineStyle(QCPGraph::lsLine); break;
    }
    switch (p.pointStyle) {
    case CWGraphPlot::kPointNone: g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone)); break;
    case CWGraphPlot::kPointCircle:
        // Circles use the line pen, dash included, at 5 pixels; other codes draw a filled 3-pixel
        // disc.
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, pen, Qt::NoBrush, 5));
        break;
    default:
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QPen(p.color, 1), QBrush(p.color), 3));
        break;
    }
    if (p.options[size_t(CWGraphPlot::kOptionFill)]) {
        QColor fill = p.color;
        // The trace colour at alpha 70 of 255, so the grid and other traces show through;
        // CWPlotGraph fills it by columns unless the plot is smoothed.
        fill.setAlpha(70);
        g->setBrush(fill);
    } else {
        g->setBrush(Qt::NoBrush);
    }
    // Smoothing turns antialiasing on for line, points and fill together; an antialiased fill
    // takes the polygon path.
    g->setAntialiased(p.options[size_t(CWGraphPlot::kOptionSmooth)]);
    g->setAntialiasedScatters(p.options[size_t(CWGraphPlot::kOptionSmooth)]);
    g->setAntialiasedFill(p.options[size_t(CWGraphPlot::kOptionSmooth)]);
    queueReplot();
}

void CWGraph::applyAxisRange(int i) {
    AxisState& a = axes_[size_t(i)];
    double lo = a.wantMin, hi = a.wantMax;
    // Non-finite ends leave the axis as it is.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return;
    // The stored ends are applied only once min <= max, so setting a new minimum above the old
    // maximum and then the maximum works in either order.
    if (lo > hi) return; // ends disagree: wait for the other end
    if (lo == hi) {
        // An empty range shows a small one around the value.
        const double half = (i == 0) ? 30.0 / 86400.0 : (lo != 0 ? std::fabs(lo) * 0.05 : 1.0);
        lo -= half;
        hi += half;
    }
    a.axis->setRange(lo, hi);
    queueReplot();
}

void CWGraph::applyAxisTicks(int i) {
    AxisState& a = axes_[size_t(i)];
    // The stored spacings go to the ticker, which decides per pass whether to use them.
    tickerOf(a.axis)->setSpacing(a.major, a.minor);
    queueReplot();
}

void CWGraph::autoScaleAxes() {
    for (int ai = 0; ai < kAxisCount; ++ai) {
        AxisState& a = axes_[size_t(ai)];
        // Axes with a manual range are left alone.
        if (!a.autoScale) continue;
        bool any = false;
        QCPRange r;
        for (const PlotState& p : plots_) {
            if (!p.graph->visible() || !p.options[size_t(CWGraphPlot::kOptionAutoScale)] ||
                p.graph->data()->isEmpty())
                continue;
            // Axis 0 takes every plot's key range; a y axis only plots whose yAxis is its 1-based
            // number ai + 1.
            if (ai != 0 && p.yAxis != ai + 1) continue;
            bool found = false;
            const QCPRange pr = ai == 0 ? p.graph->getKeyRange(found) : p.graph->getValueRange(found);
            if (!found) continue;
            if (!any) r = pr;
            else r.expand(pr);
            any = true;
        }
        // With no contributing plot the wanted range stays as it was.
        if (!any) continue;
        a.wantMin = r.lower;
        a.wantMax = r.upper;
        // A single point gives lo == hi, which applyAxisRange widens.
        applyAxisRange(ai);
    }
}

void CWGraph::placeCursor(int i) {
    CursorState& c = cursors_[size_t(i)];
    QCPAxis* ya = axes_[size_t(c.yAxis - 1)].axis;
    // Both ends on the time axis and the cursor's y axis; x 0 and 1 only give the line a
    // direction, and it is drawn across the whole plot area.
    c.line->point1->setAxes(xAxis, ya);
    c.line->point2->setAxes(xAxis, ya);
    c.line->point1->setCoords(0, c.y);
    c.line->point2->setCoords(1, c.y);
    queueReplot();
}

void CWGraph::placeAnnotations(bool queue) {
    // The plot area as last laid out (the whole graph before the first
    // layout). Captions keep a small margin from its right edge and end
    // above its bottom, where the time axis has its labels.
    const QRect laidOut = axisRect()->rect();
    // Before the first layout the plot area is empty, so the whole widget stands in.
    const QRectF area = laidOut.width() > 0 && laidOut.height() > 0 ? QRectF(laidOut) : QRectF(rect());
    constexpr double margin = 3;
    struct Box {
        AnnotationState* a;
        double x, y, w, h;
    };
    std::vector<Box> boxes;
    for (AnnotationState& a : annotations_) {
        // The caption's size from its font and text.
        const QRectF r = QFontMetricsF(a.text->font())
                             .boundingRect(QRectF(), Qt::TextDontClip | Qt::AlignLeft | Qt::AlignTop, a.text->text());
        // Works on copies: the stored a.x and a.y never change, so a caption goes back to them
        // when there is room.
        Box b{&a, a.x, a.y, r.width(), r.height()};
        const double room = area.right() - margin - b.w;
        // A caption that would pass the right margin is moved left to end there, but not past 0:
        // 120 pixels wide at x 500 in an area ending at 560 moves to 437.
        if (b.x > room) b.x = std::max(0.0, room);
        boxes.push_back(b);
    }
    // The shown captions stand in a column (the chart's value labels): when
    // the lowest would reach below the plot area, the column is drawn closer
    // together from its top caption down so that the lowest ends there.
    double top = 0, lowY = 0, lowH = 0, lowEnd = -1;
    bool any = false;
    for (const Box& b : boxes) {
        // Hidden and empty captions are moved too, but do not shape the column.
        if (!b.a->text->visible() || b.a->text->text().isEmpty()) continue;
        top = any ? std::min(top, b.y) : b.y;
        // lowEnd follows the caption that reaches lowest; lowY and lowH are its top and height.
        if (!any || b.y + b.h > lowEnd) {
            lowEnd = b.y + b.h;
            lowY = b.y;
            lowH = b.h;
        }
        any = true;
    }
    const double bottom = area.bottom() - margin;
    if (any && lowEnd > bottom) {
        // Offsets from the top are scaled by f so the lowest caption ends at bottom: top 10, the
        // lowest at 200 and 20 high, bottom 150 give f = 120 / 190, about 0.63, moving it to 130.
        // A lone caption (lowY == top) gets f = 0.
        const double f = lowY > top ? std::max(0.0, (bottom - lowH - top) / (lowY - top)) : 0.0;
        // Each caption is also kept from ending below bottom and from rising above 0.
        for (Box& b : boxes) b.y = std::max(0.0, std::min(top + (b.y - top) * f, bottom - b.h));
    }
    for (const Box& b : boxes) b.a->text->position->setCoords(b.x, b.y);
    // The afterLayout call passes false, as its redraw is already under way.
    if (queue) queueReplot();
}

// A graph on screen is drawn at its new size at once. The size a hidden
// graph was given arrives as it is shown, and is drawn with the next redraw:
// a view that shows the graph and then draws on it draws it once.
void CWGraph::resizeEvent(QResizeEvent* e) {
    if (isVisible()) {
        QCustomPlot::resizeEvent(e);
    } else {
        // A hidden graph only records its viewport and waits for the queued redraw instead of
        // laying out and drawing now.
        QWidget::resizeEvent(e);
        setViewport(rect());
        queueReplot();
    }
    // Captions are refitted to the new size.
    placeAnnotations();
}

// Returns the 1-based number of the visible cursor whose line is within 6 pixels of ypx, the later
// one on a tie, or 0 for none.
int CWGraph::cursorNear(double ypx) const {
    int best = 0;
    double bestDist = 6;
    for (int i = 0; i < kCursorCount; ++i) {
        const CursorState& c = cursors_[size_t(i)];
        if (!c.line->visible()) continue;
        const double py = axes_[size_t(c.yAxis - 1)].axis->coordToPixel(c.y);
        const double d = std::fabs(py - ypx);
        if (d <= bestDist) { bestDist = d; best = i + 1; }
    }
    return best;
}

// ---- events ----

void CWGraph::mouseDoubleClickEvent(QMouseEvent* e) {
    QCustomPlot::mouseDoubleClickEvent(e);
    // A disabled graph still takes the base handling but emits nothing.
    if (isEnabled()) emit doubleClicked();
}

void CWGraph::mousePressEvent(QMouseEvent* e) {
    QCustomPlot::mousePressEvent(e);
    const QPointF pos = e->position();
    // In track mode 2 a left press near a cursor starts a drag and is not reported as a button
    // press.
    if (trackMode_ == 2 && e->button() == Qt::LeftButton) {
        if (int c = cursorNear(pos.y())) {
            dragCursor_ = c;
            return;
        }
    }
    if (isEnabled()) emit mouseButtonPressed(buttonCode(e->button()), shiftCode(e->modifiers()), pos.x(), pos.y());
}

void CWGraph::mouseReleaseEvent(QMouseEvent* e) {
    QCustomPlot::mouseReleaseEvent(e);
    // The end of a drag reports the cursor's number and its final value once.
    if (dragCursor_) {
        const int c = dragCursor_;
        dragCursor_ = 0;
        emit cursorMoved(c, cursors_[size_t(c - 1)].y);
    }
}

void CWGraph::mouseMoveEvent(QMouseEvent* e) {
    QCustomPlot::mouseMoveEvent(e);
    const QPointF pos = e->position();
    if (dragCursor_) {
        // While dragging, the cursor's value follows the pointer on its own y axis, and nothing
        // else is reported.
        CursorState& c = cursors_[size_t(dragCursor_ - 1)];
        c.y = axes_[size_t(c.yAxis - 1)].axis->pixelToCoord(pos.y());
        placeCursor(dragCursor_ - 1);
        return;
    }
    // Traces are reported only for an enabled graph with the pointer inside the plot area.
    if (!isEnabled() || !axisRect()->rect().contains(pos.toPoint())) return;

    // The nearest visible trace within the selection tolerance.
    int bestPlot = -1;
    // selectTest gives a distance in pixels, or -1 for none; the closest trace within tolerance
    // wins, the later plot on a tie.
    double bestDist = selectionTolerance();
    for (int i = 0; i < kPlotCount; ++i) {
        QCPGraph* g = plots_[size_t(i)].graph;
        if (!g->visible() || g->data()->isEmpty()) continue;
        const double d = g->selectTest(pos, false);
        if (d >= 0 && d <= bestDist) { bestDist = d; bestPlot = i; }
    }
    if (bestPlot < 0) return;

    // The data point of that trace nearest the pointer.
    QCPGraph* g = plots_[size_t(bestPlot)].graph;
    const auto data = g->data();
    const double key = g->keyAxis()->pixelToCoord(pos.x());
    // With expandedRange false, findBegin gives the first point at or just above key; it and its
    // neighbours are the candidates.
    const int at = int(data->findBegin(key, false) - data->constBegin());
    double bestPx = -1, bx = 0, by = 0;
    // At most three points, kept within the data; the nearest on screen by squared pixel distance
    // wins.
    for (int j = std::max(0, at - 1); j <= std::min(data->size() - 1, at + 1); ++j) {
        const QCPGraphData& d = *(data->constBegin() + j);
        const double dx = g->keyAxis()->coordToPixel(d.key) - pos.x();
        const double dy = g->valueAxis()->coordToPixel(d.value) - pos.y();
        const double dd = dx * dx + dy * dy;
        if (!std::isfinite(dd)) continue; // a gap in the trace
        if (bestPx < 0 || dd < bestPx) { bestPx = dd; bx = d.key; by = d.value; }
    }
    // Only gaps near the pointer: nothing is reported.
    if (bestPx < 0) return;
    // The point's own key and value, and the plot's 0-based index.
    emit plotMouseMoved(bx, by, bestPlot);
}

void CWGraph::keyPressEvent(QKeyEvent* e) {
    // Keys with a window-system code are taken and reported while enabled; others go on to
    // QCustomPlot.
    const int code = keyCode(e->key());
    if (code && isEnabled()) {
        e->accept();
        emit keyPressed(code);
        return;
    }
    QCustomPlot::keyPressEvent(e);
}

void CWGraph::changeEvent(QEvent* e) {
    // Tick and caption fonts follow the widget font; the legend takes it up in showLegend.
    if (e->type() == QEvent::FontChange) {
        for (auto& a : axes_) {
            a.axis->setTickLabelFont(font());
            a.axis->setLabelFont(font());
        }
        queueReplot();
    }
    QCustomPlot::changeEvent(e);
}

// ---- plot handle ----

bool CWGraphPlot::isValid() const { return g_ && index_ >= 1 && index_ <= CWGraph::kPlotCount; }
// Null for an invalid handle; the callers below check isValid first.
QCPGraph* CWGraphPlot::qcpGraph() const { return isValid() ? g_->plots_[size_t(index_ - 1)].graph : nullptr; }

bool CWGraphPlot::visible() const { return isValid() && qcpGraph()->visible(); }
void CWGraphPlot::setVisible(bool on) {
    if (!isValid()) return;
    qcpGraph()->setVisible(on);
    // Showing or hiding a plot changes what auto-scaling sees and which legend entries appear.
    g_->autoScaleAxes();
    if (!g_->legendEntries_.isEmpty()) g_->showLegend();
    g_->queueReplot();
}
int CWGraphPlot::lineStyle() const { return isValid() ? g_->plots_[size_t(index_ - 1)].lineStyle : 0; }
void CWGraphPlot::setLineStyle(int code) {
    if (!isValid()) return;
    // The code is stored as given; applyPlotStyle draws unknown line codes as lines.
    g_->plots_[size_t(index_ - 1)].lineStyle = code;
    g_->applyPlotStyle(index_ - 1);
}
int CWGraphPlot::pointStyle() const { return isValid() ? g_->plots_[size_t(index_ - 1)].pointStyle : 0; }
void CWGraphPlot::setPointStyle(int code) {
    if (!isValid()) return;
    // Unknown point codes are drawn as discs.
    g_->plots_[size_t(index_ - 1)].pointStyle = code;
    g_->applyPlotStyle(index_ - 1);
}
int CWGraphPlot::yAxis() const { return isValid() ? g_->plots_[size_t(index_ - 1)].yAxis : 0; }
void CWGraphPlot::setYAxis(int axisIndex) {
    // Only y axes, 2 upward, are taken; axis 1 is the time axis.
    if (!isValid() || axisIndex < 2 || axisIndex > CWGraph::kAxisCount) return;
    auto& p = g_->plots_[size_t(index_ - 1)];
    p.yAxis = axisIndex;
    // The graph is bound to the new axis; auto-scaling is not rerun here.
    p.graph->setValueAxis(g_->axes_[size_t(axisIndex - 1)].axis);
    g_->queueReplot();
}
QColor CWGraphPlot::color() const { return isValid() ? g_->plots_[size_t(index_ - 1)].color : QColor(); }
void CWGraphPlot::setColor(const QColor& c) {
    if (!isValid()) return;
    g_->plots_[size_t(index_ - 1)].color = c;
    g_->applyPlotStyle(index_ - 1);
}
QString CWGraphPlot::name() const { return isValid() ? qcpGraph()->name() : QString(); }
void CWGraphPlot::setName(const QString& name) {
    // The name is set without queueing a redraw or rebuilding the legend.
    if (isValid()) qcpGraph()->setName(name);
}
bool CWGraphPlot::option(int number) const {
    // Option numbers 0 to 32 are stored; any other reads false and is ignored when set.
    if (!isValid() || number < 0 || number >= 33) return false;
    return g_->plots_[size_t(index_ - 1)].options[size_t(number)];
}
void CWGraphPlot::setOption(int number, bool on) {
    if (!isValid() || number < 0 || number >= 33) return;
    g_->plots_[size_t(index_ - 1)].options[size_t(number)] = on;
    g_->applyPlotStyle(index_ - 1);
    // Changing a plot's auto-scale option rescales every auto-scaling axis.
    if (number == kOptionAutoScale) g_->autoScaleAxes();
}

void CWGraphPlot::plotXY(std::span<const double> x, std::span<const double> y) {
    if (!isValid()) return;
    // Values beyond the shorter span are ignored.
    const size_t n = std::min(x.size(), y.size());
    // A point whose x is not a number cannot be placed and is left out; a y
    // that is not a number leaves a gap in the trace.
    QVector<double> keys, values;
    keys.reserve(qsizetype(n));
    values.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i])) continue;
        keys.push_back(x[i]);
        values.push_back(y[i]);
    }
    // Sorted input lets setData skip its sort.
    const bool sorted = std::is_sorted(keys.cbegin(), keys.cend());
    // Replaces the plot's data wholly.
    qcpGraph()->setData(keys, values, sorted);
    g_->autoScaleAxes();
    g_->queueReplot();
}

void CWGraphPlot::plotXY(const QVector<double>& x, const QVector<double>& y) {
    // Views the vectors' storage as spans.
    plotXY(std::span<const double>(x.constData(), size_t(x.size())),
           std::span<const double>(y.constData(), size_t(y.size())));
}

void CWGraphPlot::appendXY(double x, double y) {
    if (!isValid() || !std::isfinite(x)) return;
    // Adds one point in key order; axes rescale right after.
    qcpGraph()->addData(x, y);
    g_->autoScaleAxes();
    g_->queueReplot();
}

void CWGraphPlot::clearData() {
    if (!isValid()) return;
    // The axes keep their range.
    qcpGraph()->data()->clear();
    g_->queueReplot();
}

int CWGraphPlot::pointCount() const { return isValid() ? qcpGraph()->data()->size() : 0; }

// Keys in the container's order; points left out by plotXY never appear.
QVector<double> CWGraphPlot::xData() const {
    QVector<double> out;
    if (!isValid()) return out;
    for (auto it = qcpGraph()->data()->constBegin(); it != qcpGraph()->data()->constEnd(); ++it) out.push_back(it->key);
    return out;
}

QVector<double> CWGraphPlot::yData() const {
    QVector<double> out;
    if (!isValid()) return out;
    for (auto it = qcpGraph()->data()->constBegin(); it != qcpGraph()->data()->constEnd(); ++it) out.push_back(it->value);
    return out;
}

// ---- axis handle ----

bool CWGraphAxis::isValid() const { return g_ && index_ >= 1 && index_ <= CWGraph::kAxisCount; }
QCPAxis* CWGraphAxis::qcpAxis() const { return isValid() ? g_->axes_[size_t(index_ - 1)].axis : nullptr; }

// The wanted ends, which can differ from the shown range when widened or while one end passes the
// other.
double CWGraphAxis::minimum() const { return isValid() ? g_->axes_[size_t(index_ - 1)].wantMin : 0.0; }
double CWGraphAxis::maximum() const { return isValid() ? g_->axes_[size_t(index_ - 1)].wantMax : 0.0; }
void CWGraphAxis::setMinimum(double v) {
    if (!isValid() || !std::isfinite(v)) return;
    auto& a = g_->axes_[size_t(index_ - 1)];
    a.wantMin = v;
    // A manual end turns auto-scaling off for this axis.
    a.autoScale = false;
    g_->applyAxisRange(index_ - 1);
}
void CWGraphAxis::setMaximum(double v) {
    if (!isValid() || !std::isfinite(v)) return;
    auto& a = g_->axes_[size_t(index_ - 1)];
    a.wantMax = v;
    a.autoScale = false;
    g_->applyAxisRange(index_ - 1);
}
// Setting both ends at once avoids the wait applyAxisRange has when one end passes the other.
void CWGraphAxis::setRange(double minimum, double maximum) {
    if (!isValid() || !std::isfinite(minimum) || !std::isfinite(maximum)) return;
    auto& a = g_->axes_[size_t(index_ - 1)];
    a.wantMin = minimum;
    a.wantMax = maximum;
    a.autoScale = false;
    g_->applyAxisRange(index_ - 1);
}
bool CWGraphAxis::autoScale() const { return isValid() && g_->axes_[size_t(index_ - 1)].autoScale; }
void CWGraphAxis::setAutoScale(bool on) {
    if (!isValid()) return;
    g_->axes_[size_t(index_ - 1)].autoScale = on;
    // Turning auto-scaling off keeps the current range.
    if (on) g_->autoScaleAxes();
}
double CWGraphAxis::majorTicks() const { return isValid() ? g_->axes_[size_t(index_ - 1)].major : 0.0; }
void CWGraphAxis::setMajorTicks(double spacing) {
    if (!isValid()) return;
    // Zero, negative or non-finite spacing is stored as 0, giving the step back to the ticker.
    g_->axes_[size_t(index_ - 1)].major = (std::isfinite(spacing) && spacing > 0) ? spacing : 0;
    g_->applyAxisTicks(index_ - 1);
}
double CWGraphAxis::minorTicks() const { return isValid() ? g_->axes_[size_t(index_ - 1)].minor : 0.0; }
void CWGraphAxis::setMinorTicks(double spacing) {
    if (!isValid()) return;
    g_->axes_[size_t(index_ - 1)].minor = (std::isfinite(spacing) && spacing > 0) ? spacing : 0;
    g_->applyAxisTicks(index_ - 1);
}
void CWGraphAxis::setTicks(double major, double minor) {
    // Major before minor; their two redraw requests merge into one.
    setMajorTicks(major);
    setMinorTicks(minor);
}
bool CWGraphAxis::gridVisible() const { return isValid() && qcpAxis()->grid()->visible(); }
void CWGraphAxis::setGridVisible(bool on) {
    if (!isValid()) return;
    qcpAxis()->grid()->setVisible(on);
    g_->queueReplot();
}
QString CWGraphAxis::unit() const { return isValid() ? g_->axes_[size_t(index_ - 1)].unit : QString(); }
void CWGraphAxis::setUnit(const QString& unit) {
    if (!isValid()) return;
    g_->axes_[size_t(index_ - 1)].unit = unit;
    // The ticker appends it to number labels; fitTimeLabels measures the time axis labels with the
    // stored copy.
    tickerOf(qcpAxis())->setUnit(unit);
    g_->queueReplot();
}
bool CWGraphAxis::visible() const { return isValid() && qcpAxis()->visible(); }
void CWGraphAxis::setVisible(bool on) {
    if (!isValid()) return;
    // A shown y axis also narrows the room fitTimeLabels gives the time labels.
    qcpAxis()->setVisible(on);
    g_->queueReplot();
}
QString CWGraphAxis::caption() const { return isValid() ? qcpAxis()->label() : QString(); }
void CWGraphAxis::setCaption(const QString& text) {
    if (!isValid()) return;
    qcpAxis()->setLabel(text);
    g_->queueReplot();
}
// Read back from the base pen, which setColor keeps in step with ticks and labels.
QColor CWGraphAxis::color() const { return isValid() ? qcpAxis()->basePen().color() : QColor(); }
void CWGraphAxis::setColor(const QColor& c) {
    if (!isValid()) return;
    QCPAxis* a = qcpAxis();
    a->setBasePen(QPen(c, 1));
    a->setTickPen(QPen(c, 1));
    a->setSubTickPen(QPen(c, 1));
    a->setTickLabelColor(c);
    a->setLabelColor(c);
    g_->queueReplot();
}
// The range actually shown, after any widening.
double CWGraphAxis::shownMinimum() const { return isValid() ? qcpAxis()->range().lower : 0.0; }
double CWGraphAxis::shownMaximum() const { return isValid() ? qcpAxis()->range().upper : 0.0; }

// ---- cursor handle ----

bool CWGraphCursor::isValid() const { return g_ && index_ >= 1 && index_ <= CWGraph::kCursorCount; }
double CWGraphCursor::yPosition() const { return isValid() ? g_->cursors_[size_t(index_ - 1)].y : 0.0; }
// The value is in units of the cursor's y axis.
void CWGraphCursor::setYPosition(double y) {
    if (!isValid() || !std::isfinite(y)) return;
    g_->cursors_[size_t(index_ - 1)].y = y;
    g_->placeCursor(index_ - 1);
}
bool CWGraphCursor::visible() const { return isValid() && g_->cursors_[size_t(index_ - 1)].line->visible(); }
void CWGraphCursor::setVisible(bool on) {
    if (!isValid()) return;
    g_->cursors_[size_t(index_ - 1)].line->setVisible(on);
    g_->queueReplot();
}
int CWGraphCursor::yAxis() const { return isValid() ? g_->cursors_[size_t(index_ - 1)].yAxis : 0; }
void CWGraphCursor::setYAxis(int axisIndex) {
    if (!isValid() || axisIndex < 2 || axisIndex > CWGraph::kAxisCount) return;
    g_->cursors_[size_t(index_ - 1)].yAxis = axisIndex;
    // The cursor keeps its value and is redrawn against the new axis.
    g_->placeCursor(index_ - 1);
}
QColor CWGraphCursor::color() const {
    return isValid() ? g_->cursors_[size_t(index_ - 1)].line->pen().color() : QColor();
}
void CWGraphCursor::setColor(const QColor& c) {
    if (!isValid()) return;
    // A new colour keeps the one-pixel dashed pen.
    g_->cursors_[size_t(index_ - 1)].line->setPen(QPen(c, 1, Qt::DashLine));
    g_->queueReplot();
}

// ---- annotation handle ----

bool CWGraphAnnotation::isValid() const { return g_ && index_ >= 1 && index_ <= CWGraph::kAnnotationCount; }
bool CWGraphAnnotation::visible() const {
    return isValid() && g_->annotations_[size_t(index_ - 1)].text->visible();
}
void CWGraphAnnotation::setVisible(bool on) {
    if (!isValid()) return;
    g_->annotations_[size_t(index_ - 1)].text->setVisible(on);
    // Visibility changes which captions form the column that placeAnnotations fits.
    g_->placeAnnotations();
}
QString CWGraphAnnotation::caption() const {
    return isValid() ? g_->annotations_[size_t(index_ - 1)].text->text() : QString();
}
void CWGraphAnnotation::setCaption(const QString& text) {
    if (!isValid()) return;
    g_->annotations_[size_t(index_ - 1)].text->setText(text);
    g_->placeAnnotations();
}
// The caption's box as last placed, in widget pixels, its size measured as placeAnnotations
// measures it.
QRectF CWGraphAnnotation::shownRect() const {
    if (!isValid()) return {};
    const QCPItemText* t = g_->annotations_[size_t(index_ - 1)].text;
    const QRectF r = QFontMetricsF(t->font()).boundingRect(QRectF(), Qt::TextDontClip | Qt::AlignLeft | Qt::AlignTop, t->text());
    return QRectF(t->position->coords(), r.size());
}
double CWGraphAnnotation::x() const { return isValid() ? g_->annotations_[size_t(index_ - 1)].x : 0.0; }
double CWGraphAnnotation::y() const { return isValid() ? g_->annotations_[size_t(index_ - 1)].y : 0.0; }
// Keeps the stored y, not the shown one, which can differ after fitting.
void CWGraphAnnotation::setX(double px) { setPosition(px, y()); }
void CWGraphAnnotation::setY(double px) { setPosition(x(), px); }
// Stores the requested pixel position; what is shown can differ once placeAnnotations fits it.
void CWGraphAnnotation::setPosition(double xPx, double yPx) {
    if (!isValid() || !std::isfinite(xPx) || !std::isfinite(yPx)) return;
    auto& a = g_->annotations_[size_t(index_ - 1)];
    a.x = xPx;
    a.y = yPx;
    g_->placeAnnotations();
}
QColor CWGraphAnnotation::color() const {
    return isValid() ? g_->annotations_[size_t(index_ - 1)].text->color() : QColor();
}
void CWGraphAnnotation::setColor(const QColor& c) {
    if (!isValid()) return;
    g_->annotations_[size_t(index_ - 1)].text->setColor(c);
    g_->queueReplot();
}
QFont CWGraphAnnotation::font() const {
    return isValid() ? g_->annotations_[size_t(index_ - 1)].text->font() : QFont();
}
void CWGraphAnnotation::setFont(const QFont& f) {
    if (!isValid()) return;
    g_->annotations_[size_t(index_ - 1)].text->setFont(f);
    // A new font changes the caption's size, so the column is refitted.
    g_->placeAnnotations();
}
