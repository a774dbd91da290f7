// A view button clicked while the multimeter view polls the unit, as a
// person clicks: the window (offscreen) on the meter view against the
// simulated unit with live readings at the line rate (`unitsim --live`),
// a press at a random moment of the polling (uniform over 0.3 to 3.3 s after
// the meter view is up, so over every phase of the cycle, the second
// family's five-cycle round included), then its release 60 to 140 ms later,
// each put into the window system's queue as the platform puts a mouse
// event. Measured: from the release to the first paint of the new view
// (the chart's graph, the outlets' on/off button), 40 clicks per case
// (3 with ZB_BENCH_BRIEF), as median, 90th percentile and longest in
// milliseconds. Target: 90th percentile within 250 ms. The floor is the
// view button's own 100 ms pause and the drawing.
#include "app/mainwindow.h"
#include "tests/common/queuedinput.h"
#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "core/paths.h"
#include "platform/uiport_scripted.h"
#include "programfolder.h"
#include "tools/unitsim/unitsim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Target { Chart, Outlets };

// Notes the first paint of a widget or of anything inside it.
struct PaintWatch : QObject {
    QWidget* watched = nullptr;
    bool armed = false;
    Clock::time_point at;
    QEventLoop* loop = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (armed && e->type() == QEvent::Paint && o->isWidgetType() &&
            (o == watched || watched->isAncestorOf(static_cast<QWidget*>(o)))) {
            armed = false;
            at = Clock::now();
            if (loop) loop->quit();
        }
        return false;
    }
};

// Runs the event loop until `done` holds; false after `limitMs`.
bool runUntil(const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::max(0.0, std::ceil(p * double(v.size())) - 1));
    return v[std::min(i, v.size() - 1)];
}

void clicksFromMeter(benchmark::State& state, unitsim::Family family, Target target) {
    unitsim::Config cfg = unitsim::makeConfig(family);
    cfg.live = true;
    cfg.shaping.pace = true;
    unitsim::Simulator sim(cfg);
    std::string err;
    if (!sim.start(&err)) return state.SkipWithError(err.c_str());
    setenv("ZBDT_COM1", sim.slavePath().c_str(), 1);
    QTemporaryDir dir;
    benchfix::useProgramFolderOnCom1(dir.path());
    platform::ScriptedUi ui;
    platform::ScopedUi scoped(ui);

    const int clicks = std::getenv("ZB_BENCH_BRIEF") ? 3 : 40;
    std::mt19937 rng(family == unitsim::Family::TQ ? 1101u : 2202u);
    std::uniform_int_distribution<int> phase(300, 3300), hold(60, 140);
    std::vector<double> ms;
    for (auto _ : state) {
        app::Main w;
        if (w.load(QString())) return state.SkipWithError("start-up ended early");
        w.show();
        CWButton* const button = target == Target::Chart ? w.ChartBtn : w.outletsBtn;
        QWidget* const drawn = target == Target::Chart ? static_cast<QWidget*>(w.CWGraph2) : w.oOnBtn;
        PaintWatch watch;
        watch.watched = drawn;
        qApp->installEventFilter(&watch);
        for (int i = 0; i < clicks; ++i) {
            // The meter view, polling.
            if (!w.meterMode) inputfix::queueClick(w.measBtn);
            if (!runUntil([&] { return w.meterMode && w.measurementTimer.isActive() && !w.link.turns.busy(); })) {
                state.SkipWithError("the meter view did not come up");
                break;
            }
            const int pressAt = phase(rng), holdFor = hold(rng);
            Clock::time_point released;
            QEventLoop loop;
            watch.loop = &loop;
            // Precise timers: QTimer's default for 2 s and more is a coarse
            // one, which may fire up to 5 % early or late, enough to put the
            // release before its press. The release is timed from the press.
            QTimer::singleShot(pressAt, Qt::PreciseTimer, &w, [&] {
                inputfix::queuePress(button);
                QTimer::singleShot(holdFor, Qt::PreciseTimer, &w, [&] {
                    inputfix::queueRelease(button);
                    released = Clock::now();
                    watch.armed = true;
                    QTimer::singleShot(20000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
                });
            });
            loop.exec();
            watch.loop = nullptr;
            if (watch.armed) {
                // What the window was left with, for the one who looks into it.
                const std::string what = "the new view was not drawn (click " + std::to_string(i + 1) +
                                         (button->isDown() ? ", its button still held" : "") +
                                         (w.meterMode ? ", the meter view still on" : "") +
                                         (w.link.turns.busy() ? ", an exchange running" : "") + ")";
                state.SkipWithError(what.c_str());
                break;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(watch.at - released).count());
        }
        qApp->removeEventFilter(&watch);
        w.shutDown();
    }
    state.counters["clicks"] = double(ms.size());
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p90_ms"] = percentile(ms, 0.9);
    state.counters["longest_ms"] = percentile(ms, 1.0);
    core::setProgramFolder(QString());
    core::setUserConfigFolder(QString());
    unsetenv("ZBDT_COM1");
}

void BM_MeterToChartFirstFamily(benchmark::State& s) { clicksFromMeter(s, unitsim::Family::TQ, Target::Chart); }
void BM_MeterToChartSecondFamily(benchmark::State& s) { clicksFromMeter(s, unitsim::Family::NU, Target::Chart); }
void BM_MeterToOutletsFirstFamily(benchmark::State& s) { clicksFromMeter(s, unitsim::Family::TQ, Target::Outlets); }
void BM_MeterToOutletsSecondFamily(benchmark::State& s) { clicksFromMeter(s, unitsim::Family::NU, Target::Outlets); }
BENCHMARK(BM_MeterToChartFirstFamily)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeterToChartSecondFamily)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeterToOutletsFirstFamily)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeterToOutletsSecondFamily)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

#include "qtbenchmain.h"
