// One command exchange through the pseudo-terminal against the simulated
// unit: flush, write, collect the reply. Reports the round trip per query.
#include "link/link.h"
#include "link/modcomm.h"
#include "tools/unitsim/unitsim.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Runs `command` once per iteration against a fresh simulator of the given family and counts
// failed exchanges instead of stopping; `n` is the reply length expected, as with "g4" and its two
// bytes.
void runExchange(benchmark::State& state, unitsim::Family family, const char* command, int n) {
    unitsim::Simulator sim(unitsim::makeConfig(family));
    std::string err;
    if (!sim.start(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    // Must come before CommOpen, so that port 40 opens the simulator's pseudo-terminal.
    setenv("ZBDT_COM40", sim.slavePath().c_str(), 1);
    // The settings must match the simulated unit's line rate: 115200 baud for TQ, 9600 otherwise.
    const char* settings = family == unitsim::Family::TQ ? "baud=115200 parity=N data=8 stop=1"
                                                         : "baud=9600 parity=N data=8 stop=1";
    if (link::CommOpen(40, "COM40", settings) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    link::Link lk;
    lk.comPort = 40;
    QByteArray reply;
    int failures = 0;
    for (auto _ : state) {
        // Each exchange may wait up to 1000 ms, so a failing unit shows as long iterations plus
        // the failures counter.
        if (!lk.commandExchange(command, n, 1000, reply)) ++failures;
        benchmark::DoNotOptimize(reply);
    }
    state.counters["failures"] = failures;
    link::CommClose(40);
    sim.stop();
}

void BM_RoundTripFirstFamilyVoltage(benchmark::State& s) { runExchange(s, unitsim::Family::TQ, "g4", 2); }
void BM_RoundTripFirstFamilyClock(benchmark::State& s) { runExchange(s, unitsim::Family::TQ, "gR", 19); }
void BM_RoundTripSecondFamilyFirmware(benchmark::State& s) { runExchange(s, unitsim::Family::NU, "r", 4); }

// Wall time, since an exchange mostly waits on the line rather than using CPU.
BENCHMARK(BM_RoundTripFirstFamilyVoltage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RoundTripFirstFamilyClock)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RoundTripSecondFamilyFirmware)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Kept alive for the whole run, so the Qt code the exchanges use has an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
