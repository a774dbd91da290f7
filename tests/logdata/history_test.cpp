// The historical image: record counts, every column and its scale at both
// ratings, the download-time row, the short-interval correction, erased
// slots, wrapped rings, daylight saving and bad images.
#include "logdata/decoders.h"
#include "tests/logdata/logtest.h"
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace logdata;
using logtest::bytes;
using logtest::utc;
namespace H = core::hist;

namespace {

// Packs each value as two BCD digits, tens in the high nibble, in the order year, day, month,
// second, minute, hour. So 17 becomes 0x17 and 59 becomes 0x59.
QByteArray bcdTime(int yy, int dd, int mm, int ss, int mi, int hh) {
    auto b = [](int v) { return char(((v / 10) << 4) | (v % 10)); };
    QByteArray r;
    for (int v : {yy, dd, mm, ss, mi, hh}) r.append(b(v));
    return r;
}

// A record with its value bytes: current (fraction, whole), min V, max V,
// voltage sum, max power bytes (offsets 12, 13), power sum.
QByteArray record(const QByteArray& time, int ampFrac, int ampWhole, int minV, int maxV, int sumV,
                  int p12, int p13, int sumP) {
    // The two sums go low byte first: 8437 (0x20F5) gives 0xF5 then 0x20. With the six time bytes
    // a record is 16 bytes, which is why the tests give addresses as 16 plus 16 per record.
    return time + bytes({ampFrac, ampWhole, minV, maxV, sumV & 0xFF, sumV >> 8, p12, p13, sumP & 0xFF,
                         sumP >> 8});
}

// Lays out the clock text, one flag character and the next-record address as three big-endian
// bytes. The record area follows, filled to kHistSlots slots with 0xFF, so every unused slot reads
// as erased.
QByteArray image(const QByteArray& clock, char flag, qint64 address, const QList<QByteArray>& recs) {
    QByteArray area;
    for (const QByteArray& r : recs) area += r;
    area.append(QByteArray(kHistSlots * kHistRecordSize - area.size(), char(0xFF)));
    return clock + flag + bytes({int(address >> 16), int(address >> 8), int(address)}) + area;
}

// Collects row r across every column: the six time fields, then the value columns in the table's
// field order.
std::vector<double> row(const HistoryLog& log, int r) {
    std::vector<double> v;
    for (int f = 0; f < H::FieldCount; ++f) v.push_back(log.table[f][r]);
    return v;
}

// std::round moves halves away from zero. The simulated expectations are rounded here and must
// then equal the decoded values exactly.
double roundAway(double v, int d) {
    const double p = std::pow(10.0, d);
    return std::round(v * p) / p;
}

} // namespace

TEST(History, RecordCountFromTheNextRecordAddress) {
    struct Case { char flag; qint64 address; int count; };
    // For flag '0' the expected count is (address - 16) / 16 with halves going to the even
    // neighbour: 24 gives 0.5 and so 0, 40 gives 1.5 and so 2, 48 gives 2. The count is capped at
    // 6911 even for 0xFFFFFF. Flag '1' expects 6911 whatever the address, flag '2' expects 0, and
    // address 7 expects -1.
    const Case cases[] = {
        {'0', 16, 0}, {'0', 24, 0}, {'0', 40, 2}, {'0', 48, 2}, {'0', 16 + 16 * 6911, 6911},
        {'0', 0xFFFFFF, 6911}, {'1', 16, 6911}, {'1', 999, 6911}, {'1', 0, 6911}, {'2', 40, 0}, {'0', 7, -1},
        {'0', 8, 0}, // (8 - 16) / 16 = -0.5 rounds to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flag << " " << c.address);
        EXPECT_EQ(histRecordCount(c.flag, c.address), c.count);
    }
}

TEST(History, ColumnsAndScales) {
    // EST5 is a fixed five-hour offset with no daylight saving. So the record's 13:05 UTC reads
    // 8:05, and the clock text's 14:05 reads 9:05 in the download-time row.
    logtest::ScopedTz tz("EST5");
    // 13:05:00 UTC on 21 June 2017; the download an hour later, so no correction.
    const QByteArray t = bcdTime(17, 21, 6, 0, 5, 13);
    const QByteArray clock = "14:05:00 06/21/2017";
    struct Case {
        const char* name;
        QByteArray rec;
        int rating;
        std::vector<double> row;
    };
    // The value columns after the six time fields are average power, max power, average volts, max
    // volts, min volts and max current. At 120 V: 1000 × 262144 / 36000 = 7281.78, 8437 × 512 /
    // 36000 = 119.99, 0x0064 = 100 × 4 = 400, and 5 + 0x80/256 = 5.5. At 240 V only max and min
    // volts double (130 becomes 260, 100 becomes 200).
    const Case cases[] = {
        {"worked values at 120 V", record(t, 0x80, 0x05, 100, 130, 8437, 0x64, 0x00, 1000), 120,
         {17, 21, 6, 8, 5, 0, 7281.78, 400, 119.99, 130, 100, 5.5}},
        {"worked values at 240 V", record(t, 0x80, 0x05, 100, 130, 8437, 0x64, 0x00, 1000), 240,
         {17, 21, 6, 8, 5, 0, 7281.78, 400, 119.99, 260, 200, 5.5}},
        {"max power 0xFFFF reads 0", record(t, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0), 120,
         {17, 21, 6, 8, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"max power 0x8000 is -4 x 32767", record(t, 0, 0, 0, 0, 0, 0x00, 0x80, 0), 120,
         {17, 21, 6, 8, 5, 0, 0, -131068, 0, 0, 0, 0}},
        {"max power 0xFF9B is -400", record(t, 0, 0, 0, 0, 0, 0x9B, 0xFF, 0), 240,
         {17, 21, 6, 8, 5, 0, 0, -400, 0, 0, 0, 0}},
        {"full scale", record(t, 0xFF, 0xFF, 255, 255, 0xFFFF, 0xFF, 0x7F, 0xFFFF), 240,
         {17, 21, 6, 8, 5, 0, 477211.31, 131068, 932.05, 510, 510, 255.996}},
        {"current rounds to three decimals", record(t, 0x01, 0x00, 0, 0, 1, 0, 0, 1), 120,
         {17, 21, 6, 8, 5, 0, 7.28, 0, 0.01, 0, 0, 0.004}},
    };
    // Max power with the top bit set is expected as ones' complement times 4. 0xFF9B inverts to
    // 0x0064 and gives -400, 0x8000 inverts to 0x7FFF and gives -131068, and 0xFFFF inverts to 0.
    // Full scale gives 477211.31 W and 932.05 V from the 0xFFFF sums, and 255 + 255/256 = 255.996
    // A.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Address 32 marks exactly one used slot.
        const HistoryLog log = decodeHistory(image(clock, '0', 32, {c.rec}), c.rating);
        ASSERT_EQ(log.status, Status::Ok);
        ASSERT_EQ(log.records(), 1);
        EXPECT_EQ(row(log, 0), c.row);
        // The download-time row follows the last record, carrying the clock time and zero in every
        // value column.
        EXPECT_EQ(row(log, 1), (std::vector<double>{17, 21, 6, 9, 5, 0, 0, 0, 0, 0, 0, 0}));
    }
}

TEST(History, ShortIntervalCorrection) {
    logtest::ScopedTz tz("UTC");
    const QByteArray clock = "10:12:34 01/31/2017";
    // 10:00, 10:10 (ten minutes), 10:40 (half an hour), then the download at 10:12:34 (earlier).
    const QByteArray recs[] = {record(bcdTime(17, 31, 1, 0, 0, 10), 0, 1, 110, 125, 8437, 0, 1, 1000),
                               record(bcdTime(17, 31, 1, 0, 10, 10), 0, 1, 110, 125, 8437, 0, 1, 1000),
                               record(bcdTime(17, 31, 1, 0, 40, 10), 0, 1, 110, 125, 8437, 0, 1, 1000)};
    // 16 + 48 marks three used slots.
    const HistoryLog log = decodeHistory(image(clock, '0', 16 + 48, {recs[0], recs[1], recs[2]}), 120);
    ASSERT_EQ(log.records(), 3);
    // Ten minutes, the next record's time taken 400 ms late: half an hour
    // over 600.4 s is 2.998, so 7281.78 W becomes 21830.79 W and 119.99 V
    // becomes 359.73 V.
    EXPECT_EQ(log.table[H::AvgPower][0], 21830.79);
    EXPECT_EQ(log.table[H::AvgVolts][0], 359.73);
    // 0x0100 is 256, and 256 × 4 gives 1024 with no interval factor applied.
    EXPECT_EQ(log.table[H::MaxPower][0], 1024); // other columns untouched
    EXPECT_EQ(log.table[H::AvgPower][1], 7281.78);  // half an hour: factor 1
    EXPECT_EQ(log.table[H::AvgPower][2], 7281.78);  // backwards to the download: 1
    // Under UTC the download-time row takes the clock text's fields unchanged.
    EXPECT_EQ(row(log, 3), (std::vector<double>{17, 31, 1, 10, 12, 34, 0, 0, 0, 0, 0, 0}));

    // The last record measured against the download-time row.
    const HistoryLog last = decodeHistory(image(clock, '0', 32, {recs[0]}), 120);
    // 10:00:00 to the download at 10:12:34 (+400 ms): 1800 / 754.4 = 2.386.
    EXPECT_EQ(last.table[H::AvgPower][0], 17374.34);
    EXPECT_EQ(last.table[H::AvgVolts][0], 286.3);
    EXPECT_EQ(halfHourRatio(last.table, 1), 1);   // no row after the download-time row
    EXPECT_EQ(halfHourRatio(core::DataTable(), 0), 1);
}

TEST(History, DownloadTimeRowFromTheClock) {
    // New York is UTC-5 in January and UTC-4 in July, and the clock text is read as UTC. So
    // 04:59:59 on 1 Jan 2024 falls back into 31 Dec 2023 locally, and 12:00 on 4 July reads 08:00.
    logtest::ScopedTz tz("America/New_York");
    const QByteArray rec = record(bcdTime(24, 15, 1, 0, 0, 12), 0, 0, 0, 0, 0, 0, 0, 0);
    struct Case { QByteArray clock; std::vector<double> stamp; };
    // Clock text that is not a time, including all 0xFF, is expected to give 1 in each of the six
    // time fields.
    const Case cases[] = {
        {"04:59:59 01/01/2024", {23, 31, 12, 23, 59, 59}},
        {"12:00:00 07/04/2024", {24, 4, 7, 8, 0, 0}},     // daylight saving in July
        {"xx:00:00 07/04/2024", {1, 1, 1, 1, 1, 1}},      // not a clock text
        {QByteArray(19, char(0xFF)), {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const HistoryLog log = decodeHistory(image(c.clock, '0', 32, {rec}), 120);
        ASSERT_EQ(log.records(), 1);
        std::vector<double> s = row(log, 1);
        // Only the six time fields are compared here.
        s.resize(6);
        EXPECT_EQ(s, c.stamp) << c.clock.toHex().toStdString();
    }
}

TEST(History, ErasedSlotsAreDroppedExactly) {
    logtest::ScopedTz tz("UTC");
    const QByteArray ff(16, char(0xFF));
    QList<QByteArray> recs;
    // k / 2 and k % 2 give starts at 01:00, 01:30, 02:00, 02:30 and 03:00. The whole current is k,
    // so each record can be traced through MaxAmps.
    for (int k = 0; k < 5; ++k) recs << record(bcdTime(17, 2, 2, 0, 30 * (k % 2), 1 + k / 2), 0, k, 0, 0, 0, 0, 0, 0);
    // The erased 16-byte slot goes between records 1 and 2, so six slots are in use.
    recs.insert(2, ff);
    const HistoryLog log = decodeHistory(image("03:00:00 02/02/2017", '0', 16 + 16 * 6, recs), 120);
    ASSERT_EQ(log.records(), 5);
    // counted reports the six used slots while records() reports five. The erased slot is dropped
    // without shifting its neighbours' values, and the trailing 0 belongs to the download-time
    // row.
    EXPECT_EQ(log.counted, 6);
    EXPECT_EQ(log.table[H::MaxAmps], (QVector<double>{0, 1, 2, 3, 4, 0}));
    // Two used slots, both erased, give no records and the Empty status rather than Failed.
    const HistoryLog none = decodeHistory(image("03:00:00 02/02/2017", '0', 16 + 32, {ff, ff}), 120);
    EXPECT_EQ(none.status, Status::Empty);
    EXPECT_EQ(none.records(), 0);
}

TEST(History, SimulatedRecordsRoundTripInTimeOrder) {
    // Half-hour records across the autumn daylight-saving change of New York.
    logtest::ScopedTz tz("America/New_York");
    // A total of 3 stays inside the ring, 6911 exactly fills it, and 7000 overruns it. In the last
    // two cases only the newest 6911 remain and wrapped must be set.
    for (int total : {3, 6911, 7000}) {
        SCOPED_TRACE(total);
        unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ, 240);
        // The start is chosen so the last three records begin at 05:00, 05:30 and 06:00 UTC on 3
        // Nov 2024. New York leaves daylight saving at 06:00 UTC, so local 01:00 appears twice.
        const std::time_t first = utc(2024, 11, 3, 5, 0, 0) - std::time_t(total - 3) * 1800;
        for (int i = 0; i < total; ++i) {
            unitsim::HistRecord r;
            r.startUtc = first + std::time_t(i) * 1800;
            // Each value is built on the step seen in the scale cases: 1/256 A, 2 V, 4 W, and sums
            // scaled by 512/36000 and 262144/36000. That way rounding the expectation reproduces
            // the decoded value.
            r.maxAmps = (i % 4000) / 256.0;
            r.minVolts = 2 * (90 + i % 20);
            r.maxVolts = 2 * (125 + i % 20);
            r.avgVolts = (16000 + i % 900) * 512 / 36000.0;
            r.maxWatts = 4 * (i % 3000) - 2000;
            r.avgWatts = (i % 5000) * 262144 / 36000.0;
            s.histRecords.push_back(r);
        }
        // The clock is half an hour after the last start, so no record gets the short-interval
        // factor.
        const std::time_t clock = first + std::time_t(total) * 1800;
        const QByteArray img = QByteArray::fromStdString(unitsim::buildHistImage(s, clock));
        const HistoryLog log = decodeHistory(img, 240);
        ASSERT_EQ(log.status, Status::Ok);
        EXPECT_EQ(log.wrapped, total >= 6911);
        const int kept = std::min(total, 6911);
        ASSERT_EQ(log.records(), kept);
        for (int k = 0; k <= kept; ++k) {
            const bool dl = k == kept;
            // Row k maps to simulated record total - kept + k, so the oldest surviving record
            // comes first. The extra final row is the download-time row, timed by the clock.
            const unitsim::HistRecord& r = s.histRecords[size_t(dl ? 0 : total - kept + k)];
            const std::time_t t = dl ? clock : r.startUtc;
            std::tm tm{};
            // Expected time fields come from localtime_r under the pinned zone, so both 01:00
            // hours of the change are checked.
            localtime_r(&t, &tm);
            const std::vector<double> want =
                dl ? std::vector<double>{double(tm.tm_year % 100), double(tm.tm_mday), double(tm.tm_mon + 1),
                                         double(tm.tm_hour), double(tm.tm_min), double(tm.tm_sec), 0, 0, 0, 0, 0, 0}
                   : std::vector<double>{double(tm.tm_year % 100), double(tm.tm_mday), double(tm.tm_mon + 1),
                                         double(tm.tm_hour), double(tm.tm_min), double(tm.tm_sec),
                                         roundAway(r.avgWatts, 2), r.maxWatts, roundAway(r.avgVolts, 2),
                                         r.maxVolts, r.minVolts, roundAway(r.maxAmps, 3)};
            ASSERT_EQ(row(log, k), want) << "row " << k;
        }
    }
}

TEST(History, BadImagesGiveNoRows) {
    const QByteArray rec = record(bcdTime(24, 15, 1, 0, 0, 12), 0, 0, 0, 0, 0, 0, 0, 0);
    const QByteArray good = image("12:00:00 01/15/2024", '0', 32, {rec});
    struct Case { const char* name; QByteArray img; Status status; };
    // Any size other than kHistImageSize fails, as do an address below 8 and an all-zero image. An
    // all-0xFF image is only Empty.
    const Case cases[] = {
        {"empty", QByteArray(), Status::Failed},
        {"truncated", good.left(kHistImageSize - 1), Status::Failed},
        {"oversized", good + '\n', Status::Failed},
        {"address below 8", image("12:00:00 01/15/2024", '0', 7, {rec}), Status::Failed},
        {"all 0xFF", QByteArray(kHistImageSize, char(0xFF)), Status::Empty},
        {"all zero", QByteArray(kHistImageSize, 0), Status::Failed},
        {"an event image", QByteArray(8196, '0'), Status::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HistoryLog log = decodeHistory(c.img, 120);
        EXPECT_EQ(log.status, c.status);
        EXPECT_EQ(log.records(), 0);
    }
    // Random images may decode to anything, but each column must still hold one entry per record
    // plus the download-time row.
    std::mt19937 rng(11);
    for (int i = 0; i < 10; ++i) {
        QByteArray b(kHistImageSize, 0);
        for (char& c : b) c = char(rng());
        const HistoryLog log = decodeHistory(b, 240);
        for (const auto& f : log.table) EXPECT_EQ(f.size(), log.records() + 1);
    }
}
