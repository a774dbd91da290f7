// Decoding of the first family's historical half-hour image.
#include "logdata/decoders.h"
#include "logdata/logtime.h"
#include "logdata/ring.h"

#include "core/numfmt.h"
#include "link/datetime.h"

#include <cmath>

namespace logdata {

namespace {

// Nearest multiple of 10^-decimals, halves away from zero.
double roundAway(double v, int decimals) {
    // Non-finite input gives 0, so NaN or infinity never reaches the table; 0.125 at 2 decimals
    // gives 0.13 and -0.125 gives -0.13.
    if (!std::isfinite(v)) return 0;
    const double p = std::pow(10.0, decimals);
    const double r = std::round(v * p) / p;
    return r == 0 ? 0.0 : r; // no negative zero
}

// The year is kept as two digits (2024 is stored as 24); rowTime adds 2000 back when it rebuilds a
// time.
void appendStamp(core::DataTable& t, const Stamp& s) {
    t[core::hist::Year].append(s.year % 100);
    t[core::hist::Day].append(s.day);
    t[core::hist::Month].append(s.month);
    t[core::hist::Hour].append(s.hour);
    t[core::hist::Minute].append(s.minute);
    t[core::hist::Second].append(s.second);
}

link::SystemTime rowTime(const core::DataTable& t, int row, int ms) {
    link::SystemTime s;
    s.year = 2000 + int(t[core::hist::Year][row]);
    s.month = int(t[core::hist::Month][row]);
    s.day = int(t[core::hist::Day][row]);
    s.hour = int(t[core::hist::Hour][row]);
    s.minute = int(t[core::hist::Minute][row]);
    s.second = int(t[core::hist::Second][row]);
    s.milliseconds = ms;
    return s;
}

} // namespace

// Flag digit 0: the count follows from the write address, (address - 16) / kHistRecordSize rounded
// half to even and capped at kHistSlots, and an address below 8 gives -1, which decodeHistory
// refuses. Digit 1: the ring has wrapped and every slot counts. Any other digit: no records.
int histRecordCount(char flag, qint64 address) {
    switch (ring::flagDigit(flag)) {
    case 0: {
        if (address < 8) return -1;
        const long long c = core::roundHalfEvenToInt(double(address - 16) / kHistRecordSize);
        return int(std::min<long long>(c, kHistSlots));
    }
    case 1: return kHistSlots; // whatever the address
    default: return 0;
    }
}

double halfHourRatio(const core::DataTable& hist, int row) {
    // The ratio stays 1 unless both rows have finite time fields no larger than 1e6, so rowTime
    // never casts NaN or a huge value to int.
    if (hist.size() < core::hist::FieldCount || row < 0 || row + 1 >= hist[0].size()) return 1;
    for (int f = 0; f <= core::hist::Second; ++f)
        if (hist[f].size() <= row + 1 || !std::isfinite(hist[f][row]) || !std::isfinite(hist[f][row + 1]) ||
            std::fabs(hist[f][row]) > 1e6 || std::fabs(hist[f][row + 1]) > 1e6)
            return 1;
    const double t0 = link::serialDate(rowTime(hist, row, 0));
    // With 400 ms added, two rows exactly 30 minutes apart span 1800.4 s, which makes r slightly
    // below 1, so they are not rescaled.
    const double t1 = link::serialDate(rowTime(hist, row + 1, 400));
    // Rows 15 minutes apart (about 0.0104 days) give r of about 2; a zero or negative span gives
    // an infinite or negative r and thus 1.
    const double r = 0.0208333333357587 / (t1 - t0);
    return (std::isfinite(r) && r >= 1) ? r : 1;
}

HistoryLog decodeHistory(const QByteArray& image, int voltageRating) {
    HistoryLog out;
    // A wrong size or a count of -1 returns out as default-constructed, with no status set here.
    if (image.size() != kHistImageSize) return out;
    const qint64 address = ring::address24(image, 20);
    const int count = histRecordCount(image[19], address);
    if (count < 0) return out;
    out.wrapped = ring::flagDigit(image[19]) == 1;
    out.counted = count;
    out.status = Status::Empty;
    if (count == 0) return out;

    // A wrapped ring starts at the slot after the newest record.
    const int start = ring::firstSlot(out.wrapped, address - 16, kHistRecordSize, count, kHistSlots);

    // Max and min volts are single bytes scaled by the rating: at 240 V a byte of 120 reads 240.
    const double scale = voltageRating / 120.0;
    core::DataTable t(core::hist::FieldCount);
    for (auto& f : t) f.reserve(count + 1);
    const char* area = image.constData() + kHistAreaOffset;
    for (int i = 0; i < count; ++i) {
        // Records are read from start onwards, wrapping modulo count; erased slots are skipped, so
        // there may be fewer rows than count.
        const char* r = area + ((start + i) % count) * kHistRecordSize;
        if (ring::erased(r, kHistRecordSize)) continue;
        const auto b = [r](int k) { return static_cast<uint8_t>(r[k]); };
        // Bytes 0 to 5 hold year, day, month, second, minute and hour in BCD, as UTC.
        appendStamp(t, localFromUtc(2000 + bcdValue(b(0)), bcdValue(b(2)), bcdValue(b(1)),
                                    bcdValue(b(5)), bcdValue(b(4)), bcdValue(b(3))));
        const unsigned sumV = b(10) | (unsigned(b(11)) << 8);
        const unsigned p16 = b(12) | (unsigned(b(13)) << 8);
        const unsigned sumP = b(14) | (unsigned(b(15)) << 8);
        // Values from 32768 up count as negative; 65534 reads -1.
        const double maxP = p16 < 32768 ? double(p16) : -double(65535 - p16);
        t[core::hist::AvgPower].append(roundAway(sumP * 262144.0 / 36000.0, 2));
        t[core::hist::MaxPower].append(maxP == 0 ? 0.0 : 4 * maxP);
        // A voltage sum of 8438 gives 8438 * 512 / 36000 = 120.007, stored as 120.01.
        t[core::hist::AvgVolts].append(roundAway(sumV * 512.0 / 36000.0, 2));
        t[core::hist::MaxVolts].append(roundAway(b(9) * scale, 2));
        t[core::hist::MinVolts].append(roundAway(b(8) * scale, 2));
        // Byte 7 gives whole amps and byte 6 256ths, so 3 and 128 give 3.5.
        t[core::hist::MaxAmps].append(roundAway(b(7) + b(6) / 256.0, 3));
    }
    if (t[0].isEmpty()) return out;

    // The download-time row comes from the clock text in the first 19 bytes and has zero values,
    // so the last record has a following row to compare with.
    appendStamp(t, localFromClockText(image.left(19)));
    for (int f = core::hist::AvgPower; f < core::hist::FieldCount; ++f) t[f].append(0);

    // n leaves out the download-time row; each record is compared with the row after it, and only
    // its averages are scaled.
    const int n = int(t[0].size()) - 1;
    for (int i = 0; i < n; ++i) {
        const double r = halfHourRatio(t, i);
        if (r == 1) continue;
        t[core::hist::AvgPower][i] = roundAway(r * t[core::hist::AvgPower][i], 2);
        t[core::hist::AvgVolts][i] = roundAway(r * t[core::hist::AvgVolts][i], 2);
    }
    out.table = std::move(t);
    out.status = Status::Ok;
    return out;
}

} // namespace logdata
