#pragma once
// The scope view: the capture loop that runs inside ScopeBtn's press, the
// frame request and receiver, the drawing, the one-shot trigger, and the
// handlers of the scope's own controls (channel, per-division, time-base,
// hold and one-shot buttons).
//
// The loop runs on the window's thread. It lets window events run during its
// pauses and reads, so the control handlers, the other view buttons, window
// moves and the watchdog tick all run nested inside it; they only set the
// fields of ScopeState, which the loop takes up at fixed points of each pass:
// the mode and time-base requests at the end of a pass, the scales at the next
// frame's axes, the hold at the start of the next pass.
//
// A pass ends the loop when it finds scopeRunningFlag cleared (the release of
// ScopeBtn, another view button, disconnectSub, hideScopeView, shut-down), so
// no way out waits longer than one frame. Window moves are noticed from the
// window's move events (some desktops report no window position at all); a
// move fails the frame under way and spares that pass.
#include <QObject>
#include <QPoint>
#include <QVector>
#include <array>

#include "link/connection.h"
#include "link/link.h"
#include "link/unitstate.h"

class CWButton;
class CWGraph;
class QLabel;
class QWidget;

namespace views {

// The scope's fields of the main window (names as the window's other parts
// use them). The main window holds them as a base, so they stay its fields.
struct ScopeState {
    bool scopeRunningFlag = false;   // the capture loop is to go on
    bool uiInterrupted = false;      // a dialog, resize or move held the loop up
    int savedFormTop = 0, savedFormLeft = 0;  // window position (twips) of the last check

    int scopeModeCode = 0;           // mode in effect: 0 none, 1 V, 2 A, 3 both
    int scopeModeRequest = 0;        // asked for by the channel buttons
    bool scopeModeChangePending = false;
    float timeBase = 1, timeBaseRequest = 1;
    float voltsPerDiv = 100, ampsPerDiv = 4, wattsPerDiv = 400;
    int oneShotMode = 0;             // 0 off, 1 voltage, 2 current
    bool scopeHold = false;
    std::array<bool, 3> scopeChannelOn{true, false, false};

    // The last frame: its samples, and the mode and time-base factor it was
    // taken with (the mode in effect may change before the frame is saved).
    // Empty tables: no frame since the scope view was shown.
    QVector<double> scopeVolts, scopeAmps, scopeWatts;
    int scopeFrameMode = 0;
    float scopeFrameTimeBase = 1;
};

// The scope's controls on the window.
struct ScopeControls {
    QWidget* window = nullptr;       // its moves are watched
    CWGraph* graph = nullptr;        // CWGraph2
    CWButton* saveBtn = nullptr;
    QLabel* xTimeLbl = nullptr;
    CWButton* holdBtn = nullptr;
    CWButton* channel[3] = {};       // CH1togBtn, CH2togBtn, CH3togBtn
    CWButton* up[3] = {};            // p1upBtn, p2upBtn, p3upBtn
    CWButton* down[3] = {};          // p1downBtn ...
    CWButton* XinBtn = nullptr;
    CWButton* XoutBtn = nullptr;
    CWButton* oneShotVbtn = nullptr;
    CWButton* oneShotAbtn = nullptr;
};

class ScopeView : public QObject {
    Q_OBJECT
public:
    // Twips per pixel of the window position (the layout's 15 at 96 dpi).
    static constexpr double kTwipsPerPixel = 15.0;
    // Failed frames in a row that the loop tolerates.
    static constexpr int kToleratedFailures = 5;
    // The receiver's watchdog interval.
    static constexpr int kFrameWatchdogMs = 2000;
    // The most the receiver asks of one read.
    static constexpr int kFrameReadSize = 4096;

    ScopeView(ScopeState& state, link::Link& link, link::UnitState& unit, link::Connection& conn,
              const ScopeControls& controls, QObject* parent = nullptr);

    // Wires the scope controls' change handlers (once).
    void wireControls();

    // The capture loop (ScopeBtn's press, after the view is shown): runs
    // passes until one ends it. A press that comes while the loop runs
    // (nested in its pauses) does not start a second loop: the running one
    // starts over with a fresh failure count.
    void runLoop();
    // ScopeBtn's release, before its 10 ms pause: the Save button for the
    // last capture, and the loop, hold and one-shot stopped.
    void release();
    bool loopRunning() const { return active_; }

    // The request for one frame of the mode and factor in effect.
    void scopeStart();
    // A 10 ms pause; sends nothing.
    void scopeStop();
    // Receives, decodes, keeps and draws one frame; true on success.
    bool scopeMode(int mode);

    // The window position in twips.
    QPoint windowTwips() const;

    // The graph's axes for the scope: a division of each channel's axis is
    // its per-division scale (8 divisions, -4 to +4 times it), the axes of
    // the channels shown are shown with their unit in the trace's colour,
    // and the time axis counts milliseconds, a division the time base's
    // (the label's) time. Run when the scope view starts capturing; the
    // frames and the scope's controls keep it so.
    void setupAxes();

    // The channel buttons' handlers (also run when code sets their Value).
    void onChannel(int channel, bool pressed);
    void onPerDiv(int channel, bool up, bool pressed);
    void onTimeBase(bool zoomIn, bool pressed);
    void onHold(bool pressed);
    void onOneShot(bool voltage, bool pressed);

signals:
    // After each request for a frame (the bytes are written).
    void frameRequested();
    // After each frame received, drawn or failed.
    void frameDone(bool ok);
    // At each held pass (nothing captured).
    void heldPass();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool onePass();
    bool windowMoved() const;
    bool anyChannelPressed() const;
    void draw(int mode, int n);
    void triggerTest();
    void setPlotAxis(int plot, float perDiv);
    void setTimeAxis(int mode, float timeBase);
    void showChannelAxes();
    void requestMode(int mode);

    ScopeState& s_;
    link::Link& link_;
    link::UnitState& unit_;
    link::Connection& conn_;
    ScopeControls c_;
    bool moved_ = false;         // a move event came since the position was stored
    bool active_ = false;
    bool restart_ = false;
    int failures_ = 0;
    int drawnMode_ = 0;
    QVector<double> xs_;         // the sample times of a frame, in ms
    int xsMode_ = 0;             // the mode xs_ was made for
};

} // namespace views
