// libFuzzer target: the history file readers (.csv and .dat), on the bytes
// as they come and on a raw file with the bytes as its header and image.
#include "fuzz/fuzzlog.h"
#include "logdata/readers.h"

namespace {
void check(const logdata::HistoryFile& f) {
    if (f.error && f.log.records()) std::abort();
    fuzzlog::checkHistory(f.log);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzlog::loadDictionary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray b = fuzzlog::bytesOf(data, size);
    check(logdata::readHistoryCsv(b));
    check(logdata::readHistoryDat(b, 120));
    const QByteArray head = b.left(200);
    check(logdata::readHistoryDat(
        fuzzlog::rawFile(head, "History", fuzzlog::padded(b.mid(head.size()), logdata::kHistImageSize)), 240));
    return 0;
}
