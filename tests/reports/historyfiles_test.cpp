// The history table file (.csv), byte for byte, for both ratings.
#include <gtest/gtest.h>

#include "core/numfmt.h"
#include "logdata/readers.h"
#include "reports/eventfiles.h"
#include "reportstest.h"

using namespace reportstest;

namespace {
QStringList header(int rating) {
    return {"03/07/2024 09:05:41", "ID: UNIT-1", "Firmware Version: 1.GB0", "Software Version: 4.4",
            "Chip ID: 0A.1B.2C", QStringLiteral("Voltage Rating: %1").arg(rating)};
}

// Rows of year, day, month, hour, minute, second and the six values; the
// last row holds the download time.
core::DataTable history(const QList<QList<double>>& rows) {
    core::DataTable t(core::hist::FieldCount);
    for (const auto& r : rows)
        for (int f = 0; f < core::hist::FieldCount; ++f) t[f] << r.value(f);
    return t;
}

const QByteArray kColumns = "Historical Data\r\n"
                            "Date,End Time,Start Time,Average Power,Maximum Power,Average Voltage,Maximum Voltage,"
                            "Minimum Voltage,Maximum Current\r\n";
} // namespace

TEST(HistoryFiles, TableFileByteForByteForBothRatings) {
    loadEnglish();
    struct Case {
        int rating;
        core::DataTable rows;
        QByteArray lines;
    };
    const QList<Case> cases = {
        {120,
         history({{24, 7, 3, 8, 0, 0, 350.5, 1200, 121.5, 124, 117.25, 10.125},
                  {24, 7, 3, 8, 30, 0, 0, 0, 120, 120, 120, 0},
                  {7, 7, 3, 9, 5, 41}}),
         "03/07/24,08:30:00,08:00:00,350.5,1200,121.5,124,117.25,10.125\r\n"
         "03/07/24,09:05:41,08:30:00,0,0,120,120,120,0\r\n"},
        {240,
         history({{5, 31, 12, 23, 30, 0, 2400, 3100.75, 243.25, 251, 230, 14.5}, {6, 1, 1, 0, 0, 3}}),
         "12/31/05,00:00:03,23:30:00,2400,3100.75,243.25,251,230,14.5\r\n"},
    };
    for (const Case& c : cases) {
        const QByteArray head = core::joinAnsiLines(header(c.rating)) + kColumns;
        EXPECT_EQ(reports::histCsvFile(header(c.rating), c.rows, 1).toStdString(), (head + c.lines).toStdString());
        // A PC with a decimal comma writes the same file.
        core::setNumLocale(core::NumLocale::comma());
        EXPECT_EQ(reports::histCsvFile(header(c.rating), c.rows, 1), head + c.lines);
        core::setNumLocale(core::NumLocale::dot());
        // Nothing shown, only the download-time row, no table: header, title, columns.
        EXPECT_EQ(reports::histCsvFile(header(c.rating), c.rows, 0), head);
        EXPECT_EQ(reports::histCsvFile(header(c.rating), history({{24, 1, 1, 0, 0, 0}}), 1), head);
        EXPECT_EQ(reports::histCsvFile(header(c.rating), core::DataTable(), 1), head);
    }
}

// What the data view reads back from the file is the table written: the
// records and the download-time row (the last record's end time).
TEST(HistoryFiles, ReadBackGivesTheSameRows) {
    loadEnglish();
    const core::DataTable h = history({{24, 7, 3, 8, 0, 0, 350.5, 1200, 121.5, 124, 117.25, 10.125},
                                       {24, 7, 3, 8, 30, 0, 0, 0, 120, 120, 120, 0},
                                       {24, 7, 3, 9, 5, 41}});
    for (int rating : {120, 240}) {
        const logdata::HistoryFile back = logdata::readHistoryCsv(reports::histCsvFile(header(rating), h, 1));
        ASSERT_EQ(back.error, 0);
        EXPECT_EQ(back.id.voltageRating, rating);
        EXPECT_EQ(back.log.table, h);
    }
}
