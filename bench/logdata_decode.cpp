// Decoding the unit's full logs: the history image (6911 records), the event
// image (a full ring) and a full 12-page chart memory. Each should take well
// under 1 % of its download's wire time at 115200 baud (10 bits a byte):
// events 8196 bytes ~0.71 s, history 110599 bytes ~9.6 s, chart memory
// 12 x 32770 bytes ~34 s. The counter "of_target" is the time per decode as
// a share of that 1 % (below 1 is within it).
#include "logdata/decoders.h"
#include "tools/unitsim/unitsim.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace {

constexpr std::time_t kNow = 1731000000;

unitsim::UnitState fullLogs() {
    unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ, 240);
    unitsim::fillLogs(s, unitsim::LogPreset::Full, kNow);
    return s;
}

double targetSeconds(double wireBytes) { return wireBytes * 10 / 115200 * 0.01; }

template <class F> void run(benchmark::State& state, const QByteArray& image, double wireBytes, F decode) {
    for (auto _ : state) benchmark::DoNotOptimize(decode(image));
    state.SetBytesProcessed(int64_t(state.iterations()) * image.size());
    state.counters["of_target"] = benchmark::Counter(
        double(state.iterations()) * targetSeconds(wireBytes),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EventLog(benchmark::State& state) {
    const QByteArray img = QByteArray::fromStdString(unitsim::buildTsImage(fullLogs()));
    run(state, img, 8196, [](const QByteArray& b) { return logdata::decodeEventLog(b, 240).rows(); });
}

void BM_History(benchmark::State& state) {
    const QByteArray img = QByteArray::fromStdString(unitsim::buildHistImage(fullLogs(), kNow));
    run(state, img, 110599, [](const QByteArray& b) { return logdata::decodeHistory(b, 240).records(); });
}

void BM_ChartMemory(benchmark::State& state) {
    const unitsim::UnitState s = fullLogs();
    QByteArray img = QByteArray::fromStdString(unitsim::buildChartStream(s));
    img = img.left(12 * logdata::kChartPageSize);
    img.append(QByteArray(12 * logdata::kChartPageSize - img.size(), char(0xFF)));
    run(state, img, 12 * 32770, [](const QByteArray& b) { return logdata::decodeChartMemory(b).samples; });
}

} // namespace

BENCHMARK(BM_EventLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_History)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartMemory)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!std::getenv("TZ")) setenv("TZ", "America/New_York", 1);
    tzset();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
