// Decoding of the first family's chart memory stream.
#include "logdata/decoders.h"
#include "logdata/logtime.h"

#include "core/numfmt.h"

#include <cstring>

namespace logdata {

namespace {

// A header is the 3-byte tag followed by six BCD time bytes; a sample is 20 bytes.
constexpr int kHeaderSize = 9;
constexpr int kSampleSize = 20;
constexpr double kSecond = 1.0 / 86400.0;

double rounded(float v, int decimals) {
    const double r = core::roundHalfEvenTo(double(v), decimals);
    // A rounded negative zero comes back as plain 0.
    return r == 0 ? 0.0 : r;
}

// Ones' complement: a set first bit stands for minus the inverted bits.
float signedField(uint32_t raw, int bits) {
    // For 8 bits, raw 0xFE has the top bit set and gives -(~0xFE & 0xFF) = -1, while 0x7F stays
    // 127.
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    if (raw & (1u << (bits - 1))) return -float((~raw) & mask);
    return float(raw);
}

// The running time: before the first header a plain day number from 0;
// after it a UTC moment turned into local time row by row.
struct Clock {
    bool utcBased = false;
    long long utc = 0;     // seconds, when utcBased
    double day = 0;        // day number, otherwise
    double at(int plusSeconds) const {
        return utcBased ? serialDay(localFromEpoch(utc + plusSeconds)) : day + plusSeconds * kSecond;
    }
    void advance(int seconds) {
        if (utcBased) utc += seconds;
        else day += seconds * kSecond;
    }
};

} // namespace

ChartMemory decodeChartMemory(const QByteArray& image) {
    ChartMemory out;
    out.chart.source = core::ChartSource::Unit;
    core::DataTable& t = out.chart.table;
    t.resize(core::ChartData::FieldCount);
    const qsizetype n = image.size();
    // An image that is a whole number of pages is accepted without an end mark. An empty image
    // never is, so it ends Failed.
    const bool wholePages = n > 0 && n % kChartPageSize == 0;
    // Each column reserves one entry per possible sample plus slack, capped at 20000.
    for (auto& f : t) f.reserve(qsizetype(std::min<qsizetype>(n / kSampleSize + 16, 20000)));
    const auto* p = reinterpret_cast<const uint8_t*>(image.constData());

    Clock clock;
    double lastKwh = 0;
    // Column 0 holds the time and columns 1 to 8 hold the values in the order of v.
    auto store = [&t](double time, const double (&v)[8]) {
        t[0].append(time);
        for (int k = 0; k < 8; ++k) t[k + 1].append(v[k]);
    };
    auto outage = [&](double time) {
        // An outage row has all readings zero but repeats the last energy value.
        const double v[8] = {0, 0, 0, 0, 0, 0, 0, lastKwh};
        store(time, v);
    };

    qsizetype pos = 0;
    bool ended = false;
    while (!ended) {
        if (n - pos < 3) break; // ran out
        const uint8_t* q = p + pos;
        // "END" or three 0xFF bytes at a record start end the stream with its mark found.
        if (std::memcmp(q, "END", 3) == 0 || (q[0] == 0xFF && q[1] == 0xFF && q[2] == 0xFF)) {
            ended = true;
            break;
        }
        const bool pwr = std::memcmp(q, "PWR", 3) == 0;
        if (pwr || std::memcmp(q, "STR", 3) == 0 || std::memcmp(q, "CDF", 3) == 0) {
            if (n - pos < kHeaderSize) break;
            // A PWR header stores zero rows one second after the old clock and nine seconds after
            // the new header time.
            if (pwr) outage(clock.at(1));
            // Every header moves the clock to UTC, restarting it from the header's BCD bytes.
            clock.utcBased = true;
            clock.utc = epochFromUtc(2000 + bcdValue(q[8]), bcdValue(q[6]), bcdValue(q[7]),
                                     bcdValue(q[3]), bcdValue(q[4]), bcdValue(q[5]));
            pos += kHeaderSize;
            if (pwr) outage(clock.at(9));
            continue;
        }
        if (n - pos < kSampleSize) break;
        // Three 0xFF bytes anywhere inside a sample also end the stream, and that sample is not
        // stored.
        for (int k = 0; k + 2 < kSampleSize; ++k)
            if (q[k] == 0xFF && q[k + 1] == 0xFF && q[k + 2] == 0xFF) ended = true;
        if (ended) break;
        // Samples are 10 s apart and the clock advances before storing, so the first sample after
        // a header is stamped 10 s past it.
        clock.advance(10);
        const uint32_t volts = (uint32_t(q[0]) << 8) | q[1];
        const uint32_t amps = (uint32_t(q[2]) << 8) | q[3];
        const uint32_t watts = (uint32_t(q[4]) << 8) | q[5];
        const uint32_t ng = (uint32_t(q[6]) << 16) | (uint32_t(q[7]) << 8) | q[8];
        const uint32_t hz = (uint32_t(q[9]) << 16) | (uint32_t(q[10]) << 8) | q[11];
        const uint32_t kwhFrac = (uint32_t(q[17]) << 16) | (uint32_t(q[18]) << 8) | q[19];
        const double cfFrac = rounded(float(q[15]) / 256.0f, 3);
        // Energy is a whole byte plus a 24-bit fraction, times 232. For example, q[16]=1 with
        // fraction 0x800000 gives 1.5*232 = 348.
        const float kwh = (float(q[16]) + float(kwhFrac) / 16777216.0f) * 232.0f;
        const double v[8] = {
            rounded(float(volts) / 128.0f, 2),
            rounded(float(amps) / 256.0f, 3),
            core::roundHalfEvenTo(rounded(signedField(watts, 16) * 4.0f, 2), 1) + 0.0,
            rounded(float(ng) / 256.0f, 3),
            rounded(float(hz) / 16777216.0f * 8000.0f, 2),
            rounded(signedField(q[12], 8) / 256.0f * 2.0f, 3),
            rounded(float(double(bcdValue(q[14])) + cfFrac), 3),
            rounded(kwh, 4),
        };
        lastKwh = v[7];
        store(clock.at(0), v);
        ++out.samples;
        pos += kSampleSize;
    }
    // Running out of bytes without an end mark fails, unless the image was whole pages; then what
    // was decoded is kept.
    if (!ended && !wholePages) {
        // The stream ran out of bytes before its end mark.
        out.chart.table.clear();
        out.samples = 0;
        out.status = Status::Failed;
        return out;
    }
    out.status = out.samples > 0 ? Status::Ok : Status::Empty;
    return out;
}

} // namespace logdata
