// Reading the largest data file of each kind a unit can give (a full unit:
// 512 events, 6911 history records, 12 chart memory pages; a live chart of
// one day at one sample a second), written by the program's own writers and
// read by path as the data view reads it. Besides the time per read it
// reports memory per byte of file:
//   peak_per_byte   the most heap the read held at once (the file's bytes
//                   included) over the file's size
//   alloc_per_byte  every byte the read allocated over the file's size
// Heap use is counted by this program's own malloc, free and realloc, which
// hand on to the C library's and note each block's usable size.
#include "logdata/decoders.h"
#include "logdata/readers.h"
#include "reports/chartfiles.h"
#include "reports/eventfiles.h"
#include "reports/savecommon.h"
#include "tools/unitsim/unitsim.h"

#include "core/cp1252.h"
#include "core/dictionary.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <malloc.h>

// ---- heap counting

extern "C" {
// The C library's own allocator entry points, so the replacements below can reach the real
// allocator without calling themselves.
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_realloc(void*, size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

// heapLive is the usable bytes held now, heapPeak the highest heapLive reached since readFile last
// reset it, and heapTotal the usable bytes handed out since that reset; any thread may change
// them, hence atomics.
std::atomic<long long> heapLive{0}, heapPeak{0}, heapTotal{0};

void added(void* p) {
    if (!p) return;
    // The usable size is counted, not the requested one, because free is given no size and must
    // subtract exactly what was added here.
    const long long n = static_cast<long long>(malloc_usable_size(p));
    heapTotal += n;
    const long long now = heapLive += n;
    long long peak = heapPeak.load(std::memory_order_relaxed);
    // Raises heapPeak to now unless another thread already set it higher: a failed exchange
    // reloads peak, and the loop ends once peak is at least now.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}
void removed(void* p) {
    // A null pointer was never counted, so it changes nothing.
    if (p) heapLive -= static_cast<long long>(malloc_usable_size(p));
}

} // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    added(p);
    return p;
}
void free(void* p) {
    removed(p);
    __libc_free(p);
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    added(p);
    return p;
}
void* realloc(void* p, size_t n) {
    // The old usable size is read before the call, since the call may move or release the block.
    const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    if (q) {
        // Growing a block from 64 to 200 usable bytes adds 136 to both heapTotal and heapLive;
        // shrinking it lowers heapLive and leaves heapTotal as it is.
        const long long after = static_cast<long long>(malloc_usable_size(q));
        if (after > before) heapTotal += after - before;  // only the growth is new
        const long long now = heapLive += after - before;
        long long peak = heapPeak.load(std::memory_order_relaxed);
        while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
        }
    } else if (n == 0 && p) {
        // A null result for size zero with a block given means the block was released, so its
        // bytes leave heapLive; any other null result leaves the old block and the counts
        // unchanged.
        heapLive -= before;
    }
    return q;
}
void* memalign(size_t align, size_t n) {
    // Every aligned form below comes through here, so each such block is counted once.
    void* p = __libc_memalign(align, n);
    added(p);
    return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
    void* p = memalign(align, n);
    // On failure *out is left untouched and ENOMEM is returned.
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t n) { return memalign(4096, n); }
}

namespace {

constexpr std::time_t kNow = 1772892304;  // 7 March 2026, 14:05:04 UTC

// A fixed save time, so every header written below carries the same date whenever the benchmark
// runs.
link::SystemTime savedAt() {
    return {.year = 2026, .month = 3, .day = 7, .hour = 9, .minute = 5};
}

// The identity written into each file's header; the 120 at its end is the same value the decoders
// below are given.
const reports::Identity kUnit{QStringLiteral("UNIT 7"), QStringLiteral("1.KD1"), QStringLiteral("0A.41.FF"), 120};

// The files of a full unit, written once into a folder of their own.
struct Files {
    // QTemporaryDir removes its folder when destroyed; since Files lives in a function-local
    // static, that happens at program exit.
    QTemporaryDir dir;
    QString eventCsv, eventDat, historyCsv, historyDat, chartCsv, chartDat, liveCsv;

    // Writes bytes to name in the folder and returns the full path; a failed open or a short write
    // aborts, so no benchmark ever runs on a partial file.
    QString put(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
        return path;
    }

    Files() {
        QStringList lines;
        // The dictionary is loaded before the chart writers below, which take their titles from
        // it; without it the program stops.
        if (!core::readAnsiLines(QStringLiteral(ZB_BIN_DIR "/EN.dictionary"), lines)) std::abort();
        core::setDictionary(core::Dictionary(lines));
        unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ, 120);
        // The logs are filled as of kNow, so the history's times, and with them every file, come
        // out the same on each run.
        unitsim::fillLogs(s, unitsim::LogPreset::Full, kNow);
        const QByteArray ts = QByteArray::fromStdString(unitsim::buildTsImage(s));
        const QByteArray hist = QByteArray::fromStdString(unitsim::buildHistImage(s, kNow));
        // The chart stream is cut to twelve pages and, when shorter, padded with 0xFF bytes, so
        // the image is always exactly 12 × kChartPageSize bytes.
        QByteArray chart = QByteArray::fromStdString(unitsim::buildChartStream(s)).left(12 * logdata::kChartPageSize);
        chart.append(QByteArray(12 * logdata::kChartPageSize - chart.size(), char(0xFF)));
        const QStringList head = reports::fileHeader(kUnit, savedAt());
        const auto raw = [&](reports::RawKind kind, const QByteArray& image) {
            return reports::rawDataFile(kind, kUnit, savedAt(), {}, image).value();
        };
        // Each log is written twice from the same image, decoded into a CSV table and raw into a
        // .dat file, so both forms of one kind are measured on the same content.
        eventCsv = put("events.csv", reports::eventCsvFile(head, logdata::decodeEventLog(ts, 120).table, 1));
        eventDat = put("events.dat", raw(reports::RawKind::TimeStamp, ts));
        historyCsv = put("history.csv", reports::histCsvFile(head, logdata::decodeHistory(hist, 120).table, 1));
        historyDat = put("history.dat", raw(reports::RawKind::History, hist));
        const core::Dictionary& d = core::dictionary();
        chartCsv = put("chart.csv", reports::chartCsvFile(logdata::decodeChartMemory(chart).chart,
                                                          reports::ChartLayout::FirstModel, d.text(155), kUnit,
                                                          savedAt()));
        chartDat = put("chart.dat", raw(reports::RawKind::ChartMemory, chart));

        // A live chart of one day, one sample a second.
        core::ChartData live;
        // One column per field; the loop appends one value to each column per sample, so
        // FieldCount must not exceed the nine values in row.
        live.table = core::DataTable(core::ChartData::FieldCount);
        const int samples = 86400;
        for (auto& f : live.table) f.reserve(samples);
        for (int i = 0; i < samples; ++i) {
            const double w = i * 0.01;
            // The first field steps by 1/86400 a sample: sample 43200 gives 46088.375 + 0.5 =
            // 46088.875. The fourth goes through float, so it carries only float precision; the
            // last grows by 1e-5 a sample, from 12.5 to about 13.364.
            const double row[] = {46088.375 + i / 86400.0, 120 + 3 * std::sin(w), 1.5 + std::sin(w * 3),
                                  double(float(180 + 40 * std::sin(w * 2))), 0.4, 60 + 0.02 * std::sin(w),
                                  0.95, 1.414, 12.5 + i * 1e-5};
            for (int f = 0; f < core::ChartData::FieldCount; ++f) live.table[f] << row[f];
        }
        live.source = core::ChartSource::Live;
        liveCsv = put("live.csv", reports::chartCsvFile(live, reports::ChartLayout::FirstModel,
                                                        d.text(122) + QLatin1Char(' ') + d.text(124), kUnit,
                                                        savedAt()));
    }
};

// Built on first use, which comes before readFile takes its heap baseline and starts its loop, so
// writing the files is neither timed nor counted.
Files& files() {
    static Files f;
    return f;
}

template <class Read> void readFile(benchmark::State& state, const QString& path, Read read) {
    // The file's size, the divisor of both memory counters, read once outside the timed loop.
    const qint64 size = QFile(path).size();
    double peak = 0, total = 0;
    for (auto _ : state) {
        // Each iteration measures from the heap in use now: heapPeak starts at that baseline and
        // heapTotal at zero, so only this read's allocations move them.
        const long long base = heapLive.load();
        heapPeak = base;
        heapTotal = 0;
        const int rows = read(path);
        // A read that yields no rows or columns counts as refused and marks the benchmark failed;
        // DoNotOptimize keeps the call from being dropped.
        if (rows <= 0) state.SkipWithError("the file was refused");
        benchmark::DoNotOptimize(rows);
        // The worst iteration is kept: a base of 10 MB, a peak of 14 MB and a 1 MB file give
        // peak_per_byte 4.
        peak = std::max(peak, double(heapPeak.load() - base));
        total = std::max(total, double(heapTotal.load()));
    }
    // Iterations times file size lets the library report a read rate in bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["file_bytes"] = double(size);
    state.counters["peak_per_byte"] = peak / double(size);
    state.counters["alloc_per_byte"] = total / double(size);
}

// The same reader takes both the table and the image of a kind; only the path differs, and the row
// count it returns is what readFile checks.
void BM_EventTable(benchmark::State& s) {
    readFile(s, files().eventCsv, [](const QString& p) { return logdata::readEventFile(p, 120).log.rows(); });
}
void BM_EventImage(benchmark::State& s) {
    readFile(s, files().eventDat, [](const QString& p) { return logdata::readEventFile(p, 120).log.rows(); });
}
void BM_HistoryTable(benchmark::State& s) {
    readFile(s, files().historyCsv, [](const QString& p) { return logdata::readHistoryFile(p, 120).log.records(); });
}
void BM_HistoryImage(benchmark::State& s) {
    readFile(s, files().historyDat, [](const QString& p) { return logdata::readHistoryFile(p, 120).log.records(); });
}
// Chart files give their column count as the result readFile checks, for the memory chart and the
// live chart alike.
void BM_ChartMemoryTable(benchmark::State& s) {
    readFile(s, files().chartCsv, [](const QString& p) { return logdata::readChartFile(p).memory.chart.columns(); });
}
void BM_ChartMemoryImage(benchmark::State& s) {
    readFile(s, files().chartDat, [](const QString& p) { return logdata::readChartFile(p).memory.chart.columns(); });
}
void BM_LiveChartTableOneDay(benchmark::State& s) {
    readFile(s, files().liveCsv, [](const QString& p) { return logdata::readChartFile(p).memory.chart.columns(); });
}

} // namespace

BENCHMARK(BM_EventTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartMemoryTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartMemoryImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveChartTableOneDay)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Sets the time zone only when TZ is unset; tzset makes the C library take it up before any
    // benchmark runs.
    if (!std::getenv("TZ")) setenv("TZ", "America/New_York", 1);
    tzset();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
