// The chart tables of both families byte for byte with a pinned clock: the
// column sets, the number patterns, the open sample of a running chart left
// out (and nothing else), a comma locale, and the chart-memory raw file.
#include "savetest.h"

#include "reports/chartfiles.h"

#include <QDateTime>

using namespace reports;
using savetest::SaveFixture;

namespace {

using savetest::kFileHeader;

// Serial day number of a local date and time.
double serial(int y, int mo, int d, int h, int mi, int s) {
    // Julian day minus 2415019 plus the time as a fraction of a day; serial 2 is 1 January 1900 in
    // ChartDateTimes, so serial 0 is two days earlier.
    return double(QDate(y, mo, d).toJulianDay() - 2415019) + (h * 3600 + mi * 60 + s) / 86400.0;
}

// Two real samples, then, with openSample, a row of zeros standing for the running sample the file
// must leave out.
core::ChartData chart(core::ChartSource source, bool openSample) {
    core::ChartData c;
    c.table = core::DataTable(core::ChartData::FieldCount);
    const auto add = [&c](double t, double v, double a, double w, double ng, double hz, double pf, double cf,
                          double kwh) {
        const double row[] = {t, v, a, w, ng, hz, pf, cf, kwh};
        // Stored column-wise: field f of each row is appended to column f of the table.
        for (int f = 0; f < core::ChartData::FieldCount; ++f) c.table[f] << row[f];
    };
    add(serial(2026, 3, 7, 8, 59, 58), 121.456, 0.12346, 14.5, 0.4567, 60.004, 0.98765, 1.41421, 2.5);
    // The float-rounded watt value shows the watt column is written with its full digits,
    // 123.400001525879, not a fixed pattern.
    add(serial(2026, 3, 7, 9, 0, 8), 121.6, 15.00005, double(123.4f), 0, 5.5, -0.5, 0, 1234.56789);
    if (openSample) add(0, 0, 0, 0, 0, 0, 0, 0, 0);
    c.openSample = openSample;
    c.source = source;
    return c;
}

} // namespace

TEST_F(SaveFixture, FirstFamilyTablesInACommaLocale) {
    // A comma locale, yet the numbers keep their dots, since the comma already separates the
    // columns.
    core::setNumLocale(core::NumLocale::comma());
    const QByteArray columns = "E55,E56,E201,E143 E140,E143 E141,N-G E139,E202,E129,E130,E131\r\n";
    // Each column has its own pattern: volts 2 decimals, amps 4, N-G 3, hertz 2 with a two-digit
    // whole part (5.5 gives 05.50), the next two 3 and the last 4; 0.12346 rounds to 0.1235.
    const QByteArray rows =
        "03/07/2026,08:59:58,121.46,0.1235,14.5,0.457,60.00,0.988,1.414,2.5000\r\n"
        "03/07/2026,09:00:08,121.60,15.0000,123.400001525879,0.000,05.50,-0.500,0.000,1234.5679\r\n";
    // The live chart: its open sample is not written.
    EXPECT_EQ(chartCsvFile(chart(core::ChartSource::Live, true), ChartLayout::FirstModel, "E122 E124",
                           savetest::unitIdentity(), clock.t),
              kFileHeader + "E122 E124\r\n" + columns + rows);
    // Chart memory: every sample, the last one included.
    EXPECT_EQ(chartCsvFile(chart(core::ChartSource::Unit, false), ChartLayout::FirstModel, "E155",
                           savetest::unitIdentity(), clock.t),
              kFileHeader + "E155\r\n" + columns + rows);
}

// A negative value that rounds to zero is written without its sign; one that
// keeps a digit keeps it.
TEST_F(SaveFixture, ChartNumbersThatRoundToZeroHaveNoSign) {
    core::ChartData c;
    c.table = core::DataTable(core::ChartData::FieldCount);
    const double rows[2][9] = {
        {serial(2026, 3, 7, 9, 0, 0), -0.004, -0.00004, 0, -0.0004, -0.004, -0.0004, -0.0004, -0.00004},
        {serial(2026, 3, 7, 9, 0, 1), -0.006, -0.00006, 0, -0.0006, -0.006, -0.0006, -0.0006, -0.00006},
    };
    for (const auto& row : rows)
        for (int f = 0; f < core::ChartData::FieldCount; ++f) c.table[f] << row[f];
    c.source = core::ChartSource::Unit;
    const QList<QByteArray> lines =
        chartCsvFile(c, ChartLayout::FirstModel, "E155", savetest::unitIdentity(), clock.t).split('\n');
    // Six header lines, the title, the column line, two rows and the empty piece after the final
    // newline make 11.
    ASSERT_EQ(lines.size(), 11);
    // -0.004 rounds to 0.00 and loses its sign; the hertz pattern keeps its two-digit whole part
    // as 00.00.
    EXPECT_EQ(lines[8], "03/07/2026,09:00:00,0.00,0.0000,0,0.000,00.00,0.000,0.000,0.0000\r");
    // -0.006 keeps a digit at two decimals, so its sign stays: -0.01, and -00.01 for hertz.
    EXPECT_EQ(lines[9], "03/07/2026,09:00:01,-0.01,-0.0001,0,-0.001,-00.01,-0.001,-0.001,-0.0001\r");
    // The second family's whole volts.
    EXPECT_EQ(chartCsvFile(c, ChartLayout::SecondModelNG, "E155", savetest::unitIdentity(), clock.t).split('\n').value(8),
              "03/07/2026,09:00:00,0,0\r");
}

// Firmware "2.00" at rating 120 picks the N-G layout; below 2.00 or at 240 the plain one, and
// "10.0" compares as text, sorting before "2.00". Both layouts write whole volts, so 121.6 becomes
// 122.
TEST_F(SaveFixture, SecondFamilyLayouts) {
    struct Case { const char* firmware; int rating; ChartLayout layout; const char* columns; const char* row; };
    const Case cases[] = {
        {"2.00", 120, ChartLayout::SecondModelNG, "E55,E56,E201,N-G E139", "03/07/2026,09:00:08,122,0"},
        {"1.99", 120, ChartLayout::SecondModel, "E55,E56,E201", "03/07/2026,09:00:08,122"},
        {"2.00", 240, ChartLayout::SecondModel, "E55,E56,E201", "03/07/2026,09:00:08,122"},
        {"10.0", 120, ChartLayout::SecondModel, "E55,E56,E201", "03/07/2026,09:00:08,122"},  // as text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        EXPECT_EQ(liveChartLayout(1, QLatin1String(c.firmware), c.rating), c.layout);
        const QByteArray file = chartCsvFile(chart(core::ChartSource::Live, true), c.layout, "E122 E124",
                                             savetest::unitIdentity(), clock.t);
        const QList<QByteArray> lines = file.split('\n');
        ASSERT_EQ(lines.size(), 11);
        EXPECT_EQ(lines[7], QByteArray(c.columns) + "\r");
        EXPECT_EQ(lines[9], QByteArray(c.row) + "\r");
    }
    // Family 0 gives the first layout whatever the firmware or rating.
    EXPECT_EQ(liveChartLayout(0, QStringLiteral("1.KD1"), 240), ChartLayout::FirstModel);
}

// A running chart whose only row is its open sample writes no rows, the same as an empty chart:
// just header, title and column line.
TEST_F(SaveFixture, ChartWithoutSamples) {
    core::ChartData running;
    running.table = core::DataTable(core::ChartData::FieldCount, QVector<double>(1, 0.0));
    running.openSample = true;
    const QByteArray lines8 = kFileHeader + "E122 E124\r\nE55,E56,E201,E143 E140,E143 E141,N-G E139,E202,E129,E130,E131\r\n";
    EXPECT_EQ(chartCsvFile(running, ChartLayout::FirstModel, "E122 E124", savetest::unitIdentity(), clock.t), lines8);
    EXPECT_EQ(chartCsvFile(core::ChartData{}, ChartLayout::FirstModel, "E122 E124", savetest::unitIdentity(), clock.t),
              lines8);
}

// Dates are month/day/year; the time rounds to the whole second, so 23:59:59.6 on the last day of
// a year rolls into the next year.
TEST_F(SaveFixture, ChartDateTimes) {
    struct Case { double serial; const char* text; };
    const Case cases[] = {
        {serial(2026, 3, 7, 9, 5, 4), "03/07/2026,09:05:04"},
        {serial(2024, 2, 29, 23, 59, 59), "02/29/2024,23:59:59"},
        {serial(2026, 12, 31, 23, 59, 59) + 0.6 / 86400, "01/01/2027,00:00:00"},  // rounds to the next day
        {2, "01/01/1900,00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(chartDateTime(c.serial), QLatin1String(c.text));
}

TEST_F(SaveFixture, ChartSavers) {
    const core::ChartData live = chart(core::ChartSource::Live, true);
    // The save dialog is scripted to answer with this name.
    answer(QStringLiteral("live.csv"));
    EXPECT_EQ(saveChartData(live, savetest::unitIdentity(), 0), SaveResult::Saved);
    EXPECT_EQ(savetest::readAll(path(QStringLiteral("live.csv"))),
              chartCsvFile(live, ChartLayout::FirstModel, "E122 E124", savetest::unitIdentity(), clock.t));
    // The suggested name is the title plus the pinned clock time, with dashes in the date and dots
    // in the time.
    EXPECT_EQ(ui.callsOf(platform::ScriptedUi::Kind::SaveFile)[0].extra,
              path(QStringLiteral("E122 E124 03-07-2026 09.05.04.csv")));

    const core::ChartData memory = chart(core::ChartSource::Unit, false);
    const QByteArray image(65536, '\xFF');
    answer(QStringLiteral("memory.csv"));
    // false writes the same CSV table as chartCsvFile; true writes the raw memory image instead.
    EXPECT_EQ(saveCMdata(memory, savetest::unitIdentity(), image, false), SaveResult::Saved);
    EXPECT_EQ(savetest::readAll(path(QStringLiteral("memory.csv"))),
              chartCsvFile(memory, ChartLayout::FirstModel, "E155", savetest::unitIdentity(), clock.t));
    answer(QStringLiteral("memory.dat"));
    EXPECT_EQ(saveCMdata(memory, savetest::unitIdentity(), image, true), SaveResult::Saved);
    const QByteArray raw = savetest::readAll(path(QStringLiteral("memory.dat")));
    // The raw file has a text header ending in the rating and a title line, then the image bytes
    // and a closing CRLF.
    EXPECT_TRUE(raw.contains("Voltage Rating: 120\r\nInternal Chart Data\r\n\r\n"));
    EXPECT_TRUE(raw.endsWith(image + "\r\n"));
    const auto dialogs = ui.callsOf(platform::ScriptedUi::Kind::SaveFile);
    EXPECT_EQ(dialogs[1].extra, path(QStringLiteral("E155 03-07-2026 09.05.04.csv")));
    // The raw file's suggested name gets an extra prefix before the title.
    EXPECT_EQ(dialogs[2].extra, path(QStringLiteral("E30 E155 03-07-2026 09.05.04.dat")));
    EXPECT_TRUE(ui.messages().isEmpty());
}
