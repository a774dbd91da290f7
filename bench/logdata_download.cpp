// The data view's downloads against the simulated unit at the line rate in
// both directions (115200 baud, 10 bits a byte), through the serial code a
// user runs. Each reports the ratio of its time to the wire time of every
// byte sent either way plus the pauses the download itself takes (the drain,
// the pauses around the counters, the page requests and their polls), as
// measured and without the simulator's own lateness (bench/unitlate.h;
// target 1.05), and the CPU the program's thread spends per second of wire
// time (target 0.02: 2 % of a core while it waits).
#include "link/link.h"
#include "link/modcomm.h"
#include "logdata/download.h"
#include "tools/unitsim/unitsim.h"
#include "unitlate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

size_t bytesOf(const std::vector<unitsim::ByteChunk>& log) {
    size_t n = 0;
    for (const auto& c : log) n += c.bytes.size();
    return n;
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
    t.wireMs += double(bytesOf(rig.sim.byteLog()) + bytesOf(rig.sim.sentLog())) * kByteMs;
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

BENCHMARK(BM_EventLogDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_HistoryDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ChartMemoryRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

#include "qtbenchmain.h"
