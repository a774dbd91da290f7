// libFuzzer target: the chart file readers (.csv and .dat), on the bytes as
// they come and on a raw file with the bytes as its header and image.
#include "fuzz/fuzzlog.h"
#include "logdata/readers.h"

namespace {
void check(const logdata::ChartFile& f) {
    if (f.error && !f.memory.chart.isEmpty()) std::abort();
    fuzzlog::checkChart(f.memory);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzlog::loadDictionary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray b = fuzzlog::bytesOf(data, size);
    check(logdata::readChartCsv(b));
    check(logdata::readChartDat(b));
    const QByteArray head = b.left(200);
    check(logdata::readChartDat(
        fuzzlog::rawFile(head, "Internal Chart Data", fuzzlog::tiled(b.mid(head.size()), logdata::kChartPageSize))));
    return 0;
}
