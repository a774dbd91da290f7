// libFuzzer target: the history image decoder, on the bytes as they come
// and followed by erased memory up to the image's size.
#include "fuzz/fuzzlog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray b = fuzzlog::bytesOf(data, size);
    fuzzlog::checkHistory(logdata::decodeHistory(b, 120));
    fuzzlog::checkHistory(logdata::decodeHistory(fuzzlog::padded(b, logdata::kHistImageSize), 240));
    return 0;
}
