// One multimeter polling cycle of each model family against the simulated
// unit at the real line rate in both directions (a byte reaches the unit
// only after its time on the wire, and replies leave at the line rate).
// Reports the cycle time next to the time the wire (every byte, both ways)
// and the prescribed pauses alone take, and their ratio, as measured and
// without the simulator's own lateness (bench/unitlate.h); target 1.05.
#include "link/connection.h"
#include "link/device.h"
#include "link/measurements.h"
#include "link/modcomm.h"
#include "tools/unitsim/unitsim.h"
#include "unitlate.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {

size_t bytesOf(const std::vector<unitsim::ByteChunk>& log) {
    size_t n = 0;
    for (const auto& c : log) n += c.bytes.size();
    return n;
}

// `pausesMs`: the pauses the cycle prescribes; `imageEvery`: the second
// family reads its memory image on every cycle when true.
void runCycle(benchmark::State& state, unitsim::Family family, double pausesMs, bool imageEvery,
              bool pace = true) {
    unitsim::Config cfg = unitsim::makeConfig(family);
    cfg.shaping.pace = pace;
    unitsim::Simulator sim(cfg);
    std::string err;
    if (!sim.start(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    setenv("ZBDT_COM41", sim.slavePath().c_str(), 1);
    link::UnitState unit;
    unit.deviceModel = family == unitsim::Family::NU ? 1 : 0;
    unit.firmwareVersion = family == unitsim::Family::NU ? "2.00" : "1.KD1";
    if (link::CommOpen(41, "COM41", link::Connection::portSettings(unit.deviceModel)) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    link::Link lk;
    lk.comPort = 41;
    link::DeviceView view;
    view.modes.meter = true;
    link::Device dev{lk, unit, view};
    const int baud = unitsim::familyBaud(family);
    int failures = 0;
    double wireMs = 0, totalMs = 0, lateMs = 0;
    int cycles = 0;
    std::vector<std::chrono::steady_clock::time_point> writeEnds;
    link::setCommWriteObserver([&](const link::CommWriteRecord& w) { writeEnds.push_back(w.end); });
    for (auto _ : state) {
        sim.clearLog();
        writeEnds.clear();
        // The memory image comes on every cycle or on none: its pauses are
        // counted only for the cycle that reads it.
        unit.nuPollCount = imageEvery ? 0 : 1;
        const auto t0 = std::chrono::steady_clock::now();
        if (!link::getMeasurements(dev)) ++failures;
        const auto t1 = std::chrono::steady_clock::now();
        totalMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (pace) {
            sim.waitIdle(1000);
            wireMs += double(bytesOf(sim.byteLog()) + bytesOf(sim.sentLog())) * 10.0 * 1000.0 / baud;
            lateMs += benchfix::unitLateMs(sim, baud, &writeEnds);
        }
        ++cycles;
    }
    const double ideal = wireMs / cycles + pausesMs;
    state.counters["failures"] = failures;
    state.counters["cycle_ms"] = totalMs / cycles;
    state.counters["wire_plus_pauses_ms"] = ideal;
    state.counters["ratio"] = (totalMs / cycles) / ideal;
    if (pace) {
        state.counters["unit_late_ms"] = lateMs / cycles;
        state.counters["ratio_program"] = ((totalMs - lateMs) / cycles) / ideal;
    }
    link::setCommWriteObserver({});
    link::CommClose(41);
    sim.stop();
}

// First family: six 10 ms pauses between the meter readings and the 20 ms
// pause before the counters.
void BM_FirstFamilyCycle(benchmark::State& s) { runCycle(s, unitsim::Family::TQ, 6 * 10 + 20, false); }
// The same without line pacing: what the pauses and the tool's own work cost.
void BM_FirstFamilyCycleUnpaced(benchmark::State& s) {
    runCycle(s, unitsim::Family::TQ, 6 * 10 + 20, false, false);
}
// Second family with its memory image: 100 + 100 (before "+") + 20 (before
// "t") + 40 + 50 (before "s") + 40 + 50 (before "v") + 40 + 40.
void BM_SecondFamilyCycleWithImage(benchmark::State& s) {
    runCycle(s, unitsim::Family::NU, 100 + 100 + 20 + 40 + 50 + 40 + 50 + 40 + 40, true);
}
// Second family, the four cycles out of five without the image.
void BM_SecondFamilyCycle(benchmark::State& s) {
    runCycle(s, unitsim::Family::NU, 50 + 40 + 40, false);
}

BENCHMARK(BM_FirstFamilyCycle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_FirstFamilyCycleUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_SecondFamilyCycleWithImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SecondFamilyCycle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

} // namespace

#include "qtbenchmain.h"
