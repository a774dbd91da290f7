// CPU time the event pump uses while it waits: a 1-second `wait` with nothing
// to do, and an exchange whose reply never comes (1-second watchdog). Process
// CPU time comes from getrusage; both must stay far below one core.
#include "link/link.h"
#include "link/modcomm.h"
#include "tools/unitsim/unitsim.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <sys/resource.h>

namespace {

double cpuMs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

template <typename F>
void measure(benchmark::State& state, F&& body) {
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = cpuMs();
        const auto w0 = std::chrono::steady_clock::now();
        body();
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
        cpu += cpuMs() - c0;
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms"] = cpu / n;
    state.counters["wall_ms"] = wall / n;
    state.counters["cpu_pct"] = wall > 0 ? 100.0 * cpu / wall : 0;
}

void BM_IdleWaitOneSecond(benchmark::State& state) {
    link::Link lk;
    lk.comPort = 41; // not open
    measure(state, [&] { lk.wait(1000); });
}

void BM_IdleWaitOneSecondPortOpen(benchmark::State& state) {
    unitsim::Simulator sim(unitsim::makeConfig(unitsim::Family::TQ));
    if (!sim.start()) {
        state.SkipWithError("simulator");
        return;
    }
    setenv("ZBDT_COM42", sim.slavePath().c_str(), 1);
    link::CommOpen(42, "COM42", "baud=115200 parity=N data=8 stop=1");
    link::Link lk;
    lk.comPort = 42;
    measure(state, [&] { lk.wait(1000); });
    link::CommClose(42);
}

void BM_SilentReplyWatchdogOneSecond(benchmark::State& state) {
    auto cfg = unitsim::makeConfig(unitsim::Family::TQ);
    cfg.fault.kind = unitsim::FaultKind::Silence;
    unitsim::Simulator sim(cfg);
    if (!sim.start()) {
        state.SkipWithError("simulator");
        return;
    }
    setenv("ZBDT_COM43", sim.slavePath().c_str(), 1);
    link::CommOpen(43, "COM43", "baud=115200 parity=N data=8 stop=1");
    link::Link lk;
    lk.comPort = 43;
    QByteArray reply;
    measure(state, [&] { lk.commandExchange("g4", 2, 1000, reply); });
    link::CommClose(43);
}

// A 10 ms pause, as between the meter readings: how far past its end it
// returns (the cycle's pauses add up this overshoot seven times).
void BM_TenMsPauseOvershoot(benchmark::State& state) {
    link::Link lk;
    lk.comPort = 41; // not open
    double over = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        lk.wait(10);
        over += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() - 10000;
    }
    state.counters["overshoot_us"] = over / double(state.iterations());
}

// One reading's exchange ("g4", two bytes back) with the simulated unit
// answering at once: what the tool and the pseudo-terminal add per exchange.
void BM_ExchangeUnpaced(benchmark::State& state) {
    unitsim::Simulator sim(unitsim::makeConfig(unitsim::Family::TQ));
    if (!sim.start()) {
        state.SkipWithError("simulator");
        return;
    }
    setenv("ZBDT_COM44", sim.slavePath().c_str(), 1);
    link::CommOpen(44, "COM44", "baud=115200 parity=N data=8 stop=1");
    link::Link lk;
    lk.comPort = 44;
    QByteArray reply;
    int failures = 0;
    for (auto _ : state)
        if (!lk.commandExchange("g4", 2, 100, reply)) ++failures;
    state.counters["failures"] = failures;
    link::CommClose(44);
}

BENCHMARK(BM_TenMsPauseOvershoot)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExchangeUnpaced)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_IdleWaitOneSecond)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleWaitOneSecondPortOpen)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SilentReplyWatchdogOneSecond)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
