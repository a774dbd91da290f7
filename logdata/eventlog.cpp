// Decoding of the first family's time-stamped event image.
#include "logdata/decoders.h"
#include "logdata/logtime.h"

#include "core/numfmt.h"

#include <vector>

namespace logdata {

namespace {

uint8_t byteAt(const QByteArray& b, qsizetype i) { return static_cast<uint8_t>(b[i]); }

qint64 address24(const QByteArray& b, qsizetype at) {
    return (qint64(byteAt(b, at)) << 16) | (qint64(byteAt(b, at + 1)) << 8) | byteAt(b, at + 2);
}

int flagDigit(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

bool erased(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (static_cast<uint8_t>(p[i]) != 0xFF) return false;
    return true;
}

// Slot order: storage order, or for a wrapped ring the slot after the newest
// record first.
std::vector<int> slotOrder(int count, bool wrapped, qint64 nextSlot, int ringSlots) {
    std::vector<int> order(static_cast<size_t>(count));
    const int start = (wrapped && nextSlot > 0 && nextSlot < ringSlots && count == ringSlots)
                          ? int(nextSlot) : 0;
    for (int i = 0; i < count; ++i) order[size_t(i)] = (start + i) % count;
    return order;
}

} // namespace

int tsRecordCount(char flag, qint64 nextRecordAddress) {
    const qint64 offset = nextRecordAddress - kTsAreaAddress;
    switch (flagDigit(flag)) {
    case 0: {
        if (offset < 0) return -1;
        const long long c = core::roundHalfEvenToInt(double(offset) / kTsRecordSize);
        return int(std::min<long long>(c, kTsRingSlots));
    }
    case 1: return offset < 0 ? -1 : kTsRingSlots;
    default: return 0;
    }
}

EventLog decodeEventLog(const QByteArray& image, int voltageRating) {
    EventLog out;
    if (image.size() != kTsImageSize) return out;
    const qint64 address = address24(image, 1);
    const int count = tsRecordCount(image[0], address);
    if (count < 0) return out;
    out.wrapped = flagDigit(image[0]) == 1;
    out.counted = count;
    out.status = Status::Empty;
    if (count == 0) return out;

    const double scale = voltageRating / 120.0;
    const qint64 offset = address - kTsAreaAddress;
    const qint64 nextSlot = offset % kTsRecordSize == 0 ? offset / kTsRecordSize : 0;
    core::DataTable t(core::ts::FieldCount);
    for (auto& f : t) f.reserve(count);
    const char* area = image.constData() + 4;
    for (int slot : slotOrder(count, out.wrapped, nextSlot, kTsRingSlots)) {
        const char* r = area + slot * kTsRecordSize;
        if (erased(r, kTsRecordSize)) continue;
        const auto b = [r](int i) { return static_cast<uint8_t>(r[i]); };
        const Stamp s = localFromUtc(2000 + bcdValue(b(1)), bcdValue(b(3)), bcdValue(b(2)),
                                     bcdValue(b(6)), bcdValue(b(5)), bcdValue(b(4)));
        const double code = b(0);
        t[core::ts::Year].append(s.year % 100);
        t[core::ts::Day].append(s.day);
        t[core::ts::Month].append(s.month);
        t[core::ts::Hour].append(s.hour);
        t[core::ts::Minute].append(s.minute);
        t[core::ts::Second].append(s.second);
        t[core::ts::Code].append(code);
        t[core::ts::Value].append(code == 64 ? double(b(7)) : b(7) * scale);
    }
    if (t[0].isEmpty()) return out;
    out.table = std::move(t);
    out.status = Status::Ok;
    return out;
}

} // namespace logdata
