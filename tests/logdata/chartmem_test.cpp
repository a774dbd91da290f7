// The chart memory stream: block headers, every quantity's scale, outage
// rows, end marks, a full memory without an end mark and bad streams.
#include "link/datetime.h"
#include "logdata/decoders.h"
#include "logdata/logtime.h"
#include "tests/logdata/logtest.h"
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

#include <random>

using namespace logdata;
using logtest::bytes;
using C = core::ChartData;

namespace {

// One second as a fraction of a day, because the chart's time row holds day numbers; the outage
// and bare-stream times below are checked against multiples of it.
constexpr double kSec = 1.0 / 86400.0;

// 20 sample bytes: voltage, current, power, neutral-ground, frequency, power
// factor, spare, crest factor (whole, fraction), energy (whole, fraction).
QByteArray sample(QByteArray v = {}, QByteArray a = {}, QByteArray w = {}, QByteArray ng = {},
                  QByteArray hz = {}, int pf = 0x7F, QByteArray cf = {}, QByteArray kwh = {}) {
    // An empty field takes the worked value: 120 V, 1.5 A, 400 W, 0.5 V, 60 Hz,
    // 0.992, 1.414, 116 kWh.
    auto pick = [](const QByteArray& b, const QByteArray& d) { return b.isEmpty() ? d : b; };
    // Fields in order, with their widths: voltage 2, current 2, power 2, neutral-ground 3,
    // frequency 3, power factor 1, spare 1, crest factor 2, energy 4. That makes 2+2+2+3+3+1+1+2+4
    // = 20 bytes, so energy sits at bytes 16 to 19.
    return pick(v, bytes({0x3C, 0x00})) + pick(a, bytes({0x01, 0x80})) + pick(w, bytes({0x00, 0x64})) +
           pick(ng, bytes({0x00, 0x00, 0x80})) + pick(hz, bytes({0x01, 0xEB, 0x85})) + char(pf) + char(0) +
           pick(cf, bytes({0x01, 0x6A})) + pick(kwh, bytes({0x00, 0x80, 0x00, 0x00}));
}

// Three tag bytes followed by six time bytes, nine in all, which is the 9 that the full-memory
// test subtracts. The expected times read these bytes as BCD in UTC, shown in local time: 0x13
// 0x05 0x00 on 0x06 0x21 0x17 is 13:05:00 on 21 June 2017.
QByteArray header(const char* tag, int hh, int mi, int ss, int mo, int dd, int yy) {
    return QByteArray(tag) + bytes({hh, mi, ss, mo, dd, yy});
}

// The expected time as a day number built from local clock fields, the same scale the decoder
// writes into the time row.
double day(int y, int mo, int d, int h, int mi, int s) {
    link::SystemTime t;
    t.year = y; t.month = mo; t.day = d; t.hour = h; t.minute = mi; t.second = s;
    return link::serialDate(t);
}

// Column r without field 0. The rest come in the order used by the expected vectors: volts, amps,
// watts, neutral-ground, hertz, power factor, crest factor, kWh.
std::vector<double> row(const ChartMemory& m, int r) {
    std::vector<double> v;
    for (int f = 1; f < C::FieldCount; ++f) v.push_back(m.chart.table[f][r]);
    return v;
}

} // namespace

// The header's 13:05:00 UTC is 08:05 in EST5. Each sample lies 10 seconds after the one before it,
// so the two samples fall at 08:05:10 and 08:05:20.
TEST(ChartMemory, StartRecordAndTwoSamples) {
    logtest::ScopedTz tz("EST5");
    const ChartMemory m =
        decodeChartMemory(header("STR", 0x13, 0x05, 0x00, 0x06, 0x21, 0x17) + sample() + sample() + "END");
    ASSERT_EQ(m.status, Status::Ok);
    EXPECT_EQ(m.samples, 2);
    EXPECT_EQ(m.chart.source, core::ChartSource::Unit);
    EXPECT_FALSE(m.chart.openSample);
    ASSERT_EQ(m.chart.columns(), 2);
    EXPECT_DOUBLE_EQ(m.chart.at(C::Time, 0), day(2017, 6, 21, 8, 5, 10));
    EXPECT_DOUBLE_EQ(m.chart.at(C::Time, 1), day(2017, 6, 21, 8, 5, 20));
    EXPECT_EQ(row(m, 0), (std::vector<double>{120, 1.5, 400, 0.5, 60, 0.992, 1.414, 116}));
}

// The expected values are compared exactly, so the decoder must return them rounded. Voltage is
// the count over 128: 0xFFFE gives 511.98 and 0x0001 gives 0.01. Power is four times a ones'
// complement count: 0xFF9B is -100, so -400, and 0xFFFF is 0. Power factor uses the same sign rule
// over 128: 0x40 gives 0.5.
TEST(ChartMemory, EdgeValuesOfEveryQuantity) {
    struct Case { const char* name; QByteArray smp; int field; double value; };
    const Case cases[] = {
        {"voltage 0x3C00", sample(), C::Volts, 120},
        {"voltage 0xFFFE", sample(bytes({0xFF, 0xFE})), C::Volts, 511.98},
        {"voltage 0x0001", sample(bytes({0x00, 0x01})), C::Volts, 0.01},
        {"current 0x0180", sample(), C::Amps, 1.5},
        {"current 0x0001", sample({}, bytes({0x00, 0x01})), C::Amps, 0.004},
        {"power 0x0064", sample(), C::Watts, 400},
        {"power 0xFF9B", sample({}, {}, bytes({0xFF, 0x9B})), C::Watts, -400},
        {"power 0xFFFF", sample({}, {}, bytes({0xFF, 0xFF})), C::Watts, 0},
        {"power 0x7FFF", sample({}, {}, bytes({0x7F, 0xFF})), C::Watts, 131068},
        {"power 0x8000", sample({}, {}, bytes({0x80, 0x00})), C::Watts, -131068},
        {"neutral-ground 0x000080", sample(), C::VoltsNG, 0.5},
        {"neutral-ground 0x000001", sample({}, {}, {}, bytes({0, 0, 1})), C::VoltsNG, 0.004},
        {"frequency 0x01EB85", sample(), C::Hertz, 60},
        {"frequency 0x01E000", sample({}, {}, {}, {}, bytes({0x01, 0xE0, 0x00})), C::Hertz, 58.59},
        {"power factor 0x7F", sample(), C::PowerFactor, 0.992},
        {"power factor 0x80", sample({}, {}, {}, {}, {}, 0x80), C::PowerFactor, -0.992},
        {"power factor 0xFF", sample({}, {}, {}, {}, {}, 0xFF), C::PowerFactor, 0},
        {"power factor 0x40", sample({}, {}, {}, {}, {}, 0x40), C::PowerFactor, 0.5},
        {"crest 0x01 0x6A", sample(), C::CrestFactor, 1.414},
        {"crest 0x0A whole reads 0", sample({}, {}, {}, {}, {}, 0x7F, bytes({0x0A, 0x80})), C::CrestFactor, 0.5},
        {"crest 0x1F whole reads 1", sample({}, {}, {}, {}, {}, 0x7F, bytes({0x1F, 0x00})), C::CrestFactor, 1},
        {"crest 0x02 0xFF", sample({}, {}, {}, {}, {}, 0x7F, bytes({0x02, 0xFF})), C::CrestFactor, 2.996},
        {"energy 0x00800000", sample(), C::Kwh, 116},
        {"energy 0x01000000", sample({}, {}, {}, {}, {}, 0x7F, bytes({1, 0x6A}), bytes({1, 0, 0, 0})), C::Kwh, 232},
        {"energy 0x00000001", sample({}, {}, {}, {}, {}, 0x7F, bytes({1, 0x6A}), bytes({0, 0, 0, 1})), C::Kwh, 0},
        {"energy 0x00000100", sample({}, {}, {}, {}, {}, 0x7F, bytes({1, 0x6A}), bytes({0, 0, 1, 0})), C::Kwh, 0.0035},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is decoded on its own behind a header with year byte 0x20, and holds one
        // sample.
        const ChartMemory m = decodeChartMemory(header("CDF", 0, 0, 0, 1, 1, 0x20) + c.smp + "END");
        ASSERT_EQ(m.samples, 1);
        EXPECT_EQ(m.chart.at(c.field, 0), c.value);
    }
}

// One sample follows the start header, then a power header, then one more sample. That gives four
// rows but only two counted samples.
TEST(ChartMemory, OutageRowsAroundAPowerHeader) {
    logtest::ScopedTz tz("UTC");
    const QByteArray other = sample({}, {}, {}, {}, {}, 0x7F, bytes({1, 0x6A}), bytes({1, 0, 0, 0}));
    const ChartMemory m = decodeChartMemory(header("STR", 0x13, 0x05, 0x00, 0x06, 0x21, 0x17) + sample() +
                                            header("PWR", 0x14, 0x00, 0x00, 0x06, 0x21, 0x17) + other + "END");
    ASSERT_EQ(m.status, Status::Ok);
    EXPECT_EQ(m.samples, 2);
    ASSERT_EQ(m.chart.columns(), 4);
    // The two outage rows fall one second after the last sample (13:05:11) and one second before
    // the power header's first sample (14:00:09).
    const double times[] = {day(2017, 6, 21, 13, 5, 10), day(2017, 6, 21, 13, 5, 11),
                            day(2017, 6, 21, 14, 0, 9), day(2017, 6, 21, 14, 0, 10)};
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(m.chart.at(C::Time, r), times[r], 1e-9) << r;
    // Both outage rows carry the energy of the last sample before the outage.
    EXPECT_EQ(row(m, 1), (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 116}));
    EXPECT_EQ(row(m, 2), (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 116}));
    EXPECT_EQ(m.chart.at(C::Kwh, 3), 232);

    // "PWR" first: the outage lies a second after day number 0, with energy 0.
    const ChartMemory first = decodeChartMemory(header("PWR", 0x14, 0, 0, 0x06, 0x21, 0x17) + sample() + "END");
    ASSERT_EQ(first.chart.columns(), 3);
    EXPECT_NEAR(first.chart.at(C::Time, 0), kSec, 1e-12);
    EXPECT_EQ(first.chart.at(C::Kwh, 0), 0);
    // No header: the first sample 10 seconds after day number 0.
    const ChartMemory bare = decodeChartMemory(sample() + sample() + "END");
    ASSERT_EQ(bare.samples, 2);
    EXPECT_NEAR(bare.chart.at(C::Time, 1), 20 * kSec, 1e-12);
    // Headers but no sample: no sample, the outage rows kept.
    const ChartMemory none = decodeChartMemory(header("STR", 1, 0, 0, 1, 1, 0x20) +
                                               header("PWR", 2, 0, 0, 1, 1, 0x20) + "END");
    EXPECT_EQ(none.status, Status::Empty);
    EXPECT_EQ(none.chart.columns(), 2);
}

TEST(ChartMemory, EndMarks) {
    const QByteArray h = header("STR", 0x13, 0x05, 0x00, 0x06, 0x21, 0x17);
    QByteArray ffInside = sample();
    // Bytes 16 to 18 are the first three energy bytes. Setting all three to 0xFF ends the stream
    // at that sample, so only the sample before it counts.
    ffInside.replace(16, 3, QByteArray(3, char(0xFF)));
    QByteArray tagFirst = sample();
    // Only the first nine bytes are kept, so they form exactly one header. That header adds no row
    // of its own, and the one real sample after it is the only row.
    tagFirst.replace(0, 3, "CDF"); // read as a header: its next 6 bytes are a time
    struct Case { const char* name; QByteArray stream; int samples; int rows; };
    const Case cases[] = {
        {"END", h + sample() + "END" + sample(), 1, 1},
        {"erased memory", h + sample() + QByteArray(40, char(0xFF)), 1, 1},
        {"three 0xFF inside a sample", h + sample() + ffInside + sample() + "END", 1, 1},
        {"two 0xFF are data", h + sample(bytes({0xFF, 0xFF})) + "END", 1, 1},
        {"a sample spelling a tag", h + tagFirst.left(9) + sample() + "END", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChartMemory m = decodeChartMemory(c.stream);
        EXPECT_EQ(m.status, Status::Ok);
        EXPECT_EQ(m.samples, c.samples);
        EXPECT_EQ(m.chart.columns(), c.rows);
    }
}

// Without an end mark, decoding stops at the end of the last whole page and the status is Ok. The
// count is the bytes after the 9-byte header divided by 20, and any trailing partial sample is
// dropped.
TEST(ChartMemory, FullMemoryWithoutEndMarkEndsNormally) {
    for (int pages : {4, 12}) {
        QByteArray mem = header("STR", 0, 0, 0, 1, 1, 0x24);
        while (mem.size() < pages * kChartPageSize) mem += sample();
        mem.truncate(pages * kChartPageSize);
        const ChartMemory m = decodeChartMemory(mem);
        EXPECT_EQ(m.status, Status::Ok);
        EXPECT_EQ(m.samples, (pages * kChartPageSize - 9) / 20);
        EXPECT_EQ(m.chart.at(C::Volts, m.samples - 1), 120);
        // The same stream cut short of whole pages ran out of bytes: a failure.
        const ChartMemory cut = decodeChartMemory(mem.left(mem.size() - 7));
        EXPECT_EQ(cut.status, Status::Failed);
        EXPECT_TRUE(cut.chart.isEmpty());
    }
}

TEST(ChartMemory, SimulatedBlocksRoundTrip) {
    logtest::ScopedTz tz("America/New_York");
    unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ);
    std::tm tm{};
    // The start is 06:59 UTC on 10 March 2024. The comparisons go through localtime_r, so the
    // expected local times jump an hour partway through the first block.
    tm.tm_year = 124; tm.tm_mon = 2; tm.tm_mday = 10; tm.tm_hour = 6; tm.tm_min = 59;
    std::time_t t = timegm(&tm); // the spring change of New York falls in the first block
    for (int b = 0; b < 4; ++b) {
        unitsim::ChartBlock blk;
        blk.tag = b == 0 ? "STR" : (b == 2 ? "CDF" : "PWR");
        blk.utc = t;
        for (int i = 0; i < 50 + b; ++i) {
            unitsim::ChartSample c;
            // Steps of 0.5 V, quarter amps, multiples of 4 W and ±0.5 power factor all sit exactly
            // on the decoder's scales. That lets whole rows be compared with ASSERT_EQ.
            c.volts = 118 + (i % 7) * 0.5;
            c.amps = (i % 9) / 4.0;
            c.watts = 4 * (i % 50) - 40;
            c.ngVolts = (i % 3) / 2.0;
            c.hertz = 60;
            c.pf = (i % 2 ? 64 : -64) / 128.0;
            c.cf = 1.5;
            c.kwh = 116 + b;
            blk.samples.push_back(c);
        }
        s.chartBlocks.push_back(blk);
        // The next block begins 600 seconds after this block's last sample, which lies (50 + b) ×
        // 10 seconds after its header.
        t += (50 + b) * 10 + 600;
    }
    const ChartMemory m = decodeChartMemory(QByteArray::fromStdString(unitsim::buildChartStream(s)));
    ASSERT_EQ(m.status, Status::Ok);
    EXPECT_EQ(m.samples, 50 + 51 + 52 + 53);
    int r = 0;
    double lastKwh = 0;
    for (const unitsim::ChartBlock& blk : s.chartBlocks) {
        auto at = [](std::time_t u) {
            std::tm l{};
            localtime_r(&u, &l);
            return logdata::serialDay({l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec});
        };
        // Blocks are tagged start, power, chart, power. Only the two power blocks insert outage
        // rows, and the chart header adds none.
        if (blk.tag == "PWR") {
            // The first outage row carries the previous block's last energy reading. The second
            // lies nine seconds after the header, one second before the first sample at ten.
            EXPECT_EQ(m.chart.at(C::Kwh, r), lastKwh);
            EXPECT_NEAR(m.chart.at(C::Time, r + 1), at(blk.utc + 9), 1e-9);
            r += 2;
        }
        for (size_t i = 0; i < blk.samples.size(); ++i, ++r) {
            const unitsim::ChartSample& c = blk.samples[i];
            ASSERT_NEAR(m.chart.at(C::Time, r), at(blk.utc + 10 * std::time_t(i + 1)), 1e-9) << r;
            ASSERT_EQ(row(m, r), (std::vector<double>{c.volts, c.amps, c.watts, c.ngVolts, 60, c.pf, c.cf, c.kwh}))
                << r;
        }
        lastKwh = blk.samples.back().kwh;
    }
    // Every row must be accounted for: samples plus two outage rows for each power block.
    EXPECT_EQ(r, m.chart.columns());
}

TEST(ChartMemory, BadStreamsNeverReadPastTheBuffer) {
    struct Case { const char* name; QByteArray stream; Status status; };
    // An erased page yields no sample, so it is Empty. A zero page is Ok because zero bytes decode
    // as ordinary samples.
    const Case cases[] = {
        {"empty", QByteArray(), Status::Failed},
        {"two bytes", QByteArray("EN"), Status::Failed},
        {"header cut", header("STR", 1, 0, 0, 1, 1, 0x20).left(6), Status::Failed},
        {"sample cut", header("STR", 1, 0, 0, 1, 1, 0x20) + sample().left(19), Status::Failed},
        {"all 0xFF page", QByteArray(kChartPageSize, char(0xFF)), Status::Empty},
        {"all zero page", QByteArray(kChartPageSize, 0), Status::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChartMemory m = decodeChartMemory(c.stream);
        EXPECT_EQ(m.status, c.status);
        // Any result other than Ok must report no samples.
        if (c.status != Status::Ok) EXPECT_EQ(m.samples, 0);
    }
    std::mt19937 rng(3);
    for (int i = 0; i < 20; ++i) {
        // Random streams from 0 to 18,563 bytes, with a fixed seed so failures repeat. The only
        // check is that every field holds the same number of columns.
        QByteArray b(i * 977, 0);
        for (char& ch : b) ch = char(rng());
        const ChartMemory m = decodeChartMemory(b);
        for (const auto& f : m.chart.table) EXPECT_EQ(f.size(), m.chart.columns());
    }
}
