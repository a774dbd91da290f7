// Decoding of the first family's time-stamped event image.
#include "logdata/decoders.h"
#include "logdata/logtime.h"
#include "logdata/ring.h"

#include "core/numfmt.h"

namespace logdata {

// The offset is measured from the record area's start. For example, an address 20 bytes in gives
// 20 / 8 = 2.5, which rounds to 2.
int tsRecordCount(char flag, qint64 nextRecordAddress) {
    const qint64 offset = nextRecordAddress - kTsAreaAddress;
    switch (ring::flagDigit(flag)) {
    case 0: {
        if (offset < 0) return -1;
        const long long c = core::roundHalfEvenToInt(double(offset) / kTsRecordSize);
        return int(std::min<long long>(c, kTsRingSlots));
    }
    case 1: return kTsRingSlots; // whatever the address
    default: return 0;
    }
}

EventLog decodeEventLog(const QByteArray& image, int voltageRating) {
    EventLog out;
    // Any other length, short or long, is Failed before a byte is read.
    if (image.size() != kTsImageSize) return out;
    const qint64 address = ring::address24(image, 1);
    const int count = tsRecordCount(image[0], address);
    if (count < 0) return out;
    out.wrapped = ring::flagDigit(image[0]) == 1;
    out.counted = count;
    out.status = Status::Empty;
    if (count == 0) return out;

    const double scale = voltageRating / 120.0;
    // When wrapped, reading starts at the slot after the newest record, so rows come oldest first.
    const int first = ring::firstSlot(out.wrapped, address - kTsAreaAddress, kTsRecordSize, count, kTsRingSlots);
    core::DataTable t(core::ts::FieldCount);
    for (auto& f : t) f.reserve(count);
    // Records start after the flag byte and the three address bytes.
    const char* area = image.constData() + 4;
    for (int i = 0; i < count; ++i) {
        // The index wraps modulo the count, so it never leaves the counted slots.
        const char* r = area + ((first + i) % count) * kTsRecordSize;
        // Erased slots are skipped, so there can be fewer rows than counted.
        if (ring::erased(r, kTsRecordSize)) continue;
        const auto b = [r](int i) { return static_cast<uint8_t>(r[i]); };
        // Byte 1 is the BCD year since 2000. Bytes 2 to 6 hold the other BCD date and time fields,
        // passed in the order this call gives.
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
        // For example, at rating 240 a byte of 120 gives 240.0. Overload keeps its raw byte.
        t[core::ts::Value].append(code == 64 ? double(b(7)) : b(7) * scale);
    }
    // When every counted slot was erased, the result stays Empty with no fields.
    if (t[0].isEmpty()) return out;
    out.table = std::move(t);
    out.status = Status::Ok;
    return out;
}

} // namespace logdata
