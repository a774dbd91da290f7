// libFuzzer target: the JPEG reader of the PDF writer must refuse or accept
// any bytes without reading outside them, and an accepted file must carry a
// usable picture size and colour model.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "pdf/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy in its own allocation, so reading past the end is caught.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    pdf::JpegInfo info;
    const pdf::JpegRefusal r = pdf::parseJpeg(bytes, info);
    if (r == pdf::JpegRefusal::None) {
        if (info.width <= 0 || info.height <= 0 || info.colorSpace.isEmpty() || info.data.size() != bytes.size())
            std::abort();
    } else if (!info.data.isEmpty()) {
        std::abort();
    }
    return 0;
}
