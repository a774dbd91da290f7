// The time-stamped event image: record counts, records at both ratings,
// erased slots, wrapped rings, daylight saving, round trips through the
// simulated unit and bad images.
#include "logdata/decoders.h"
#include "tests/logdata/logtest.h"
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

#include <random>

using namespace logdata;
using logtest::bytes;
using logtest::utc;

namespace {

// One flag byte, then the next-record address in three bytes, high byte first: 0x1B008 is written
// as 01 B0 08.
QByteArray header(char flag, qint64 address) {
    return QByteArray(1, flag) + bytes({int(address >> 16), int(address >> 8), int(address)});
}

// An image with these records in slots 1, 2, ... and the rest erased.
QByteArray image(char flag, qint64 address, const QList<QByteArray>& records) {
    // The records fill the slots from the first one, and 0xFF bytes pad the area to kTsSlots *
    // kTsRecordSize so the image always has its fixed size; callers must pass no more records than
    // fit.
    QByteArray area;
    for (const QByteArray& r : records) area += r;
    area.append(QByteArray(kTsSlots * kTsRecordSize - area.size(), char(0xFF)));
    return header(flag, address) + area;
}

// The arguments follow the byte order of a record: code, then year, day, month, second, minute,
// hour in BCD (0x24 is 24), then the raw value.
QByteArray record(int code, int yy, int dd, int mm, int ss, int mi, int hh, int value) {
    return bytes({code, yy, dd, mm, ss, mi, hh, value});
}

// Reads one decoded row across all FieldCount columns, in field order, so a whole row can be
// compared with one vector.
std::vector<double> row(const EventLog& log, int r) {
    std::vector<double> v;
    for (int f = 0; f < core::ts::FieldCount; ++f) v.push_back(log.table[f][r]);
    return v;
}

// Builds the row the decoder should give for a UTC instant in the current zone. The field order
// differs from the record's (hour, minute, second), tm_mon counts from 0, and the year is given as
// two digits.
std::vector<double> localRow(std::time_t t, double code, double value) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return {double(tm.tm_year % 100), double(tm.tm_mday), double(tm.tm_mon + 1), double(tm.tm_hour),
            double(tm.tm_min), double(tm.tm_sec), code, value};
}

} // namespace

TEST(EventLog, RecordCountFromTheNextRecordAddress) {
    struct Case { char flag; qint64 address; int count; };
    // The count is the offset from 0x1B000 over 8, rounded half to even (12 bytes gives 1.5, which
    // becomes 2; 20 bytes gives 2.5, which also becomes 2). It is capped at 512 from 0x1C000
    // onward. Flag '1' always gives 512, even with address 0.
    const Case cases[] = {
        {'0', 0x1B000, 0},   {'0', 0x1B040, 8},   {'0', 0x1B00C, 2},  // 1.5 -> 2
        {'0', 0x1B014, 2},   {'0', 0x1B004, 0},                       // 2.5 -> 2, 0.5 -> 0
        {'0', 0x1C000, 512}, {'0', 0xFFFFFF, 512}, {'1', 0x1B000, 512}, {'1', 0x1B123, 512},
        {'2', 0x1B040, 0},   {'9', 0x1B040, 0},   {'x', 0x1B040, 8},  // not a digit reads 0
        {'0', 0x1AFF8, -1},  {'1', 0, 512},                           // below the record area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flag << " " << std::hex << c.address);
        EXPECT_EQ(tsRecordCount(c.flag, c.address), c.count);
    }
}

TEST(EventLog, RecordsAtBothRatings) {
    logtest::ScopedTz tz("EST5"); // the PC at UTC minus 5 hours, no daylight saving
    struct Case { QByteArray rec; int rating; std::vector<double> row; };
    // Tracing the first case: the bytes 20 24 15 06 30 45 13 64 give code 32, 15 June 24, and
    // 13:45:30 UTC, which is 08:45:30 in EST5. The value 0x64 (100) is doubled at 240. Code 64
    // keeps its value at both ratings.
    const Case cases[] = {
        {record(0x20, 0x24, 0x15, 0x06, 0x30, 0x45, 0x13, 0x64), 240, {24, 15, 6, 8, 45, 30, 32, 200}},
        {record(0x20, 0x24, 0x15, 0x06, 0x30, 0x45, 0x13, 0x64), 120, {24, 15, 6, 8, 45, 30, 32, 100}},
        {record(64, 0x24, 0x15, 0x06, 0, 0, 0x12, 0x2A), 120, {24, 15, 6, 7, 0, 0, 64, 42}},
        {record(64, 0x24, 0x15, 0x06, 0, 0, 0x12, 0x2A), 240, {24, 15, 6, 7, 0, 0, 64, 42}},
        {record(8, 0x24, 0x15, 0x06, 0, 0, 0x12, 0x7D), 120, {24, 15, 6, 7, 0, 0, 8, 125}},
        {record(8, 0x24, 0x15, 0x06, 0, 0, 0x12, 0x7D), 240, {24, 15, 6, 7, 0, 0, 8, 250}},
        // Midnight UTC on New Year's Day is the evening before, local time.
        {record(129, 0x24, 0x01, 0x01, 0, 0, 0, 7), 120, {23, 31, 12, 19, 0, 0, 129, 7}},
        // A year byte of 0x05 is 2005; BCD digits A to F end the number (0x1A reads 1):
        // 01:59:59 UTC on 1 March 2005 is the evening before, local time.
        {record(1, 0x05, 0x1A, 0x03, 0x59, 0x59, 0x1A, 0), 120, {5, 28, 2, 20, 59, 59, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rec.toHex().toStdString() + " at " + std::to_string(c.rating));
        // The address 0x1B008 is eight bytes into the record area, which counts exactly one
        // record, so only slot 1 is decoded.
        const EventLog log = decodeEventLog(image('0', 0x1B008, {c.rec}), c.rating);
        ASSERT_EQ(log.status, Status::Ok);
        ASSERT_EQ(log.rows(), 1);
        EXPECT_EQ(row(log, 0), c.row);
    }
}

TEST(EventLog, ErasedSlotsAreDroppedExactly) {
    logtest::ScopedTz tz("UTC");
    QList<QByteArray> recs;
    // The minute byte is k in BCD, so k = 10 is written as 0x10, and the value is 100 + k, so each
    // slot can be told apart.
    for (int k = 1; k <= 10; ++k) recs << record(4, 0x24, 0x01, 0x02, 0, (k / 10) << 4 | (k % 10), 0, 100 + k);
    recs[2] = QByteArray(8, char(0xFF)); // slots 3 and 4 erased
    recs[3] = QByteArray(8, char(0xFF));
    // A record that merely ends in 0xFF bytes is no erased slot.
    recs[6] = record(4, 0x24, 0x01, 0x02, 0, 7, 0, 0xFF);
    recs[7] = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
    // An offset of 80 bytes counts all 10 slots. The two erased ones drop out and leave 8 rows. In
    // slot 8, the minute byte 0xFF reads as 0.
    const EventLog log = decodeEventLog(image('0', 0x1B000 + 80, recs), 120);
    ASSERT_EQ(log.status, Status::Ok);
    EXPECT_EQ(log.counted, 10);
    ASSERT_EQ(log.rows(), 8);
    EXPECT_EQ(log.table[core::ts::Minute], (QVector<double>{1, 2, 5, 6, 7, 0, 9, 10}));
    EXPECT_EQ(log.table[core::ts::Value][4], 255);
    EXPECT_EQ(log.table[core::ts::Code][5], 255); // the all-but-one 0xFF record: its own row

    // Every counted slot erased: a valid, empty log.
    const EventLog none = decodeEventLog(image('0', 0x1B000 + 16, {}), 120);
    EXPECT_EQ(none.status, Status::Empty);
    EXPECT_EQ(none.rows(), 0);
}

TEST(EventLog, SimulatedRecordsRoundTripInTimeOrder) {
    // New York: the records cross both daylight-saving changes of 2024.
    logtest::ScopedTz tz("America/New_York");
    // 512 records exactly fill the ring and already count as wrapped. With 700 and 1100 records,
    // the oldest are overwritten.
    for (size_t total : {size_t(5), size_t(512), size_t(700), size_t(1100)}) {
        SCOPED_TRACE(total);
        unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ, 240);
        std::time_t t = utc(2024, 3, 10, 6, 0, 0);
        const uint8_t codes[] = {1, 2, 4, 8, 16, 32, 64, 129, 130, 132, 136, 144, 160, 192};
        for (size_t i = 0; i < total; ++i) {
            const uint8_t code = codes[i % 14];
            s.tsRecords.push_back({code, t, uint8_t(60 + i % 90)});
            // The steps alternate between 30 minutes and 7 h 0 min 13 s, so minutes and seconds
            // vary and the larger runs reach past November.
            t += (i % 3 == 0) ? 1800 : 3600 * 7 + 13;
        }
        const QByteArray img = QByteArray::fromStdString(unitsim::buildTsImage(s));
        const EventLog log = decodeEventLog(img, 240);
        ASSERT_EQ(log.status, Status::Ok);
        EXPECT_EQ(log.wrapped, total >= 512);
        const size_t kept = std::min<size_t>(total, 512);
        ASSERT_EQ(size_t(log.rows()), kept);
        for (size_t r = 0; r < kept; ++r) {
            // The decoder keeps the newest `kept` records, oldest first, so row r matches record
            // total - kept + r.
            const unitsim::TsRecord& rec = s.tsRecords[total - kept + r];
            // At rating 240 every value is doubled except those of code 64.
            const double value = rec.code == 64 ? rec.value : rec.value * 2.0;
            ASSERT_EQ(row(log, int(r)), localRow(rec.utc, rec.code, value)) << "row " << r;
        }
    }
}

TEST(EventLog, DaylightSavingUsesEachRecordsOwnOffset) {
    logtest::ScopedTz tz("America/New_York");
    // 06:30 UTC on 10 March 2024 is 01:30 EST; 07:30 UTC is 03:30 EDT.
    // 05:30 UTC on 3 November is 01:30 EDT; 06:30 UTC is 01:30 EST.
    const EventLog log = decodeEventLog(
        image('0', 0x1B000 + 32, {record(1, 0x24, 0x10, 0x03, 0, 0x30, 0x06, 0),
                                  record(1, 0x24, 0x10, 0x03, 0, 0x30, 0x07, 0),
                                  record(1, 0x24, 0x03, 0x11, 0, 0x30, 0x05, 0),
                                  record(1, 0x24, 0x03, 0x11, 0, 0x30, 0x06, 0)}),
        120);
    ASSERT_EQ(log.rows(), 4);
    // Both November records read 01:30, one in EDT and one in EST. Each record takes the offset in
    // force at its own instant.
    EXPECT_EQ(log.table[core::ts::Hour], (QVector<double>{1, 3, 1, 1}));
    EXPECT_EQ(log.table[core::ts::Day], (QVector<double>{10, 10, 3, 3}));
}

TEST(EventLog, WrappedRingStartsAfterTheNewestRecord) {
    logtest::ScopedTz tz("UTC");
    QList<QByteArray> recs;
    for (int k = 0; k < 512; ++k) {
        // Slot k holds minute (k + 512 - 200) % 512 of the day: the newest is slot 200.
        const int m = (k + 512 - 201) % 512;
        recs << record(1, 0x24, 0x01, 0x02, 0, 0, 0, 0);
        // Byte 5 holds the minute and byte 6 the hour, both in BCD. m = 511 becomes 08:31.
        recs.last()[5] = char(((m % 60) / 10) << 4 | (m % 10));
        recs.last()[6] = char(((m / 60) / 10) << 4 | ((m / 60) % 10));
    }
    // Flag '1' marks the ring as wrapped. The address, 201 records in, points just past the newest
    // slot, so decoding starts at slot k = 201.
    const EventLog log = decodeEventLog(image('1', 0x1B000 + 201 * 8, recs), 120);
    ASSERT_EQ(log.rows(), 512);
    for (int r = 0; r < 512; ++r)
        ASSERT_EQ(log.table[core::ts::Hour][r] * 60 + log.table[core::ts::Minute][r], r) << r;
}

TEST(EventLog, BadImagesGiveNoRows) {
    // The fixed seed makes the random images the same on every run.
    std::mt19937 rng(7);
    auto randomBytes = [&rng](int n) {
        QByteArray b(n, 0);
        for (char& c : b) c = char(rng());
        return b;
    };
    const QByteArray good = image('0', 0x1B000 + 8, {record(1, 0x24, 1, 1, 0, 0, 0, 0)});
    struct Case { const char* name; QByteArray img; Status status; };
    const Case cases[] = {
        {"empty", QByteArray(), Status::Failed},
        {"truncated", good.left(kTsImageSize - 1), Status::Failed},
        {"oversized", good + 'x', Status::Failed},
        {"address below the area", image('0', 0x1AFF0, {}), Status::Failed},
        {"all 0xFF", QByteArray(kTsImageSize, char(0xFF)), Status::Empty},
        {"all zero", QByteArray(kTsImageSize, 0), Status::Failed},
        {"flag 2", image('2', 0x1B000 + 8, {record(1, 0x24, 1, 1, 0, 0, 0, 0)}), Status::Empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EventLog log = decodeEventLog(c.img, 120);
        EXPECT_EQ(log.status, c.status);
        EXPECT_EQ(log.rows(), 0);
    }
    for (int i = 0; i < 50; ++i) {
        // Odd i gives images of the right size with random content. Even i gives sizes from 0 to
        // 9600 bytes. Whatever the status, every column must hold exactly rows() entries.
        const EventLog log = decodeEventLog(randomBytes(i % 2 ? kTsImageSize : i * 200), 120);
        for (const auto& f : log.table) EXPECT_EQ(f.size(), log.rows());
    }
}
