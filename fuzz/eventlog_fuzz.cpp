// libFuzzer target: the event image decoder takes any bytes, as they come
// and shaped to the image's size, without reading outside them.
#include "fuzz/fuzzlog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray b = fuzzlog::bytesOf(data, size);
    fuzzlog::checkEvents(logdata::decodeEventLog(b, 120));
    fuzzlog::checkEvents(logdata::decodeEventLog(fuzzlog::tiled(b, logdata::kTsImageSize), 240));
    return 0;
}
