// libFuzzer target: the history image decoder, bytes as they come and tiled
// to the image's size.
#include "fuzz/fuzzlog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray b = fuzzlog::bytesOf(data, size);
    fuzzlog::checkHistory(logdata::decodeHistory(b, 120));
    fuzzlog::checkHistory(logdata::decodeHistory(fuzzlog::tiled(b, logdata::kHistImageSize), 240));
    return 0;
}
