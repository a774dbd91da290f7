// The data view's downloads against the simulated unit sending at the line
// rate (115200 baud, 10 bits a byte), through the serial code a user runs.
// Each reports the ratio of its time to the wire time of every byte the unit
// sends plus the pauses the download itself takes (the drain, the pauses
// around the counters, the page requests and their polls).
#include "link/link.h"
#include "link/modcomm.h"
#include "logdata/download.h"
#include "tools/unitsim/unitsim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

namespace {

constexpr double kByteMs = 10.0 * 1000.0 / 115200.0;

struct Rig {
    unitsim::Simulator sim;
    link::Link lk;
    bool ok = false;
    explicit Rig(const unitsim::UnitState& s) : sim(config(s)) {
        std::string err;
        if (!sim.start(&err)) return;
        setenv("ZBDT_COM41", sim.slavePath().c_str(), 1);
        ok = link::CommOpen(41, "COM41", "baud=115200 parity=N data=8 stop=1") == 0;
        lk.comPort = 41;
    }
    ~Rig() {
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

// `cpuMs`: the program thread's CPU over all runs; reported per second of
// the unit's wire time (target at most 0.02: 2 % of a core while it waits).
void report(benchmark::State& state, double expectedMs, double totalMs, int runs, int failures,
            double wireMs = 0, double cpuMs = 0) {
    state.counters["expected_ms"] = expectedMs;
    state.counters["ratio"] = runs ? totalMs / runs / expectedMs : 0;
    state.counters["failures"] = failures;
    if (wireMs > 0 && runs) state.counters["cpu_per_wire_s"] = cpuMs / (wireMs * runs);
}

void BM_EventLogDownload(benchmark::State& state) {
    unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ);
    for (int i = 0; i < 512; ++i) s.tsRecords.push_back({8, 1717200000 + i * 600, 130});
    Rig rig(s);
    if (!rig.ok) return state.SkipWithError("no simulator");
    link::UnitState unit;
    unit.firmwareVersion = QStringLiteral("1.KD1");
    // Seven counters of 2 bytes and the image; drain 200 + 50, counters 20,
    // then 50 + 50 before the command.
    const double expected = (7 * 2 + 8196) * kByteMs + 250 + 20 + 100;
    double total = 0, cpu = 0;
    int runs = 0, failures = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double c0 = threadCpuMs();
        if (!logdata::downloadEventLog(rig.lk, unit).ok) ++failures;
        cpu += threadCpuMs() - c0;
        total += double(t.nsecsElapsed()) / 1e6;
        ++runs;
    }
    report(state, expected, total, runs, failures, (7 * 2 + 8196) * kByteMs, cpu);
}

void BM_HistoryDownload(benchmark::State& state) {
    unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ);
    for (int i = 0; i < 6911; ++i)
        s.histRecords.push_back({1700000000 + std::time_t(i) * 1800, 2, 110, 125, 120, 400, 200});
    Rig rig(s);
    if (!rig.ok) return state.SkipWithError("no simulator");
    const double expected = 110599 * kByteMs + 250;
    double total = 0, cpu = 0;
    int runs = 0, failures = 0;
    QByteArray image;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double c0 = threadCpuMs();
        rig.lk.timedOut = false;
        if (logdata::downloadLog(rig.lk, logdata::kHistoryLogKind, {}, image) !=
            logdata::DownloadEnd::Done)
            ++failures;
        cpu += threadCpuMs() - c0;
        total += double(t.nsecsElapsed()) / 1e6;
        ++runs;
    }
    report(state, expected, total, runs, failures, 110599 * kByteMs, cpu);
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
    // average half a 100 ms poll after the last byte.
    const double expected = 12 * (32770 * kByteMs + 100 + 50 + 50) + 250;
    double total = 0;
    int runs = 0, failures = 0;
    QByteArray image;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (logdata::readChartMemory(rig.lk, {}, image) != logdata::DownloadEnd::Done ||
            image.size() != 12 * 32768)
            ++failures;
        total += double(t.nsecsElapsed()) / 1e6;
        ++runs;
    }
    report(state, expected, total, runs, failures);
}

BENCHMARK(BM_EventLogDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_HistoryDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ChartMemoryRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

#include "qtbenchmain.h"
