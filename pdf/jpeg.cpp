/*
 * Reads a JPEG held in memory only as far as the PDF writer needs: frame size, component count and
 * JFIF density unit. The picture itself is not decoded. parseJpeg first checks the start and end
 * markers. It then steps from segment to segment by their big-endian lengths until the
 * start-of-scan marker, refusing anything truncated or without a frame header.
 */
#include "pdf/jpeg.h"

namespace pdf {

namespace {
int byteAt(const QByteArray& b, qsizetype i) { return static_cast<unsigned char>(b[i]); }
int wordAt(const QByteArray& b, qsizetype i) { return byteAt(b, i) * 256 + byteAt(b, i + 1); }
} // namespace

JpegRefusal parseJpeg(const QByteArray& bytes, JpegInfo& out) {
    out = JpegInfo{};
    const qsizetype size = bytes.size();
    if (size < 250) return JpegRefusal::NotJpeg;
    if (byteAt(bytes, 0) != 0xFF || byteAt(bytes, 1) != 0xD8 ||
        byteAt(bytes, size - 2) != 0xFF || byteAt(bytes, size - 1) != 0xD9)
        return JpegRefusal::Marker;

    bool frame = false, scan = false;
    qsizetype off = 2;
    while (off < size - 2) {
        // Fill bytes: any run of FF before the marker code.
        while (off + 2 < size && byteAt(bytes, off) == 0xFF && byteAt(bytes, off + 1) == 0xFF) ++off;
        if (off + 3 >= size) return JpegRefusal::Marker; // no room for the length
        const int m1 = byteAt(bytes, off), m2 = byteAt(bytes, off + 1);
        const int len = wordAt(bytes, off + 2);
        if (off + 2 + len > size) return JpegRefusal::Marker; // segment runs past the end
        // Parsing stops at the start of scan; a frame header must already have been seen.
        if (m1 == 0xFF && m2 == 0xDA) { scan = true; break; }
        if (m1 == 0xFF && m2 == 0xE0) {
            if (off + 11 >= size) return JpegRefusal::Marker;
            // The JFIF unit byte lies 11 bytes past the marker; units 0, 1 and 2 are accepted.
            const int unit = byteAt(bytes, off + 11);
            out.densityUnit = unit;
            if (unit > 2) return JpegRefusal::Resolution;
        } else if (m1 == 0xFF && (m2 == 0xC0 || m2 == 0xC1 || m2 == 0xC2 || m2 == 0xC3 ||
                                  m2 == 0xC5 || m2 == 0xC6 || m2 == 0xC7)) {
            if (len < 8 || off + 9 >= size) return JpegRefusal::Marker;
            // After marker, length and precision byte come height, width and component count; 1, 3
            // or 4 components give gray, RGB or CMYK, any other count is refused.
            out.height = wordAt(bytes, off + 5);
            out.width = wordAt(bytes, off + 7);
            const int n = byteAt(bytes, off + 9);
            if (n == 1) out.colorSpace = "DeviceGray";
            else if (n == 3) out.colorSpace = "DeviceRGB";
            else if (n == 4) out.colorSpace = "DeviceCMYK";
            else return JpegRefusal::Marker;
            frame = true;
        }
        // The length counts its own two bytes but not the marker's, so the next marker starts at
        // off + 2 + len.
        off += qsizetype(len) + 2;
    }
    if (!scan || !frame || out.width <= 0 || out.height <= 0) return JpegRefusal::Marker;
    out.bitsPerComponent = 8;
    out.data = bytes;
    return JpegRefusal::None;
}

} // namespace pdf
