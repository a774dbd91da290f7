#pragma once
// The live chart view: eight live quantities sampled at the interval of
// chartIntervalSlide, appended to the chart table and drawn against time on
// the window's graph, one trace per quantity with a value label each.
//
// The chart table (core::ChartData) is plain data owned by the window; the
// chart only appends to it. While the chart runs, the table ends with its
// open sample (openLiveSample / closeLiveSample): each tick fills it, draws
// it and opens the next one. A tick stores a sample only from a pass in
// which every reading succeeded; four failed passes in one tick stop the
// chart through errorSub. A tick that finds the chart stopped after its
// readings (the chart button released, another view shown, the table
// replaced) drops its sample and does not arm the timer again; a slide
// change during a tick only records the new interval, which the tick's end
// applies.
//
// Drawing appends each new sample to the traces, so a tick costs the same
// however long the table has grown: a long trace is drawn through its
// envelope (views/traceenvelope.h), the lowest and highest sample of each
// stretch, so the points drawn stay bounded. The traces are drawn in full
// only when they no longer hold what the chart put there (after
// setupLiveChart or after another view used the graph).
//
// Whenever the samples in view fit the graph (about two a pixel column:
// the user zoomed or panned into a long chart, or the whole chart is that
// short), the traces hold those samples themselves, so every sample shows
// and the hover value is the sample's; each change of the time axis
// decides again, and a range too long for that draws the envelope.
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <functional>

#include "core/datatables.h"
#include "link/device.h"
#include "views/traceenvelope.h"

class CWButton;
class CWGraph;
class CWSlide;
class QTimer;

namespace views {

inline constexpr int kTraceCount = 8;

// The value labels' pixel positions (top-left corners) for a graph of the
// given size in layout units at a logical resolution in dots per inch. They
// keep the proportions of the design: one column near the right edge,
// trace 1 at the top, trace 8 at the bottom.
std::array<QPointF, kTraceCount> chartLabelPositions(double widthUnits, double heightUnits, double dpi);

// The sampling interval for a slide value: at least 1 s (also for a value
// that is not a number), in milliseconds rounded half to even.
double chartIntervalSeconds(double slideValue);
int chartIntervalMs(double slideValue);
// The slide's tooltip for that interval (dictionary entries 45, 133, 134).
QString chartIntervalToolTip(double slideValue);

// The caption of trace k's (1..8) value label for a value.
QString chartValueCaption(int trace, double value, bool secondModel);

// The widgets the chart works on.
struct LiveChartControls {
    CWGraph* graph = nullptr;
    std::array<CWButton*, kTraceCount> traceButtons{};  // vlnChartBtn .. euChartBtn
    CWSlide* intervalSlide = nullptr;
    QTimer* timer = nullptr;                             // chartTimer
};

// The window's state the chart reads and writes.
struct LiveChartHost {
    link::Device* device = nullptr;              // link, unit state
    core::ChartData* data = nullptr;             // chartData
    std::array<bool, kTraceCount>* traceOn = nullptr;  // chartTraceOn
    bool* chartMode = nullptr;
    // Runs one reading of the unit (true on success).
    std::function<bool(bool (*)(link::Device&))> read;
    // The communication failure path.
    std::function<void()> errorSub;
    // The graph's size in layout units.
    std::function<QSizeF()> graphSizeUnits;
};

class LiveChart : public QObject {
    Q_OBJECT
public:
    LiveChart(LiveChartControls controls, LiveChartHost host, QObject* parent = nullptr);

    // Prepares the graph for the chart: traces as lines, the fixed axis
    // ranges for the unit's rating, the trace buttons the model allows. It
    // neither clears the traces nor touches the time axis or the table.
    void setupLiveChart();
    // Reads the slide and (re)starts the timer with its interval; during a
    // tick only the interval is recorded.
    void applyChartInterval();
    // Places the eight value labels for the graph's present size.
    void placeChartLabels();
    // chartTimer's tick.
    void tick();
    // Trace button k (1..8) changed.
    void traceButtonChanged(int k, bool value);
    // Draws every sample of the table in full and sets the time axis by the
    // chart's rule (first sample to first + 1.25 x span). Used after the
    // table was replaced (a chart-memory table).
    void drawTable();

    bool tickRunning() const { return inTick_; }
    // The traces hold the samples in view rather than the envelope.
    bool showsSamplesInView() const { return detail_; }
    // Samples in view that the traces may hold as they are, per pixel
    // column of the plot area.
    static constexpr int kSamplesPerColumn = 2;
    // The logical resolution used for the labels (the graph's own; a test
    // may fix it).
    void setDpiOverride(double dpi) { dpiOverride_ = dpi; }

private:
    // A pass's end: every reading taken, one or more failed, or ended at a
    // command boundary because a person's input waits (the next tick, right
    // after that input, goes on with the rest).
    enum class Pass { Done, Failed, Cut };
    Pass readPass(double& stamp);
    // The next tick of a pass cut short, in `ms`.
    void resumeSoon(int ms);
    static constexpr int kResumeLaterMs = 10;
    bool chartRunning() const;
    void storeAndDraw(double stamp);
    void drawColumns(int lastColumn, bool appendOnly);
    void drawTraceInFull(int k, int lastColumn);
    void appendToTrace(int k, int lastColumn);
    void redrawTrace(int k, int lastColumn);
    void setTimeAxis(int lastColumn);
    void armTimer();
    void showRangeInView();
    void drawEnvelopes(int lastColumn);

    LiveChartControls c_;
    LiveChartHost h_;
    bool inTick_ = false;
    // A pass cut short: the reading it goes on with, its time stamp and the
    // readings that failed before the cut.
    int passStep_ = 0;
    double passStamp_ = 0;
    int passFailed_ = 0;
    bool tracesSynced_ = false;   // the traces hold the table's samples drawn so far
    int drawnLast_ = -1;          // the last column drawn
    bool timesSorted_ = true;     // the drawn columns' times never go back
    bool detail_ = false;         // the traces hold the samples in view
    bool settingAxis_ = false;    // the chart itself sets the time axis
    std::array<TraceEnvelope, kTraceCount> envelopes_;
    double dpiOverride_ = 0;
};

} // namespace views
