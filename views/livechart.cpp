#include "views/livechart.h"

#include <optional>

#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "controls/cwslide.h"
#include "core/dictionary.h"
#include "core/numfmt.h"
#include "link/datetime.h"
#include "link/measurements.h"
#include "link/modcomm.h"
#include "link/outlets.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace views {

namespace {

// Graph options (see CWGraphPlot): the two the chart switches off on every
// trace, and the one it switches on for traces 1 to 7 before drawing.
constexpr int kOptionA = CWGraphPlot::kOptionFill;
constexpr int kOptionB = CWGraphPlot::kOptionSmooth;
constexpr int kOptionDraw = CWGraphPlot::kOptionAutoScale;

// The design's label places: a reference graph of 7424.044 x 5952.594
// layout units over the labels' pixel positions at 96 dots per inch.
constexpr double kLabelXDivisor = 15.7958383;
constexpr std::array<double, kTraceCount> kLabelYDivisors = {
    270.5724545, 93.00928125, 55.11661111, 39.16180263,
    30.37037755, 25.01089916, 21.10848936, 18.2594908};

const char* const kUnits[kTraceCount] = {" V", " A", " W", " V", " Hz", "", "", " kWh"};

// The first family reads the eight quantities in trace order.
bool (*const kFirstFamilyReadings[kTraceCount])(link::Device&) = {
    link::getVLNrms, link::getIrms, link::getPavg, link::getVNGrms,
    link::getFrequency, link::getPF, link::getCF, link::getEU};

} // namespace

std::array<QPointF, kTraceCount> chartLabelPositions(double widthUnits, double heightUnits, double dpi) {
    // Twips per pixel is 1440 / dpi, so the scale is 15 / that: 1 at 96 dpi.
    const double s = 15.0 / (1440.0 / dpi);
    std::array<QPointF, kTraceCount> out{};
    const double x = widthUnits * s / kLabelXDivisor;
    for (int k = 0; k < kTraceCount; ++k) out[size_t(k)] = QPointF(x, heightUnits * s / kLabelYDivisors[size_t(k)]);
    return out;
}

double chartIntervalSeconds(double slideValue) {
    if (!std::isfinite(slideValue) || slideValue < 1) return 1;
    // A timer counts whole milliseconds in an int; no slide goes near this.
    return std::min(slideValue, 2.0e6);
}

int chartIntervalMs(double slideValue) {
    return int(core::roundHalfEvenToInt(chartIntervalSeconds(slideValue) * 1000.0));
}

QString chartIntervalToolTip(double slideValue) {
    const core::Dictionary& d = core::dictionary();
    return d.text(45) + QStringLiteral(" (") + d.text(133) + QLatin1Char(' ') +
           core::formatGeneral(chartIntervalSeconds(slideValue)) + QLatin1Char(' ') + d.text(134) +
           QLatin1Char(')');
}

QString chartValueCaption(int trace, double value, bool secondModel) {
    if (trace < 1 || trace > kTraceCount) return QString();
    if (secondModel && (trace == 1 || trace == 4))
        return core::formatNumber(value, u"##0") + QStringLiteral(" V");
    return core::formatNumber(value, u"###0.0##") + QLatin1String(kUnits[trace - 1]);
}

LiveChart::LiveChart(LiveChartControls controls, LiveChartHost host, QObject* parent)
    : QObject(parent), c_(controls), h_(std::move(host)) {
    // A sample never comes early: a coarse timer may fire up to 5 % before
    // its interval (and two samples of one second then print one time).
    c_.timer->setTimerType(Qt::PreciseTimer);
    connect(c_.timer, &QTimer::timeout, this, &LiveChart::tick);
    for (int k = 1; k <= kTraceCount; ++k)
        connect(c_.traceButtons[size_t(k - 1)], &CWButton::valueChanged, this,
                [this, k](bool v) { traceButtonChanged(k, v); });
    connect(c_.intervalSlide, &CWSlide::valueChanged, this, [this](double) { applyChartInterval(); });
    // A zoom or pan of the time axis decides again what the traces hold.
    connect(c_.graph->axes(1).qcpAxis(), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] {
                if (!settingAxis_) showRangeInView();
            });
}

void LiveChart::setupLiveChart() {
    CWGraph* g = c_.graph;
    const link::UnitState& unit = h_.device->unit;
    g->show();
    // The axes as the chart labels them (the scope and the history graphs
    // label others).
    g->resetAxes();
    for (int k = 1; k <= kTraceCount; ++k) {
        CWGraphPlot p = g->plots(k);
        p.setVisible(false);
        p.setLineStyle(CWGraphPlot::kLineSolid);
        p.setPointStyle(CWGraphPlot::kPointNone);
        p.setOption(kOptionA, false);
        p.setOption(kOptionB, false);
    }
    for (int a : {2, 4, 7}) g->axes(a).setAutoScale(false);
    g->plots(3).setOption(kOptionDraw, false);

    const double r = unit.voltageRating / 120.0;
    g->axes(2).setRange(-25 * r, 175 * r);
    g->axes(3).setRange(-3, 21);
    g->axes(4).setRange(-400 * r, 2800 * r);
    if (unit.voltageRating == 120) g->axes(5).setRange(-1, 7);
    else if (unit.voltageRating == 240) g->axes(5).setRange(-50, 350);
    g->axes(6).setRange(-10, 70);
    g->axes(7).setRange(-0.25, 1.75);
    g->axes(8).setRange(-1420, 9940);

    g->setTrackMode(1);
    g->cursors(1).setVisible(false);
    g->cursors(2).setVisible(false);

    for (CWButton* b : c_.traceButtons) b->show();
    std::array<bool, kTraceCount>& on = *h_.traceOn;
    if (unit.deviceModel == 1) {
        for (int i : {1, 2, 4, 5, 6, 7}) {
            c_.traceButtons[size_t(i)]->hide();
            on[size_t(i)] = false;
        }
        if (!link::versionAtOrAbove(unit.firmwareVersion, QStringLiteral("2.00"))) {
            c_.traceButtons[3]->hide();
            on[3] = false;
        }
    }
    // Setting a button runs its handler, which shows or hides the trace and
    // its label; both are set here as well for a button whose Value does
    // not change.
    for (int k = 1; k <= kTraceCount; ++k) {
        c_.traceButtons[size_t(k - 1)]->setValue(on[size_t(k - 1)]);
        g->plots(k).setVisible(on[size_t(k - 1)]);
    }
    for (int k = 1; k <= kTraceCount; ++k) g->annotations(k).setVisible(on[size_t(k - 1)]);
    // The labels stand where the graph's present size puts them.
    placeChartLabels();
    // Whatever the traces hold now, the next draw starts over from the table.
    tracesSynced_ = false;
    detail_ = false;
}

void LiveChart::applyChartInterval() {
    const double v = c_.intervalSlide->value();
    c_.intervalSlide->setToolTip(chartIntervalToolTip(v));
    c_.timer->setInterval(chartIntervalMs(v));
    // A running tick applies the interval when it ends; two ticks never run
    // at once.
    if (inTick_) return;
    c_.timer->stop();
    if (chartRunning()) c_.timer->start();
}

void LiveChart::placeChartLabels() {
    CWGraph* g = c_.graph;
    const QSizeF size = h_.graphSizeUnits ? h_.graphSizeUnits() : QSizeF();
    const double dpi = dpiOverride_ > 0 ? dpiOverride_ : double(g->logicalDpiX());
    if (!(dpi > 0)) return;
    const auto pos = chartLabelPositions(size.width(), size.height(), dpi);
    for (int k = 1; k <= kTraceCount; ++k) g->annotations(k).setPosition(pos[size_t(k - 1)].x(), pos[size_t(k - 1)].y());
}

void LiveChart::traceButtonChanged(int k, bool value) {
    if (k < 1 || k > kTraceCount) return;
    c_.graph->plots(k).setVisible(value);
    (*h_.traceOn)[size_t(k - 1)] = value;
    c_.graph->annotations(k).setVisible(value);
}

bool LiveChart::chartRunning() const {
    return *h_.chartMode && h_.data->openSample && !h_.device->link.shuttingDown;
}

// One pass: a time stamp and every reading of the model. Done when all
// readings succeeded. A person's input waiting ends the pass at its next
// command boundary (Cut): the next pass goes on from there under the same
// time stamp, so the sample holds one reading of each quantity.
LiveChart::Pass LiveChart::readPass(double& stamp) {
    link::Device& d = *h_.device;
    if (passStep_ == 0) {
        passStamp_ = link::serialDate(link::wallClock().localNow());
        passFailed_ = 0;
    }
    stamp = passStamp_;
    const auto read = [this, &d](bool (*reading)(link::Device&)) {
        // A line found gone fails the rest of the pass without asking.
        if (link::commReadFailed(d.link.comPort)) return false;
        try {
            return h_.read ? h_.read(reading) : reading(d);
        } catch (const std::exception&) {
            return false;
        }
    };
    const bool second = d.unit.deviceModel == 1;
    const bool neutral = second && link::versionAtOrAbove(d.unit.firmwareVersion, QStringLiteral("2.00")) &&
                         d.unit.voltageRating == 120;
    // The second family: the outlet state, the line voltage, then (after a
    // pause) the neutral one where the unit has it.
    const int steps = second ? (neutral ? 3 : 2) : kTraceCount;
    bool spoke = false;
    for (int step = passStep_; step < steps; ++step) {
        if (spoke && link::commInputWaiting()) {
            passStep_ = step;
            return Pass::Cut;
        }
        bool ok = true;
        if (!second) {
            ok = read(kFirstFamilyReadings[step]);
        } else if (step == 0) {
            ok = read(link::getOutletsNU);
        } else {
            if (step == 2) d.link.wait(100);
            ok = read(step == 1 ? link::getVLGnu : link::getVNGnu);
        }
        spoke = true;
        if (!ok) ++passFailed_;
        // An average cut short goes on with its samples in the next pass.
        if (ok && second && step > 0 && d.unit.nuSampling) {
            passStep_ = step;
            return Pass::Cut;
        }
    }
    passStep_ = 0;
    // Any failed reading fails the pass, all eight included: a unit that
    // answers nothing gives no sample rather than a sample of zeros.
    return passFailed_ == 0 ? Pass::Done : Pass::Failed;
}

void LiveChart::tick() {
    c_.timer->stop();
    if (inTick_) return;
    if (!chartRunning()) {
        passStep_ = 0;
        return;
    }
    // Another exchange of the window runs: the next tick comes after it. A
    // tick's readings are a turn, so nothing else talks to the unit inside them.
    link::ExchangeTurns* const turns = h_.device ? &h_.device->link.turns : nullptr;
    if (turns && turns->busy()) {
        armTimer();
        return;
    }
    std::optional<link::ExchangeTurns::Turn> turn;
    if (turns) turn.emplace(*turns);
    // A pass cut short for a person's input goes on once that input has been
    // served: while it still waits, this tick talks to nobody (a pass of the
    // event loop inside it would keep the input waiting longer).
    if (passStep_ > 0 && link::commInputWaiting()) {
        resumeSoon(kResumeLaterMs);
        return;
    }
    inTick_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inTick_};

    double stamp = 0;
    Pass pass = Pass::Failed;
    for (int tries = 0; tries < 4; ++tries) {
        pass = readPass(stamp);
        // Stopped while the readings waited for the unit: leave off.
        if (!chartRunning()) {
            passStep_ = 0;
            return;
        }
        if (pass != Pass::Failed) break;
        // A line found gone is not tried again.
        if (link::commReadFailed(h_.device->link.comPort)) break;
    }
    if (pass == Pass::Cut) {
        // The rest of the sample is read as soon as the waiting input has
        // been served, not an interval later.
        resumeSoon(0);
        return;
    }
    if (pass == Pass::Failed) {
        *h_.chartMode = false;
        c_.timer->stop();
        h_.data->closeLiveSample();
        inTick_ = false;
        if (h_.errorSub) h_.errorSub();
        return;
    }
    storeAndDraw(stamp);
    armTimer();
}

void LiveChart::resumeSoon(int ms) {
    QTimer::singleShot(ms, this, [this] {
        if (!c_.timer->isActive()) tick();
    });
}

void LiveChart::armTimer() {
    if (chartRunning()) c_.timer->start();
}

void LiveChart::storeAndDraw(double stamp) {
    core::ChartData& data = *h_.data;
    const link::UnitState& u = h_.device->unit;
    if (data.table.size() != core::ChartData::FieldCount || data.columns() == 0) return;
    const int col = data.columns() - 1;
    for (const auto& f : data.table)
        if (f.size() != col + 1) return;   // a ragged table is not the chart's to fill
    const double values[core::ChartData::FieldCount] = {
        stamp, u.vlnRms, u.iRms, u.pAvg, u.vngRms, u.lineFrequency, u.powerFactor, u.crestFactor,
        u.energyKwh};
    for (int f = 0; f < core::ChartData::FieldCount; ++f) data.table[f][col] = values[f];
    data.source = core::ChartSource::Live;

    CWGraph* g = c_.graph;
    setTimeAxis(col);
    for (int k = 1; k <= 7; ++k)
        if (!g->plots(k).option(kOptionDraw)) g->plots(k).setOption(kOptionDraw, true);
    // The new sample joins the envelope; the samples in view follow it.
    if (detail_ && tracesSynced_) drawEnvelopes(drawnLast_);
    drawColumns(col, true);
    showRangeInView();
    if (u.outletFault20) {
        g->axes(5).setMaximum(200);
        g->axes(2).setMaximum(300);
    }
    if (u.outletFaultRP) g->axes(5).setMaximum(200);
    const bool second = u.deviceModel == 1;
    for (int k = 1; k <= kTraceCount; ++k)
        g->annotations(k).setCaption(chartValueCaption(k, data.table[k][col], second));
    g->refresh();

    // The next open sample.
    for (auto& f : data.table) f.push_back(0.0);
}

void LiveChart::setTimeAxis(int lastColumn) {
    const core::DataTable& t = h_.data->table;
    const double first = t[0][0];
    const double last = t[0][lastColumn];
    settingAxis_ = true;
    c_.graph->axes(1).setAutoScale(false);
    c_.graph->axes(1).setRange(first, first + (last - first) * 1.25);
    settingAxis_ = false;
}

// Draws columns 0..lastColumn. When the traces already hold columns
// 0..lastColumn-1 only the last is added.
void LiveChart::drawColumns(int lastColumn, bool appendOnly) {
    const bool synced = appendOnly && tracesSynced_;
    for (int k = 1; k <= kTraceCount; ++k) {
        if (synced) appendToTrace(k, lastColumn);
        else drawTraceInFull(k, lastColumn);
    }
    const QVector<double>& times = h_.data->table[0];
    if (synced) {
        timesSorted_ = timesSorted_ && (lastColumn == 0 || times[lastColumn] >= times[lastColumn - 1]);
    } else {
        timesSorted_ = std::is_sorted(times.cbegin(), times.cbegin() + lastColumn + 1);
    }
    tracesSynced_ = true;
    drawnLast_ = lastColumn;
    detail_ = false;
}

// Every trace back to its envelope of columns 0..lastColumn.
void LiveChart::drawEnvelopes(int lastColumn) {
    for (int k = 1; k <= kTraceCount; ++k) redrawTrace(k, lastColumn);
    detail_ = false;
}

// The traces hold the samples in view when they fit the plot area, else
// the envelope. A trace short enough to be its own envelope needs nothing.
void LiveChart::showRangeInView() {
    if (!tracesSynced_ || !*h_.chartMode || drawnLast_ < 0) return;
    const core::DataTable& t = h_.data->table;
    if (t.size() != core::ChartData::FieldCount) return;
    for (const auto& f : t)
        if (f.size() <= drawnLast_) return;
    if (!detail_ && envelopes_[0].span() == 1) return;

    CWGraph* g = c_.graph;
    const double lo = g->axes(1).shownMinimum(), hi = g->axes(1).shownMaximum();
    const QVector<double>& times = t[0];
    const auto end = times.cbegin() + drawnLast_ + 1;
    // The samples in view and one on each side, so that the lines run on
    // to the plot area's edges (times that go back are taken one by one).
    const int columns = std::max(1, g->axisRect()->width() > 0 ? g->axisRect()->width() : g->width());
    const qsizetype room = qsizetype(kSamplesPerColumn) * columns;
    QVector<int> in;
    bool fits = true;
    if (timesSorted_) {
        const int first = std::max(0, int(std::lower_bound(times.cbegin(), end, lo) - times.cbegin()) - 1);
        const int last = std::min(drawnLast_, int(std::upper_bound(times.cbegin(), end, hi) - times.cbegin()));
        fits = last - first + 1 <= room;
        for (int i = first; fits && i <= last; ++i) in.push_back(i);
    } else {
        for (int i = 0; fits && i <= drawnLast_; ++i)
            if (times[i] >= lo && times[i] <= hi) {
                in.push_back(i);
                fits = in.size() <= room;
            }
    }
    if (!fits) {
        if (detail_) drawEnvelopes(drawnLast_);
        return;
    }
    QVector<double> xs(in.size()), ys(in.size());
    for (int k = 1; k <= kTraceCount; ++k) {
        for (qsizetype j = 0; j < in.size(); ++j) {
            xs[j] = times[in[j]];
            ys[j] = t[k][in[j]];
        }
        g->plots(k).plotXY(xs, ys);
    }
    detail_ = true;
}

// Trace k from columns 0..lastColumn: the envelope's points, then the
// samples of its open bucket as they are.
void LiveChart::drawTraceInFull(int k, int lastColumn) {
    const core::DataTable& t = h_.data->table;
    TraceEnvelope& env = envelopes_[size_t(k - 1)];
    env.clear();
    for (int i = 0; i <= lastColumn; ++i) env.append(t[0][i], t[k][i]);
    redrawTrace(k, lastColumn);
}

void LiveChart::redrawTrace(int k, int lastColumn) {
    const core::DataTable& t = h_.data->table;
    const TraceEnvelope& env = envelopes_[size_t(k - 1)];
    QVector<double> xs, ys;
    xs.reserve(qsizetype(env.points().size()) + env.openCount());
    ys.reserve(xs.capacity());
    for (const TraceEnvelope::Point& p : env.points()) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    for (int i = lastColumn - env.openCount() + 1; i <= lastColumn; ++i) {
        xs.push_back(t[0][i]);
        ys.push_back(t[k][i]);
    }
    c_.graph->plots(k).plotXY(xs, ys);
}

void LiveChart::appendToTrace(int k, int lastColumn) {
    const core::DataTable& t = h_.data->table;
    TraceEnvelope& env = envelopes_[size_t(k - 1)];
    CWGraphPlot plot = c_.graph->plots(k);
    const int openBefore = env.openCount();
    const int drawnBefore = int(env.points().size()) + openBefore;
    if (plot.pointCount() != drawnBefore) return drawTraceInFull(k, lastColumn);
    const double x = t[0][lastColumn], y = t[k][lastColumn];
    switch (env.append(x, y)) {
    case TraceEnvelope::Change::Grew:
        plot.appendXY(x, y);
        break;
    case TraceEnvelope::Change::Completed: {
        // The open bucket's samples give way to the bucket's points.
        QCPGraphDataContainer& data = *plot.qcpGraph()->data();
        const int keep = drawnBefore - openBefore;
        if (openBefore > 0) {
            const double from = (data.constBegin() + keep)->key;
            data.remove(from, std::numeric_limits<double>::infinity());
        }
        if (data.size() != keep) return redrawTrace(k, lastColumn);
        const auto& pts = env.points();
        for (size_t i = pts.size() - size_t(env.lastBucketPoints()); i < pts.size(); ++i)
            plot.appendXY(pts[i].x, pts[i].y);
        break;
    }
    case TraceEnvelope::Change::Merged:
        redrawTrace(k, lastColumn);
        break;
    }
    if (plot.pointCount() != int(env.points().size()) + env.openCount()) redrawTrace(k, lastColumn);
}

void LiveChart::drawTable() {
    const core::ChartData& data = *h_.data;
    if (data.table.size() != core::ChartData::FieldCount) return;
    const int real = data.samples();
    if (real <= 0) {
        c_.graph->clearData();
        tracesSynced_ = false;
        return;
    }
    for (const auto& f : data.table)
        if (f.size() < real) return;
    setTimeAxis(real - 1);
    drawColumns(real - 1, false);
    showRangeInView();
    c_.graph->refresh();
}

} // namespace views
