// The command-line export as a user runs it: the real program (bin/zbdt, or
// the one named by ZB_EXPORT_BIN) started from a folder of its own with
// "/o FILE", no display, against the simulated unit at the real line rate in
// both directions. Reports the time from start to exit next to what the wire
// (every byte, both ways) and the prescribed pauses alone take (connect,
// event-log download, one measurement cycle), and their ratio: as measured,
// without the simulator's own lateness (bench/unitlate.h), and without that
// and the program's fixed start cost (BM_ExportStartOnly, measured here too)
// for the exchanges alone (target 1.05).
#include "exportprogram.h"
#include "tools/unitsim/unitsim.h"
#include "unitlate.h"
#include "wire.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using benchfix::ExportProgramFolder;

int runProgram(const ExportProgramFolder& f, const std::vector<std::string>& args, const std::string& port) {
    return benchfix::runExportProgram(f, args, port).code;
}

// The pauses the first family's export prescribes: the download's quiet
// wait of 200 ms and 50 ms after it, 20 ms before the counters, 50 + 50 ms
// after them; the measurement cycle's six 10 ms pauses and 20 ms before the
// counters. Connecting has none.
constexpr double kFirstFamilyPausesMs = 200 + 50 + 20 + 50 + 50 + 6 * 10 + 20;

void BM_ExportFirstFamily(benchmark::State& state) {
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ);
    unitsim::fillLogs(cfg.state, unitsim::LogPreset::Month, std::time(nullptr));
    cfg.shaping.pace = true;
    unitsim::Simulator sim(cfg);
    std::string err;
    if (!sim.start(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    ExportProgramFolder folder;
    const std::string out = (folder.dir / "out.txt").string();
    // The fixed start cost: the median of runs that ask no unit anything.
    std::vector<double> starts;
    for (int i = 0; i < 7; ++i) {
        const auto s0 = std::chrono::steady_clock::now();
        runProgram(folder, {"/o"}, "/nonexistent/zb-bench-tty");
        starts.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count());
    }
    std::sort(starts.begin(), starts.end());
    const double startMs = starts[starts.size() / 2];
    int failures = 0, runs = 0;
    double totalMs = 0, wireMs = 0, lateMs = 0;
    for (auto _ : state) {
        sim.clearLog();
        const auto t0 = std::chrono::steady_clock::now();
        if (runProgram(folder, {"/o", out}, sim.slavePath()) != 0) ++failures;
        const auto t1 = std::chrono::steady_clock::now();
        totalMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        sim.waitIdle(1000);
        wireMs += double(benchfix::wireBytes(sim)) * 10.0 * 1000.0 / 115200.0;
        lateMs += benchfix::unitLateMs(sim, 115200);
        ++runs;
    }
    const double ideal = wireMs / runs + kFirstFamilyPausesMs;
    state.counters["failures"] = failures;
    state.counters["total_ms"] = totalMs / runs;
    state.counters["wire_plus_pauses_ms"] = ideal;
    state.counters["overhead_ms"] = totalMs / runs - ideal;
    state.counters["ratio"] = (totalMs / runs) / ideal;
    state.counters["unit_late_ms"] = lateMs / runs;
    state.counters["ratio_program"] = ((totalMs - lateMs) / runs) / ideal;
    state.counters["start_ms"] = startMs;
    state.counters["ratio_exchanges"] = ((totalMs - lateMs) / runs - startMs) / ideal;
}

// The program's fixed cost on this path: start, settings and dictionary,
// and a refused command line (no unit is asked, nothing is written).
void BM_ExportStartOnly(benchmark::State& state) {
    ExportProgramFolder folder;
    int unexpected = 0;
    for (auto _ : state)
        if (runProgram(folder, {"/o"}, "/nonexistent/zb-bench-tty") != 2) ++unexpected;
    state.counters["unexpected_exit"] = unexpected;
}

BENCHMARK(BM_ExportFirstFamily)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_ExportStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

BENCHMARK_MAIN();
