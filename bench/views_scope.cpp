// Scope frames per second in each mode and time base against the simulated
// unit at 115200 baud in both directions, next to the most the line allows.
// That bound keeps the pass's pauses (10 ms before the request, 40 ms before
// each "a", 10 ms after the frame) and the bytes' time on the wire (10 bits
// each) but lets them overlap as they do: the unit sends each further part
// of the frame while the program pauses before its next "a", so a part
// starts when its "a" has arrived or the part before it is through,
// whichever is later. Reports frames/s as a share of the bound's (target
// 0.95 or more), as measured and without the simulator's own lateness
// (bench/unitlate.h).
#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "link/connection.h"
#include "link/modcomm.h"
#include "tools/unitsim/unitsim.h"
#include "views/scope.h"
#include "views/scopeframe.h"
#include "unitlate.h"

#include <QApplication>
#include <QLabel>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {

// The window side of the link, doing nothing.
class QuietHost : public link::WindowlessHost {
public:
    QString comLabelCaption() const override { return QStringLiteral("42"); }
    bool scopeRunning() const override { return running; }
    void setScopeRunning(bool r) override { running = r; }
    bool running = false;
};

void scopeFrames(benchmark::State& state) {
    const int mode = int(state.range(0));
    const float timeBase = float(state.range(1)) / 8.0f;
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ);
    cfg.shaping.pace = true;
    unitsim::Simulator sim(cfg);
    std::string err;
    if (!sim.start(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    setenv("ZBDT_COM42", sim.slavePath().c_str(), 1);
    if (link::CommOpen(42, QStringLiteral("COM42"), link::Connection::portSettings(0)) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    link::Link lk;
    lk.comPort = 42;
    link::UnitState unit;
    unit.connected = true;
    QuietHost host;
    link::Connection conn(lk, unit, host);

    QWidget window;
    views::ScopeControls c;
    c.window = &window;
    c.graph = new CWGraph(&window);
    c.graph->resize(700, 500);
    c.saveBtn = new CWButton(&window);
    c.xTimeLbl = new QLabel(&window);
    c.holdBtn = new CWButton(&window);
    for (int k = 0; k < 3; ++k) {
        c.channel[k] = new CWButton(&window);
        c.up[k] = new CWButton(&window);
        c.down[k] = new CWButton(&window);
    }
    c.XinBtn = new CWButton(&window);
    c.XoutBtn = new CWButton(&window);
    c.oneShotVbtn = new CWButton(&window);
    c.oneShotAbtn = new CWButton(&window);
    window.resize(800, 600);
    window.show();
    for (int p = 1; p <= 3; ++p) c.graph->plots(p).setVisible(true);

    views::ScopeState s;
    s.scopeModeCode = mode;
    s.timeBase = s.timeBaseRequest = timeBase;
    views::ScopeView view(s, lk, unit, conn, c);
    constexpr int kFrames = 12;
    int frames = 0, failed = 0;
    QObject::connect(&view, &views::ScopeView::frameDone, [&](bool ok) {
        if (!ok) ++failed;
        if (++frames >= kFrames) s.scopeRunningFlag = false;
    });

    double totalMs = 0, lateMs = 0;
    int counted = 0;
    for (auto _ : state) {
        frames = 0;
        s.scopeRunningFlag = true;
        sim.clearLog();
        const auto t0 = std::chrono::steady_clock::now();
        view.runLoop();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        counted += frames;
        sim.waitIdle(2000);
        lateMs += benchfix::unitLateMs(sim, 115200);
    }
    link::CommClose(42);
    sim.stop();
    // The bound, from the request's write on: the request's two bytes reach
    // the unit, which sends the header and the first 256 samples; each "a"
    // (written 40 ms after the write before it) adds 256 samples, sent once
    // it has arrived and the part before it is through.
    const double byteMs = 10.0 * 1000.0 / 115200;
    const int steps = views::scopeTimeBaseSteps(timeBase);
    const int bytesPerSample = mode == 3 ? 3 : mode;
    const double partMs = 256.0 * bytesPerSample * byteMs;
    double end = 2 * byteMs + 2 * byteMs + partMs;
    for (int i = 1; i <= steps; ++i) end = std::max(40.0 * i + byteMs, end) + partMs;
    // A run of kFrames passes: the loop ends after the last frame, before
    // the pass's closing 10 ms pause.
    const double limitMs = (kFrames * (10 + end) + (kFrames - 1) * 10.0) / kFrames;
    const double perFrame = totalMs / std::max(counted, 1);
    const double perFrameProgram = (totalMs - lateMs) / std::max(counted, 1);
    state.counters["frame_ms"] = perFrame;
    state.counters["limit_ms"] = limitMs;
    state.counters["fps"] = 1000.0 / perFrame;
    state.counters["limit_fps"] = 1000.0 / limitMs;
    state.counters["ratio_to_limit"] = limitMs / perFrame;
    state.counters["unit_late_ms"] = lateMs / std::max(counted, 1);
    state.counters["ratio_program"] = limitMs / perFrameProgram;
    state.counters["failed"] = failed;
}

} // namespace

// Modes 1, 2, 3; time base x8 (1: 0.125, 8: 1, 16: 2, 32: 4).
BENCHMARK(scopeFrames)
    ->ArgsProduct({{1, 2, 3}, {2, 8, 16, 32}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
