#pragma once
// Reading the few facts the PDF writer needs from a JPEG file: picture size
// and colour model, from the marker segments, without decoding the picture.
// Every read is bounds-checked; hostile bytes give a refusal, never a crash.
#include <QByteArray>

namespace pdf {

enum class JpegRefusal {
    None,       // accepted
    NotJpeg,    // shorter than 250 bytes or not readable
    Marker,     // bad start/end marker, truncated, no usable frame header
    Resolution, // JFIF density unit other than 0, 1 or 2
};

struct JpegInfo {
    int width = 0;            // samples per line
    int height = 0;           // number of lines
    QByteArray colorSpace;    // DeviceGray, DeviceRGB or DeviceCMYK
    int bitsPerComponent = 8;
    int densityUnit = -1;     // the JFIF unit byte when a JFIF header was seen
    QByteArray data;          // the whole file, unchanged
};

// Fills `out` (starting from an empty record) from the bytes of a JPEG file.
JpegRefusal parseJpeg(const QByteArray& bytes, JpegInfo& out);

} // namespace pdf
