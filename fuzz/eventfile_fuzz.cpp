// libFuzzer target: the event file readers (.csv and .dat), on the bytes as
// they come and on a raw file with the bytes as its header and image.
#include "fuzz/fuzzlog.h"
#include "logdata/readers.h"

namespace {
void check(const logdata::EventFile& f) {
    if (f.error && f.log.rows()) std::abort();
    fuzzlog::checkEvents(f.log);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzlog::loadDictionary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray b = fuzzlog::bytesOf(data, size);
    check(logdata::readEventCsv(b));
    check(logdata::readEventDat(b, 120));
    const QByteArray head = b.left(200);
    check(logdata::readEventDat(
        fuzzlog::rawFile(head, "Time Stamp", fuzzlog::tiled(b.mid(head.size()), logdata::kTsImageSize)), 240));
    return 0;
}
