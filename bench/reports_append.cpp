// An append to a long file as a scheduled job runs it: the real program
// (bin/zbdt, or the one named by ZB_EXPORT_BIN) with "/o FILE -a -m" against
// the simulated unit, on a file of 1, 25 and 100 MB (export rows, as years of
// such appends leave). Reports the process's peak resident memory and its
// time from start to exit, each also above the same append to a small file
// (`rss_above_small_mb`, target at most 16 whatever the size; `ms_above_small`,
// the median over the runs, each beside a small file's),
// and one pass over the file as this benchmark makes it (`one_pass_ms`: read
// in pieces, written to a new file, synced and renamed, as the append does).
// The file grows by one row a run.
#include "exportprogram.h"
#include "tools/unitsim/unitsim.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using benchfix::ExportProgramFolder;
using benchfix::ExportRun;

// An export file of about `bytes` bytes: the header and the measurement
// section's column line, then measurement rows.
bool writeLongExport(const std::string& path, long long bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string text =
        "12/15/2026 09:00:00\r\nID: SIMULATED \r\nFirmware Version: 1.KD1\r\nSoftware Version: 4.4\r\n"
        "Chip ID: 0A.41.FF\r\nVoltage Rating: 120\r\n"
        "Date,Time,Line Voltage,Load Current,Load Power,N-G Voltage,Line Frequency,Power Factor,Crest Factor,"
        "Energy Usage\r\n";
    const std::string row = "12/15/26,09:00:00,120.00,1.5000,152,0.500,60.00,0.953,1.414,12.5000\r\n";
    long long written = 0;
    bool ok = true;
    while (ok && written < bytes) {
        while (text.size() < (1u << 20)) text += row;
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        written += (long long)text.size();
        text.clear();
    }
    return std::fclose(f) == 0 && ok;
}

// One pass over the file as the append makes it: read in pieces into a new
// file beside it, synced, renamed over a copy (the file itself stays).
double onePassMs(const std::string& path) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string copy = path + ".pass";
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((copy + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> piece(256 * 1024);
    for (ssize_t n; in >= 0 && out >= 0 && (n = ::read(in, piece.data(), piece.size())) > 0;)
        if (::write(out, piece.data(), size_t(n)) != n) break;
    if (out >= 0) {
        ::fsync(out);
        ::close(out);
    }
    if (in >= 0) ::close(in);
    std::rename((copy + ".tmp").c_str(), copy.c_str());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::remove(copy.c_str());
    return ms;
}

void BM_AppendToALongFile(benchmark::State& state) {
    const bool brief = std::getenv("ZB_BENCH_BRIEF") != nullptr;
    // Brief runs (CI) take a tenth of the file.
    const long long megabytes = brief ? std::max<long long>(1, state.range(0) / 10) : state.range(0);
    unitsim::Simulator sim(unitsim::makeConfig(unitsim::Family::TQ));
    std::string err;
    if (!sim.start(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    ExportProgramFolder folder;
    const std::string small = (folder.dir / "small.txt").string(), big = (folder.dir / "long.txt").string();
    if (!writeLongExport(small, 0) || !writeLongExport(big, megabytes << 20)) {
        state.SkipWithError("cannot write the files");
        return;
    }
    const std::vector<std::string> args = {"-a", "-m"};
    auto append = [&](const std::string& file) {
        std::vector<std::string> a = {"/o", file};
        a.insert(a.end(), args.begin(), args.end());
        return benchfix::runExportProgram(folder, a, sim.slavePath(), true);
    };
    // Each run beside the same append to a small file (the program's own
    // memory and time, which the line and the machine's load move).
    double peak = 0, baseRss = 0, totalMs = 0, baseMs = 0;
    std::vector<double> above;
    int failures = 0, runs = 0;
    for (auto _ : state) {
        const ExportRun base = append(small);
        const ExportRun r = append(big);
        failures += (r.code != 0) + (base.code != 0);
        peak = std::max(peak, r.peakRssMb);
        baseRss = std::max(baseRss, base.peakRssMb);
        totalMs += r.ms;
        baseMs += base.ms;
        above.push_back(r.ms - base.ms);
        ++runs;
        state.SetIterationTime(r.ms / 1000.0);
    }
    if (failures) state.SkipWithError("an append failed");
    std::sort(above.begin(), above.end());
    state.counters["file_mb"] = double(megabytes);
    state.counters["peak_rss_mb"] = peak;
    state.counters["small_file_rss_mb"] = baseRss;
    state.counters["rss_above_small_mb"] = peak - baseRss;
    state.counters["ms"] = totalMs / runs;
    state.counters["small_file_ms"] = baseMs / runs;
    state.counters["ms_above_small"] = above[above.size() / 2];  // the median
    state.counters["one_pass_ms"] = onePassMs(big);
}

BENCHMARK(BM_AppendToALongFile)
    ->Arg(1)
    ->Arg(25)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (const int helper = benchfix::measuringHelperMain(argc, argv); helper >= 0) return helper;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
