#include "views/scope.h"

#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "core/dictionary.h"
#include "link/modcomm.h"
#include "views/scopeframe.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace views {

namespace {

QString entry(int k) { return core::dictionary().text(k); }

ScopeScale channelScale(int channel) {
    return channel == 1 ? ScopeScale::Volts : channel == 2 ? ScopeScale::Amps : ScopeScale::Watts;
}

} // namespace

ScopeView::ScopeView(ScopeState& state, link::Link& link, link::UnitState& unit,
                     link::Connection& conn, const ScopeControls& controls, QObject* parent)
    : QObject(parent), s_(state), link_(link), unit_(unit), conn_(conn), c_(controls) {
    if (c_.window) c_.window->installEventFilter(this);
}

bool ScopeView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == c_.window && e->type() == QEvent::Move) moved_ = true;
    return QObject::eventFilter(watched, e);
}

QPoint ScopeView::windowTwips() const {
    const QPoint p = c_.window ? c_.window->pos() : QPoint();
    return QPoint(qRound(p.x() * kTwipsPerPixel), qRound(p.y() * kTwipsPerPixel));
}

bool ScopeView::windowMoved() const { return moved_; }

bool ScopeView::anyChannelPressed() const {
    for (CWButton* b : c_.channel)
        if (b && b->value()) return true;
    return false;
}

// ---------------------------------------------------------------------
// The capture loop
// ---------------------------------------------------------------------

void ScopeView::runLoop() {
    if (active_) {
        // ScopeBtn was released and pressed again inside one of the loop's
        // pauses: the loop below goes on as a fresh one.
        restart_ = true;
        return;
    }
    active_ = true;
    restart_ = false;
    moved_ = false;   // the press has just stored the position
    setupAxes();
    drawnMode_ = s_.scopeModeCode;
    failures_ = 0;
    while (onePass()) {
    }
    active_ = false;
}

bool ScopeView::onePass() {
    // Every turn re-reads the run flag: a release that came during the last
    // pause ends the loop before anything more is asked of the unit.
    if (link_.shuttingDown || !s_.scopeRunningFlag) return false;
    if (restart_) {
        restart_ = false;
        drawnMode_ = s_.scopeModeCode;
        failures_ = 0;
    }
    // 1. Held: nothing is captured.
    if (s_.scopeHold) {
        if (anyChannelPressed()) c_.saveBtn->show();
        emit heldPass();
        link_.wait(400);
        return true;
    }
    // 2, 3.
    c_.saveBtn->hide();
    if (s_.scopeModeCode != drawnMode_) {
        c_.graph->clearData();
        drawnMode_ = s_.scopeModeCode;
        link_.wait(20);
        scopeStop();
        link_.wait(200);
    }
    // 4, 5. A frame is a turn of the window's exchanges: a view button,
    // Expert or Save pressed meanwhile acts once the frame is in.
    bool ok = false;
    {
        const link::ExchangeTurns::Turn turn(link_.turns);
        scopeStart();
        if (s_.scopeModeCode != kScopeOff) emit frameRequested();
        ok = scopeMode(s_.scopeModeCode);
        if (s_.scopeModeCode != kScopeOff) emit frameDone(ok);
    }
    if (ok) {
        failures_ = 0;
    } else {
        ++failures_;
        if (!s_.scopeRunningFlag) return false;
        if (windowMoved()) {
            const QPoint p = windowTwips();
            s_.savedFormTop = p.y();
            s_.savedFormLeft = p.x();
            moved_ = false;
            s_.uiInterrupted = true;
        }
        // A line found gone never comes back: the link is given up at once,
        // however many frames failed before and whatever held the loop up.
        const bool lineLost = link::commReadFailed(link_.comPort);
        if (unit_.connected && (lineLost || (!s_.uiInterrupted && failures_ > kToleratedFailures))) {
            conn_.errorSub();
            return false;
        }
    }
    // 6, 7.
    c_.xTimeLbl->setText(scopeTimeLabel(s_.timeBase));
    if (!s_.scopeRunningFlag) return false;
    // 8, 9: the requests take effect with the next frame.
    if (s_.scopeModeChangePending) {
        s_.scopeModeCode = s_.scopeModeRequest;
        s_.scopeModeChangePending = false;
        s_.scopeModeRequest = 0;
    }
    if (s_.timeBaseRequest != s_.timeBase) s_.timeBase = s_.timeBaseRequest;
    // 10.
    s_.uiInterrupted = false;
    link::CommFlush(link_.comPort);
    link_.wait(10);
    return true;
}

void ScopeView::release() {
    if (anyChannelPressed()) c_.saveBtn->show();
    s_.scopeRunningFlag = false;
    s_.scopeHold = false;
    s_.oneShotMode = 0;
}

void ScopeView::scopeStop() { link_.wait(10); }

void ScopeView::scopeStart() {
    link_.wait(10);
    link::CommFlush(link_.comPort);
    const QByteArray request = scopeRequest(s_.scopeModeCode);
    if (request.isEmpty()) {
        scopeStop();
        return;
    }
    link_.commBuffer = request;
    link::CommWrite(link_.comPort, request);
    for (int i = scopeTimeBaseSteps(s_.timeBase); i > 0; --i) {
        link_.wait(40);
        link::CommWrite(link_.comPort, QByteArrayLiteral("a"));
    }
}

bool ScopeView::scopeMode(int mode) {
    link_.commBuffer.clear();
    link_.timedOut = false;
    if (mode == kScopeOff) return true;
    const int n = scopeSampleCount(s_.timeBase);
    const int awaited = scopeAwaited(mode, s_.timeBase);
    if (!awaited) return true;   // not a mode of the unit: nothing was asked for

    const auto fail = [this] {
        link::CommFlush(link_.comPort);
        link_.commBuffer.clear();
        link_.Timer1.stop();
        return false;
    };
    link_.Timer1.setInterval(kFrameWatchdogMs);
    link_.Timer1.start();
    // The link's collecting loop; a window move, or the loop being stopped,
    // ends it before its next read.
    QByteArray reply;
    const bool complete = link_.collect(reply, awaited, kFrameReadSize,
                                        [this] { return windowMoved() || !s_.scopeRunningFlag; });
    // Left meanwhile: whoever stopped the loop is done with the port.
    if (!s_.scopeRunningFlag) return true;
    // A move, the watchdog, or a line found gone (the pass then gives up the
    // link at once).
    if (!complete) return fail();

    ScopeSamples samples;
    if (decodeScopeFrame(reply, mode, n, samples) != FrameError::None) return fail();
    s_.scopeVolts = std::move(samples.volts);
    s_.scopeAmps = std::move(samples.amps);
    s_.scopeWatts = std::move(samples.watts);
    s_.scopeFrameMode = mode;
    s_.scopeFrameTimeBase = s_.timeBase;
    unit_.rawData = reply;
    draw(mode, n);
    triggerTest();
    link::CommFlush(link_.comPort);
    link_.commBuffer.clear();
    link_.Timer1.stop();
    return true;
}

// A channel's axis: -4 to +4 divisions, a tick at every division (and a
// small one at every fifth of it), so the grid lines are one division apart.
void ScopeView::setPlotAxis(int plot, float perDiv) {
    CWGraph* g = c_.graph;
    CWGraphAxis axis = g->axes(g->plots(plot).yAxis());
    const double div = double(perDiv);
    axis.setRange(-kScopeHalfDivisions * div, kScopeHalfDivisions * div);
    axis.setTicks(div, div / 5);
}

// The time axis in milliseconds from the first sample, a tick at every
// division of the time base.
void ScopeView::setTimeAxis(int mode, float timeBase) {
    CWGraphAxis x = c_.graph->axes(1);
    const int shown = mode == kScopeOff ? kScopeVolts : mode;
    x.setRange(0, scopeXSpanMs(shown, timeBase));
    const double div = scopeDivisionMs(timeBase);
    x.setTicks(div, div / 5);
}

// The axes of the channels shown; the grid lines are drawn by the first of
// them (every channel's axis has its divisions at the same heights).
void ScopeView::showChannelAxes() {
    CWGraph* g = c_.graph;
    int gridOn = 0;
    for (int k = 1; k <= 3; ++k) {
        const bool on = c_.channel[k - 1]->value();
        if (on && !gridOn) gridOn = k;
        g->axes(g->plots(k).yAxis()).setVisible(on);
    }
    for (int k = 1; k <= 3; ++k) g->axes(g->plots(k).yAxis()).setGridVisible(k == (gridOn ? gridOn : 1));
}

void ScopeView::setupAxes() {
    CWGraph* g = c_.graph;
    g->resetAxes();
    g->setXLabels(CWGraph::XLabels::Numbers);
    g->axes(1).setUnit(QStringLiteral("ms"));
    static const char* const units[] = {"V", "A", "W"};
    for (int k = 1; k <= 3; ++k) {
        CWGraphAxis axis = g->axes(g->plots(k).yAxis());
        axis.setCaption(QString::fromLatin1(units[k - 1]));
        axis.setColor(g->plots(k).color());
    }
    setPlotAxis(1, s_.voltsPerDiv);
    setPlotAxis(2, s_.ampsPerDiv);
    setPlotAxis(3, s_.wattsPerDiv);
    setTimeAxis(s_.scopeModeCode, s_.timeBase);
    showChannelAxes();
}

void ScopeView::draw(int mode, int n) {
    CWGraph* g = c_.graph;
    setPlotAxis(1, s_.voltsPerDiv);
    setPlotAxis(2, s_.ampsPerDiv);
    setPlotAxis(3, s_.wattsPerDiv);
    if (xs_.size() != n || xsMode_ != mode) {
        const double step = scopeSampleStepMs(mode);
        xs_.resize(n);
        for (int i = 0; i < n; ++i) xs_[i] = i * step;
        xsMode_ = mode;
    }
    setTimeAxis(mode, s_.timeBase);
    showChannelAxes();
    if (mode == kScopeVolts || mode == kScopeBoth) g->plots(1).plotXY(xs_, s_.scopeVolts);
    if (mode == kScopeAmps || mode == kScopeBoth) g->plots(2).plotXY(xs_, s_.scopeAmps);
    if (mode == kScopeBoth) g->plots(3).plotXY(xs_, s_.scopeWatts);
}

void ScopeView::triggerTest() {
    if (!c_.holdBtn->value() || (s_.oneShotMode != 1 && s_.oneShotMode != 2)) return;
    const bool voltage = s_.oneShotMode == 1;
    const double level = c_.graph->cursors(voltage ? 1 : 2).yPosition();
    if (oneShotFires(voltage ? s_.scopeVolts : s_.scopeAmps, level)) {
        s_.scopeHold = true;
        c_.holdBtn->setOnText(entry(25));
    }
}

// ---------------------------------------------------------------------
// The scope controls
// ---------------------------------------------------------------------

void ScopeView::wireControls() {
    for (int k = 1; k <= 3; ++k) {
        connect(c_.channel[k - 1], &CWButton::valueChanged, this, [this, k](bool v) { onChannel(k, v); });
        connect(c_.up[k - 1], &CWButton::valueChanged, this, [this, k](bool v) { onPerDiv(k, true, v); });
        connect(c_.down[k - 1], &CWButton::valueChanged, this, [this, k](bool v) { onPerDiv(k, false, v); });
    }
    connect(c_.XinBtn, &CWButton::valueChanged, this, [this](bool v) { onTimeBase(true, v); });
    connect(c_.XoutBtn, &CWButton::valueChanged, this, [this](bool v) { onTimeBase(false, v); });
    connect(c_.holdBtn, &CWButton::valueChanged, this, [this](bool v) { onHold(v); });
    connect(c_.oneShotVbtn, &CWButton::valueChanged, this, [this](bool v) { onOneShot(true, v); });
    connect(c_.oneShotAbtn, &CWButton::valueChanged, this, [this](bool v) { onOneShot(false, v); });
}

void ScopeView::requestMode(int mode) {
    s_.scopeModeRequest = mode;
    s_.scopeModeChangePending = true;
}

void ScopeView::onChannel(int channel, bool pressed) {
    if (channel < 1 || channel > 3) return;
    const bool ch[3] = {c_.channel[0]->value(), c_.channel[1]->value(), c_.channel[2]->value()};
    c_.graph->plots(channel).setVisible(pressed);
    s_.scopeChannelOn[size_t(channel - 1)] = pressed;
    showChannelAxes();
    const std::optional<int> mode =
        pressed ? modeOnChannelPress(channel, ch) : modeOnChannelRelease(channel, ch);
    if (mode) requestMode(*mode);
    CWButton* oneShot = channel == 1 ? c_.oneShotVbtn : channel == 2 ? c_.oneShotAbtn : nullptr;
    if (!oneShot) return;
    if (pressed) {
        oneShot->show();
    } else {
        oneShot->hide();
        oneShot->setValue(false);
    }
}

void ScopeView::onPerDiv(int channel, bool up, bool pressed) {
    if (!pressed || channel < 1 || channel > 3) return;
    float* const settings[] = {&s_.voltsPerDiv, &s_.ampsPerDiv, &s_.wattsPerDiv};
    float& value = *settings[channel - 1];
    const float next = scaleStep(channelScale(channel), value, up);
    if (next == value) return;
    value = next;
    const QString text = channelText(channel, value);
    c_.channel[channel - 1]->setTexts(text, text);
    setPlotAxis(channel, value);
}

void ScopeView::onTimeBase(bool zoomIn, bool pressed) {
    if (!pressed) return;
    s_.timeBaseRequest = scaleStep(ScopeScale::TimeBase, s_.timeBaseRequest, !zoomIn);
}

void ScopeView::onHold(bool pressed) {
    if (!pressed) {
        s_.scopeHold = false;
        return;
    }
    if (s_.oneShotMode == 0) s_.scopeHold = true;
    else c_.holdBtn->setOnText(entry(24));   // waiting for the trigger
}

void ScopeView::onOneShot(bool voltage, bool pressed) {
    CWButton* other = voltage ? c_.oneShotAbtn : c_.oneShotVbtn;
    CWGraph* g = c_.graph;
    const int cursor = voltage ? 1 : 2;
    if (pressed) {
        other->setValue(false);
        g->cursors(cursor).setYPosition(3.0 * double(voltage ? s_.voltsPerDiv : s_.ampsPerDiv));
        g->cursors(cursor).setVisible(true);
        g->setTrackMode(2);
        g->setToolTip(QString());
        s_.oneShotMode = voltage ? 1 : 2;
        return;
    }
    g->cursors(cursor).setVisible(false);
    if (other->value()) {
        s_.oneShotMode = voltage ? 2 : 1;
        return;
    }
    s_.oneShotMode = 0;
    c_.holdBtn->setOnText(entry(25));
    c_.holdBtn->setValue(false);
    g->setTrackMode(1);
}

} // namespace views
