// The meter view as a user has it: the window (offscreen) connected to the
// simulated unit at the line rate in both directions, its readings moving
// as a live line's do (the load swings, the line sags, the energy grows),
// Meter pressed, every reading and the counts on, for `range(0)` seconds (a
// minute scaled down: the cost is the same every second). Reports the CPU
// of the whole process per second of wall time (the share of a core,
// target 1 %) and per second of wire time, how often the program's thread
// went to sleep per polling cycle and the widgets painted per cycle. The
// simulated unit runs on a thread of its own and is not counted.
#include "app/mainwindow.h"
#include "controls/cwbutton.h"
#include "core/paths.h"
#include "platform/uiport_scripted.h"
#include "processcpu.h"
#include "programfolder.h"
#include "tools/unitsim/unitsim.h"
#include "wire.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ctime>
#include <sys/resource.h>

namespace {

// Counts the widgets painted, by class.
struct PaintCounter : QObject {
    std::map<QString, int> byClass;
    int total = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++total;
            ++byClass[QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName()];
        }
        return false;
    }
};

void meterView(benchmark::State& state, unitsim::Family family) {
    unitsim::Config cfg = unitsim::makeConfig(family);
    cfg.shaping.pace = true;
    cfg.live = true;
    unitsim::Simulator sim(cfg);
    std::string err;
    if (!sim.start(&err)) return state.SkipWithError(err.c_str());
    setenv("ZBDT_COM1", sim.slavePath().c_str(), 1);

    QTemporaryDir dir;
    benchfix::useProgramFolderOnCom1(dir.path());
    platform::ScriptedUi ui;
    platform::ScopedUi scoped(ui);

    const int baud = unitsim::familyBaud(family);
    const double spanS = double(state.range(0));
    double cpu = 0, wall = 0, wire = 0;
    long sleeps = 0;
    int cycles = 0, paintsTotal = 0;
    for (auto _ : state) {
        app::Main w;
        if (w.load(QString())) {
            state.SkipWithError("start-up ended early");
            break;
        }
        w.show();
        w.measBtn->setValue(true);
        if (!w.unit.connected) {
            state.SkipWithError("no connection");
            break;
        }
        // Counted from the first cycle on: connecting is not the view's cost.
        int ticks = 0;
        QObject::connect(&w.measurementTimer, &QTimer::timeout, [&] { ++ticks; });
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
        sim.clearLog();
        ticks = 0;
        QEventLoop loop;
        QTimer::singleShot(int(spanS * 1000), &loop, &QEventLoop::quit);
        PaintCounter paints;
        qApp->installEventFilter(&paints);
        const double c0 = benchfix::processCpuSecondsWithout();
        const long s0 = benchfix::threadSleeps();
        const auto w0 = std::chrono::steady_clock::now();
        loop.exec();
        qApp->removeEventFilter(&paints);
        paintsTotal += paints.total;
        if (getenv("ZB_BENCH_PAINTS"))
            for (const auto& [cls, n] : paints.byClass) fprintf(stderr, "%s %d\n", qPrintable(cls), n);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        cpu += benchfix::processCpuSecondsWithout() - c0;
        sleeps += benchfix::threadSleeps() - s0;
        cycles += ticks;
        wire += double(benchfix::wireBytes(sim)) * 10.0 / baud;
        w.measBtn->setValue(false);
        w.shutDown();
    }
    state.counters["cpu_per_wall_pct"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["cpu_per_wire_s"] = wire > 0 ? cpu / wire : 0;
    state.counters["wire_pct"] = wall > 0 ? 100.0 * wire / wall : 0;
    state.counters["cycles_per_s"] = wall > 0 ? cycles / wall : 0;
    state.counters["sleeps_per_cycle"] = cycles ? double(sleeps) / cycles : 0;
    state.counters["paints_per_cycle"] = cycles ? double(paintsTotal) / cycles : 0;
    core::setProgramFolder(QString());
    core::setUserConfigFolder(QString());
    unsetenv("ZBDT_COM1");
}

void BM_MeterViewWindowFirstFamily(benchmark::State& s) { meterView(s, unitsim::Family::TQ); }
void BM_MeterViewWindowSecondFamily(benchmark::State& s) { meterView(s, unitsim::Family::NU); }
BENCHMARK(BM_MeterViewWindowFirstFamily)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeterViewWindowSecondFamily)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

#include "qtbenchmain.h"
