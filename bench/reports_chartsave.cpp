// Saving a live chart of 10^5 samples as a .csv table: building the bytes
// and writing them atomically. Reports the time per save and the peak memory
// the save adds (the resident set's high-water mark, reset before a save).
#include "core/cp1252.h"
#include "core/datatables.h"
#include "reports/chartfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS").
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    // A prefix test: the line must begin with the field name and a colon; stol then skips the
    // spaces and stops at the unit after the number. Returns -1 when the field is absent.
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

void resetPeak() {
    // Writing 5 to clear_refs resets the process's VmHWM to its current resident size, so the next
    // VmHWM reading covers only what follows.
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

core::ChartData liveChart(int samples) {
    core::ChartData d;
    d.table = core::DataTable(core::ChartData::FieldCount);
    for (auto& f : d.table) f.reserve(samples + 1);
    const double start = 46088.375;   // a morning in 2026
    // Writes samples + 1 rows: for 100000 samples, 100001 rows, the last all zeros.
    for (int i = 0; i <= samples; ++i) {
        const double w = i * 0.01;
        const double row[] = {start + i / 86400.0, 120 + 3 * std::sin(w), 1.5 + std::sin(w * 3),
                              double(float(180 + 40 * std::sin(w * 2))), 0.4, 60 + 0.02 * std::sin(w),
                              0.95, 1.414, 12.5 + i * 1e-5};
        for (int f = 0; f < core::ChartData::FieldCount; ++f) d.table[f] << (i == samples ? 0.0 : row[f]);
    }
    d.openSample = true;
    d.source = core::ChartSource::Live;
    return d;
}

void chartSave(benchmark::State& state) {
    const int samples = int(state.range(0));
    const core::ChartData data = liveChart(samples);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.csv"));
    const reports::Identity id{QStringLiteral("BENCH     "), QStringLiteral("1.KD1"), QStringLiteral("0A.41.FF"), 120};
    link::SystemTime now;
    now.year = 2026;
    QStringList dict;
    // A dictionary built in memory with entries E0 to E270, so no dictionary file is read.
    for (int k = 0; k < 271; ++k) dict << QStringLiteral("E%1").arg(k);
    const core::Dictionary d(dict);

    long peakKb = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        // The added peak is VmHWM after the save less VmRSS before it: 50 MB resident before and a
        // high-water mark of 80 MB give 30 MB.
        const long before = statusKb("VmRSS");
        resetPeak();
        const QByteArray out = reports::chartCsvFile(data, reports::ChartLayout::FirstModel, QStringLiteral("E122 E124"),
                                                     id, now, core::NumLocale::dot(), d);
        // A failed atomic write marks the benchmark failed, but the loop still runs to its five
        // iterations.
        if (!core::writeFileAtomic(path, out)) state.SkipWithError("write failed");
        bytes = out.size();
        peakKb = std::max(peakKb, statusKb("VmHWM") - before);
    }
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["peak_added_MB"] = double(peakKb) / 1024.0;
}

} // namespace

BENCHMARK(chartSave)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
