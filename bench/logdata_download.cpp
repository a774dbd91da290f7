// The data view's downloads against the simulated unit at the line rate in
// both directions (115200 baud, 10 bits a byte), through the serial code a
// user runs. Each reports the ratio of its time to the wire time of every
// byte sent either way plus the pauses the download itself takes (the drain,
// the pauses around the counters, the page requests and their polls), as
// measured and without the simulator's own lateness (bench/unitlate.h;
// target 1.05), and the CPU the program's thread spends per second of wire
// time.
//
// The *Window cases are the downloads as a user runs them: the window
// (offscreen) on the data view, its request button pressed, the progress
// slide shown and moving, against the simulated unit as a program of its own
// (`unitsim --pace --logs full`), so that the CPU counted is the whole
// process's, every thread of it (target: 0.02 s per second of wire time,
// 2 % of a core).
#include "app/mainwindow.h"
#include "controls/cwbutton.h"
#include "controls/cwslide.h"
#include "core/paths.h"
#include "platform/uiport_scripted.h"
#include "programfolder.h"
#include "link/link.h"
#include "link/modcomm.h"
#include "logdata/download.h"
#include "tools/unitsim/unitsim.h"
#include "unitlate.h"
#include "wire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kBaud = 115200;
constexpr double kByteMs = 10.0 * 1000.0 / kBaud;

struct Rig {
    unitsim::Simulator sim;
    link::Link lk;
    std::vector<std::chrono::steady_clock::time_point> writeEnds;
    bool ok = false;
    explicit Rig(const unitsim::UnitState& s) : sim(config(s)) {
        std::string err;
        if (!sim.start(&err)) return;
        setenv("ZBDT_COM41", sim.slavePath().c_str(), 1);
        ok = link::CommOpen(41, "COM41", "baud=115200 parity=N data=8 stop=1") == 0;
        lk.comPort = 41;
        link::setCommWriteObserver([this](const link::CommWriteRecord& w) { writeEnds.push_back(w.end); });
    }
    ~Rig() {
        link::setCommWriteObserver({});
        link::CommClose(41);
        sim.stop();
    }
    static unitsim::Config config(const unitsim::UnitState& s) {
        unitsim::Config c = unitsim::makeConfig(unitsim::Family::TQ);
        c.state = s;
        c.shaping.pace = true;
        return c;
    }
};

// CPU time of this thread (the program's one thread; the simulated unit runs
// on its own), in milliseconds.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Totals {
    double ms = 0, cpuMs = 0, wireMs = 0, lateMs = 0;
    int runs = 0, failures = 0;
};

// One timed download (`run` returns false on failure), then the wire time of
// every byte either way from the simulator's logs and its own lateness.
template <class Run>
void timeOne(Rig& rig, Totals& t, Run&& run) {
    rig.sim.clearLog();
    rig.writeEnds.clear();
    QElapsedTimer clock;
    clock.start();
    const double c0 = threadCpuMs();
    if (!run()) ++t.failures;
    t.cpuMs += threadCpuMs() - c0;
    t.ms += double(clock.nsecsElapsed()) / 1e6;
    ++t.runs;
    rig.sim.waitIdle(2000);
    t.wireMs += double(benchfix::wireBytes(rig.sim)) * kByteMs;
    t.lateMs += benchfix::unitLateMs(rig.sim, kBaud, &rig.writeEnds);
}

void report(benchmark::State& state, double pausesMs, const Totals& t) {
    if (!t.runs) return;
    const double expected = t.wireMs / t.runs + pausesMs;
    state.counters["expected_ms"] = expected;
    state.counters["ratio"] = t.ms / t.runs / expected;
    state.counters["unit_late_ms"] = t.lateMs / t.runs;
    state.counters["ratio_program"] = (t.ms - t.lateMs) / t.runs / expected;
    state.counters["cpu_per_wire_s"] = t.wireMs > 0 ? t.cpuMs / t.wireMs : 0;
    state.counters["failures"] = t.failures;
}

void BM_EventLogDownload(benchmark::State& state) {
    unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ);
    for (int i = 0; i < 512; ++i) s.tsRecords.push_back({8, 1717200000 + i * 600, 130});
    Rig rig(s);
    if (!rig.ok) return state.SkipWithError("no simulator");
    link::UnitState unit;
    unit.firmwareVersion = QStringLiteral("1.KD1");
    // The drain's quiet 200 ms and 50 ms after it, 20 ms before the
    // counters, then 50 + 50 ms before the command.
    const double pauses = 250 + 20 + 100;
    Totals t;
    for (auto _ : state) timeOne(rig, t, [&] { return logdata::downloadEventLog(rig.lk, unit).ok; });
    report(state, pauses, t);
}

void BM_HistoryDownload(benchmark::State& state) {
    unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ);
    for (int i = 0; i < 6911; ++i)
        s.histRecords.push_back({1700000000 + std::time_t(i) * 1800, 2, 110, 125, 120, 400, 200});
    Rig rig(s);
    if (!rig.ok) return state.SkipWithError("no simulator");
    QByteArray image;
    Totals t;
    for (auto _ : state)
        timeOne(rig, t, [&] {
            rig.lk.timedOut = false;
            return logdata::downloadLog(rig.lk, logdata::kHistoryLogKind, {}, image) == logdata::DownloadEnd::Done;
        });
    report(state, 250, t);  // the drain
}

void BM_ChartMemoryRead(benchmark::State& state) {
    unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ);
    s.chartPages = 12;
    unitsim::ChartBlock b;
    b.utc = 1717200000;
    b.samples.resize(12 * 32768 / 20 + 10);  // more than the memory holds: no end mark
    s.chartBlocks = {b};
    Rig rig(s);
    if (!rig.ok) return state.SkipWithError("no simulator");
    // Per page: 100 ms before the command, 50 ms before the address, and on
    // average half a 100 ms poll after the last byte; the drain.
    const double pauses = 12 * (100 + 50 + 50) + 250;
    QByteArray image;
    Totals t;
    for (auto _ : state)
        timeOne(rig, t, [&] {
            return logdata::readChartMemory(rig.lk, {}, image) == logdata::DownloadEnd::Done &&
                   image.size() == 12 * 32768;
        });
    report(state, pauses, t);
}

// CPU of the whole process (every thread), in seconds.
double processCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The window's download of one log: `button` picks the request, `bytes` is
// what the unit sends for it (the wire time counted is that of the image).
void windowDownload(benchmark::State& state, CWButton* app::Main::*button, int imageBytes) {
    QProcess unit;
    unit.start(QStringLiteral(ZB_BIN_DIR "/unitsim"), {QStringLiteral("--pace"), QStringLiteral("--logs"), QStringLiteral("full")});
    if (!unit.waitForStarted(5000) || !unit.waitForReadyRead(5000))
        return state.SkipWithError("no simulator program");
    const QByteArray pty = unit.readLine().trimmed();
    setenv("ZBDT_COM1", pty.constData(), 1);

    QTemporaryDir dir;
    benchfix::useProgramFolderOnCom1(dir.path());
    platform::ScriptedUi ui;
    platform::ScopedUi scoped(ui);

    double cpu = 0, wall = 0, wire = 0, atFull = 0, transferCpu = 0;
    int failures = 0;
    qint64 progressSteps = 0;
    {
        app::Main w;
        if (w.load(QString())) {
            state.SkipWithError("start-up ended early");
        } else {
            w.show();
            w.dataBtn->setValue(true);
            if (!w.unit.connected) state.SkipWithError("no connection");
        }
        // The CPU up to the last byte (the slide at 100), apart from the
        // decoding and the tree that follow.
        QObject::connect(w.dataProgSlide, &CWSlide::valueChanged, [&](double v) {
            ++progressSteps;
            if (v >= 100) atFull = processCpuSeconds();
        });
        for (auto _ : state) {
            if (!w.unit.connected) break;
            CWButton* request = w.*button;
            const double c0 = processCpuSeconds();
            atFull = c0;
            QElapsedTimer clock;
            clock.start();
            request->setValue(true);  // the download runs inside the press
            request->setValue(false);
            wall += double(clock.nsecsElapsed()) / 1e9;
            cpu += processCpuSeconds() - c0;
            transferCpu += atFull - c0;
            wire += double(imageBytes) * 10.0 / kBaud;
            if (w.unit.rawData.size() != imageBytes || !ui.messages().isEmpty()) ++failures;
        }
        if (w.unit.connected) w.dataBtn->setValue(false);
        w.shutDown();
    }
    state.counters["cpu_per_wire_s"] = wire > 0 ? cpu / wire : 0;
    state.counters["cpu_per_wall_pct"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["transfer_cpu_per_wire_s"] = wire > 0 ? transferCpu / wire : 0;
    state.counters["wire_pct"] = wall > 0 ? 100.0 * wire / wall : 0;
    state.counters["progress_steps"] = double(progressSteps) / std::max<int64_t>(1, state.iterations());
    state.counters["failures"] = failures;
    core::setProgramFolder(QString());
    core::setUserConfigFolder(QString());
    unsetenv("ZBDT_COM1");
    unit.terminate();
    unit.waitForFinished(5000);
}

void BM_EventLogDownloadWindow(benchmark::State& s) { windowDownload(s, &app::Main::tsDataBtn, 8196); }
void BM_HistoryDownloadWindow(benchmark::State& s) { windowDownload(s, &app::Main::histDataBtn, 110599); }

BENCHMARK(BM_EventLogDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_HistoryDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ChartMemoryRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EventLogDownloadWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_HistoryDownloadWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

#include "qtbenchmain.h"
