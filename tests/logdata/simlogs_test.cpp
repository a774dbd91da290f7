// The simulated unit's logs: records -> the unit's images -> the decoders ->
// rows equal to the records, for every preset.
#include "logdata/decoders.h"
#include "logdata/logtime.h"
#include "tests/logdata/logtest.h"
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

#include <set>

using namespace logdata;

namespace {

// Returns the six stamp fields in the order the decoded rows hold them: two-digit year, day,
// month, hour, minute, second. They are read in the process's local zone, which the test pins.
// tm_year counts from 1900, so % 100 turns 124 into 24; tm_mon is zero-based, hence the + 1.
std::vector<double> localStamp(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return {double(tm.tm_year % 100), double(tm.tm_mday), double(tm.tm_mon + 1), double(tm.tm_hour),
            double(tm.tm_min), double(tm.tm_sec)};
}

// Uses the same local fields but passes the full year to serialDay. The chart's time column is
// matched against this with a tolerance, not exactly.
double localDay(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return serialDay({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

// The chart memory the unit serves: its pages, cut or padded with erased bytes.
QByteArray chartMemory(const unitsim::UnitState& s) {
    QByteArray m = QByteArray::fromStdString(unitsim::buildChartStream(s));
    // Truncating first keeps the pad count below from going negative when the built stream is
    // longer than the pages.
    m = m.left(s.chartPages * kChartPageSize);
    return m + QByteArray(s.chartPages * kChartPageSize - m.size(), char(0xFF));
}

} // namespace

TEST(SimulatedLogs, EveryPresetDecodesToItsRecords) {
    // Pinning the zone makes localStamp, localDay and the decoders agree whatever zone the host
    // runs in.
    logtest::ScopedTz tz("America/New_York");
    const std::time_t now = 1731000000; // 7 November 2024, days after the autumn change
    for (const char* name : {"month", "wrapped", "full"}) {
        SCOPED_TRACE(name);
        unitsim::LogPreset preset;
        ASSERT_TRUE(unitsim::parseLogPreset(name, &preset));
        // The 240 given here is the same figure the event and history decoders are given below.
        unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ, 240);
        unitsim::fillLogs(s, preset, now);

        // Events: the newest 512 at most, oldest first, values at 240 V.
        const EventLog ev = decodeEventLog(QByteArray::fromStdString(unitsim::buildTsImage(s)), 240);
        ASSERT_EQ(ev.status, Status::Ok);
        // Row r pairs with record size - kept + r. With 600 records, row 0 is record 88.
        const size_t kept = std::min<size_t>(s.tsRecords.size(), 512);
        ASSERT_EQ(size_t(ev.rows()), kept);
        std::set<double> codes;
        for (size_t r = 0; r < kept; ++r) {
            const unitsim::TsRecord& rec = s.tsRecords[s.tsRecords.size() - kept + r];
            std::vector<double> want = localStamp(rec.utc);
            want.push_back(rec.code);
            // Code 64 keeps its stored value. Every other code is expected at twice the stored
            // value.
            want.push_back(rec.code == 64 ? rec.value : rec.value * 2.0);
            std::vector<double> got;
            for (int f = 0; f < core::ts::FieldCount; ++f) got.push_back(ev.table[f][int(r)]);
            ASSERT_EQ(got, want) << "event " << r;
            codes.insert(rec.code);
        }
        // All 14 distinct codes must appear among the kept events, not just a few.
        EXPECT_EQ(codes.size(), 14u); // every code
        // The mask drops the high bit, so both code 1 and code 129 count as a power outage.
        EXPECT_EQ(s.powerOutCount, size_t(std::count_if(s.tsRecords.begin(), s.tsRecords.end(),
                                                        [](const auto& e) { return (e.code & 0x7F) == 1; })));

        // History: half-hour records up to now, the newest 6911 at most.
        const HistoryLog h = decodeHistory(QByteArray::fromStdString(unitsim::buildHistImage(s, now)), 240);
        ASSERT_EQ(h.status, Status::Ok);
        const size_t hk = std::min<size_t>(s.histRecords.size(), 6911);
        ASSERT_EQ(size_t(h.records()), hk);
        // The last record's end must fall within the final half hour before now.
        EXPECT_GT(s.histRecords.back().startUtc + 1800, now - 1800);
        for (size_t r = 0; r < hk; ++r) {
            const unitsim::HistRecord& rec = s.histRecords[s.histRecords.size() - hk + r];
            std::vector<double> want = localStamp(rec.startUtc);
            for (double v : {rec.avgWatts, rec.maxWatts, rec.avgVolts, rec.maxVolts, rec.minVolts, rec.maxAmps})
                want.push_back(v);
            std::vector<double> got;
            for (int f = 0; f < core::hist::FieldCount; ++f) got.push_back(h.table[f][int(r)]);
            ASSERT_EQ(got, want) << "record " << r;
        }

        // Chart memory: every stored sample, outages as zero rows.
        const ChartMemory m = decodeChartMemory(chartMemory(s));
        ASSERT_EQ(m.status, Status::Ok);
        // row walks the decoded chart columns; pwr counts outage blocks seen.
        int row = 0, pwr = 0;
        for (const unitsim::ChartBlock& b : s.chartBlocks) {
            // Blocks beyond the decoded columns are not checked.
            if (row >= m.chart.columns()) break;
            // An outage takes two columns ahead of its samples. Only the first is checked, for
            // zero volts, and both are skipped.
            if (b.tag == "PWR") {
                ++pwr;
                EXPECT_EQ(m.chart.at(core::ChartData::Volts, row), 0);
                row += 2;
            }
            for (size_t i = 0; i < b.samples.size() && row < m.chart.columns(); ++i, ++row) {
                const unitsim::ChartSample& c = b.samples[i];
                // Sample i is stamped 10 s × (i + 1) after the block start, so the first sample is
                // at +10 s.
                ASSERT_NEAR(m.chart.at(0, row), localDay(b.utc + 10 * std::time_t(i + 1)), 1e-9) << row;
                const double want[8] = {c.volts, c.amps, c.watts, c.ngVolts, c.hertz, c.pf, c.cf, c.kwh};
                // Columns 1 to 8 must match the sample's eight measurements exactly.
                for (int k = 0; k < 8; ++k) ASSERT_EQ(m.chart.at(k + 1, row), want[k]) << row << "," << k;
            }
        }
        // Reaching the end shows that no decoded column was left unaccounted for.
        EXPECT_EQ(row, m.chart.columns());
        EXPECT_GT(pwr, 0);
        EXPECT_GE(m.samples, 3 * 1600 - 1);
    }
}
