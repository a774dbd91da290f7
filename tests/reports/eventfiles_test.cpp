// The event table file (.csv) and the texts of one event, byte for byte.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

#include "core/numfmt.h"
#include "logdata/readers.h"
#include "reports/eventfiles.h"
#include "reportstest.h"

using namespace reportstest;

namespace {
// Six header lines given as text; the file writes each with CRLF, then adds the title and the
// column line.
const QStringList kHeader = {"03/07/2024 09:05:41", "ID: UNIT-1", "Firmware Version: 1.GB0",
                             "Software Version: 4.4", "Chip ID: 0A.1B.2C", "Voltage Rating: 120"};
const QByteArray kHeaderBytes = "03/07/2024 09:05:41\r\nID: UNIT-1\r\nFirmware Version: 1.GB0\r\n"
                                "Software Version: 4.4\r\nChip ID: 0A.1B.2C\r\nVoltage Rating: 120\r\n"
                                "Event Log\r\nDate,Time,Event,Value\r\n";

// Builds the table column by column; value(f) fills any field a row lacks with 0.
core::DataTable table(const QList<QList<double>>& rows) {
    core::DataTable t(core::ts::FieldCount);
    for (const auto& r : rows)
        for (int f = 0; f < core::ts::FieldCount; ++f) t[f] << r.value(f);
    return t;
}
} // namespace

TEST(EventFiles, TableFileByteForByte) {
    loadEnglish();
    // year, day, month, hour, minute, second, code, value
    const core::DataTable t = table({{23, 15, 3, 9, 5, 41, 4, 96},
                                     {5, 1, 12, 23, 59, 0, 32, 250},
                                     {24, 29, 2, 0, 0, 7, 1, 0},
                                     {24, 1, 1, 12, 0, 0, 136, 132},
                                     {24, 2, 1, 13, 1, 1, 64, 5},
                                     {24, 3, 1, 14, 2, 2, 200, 7},
                                     {24, 4, 1, 15, 3, 3, 0, 130}});
    // Dates come out month/day/two-digit year from the year, day, month order. Each code maps to a
    // name or to none (200, 0), and the value appears only where eventHasValue allows: Surge drops
    // 250, code 0 keeps 130.
    const QByteArray expected = kHeaderBytes +
                                "03/15/23,09:05:41,Under Voltage Record,96\r\n"
                                "12/01/05,23:59:00,Surge,\r\n"
                                "02/29/24,00:00:07,Power Outage,\r\n"
                                "01/01/24,12:00:00,Over Voltage Record (2nd),\r\n"
                                "01/02/24,13:01:01,Overload,5\r\n"
                                "01/03/24,14:02:02,,\r\n"
                                "01/04/24,15:03:03,,130\r\n";
    // The third argument is how many rows are shown; 7 writes all seven.
    EXPECT_EQ(reports::eventCsvFile(kHeader, t, 7).toStdString(), expected.toStdString());
    // Nothing shown in the data view: header, title and column line only.
    EXPECT_EQ(reports::eventCsvFile(kHeader, t, 0), kHeaderBytes);
    // An empty table writes only the header even when 5 rows are asked for.
    EXPECT_EQ(reports::eventCsvFile(kHeader, core::DataTable(), 5), kHeaderBytes);
}

TEST(EventFiles, ValuesOnlyForCodesThatCarryOne) {
    // Codes 1, 32, 129, 192 and 101 carry no value; the rest listed, 0, 3 and 4.5 among them, do.
    const struct { double code; bool value; } cases[] = {
        {1, false}, {2, true}, {4, true}, {8, true}, {16, true}, {32, false}, {64, true}, {129, false},
        {192, false}, {0, true}, {3, true}, {100, true}, {101, false}, {4.5, true},
    };
    for (const auto& c : cases) EXPECT_EQ(reports::eventHasValue(c.code), c.value) << c.code;
}

// What the data view reads back from the file is the table written.
TEST(EventFiles, ReadBackGivesTheSameRows) {
    loadEnglish();
    // Rows whose code carries no value hold 0, what reading back an empty value gives, so the
    // tables can compare equal.
    const core::DataTable t = table({{23, 15, 3, 9, 5, 41, 4, 96}, {5, 1, 12, 23, 59, 0, 32, 0},
                                     {24, 29, 2, 0, 0, 7, 1, 0}, {24, 2, 1, 13, 1, 1, 64, 5},
                                     {24, 3, 1, 14, 2, 2, 160, 0}});
    const logdata::EventFile back = logdata::readEventCsv(reports::eventCsvFile(kHeader, t, 5));
    ASSERT_EQ(back.error, 0);
    EXPECT_EQ(back.log.table, t);
}

TEST(EventFiles, ExtremeValuesStayOnOneLine) {
    loadEnglish();
    const double inf = std::numeric_limits<double>::infinity();
    // First row: year 1e6, day -3, month 7.5, hour 1e300, minute infinity, second NaN.
    const core::DataTable t = table({{1e6, -3, 7.5, 1e300, inf, NAN, 8, 1e300}, {0, 0, 0, 0, 0, 0, 2, -2.5}});
    const QByteArray f = reports::eventCsvFile(kHeader, t, 2);
    const QList<QByteArray> lines = f.split('\n');
    ASSERT_EQ(lines.size(), 8 + 2 + 1);
    // Parts rounded to whole numbers; a huge hour is written out in full.
    EXPECT_TRUE(lines[8].startsWith("08/-03/1000000,10000000000000000")) << lines[8].left(40).constData();
    // The infinite minute and NaN second come out as 00; code 8 is "Over Voltage Record" and 1e300
    // prints as 1E+300.
    EXPECT_TRUE(lines[8].endsWith(":00:00,Over Voltage Record,1E+300\r"));
    // The value keeps the PC's decimal separator (no dot rule for this field).
    core::setNumLocale(core::NumLocale::comma());
    // Code 2 is "Under Voltage Shutdown", and -2.5 comes out as -2,5 in the comma locale.
    EXPECT_TRUE(reports::eventCsvFile(kHeader, t, 2).endsWith("00/00/00,00:00:00,Under Voltage Shutdown,-2,5\r\n"));
    // Restores the dot locale so later tests start from it.
    core::setNumLocale(core::NumLocale::dot());
}
