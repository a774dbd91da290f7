#pragma once
// Colours in the window system's form &HBBGGRR (blue in the high byte, red
// in the low byte), as the window's design and the device queries give them.
#include <QColor>
#include <cstdint>

namespace controls {

inline QColor fromBgr(uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

inline uint32_t toBgr(const QColor& c) {
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

} // namespace controls
