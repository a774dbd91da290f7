#pragma once
// Mouse button and shift-state codes that the controls' events report:
// button 1 left, 2 right, 4 middle; shift state 1 Shift, 2 Ctrl, 4 Alt.
#include <Qt>

namespace controls {

inline int buttonCode(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

inline int shiftCode(Qt::KeyboardModifiers m) {
    int s = 0;
    if (m & Qt::ShiftModifier) s |= 1;
    if (m & Qt::ControlModifier) s |= 2;
    if (m & Qt::AltModifier) s |= 4;
    return s;
}

} // namespace controls
