// CPU time the event pump uses while it waits: a 1-second `wait` with nothing
// to do, an exchange whose reply never comes (1-second watchdog), and the
// meter view polling the simulated unit (target at most 1 % of a core).
// Process CPU time comes from getrusage, the program thread's own from
// CLOCK_THREAD_CPUTIME_ID (the simulated unit runs on a thread of its own).
#include "link/connection.h"
#include "link/device.h"
#include "link/link.h"
#include "link/measurements.h"
#include "link/modcomm.h"
#include "tools/unitsim/unitsim.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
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

// CPU time of this thread (the program's one thread; the simulated unit runs
// on its own), in seconds.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Times this thread went to sleep (voluntary context switches).
long threadSleeps() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_nvcsw;
}

size_t bytesOf(const std::vector<unitsim::ByteChunk>& log) {
    size_t n = 0;
    for (const auto& c : log) n += c.bytes.size();
    return n;
}

// The meter view as it runs: the measurement timer (200 ms) re-armed after
// each polling cycle, every reading on, against the simulated unit sending at
// the line rate, for `range(0)` seconds (a minute scaled down; the cost is
// the same every second). Reports the CPU the program's thread spends per
// second of wall time (the share of a core) and per second of wire time
// (both directions).
void meterView(benchmark::State& state, unitsim::Family family) {
    unitsim::Config cfg = unitsim::makeConfig(family);
    cfg.shaping.pace = true;
    unitsim::Simulator sim(cfg);
    std::string err;
    if (!sim.start(&err)) return state.SkipWithError(err.c_str());
    setenv("ZBDT_COM45", sim.slavePath().c_str(), 1);
    link::UnitState unit;
    unit.deviceModel = family == unitsim::Family::NU ? 1 : 0;
    unit.firmwareVersion = family == unitsim::Family::NU ? "2.00" : "1.KD1";
    if (link::CommOpen(45, "COM45", link::Connection::portSettings(unit.deviceModel)) != 0)
        return state.SkipWithError("open failed");
    link::Link lk;
    lk.comPort = 45;
    link::DeviceView view;
    view.modes.meter = true;
    link::Device dev{lk, unit, view};
    const double spanS = double(state.range(0));
    const int baud = unitsim::familyBaud(family);
    double cpu = 0, wall = 0, wire = 0;
    long sleeps = 0;
    int cycles = 0, failures = 0;
    for (auto _ : state) {
        QTimer measurementTimer;
        measurementTimer.setInterval(200);
        bool running = true;
        QObject::connect(&measurementTimer, &QTimer::timeout, [&] {
            measurementTimer.stop();
            if (!link::getMeasurements(dev)) ++failures;
            ++cycles;
            if (running) measurementTimer.start();
        });
        QEventLoop loop;
        QTimer::singleShot(int(spanS * 1000), &loop, [&] {
            running = false;
            loop.quit();
        });
        sim.clearLog();
        const double c0 = threadCpuSeconds();
        const long s0 = threadSleeps();
        const auto w0 = std::chrono::steady_clock::now();
        measurementTimer.start();
        loop.exec();
        sleeps += threadSleeps() - s0;
        // A cycle still running finishes inside the loop's last event.
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        cpu += threadCpuSeconds() - c0;
        wire += double(bytesOf(sim.byteLog()) + bytesOf(sim.sentLog())) * 10.0 / baud;
    }
    state.counters["cpu_per_wall_pct"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["cpu_per_wire_s"] = wire > 0 ? cpu / wire : 0;
    state.counters["wire_pct"] = wall > 0 ? 100.0 * wire / wall : 0;
    state.counters["cycles_per_s"] = wall > 0 ? cycles / wall : 0;
    state.counters["sleeps_per_cycle"] = cycles ? double(sleeps) / cycles : 0;
    state.counters["failures"] = failures;
    link::CommClose(45);
}
void BM_MeterViewCpuFirstFamily(benchmark::State& s) { meterView(s, unitsim::Family::TQ); }
void BM_MeterViewCpuSecondFamily(benchmark::State& s) { meterView(s, unitsim::Family::NU); }

BENCHMARK(BM_TenMsPauseOvershoot)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExchangeUnpaced)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_IdleWaitOneSecond)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleWaitOneSecondPortOpen)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SilentReplyWatchdogOneSecond)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeterViewCpuFirstFamily)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeterViewCpuSecondFamily)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
