// libFuzzer target: the history file readers (.csv and .dat).
#include "fuzz/fuzzlog.h"
#include "logdata/readers.h"

namespace {
void check(const logdata::HistoryFile& f) {
    if (f.error && f.log.records()) std::abort();
    fuzzlog::checkHistory(f.log);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray b = fuzzlog::bytesOf(data, size);
    check(logdata::readHistoryCsv(b));
    check(logdata::readHistoryDat(b, 120));
    const QByteArray head = b.left(200);
    check(logdata::readHistoryDat(
        head + "\r\n\r\n" + fuzzlog::tiled(b.mid(head.size()), logdata::kHistImageSize) + "\r\n", 240));
    return 0;
}
