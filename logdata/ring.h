#pragma once
// What the event and history images share: the wrap flag digit, the 24-bit
// next-record address, erased slots and the order in which a ring's slots
// are read. Internal to the decoders.
#include <QByteArray>
#include <cstdint>

namespace logdata::ring {

// The wrap flag character as a digit; a character that is not a digit reads 0.
inline int flagDigit(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

// Three bytes from `at`, most significant first.
inline qint64 address24(const QByteArray& b, qsizetype at) {
    const auto u = [&b](qsizetype i) { return qint64(static_cast<uint8_t>(b[i])); };
    return (u(at) << 16) | (u(at + 1) << 8) | u(at + 2);
}

// An erased slot: every byte 0xFF.
inline bool erased(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (static_cast<uint8_t>(p[i]) != 0xFF) return false;
    return true;
}

// The slot read first: for a wrapped ring of `count` slots the one at the
// next-record offset (the oldest record), when that offset names a slot;
// otherwise slot 0 (storage order).
inline int firstSlot(bool wrapped, qint64 offset, int slotSize, int count, int ringSlots) {
    if (!wrapped || count != ringSlots || offset < 0 || offset % slotSize != 0) return 0;
    const qint64 next = offset / slotSize;
    return next < ringSlots ? int(next) : 0;
}

} // namespace logdata::ring
