// libFuzzer target: the chart memory stream decoder, bytes as they come and
// tiled to whole pages.
#include "fuzz/fuzzlog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray b = fuzzlog::bytesOf(data, size);
    fuzzlog::checkChart(logdata::decodeChartMemory(b));
    const int pages = size ? 1 + data[0] % 2 : 1;
    fuzzlog::checkChart(logdata::decodeChartMemory(fuzzlog::tiled(b, pages * logdata::kChartPageSize)));
    return 0;
}
