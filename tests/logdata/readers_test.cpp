// Reading the event, history and chart files back: identity, rows, ratings,
// models, round trips through the file layouts, and files that do not fit.
#include "core/cp1252.h"
#include "core/numfmt.h"
#include "link/datetime.h"
#include "logdata/eventcodes.h"
#include "logdata/readers.h"
#include "tests/logdata/logtest.h"
#include "tools/unitsim/unitsim.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace logdata;
using logtest::bytes;
using logtest::utc;

namespace {

// The six identity lines of a table file (dictionary labels E22, E199, E23, E136).
QStringList tableHeader(const QString& id, const QString& fw, const QString& chip, const QString& rating) {
    return {QStringLiteral("12/14/2026 19:07:25"), QStringLiteral("ID: ") + id, QStringLiteral("E22: ") + fw,
            QStringLiteral("E199: 4.4"), QStringLiteral("E23: ") + chip, QStringLiteral("E136: ") + rating};
}

// Every table and raw file in these tests gets its line ends and text encoding from
// core::joinAnsiLines.
QByteArray file(const QStringList& lines) { return core::joinAnsiLines(lines); }

// Title and column lines as the writers put them (entry k reads "E<k>").
const QStringList kEventHead = {"E145", "E55,E56,E57,Value"};
const QStringList kHistoryHead = {"E147", "E55,E149,E150,E82,E83,E151,E152,E153,E154"};
const QStringList kChartMemoryHead = {"E155", "E55,E56,E201,E143 E140,E143 E141,N-G E139,E202,E129,E130,E131"};
// The two live heads differ only by the neutral-ground column. The chart cases pair them with the
// second model.
const QStringList kLiveNgHead = {"E122 E124", "E55,E56,E201,N-G E139"};
const QStringList kLiveVoltsHead = {"E122 E124", "E55,E56,E201"};

// A raw image file: six identity lines, the kind line, an empty line, the image, CR LF.
QByteArray rawFile(const QString& kind, const QByteArray& image, const QString& id = QStringLiteral("UNIT 7"),
                   const QString& rating = QStringLiteral("240")) {
    // The raw header uses written-out labels rather than dictionary entries. Its kind line decides
    // which reader accepts the file, and a file of another kind fails.
    QStringList h = {QStringLiteral("12/14/2026 19:07:25"), QStringLiteral("ID: ") + id,
                     QStringLiteral("Firmware Version: 1.KD1"), QStringLiteral("Software Version: 4.4"),
                     QStringLiteral("Chip ID: 0A.41.FF"), QStringLiteral("Voltage Rating: ") + rating, kind,
                     QString()};
    // The image is appended untouched and closed with CR LF. The "without line end" cases chop
    // these two bytes off to make the file fail.
    return file(h) + image + "\r\n";
}

// The "00" pattern pads to at least two digits, so 5 is written as "05".
QString two(double v) { return core::formatNumber(v, u"00"); }

// Event table lines from tsData rows, by the event file layout.
QStringList eventLines(const core::DataTable& t) {
    QStringList out;
    // Rows are counted from column 0. Each becomes month/day/year, hour:minute:second, the code's
    // name from pqString, and the value only where pqHasValue accepts the code; otherwise the
    // field is left empty.
    for (int r = 0; r < t[0].size(); ++r) {
        const double code = t[core::ts::Code][r];
        out << two(t[2][r]) + "/" + two(t[1][r]) + "/" + two(t[0][r]) + "," + two(t[3][r]) + ":" + two(t[4][r]) +
                   ":" + two(t[5][r]) + "," + pqString(code) + "," +
                   (pqHasValue(code) ? core::formatGeneral(t[core::ts::Value][r]) : QString());
    }
    return out;
}

// History table lines from histData, by the history file layout.
QStringList historyLines(const core::DataTable& t) {
    QStringList out;
    const auto clock = [&t](int r) { return two(t[3][r]) + ":" + two(t[4][r]) + ":" + two(t[5][r]); };
    // The last table row is the download-time row. It is never written as a line itself and only
    // supplies the final record's end time through clock(r + 1).
    for (int r = 0; r + 1 < t[0].size(); ++r) {
        // Each line gives the start date, then the end time (the next row's clock) before the
        // start time.
        QString l = two(t[2][r]) + "/" + two(t[1][r]) + "/" + two(t[0][r]) + "," + clock(r + 1) + "," + clock(r);
        for (int f = core::hist::AvgPower; f < core::hist::FieldCount; ++f)
            l += "," + core::dotRule(core::formatGeneral(t[f][r]));
        out << l;
    }
    return out;
}

void expectIdentity(const FileIdentity& id, const QString& user, const QString& fw, const QString& chip,
                    int rating, int model) {
    // The fallbacks keep an unset text from matching an expected empty text. An unset rating reads
    // 0.
    EXPECT_EQ(id.userId.value_or("<unset>"), user);
    EXPECT_EQ(id.firmwareVersion.value_or("<unset>"), fw);
    EXPECT_EQ(id.chipId.value_or("<unset>"), chip);
    EXPECT_EQ(id.voltageRating.value_or(0), rating);
    EXPECT_EQ(id.deviceModel, model);
}

} // namespace

TEST(EventFiles, CsvRowsAndIdentity) {
    logtest::installDictionary();
    // The rows mix a code without a value, one with value 98, a repeat entry, and a name the
    // dictionary lacks.
    const QByteArray csv = file(tableHeader("UNIT 7", "1.KD1", "0A.41.FF", "240") +
                                kEventHead + QStringList{"06/15/24,08:45:30,Power outage,",
                                            "06/15/24,09:00:00,UV record,98", "12/31/23,23:59:59,Repeat 1,",
                                            "01/01/24,00:00:01,no such name,5"});
    const EventFile f = readEventCsv(csv);
    ASSERT_EQ(f.error, 0) << f.reason.toStdString();
    expectIdentity(f.id, "UNIT 7", "1.KD1", "0A.41.FF", 240, 0);
    // A CSV carries no image, so rawData stays empty.
    EXPECT_TRUE(f.rawData.isEmpty());
    ASSERT_EQ(f.log.rows(), 4);
    // Columns are year, day, month, hour, minute, second, code and value. "Power outage" reads
    // code 1, "UV record" reads 4 with its 98, "Repeat 1" reads 129, and an unknown name reads
    // code 0 while keeping its value 5. An empty value field reads 0.
    const double want[4][8] = {{24, 15, 6, 8, 45, 30, 1, 0}, {24, 15, 6, 9, 0, 0, 4, 98},
                               {23, 31, 12, 23, 59, 59, 129, 0}, {24, 1, 1, 0, 0, 1, 0, 5}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(f.log.table[c][r], want[r][c]) << r << "," << c;
}

TEST(EventFiles, StatedRatingAndModel) {
    logtest::installDictionary();
    struct Case { QString id, fw, rating; int wantRating, model; QString wantId, wantFw; };
    // A stated rating other than 120 or 240 still lands on one of them: 208 reads 240, while 115
    // and text read 120. IDs keep their first 10 characters and firmware its first 5, blanks
    // included, and "240 V" still reads 240.
    const Case cases[] = {
        {"UNIT 7", "1.KD1", "240", 240, 0, "UNIT 7", "1.KD1"},
        {"UNIT 7", "1.KD1", "208", 240, 0, "UNIT 7", "1.KD1"},
        {"UNIT 7", "1.KD1", "120", 120, 0, "UNIT 7", "1.KD1"},
        {"UNIT 7", "1.KD1", "115", 120, 0, "UNIT 7", "1.KD1"},
        {"UNIT 7", "1.KD1", "abc", 120, 0, "UNIT 7", "1.KD1"},
        {"VantrelZQM", "2.00", "120", 120, 1, "VantrelZQM", "2.00"},
        // The second family's own ID after other text tells the family (the
        // file states no firmware text), though the ID kept is capped.
        {"Shop 4 VantrelZQM", "", "120", 120, 1, "Shop 4 Van", ""},
        {"Shop 4 VantrelZQ", "", "120", 120, 0, "Shop 4 Van", ""},
        // Values are the text after the label as written, blanks kept, capped.
        {"  A LONG USER ID  ", "1.KD1 build 7", "240 V", 240, 0, "  A LONG U", "1.KD1"},
        {"SIMULATED ", " 1.KD", " 240", 240, 0, "SIMULATED ", " 1.KD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString() + " " + c.rating.toStdString());
        const EventFile f = readEventCsv(file(tableHeader(c.id, c.fw, "0A.41.FF", c.rating) +
                                              kEventHead + QStringList{"06/15/24,08:45:30,Power outage,"}));
        ASSERT_EQ(f.error, 0) << f.reason.toStdString();
        expectIdentity(f.id, c.wantId, c.wantFw, "0A.41.FF", c.wantRating, c.model);
    }
}

TEST(EventFiles, RoundTripThroughBothLayouts) {
    logtest::installDictionary();
    logtest::ScopedTz tz("America/New_York");
    unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ, 240);
    // The codes are the powers 1 to 64, then the same powers plus 128 (129 to 192), with values 90
    // to 149. Events eight hours apart from 20 Oct 2024 span about 20 days, crossing the New York
    // change on 3 Nov.
    const uint8_t codes[] = {1, 2, 4, 8, 16, 32, 64, 129, 130, 132, 136, 144, 160, 192};
    for (int i = 0; i < 60; ++i)
        s.tsRecords.push_back({codes[i % 14], utc(2024, 10, 20, 3, 7, 0) + std::time_t(i) * 86400 / 3,
                               uint8_t(90 + i)});
    const QByteArray image = QByteArray::fromStdString(unitsim::buildTsImage(s));
    // The image decoded at 240 V is the reference table for both layouts.
    const EventLog decoded = decodeEventLog(image, 240);
    ASSERT_EQ(decoded.rows(), 60);

    // The CSV is written from the decoded table itself, so a clean round trip must return that
    // table.
    const EventFile csv = readEventCsv(
        file(tableHeader("UNIT 7", "1.KD1", "0A.41.FF", "240") + kEventHead +
             eventLines(decoded.table)));
    ASSERT_EQ(csv.error, 0) << csv.reason.toStdString();
    // Codes without a value (1, 32, 129 ...) come back with 0.
    core::DataTable want = decoded.table;
    for (int r = 0; r < 60; ++r)
        if (!pqHasValue(want[core::ts::Code][r])) want[core::ts::Value][r] = 0;
    EXPECT_EQ(csv.log.table, want);

    // The raw file wraps the same image under a header stating 240 V.
    const EventFile dat = readEventDat(rawFile("Time Stamp", image), 120);
    ASSERT_EQ(dat.error, 0) << dat.reason.toStdString();
    // rawData returns the image bytes alone, without the header lines or the closing CR LF.
    EXPECT_EQ(dat.rawData, image);
    EXPECT_EQ(dat.log.table, decoded.table); // decoded at the file's 240 V, not the caller's 120 V
    expectIdentity(dat.id, "UNIT 7", "1.KD1", "0A.41.FF", 240, 0);

    // Without the "ID:" marker nothing is stated: the caller's rating decodes it.
    QByteArray bare = rawFile("Time Stamp", image);
    bare.replace("ID:", "xx:"); // also "Chip ID:", which holds the marker too
    const EventFile noId = readEventDat(bare, 120);
    ASSERT_EQ(noId.error, 0) << noId.reason.toStdString();
    // Without the marker, none of the four identity values is set, not even to an empty text.
    EXPECT_FALSE(noId.id.userId || noId.id.chipId || noId.id.firmwareVersion || noId.id.voltageRating);
    EXPECT_EQ(noId.log.table, decodeEventLog(image, 120).table);
}

TEST(EventFiles, FilesThatDoNotFit) {
    logtest::installDictionary();
    const QStringList head = tableHeader("UNIT 7", "1.KD1", "0A.41.FF", "240") + kEventHead;
    // The image is erased except for a '0' flag and three address bytes at its start. It is the
    // valid empty log checked after the loop, and badAddress zeros those three bytes.
    QByteArray image = QByteArray(kTsImageSize, char(0xFF));
    image.replace(0, 4, "0" + bytes({0x01, 0xB0, 0x00}));
    QByteArray badAddress = image;
    badAddress.replace(1, 3, bytes({0, 0, 0}));
    struct Case { const char* name; QByteArray bytes; bool csv; };
    // CSV rows need four fields, three date parts and three time parts, and a trailing blank line
    // or a short header fails the whole file. Raw files fail when the image is cut, the closing CR
    // LF is missing, extra bytes follow, the kind line names another log, or there is no header at
    // all.
    const Case cases[] = {
        {"csv short header", file(head.mid(0, 5)), true},
        {"csv three fields", file(head + QStringList{"06/15/24,08:45:30,Power outage"}), true},
        {"csv two date parts", file(head + QStringList{"06/15,08:45:30,Power outage,"}), true},
        {"csv two time parts", file(head + QStringList{"06/15/24,08:45,Power outage,"}), true},
        {"csv blank line", file(head + QStringList{"06/15/24,08:45:30,Power outage,", ""}), true},
        {"csv empty file", QByteArray(), true},
        {"dat image cut", rawFile("Time Stamp", image.left(kTsImageSize - 300)), false},
        {"dat without line end", rawFile("Time Stamp", image).chopped(2), false},
        {"dat too large", rawFile("Time Stamp", image) + QByteArray(900, 'x') + "\r\n", false},
        {"dat of a history", rawFile("History", QByteArray(kHistImageSize, char(0xFF))), false},
        {"dat image below the record area", rawFile("Time Stamp", badAddress), false},
        {"dat all 0xFF", QByteArray(8500, char(0xFF)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EventFile f = c.csv ? readEventCsv(c.bytes) : readEventDat(c.bytes, 120);
        // A failure yields kFileError and never a partial log.
        EXPECT_EQ(f.error, kFileError);
        EXPECT_EQ(f.log.rows(), 0);
    }
    // An empty log in a good file is no error: an empty tree.
    const EventFile empty = readEventDat(rawFile("Time Stamp", image), 120);
    EXPECT_EQ(empty.error, 0);
    EXPECT_EQ(empty.log.status, Status::Empty);
}

TEST(HistoryFiles, CsvLayouts) {
    logtest::installDictionary();
    const QStringList head = tableHeader("UNIT 7", "1.KD1", "0A.41.FF", "240") + kHistoryHead;
    // Rows hold the date, end time, start time and six values. The second row's date uses dashes
    // and a four-digit year.
    const QByteArray csv = file(head + QStringList{
        "03/15/17,10:30:00,10:00:00,100.5,400,119.5,125,110,5.5",
        "3-15-2017,11:00:00,10:30:00,-1,-400,120,126,111,0.004",
        ",00:10:00,23:40:00,0,0,0,0,0,0", // no date: the row before's; ends after midnight
    });
    const HistoryFile f = readHistoryCsv(csv);
    ASSERT_EQ(f.error, 0) << f.reason.toStdString();
    // The header's 240 wins over the 119.5 V of the data.
    expectIdentity(f.id, "UNIT 7", "1.KD1", "0A.41.FF", 240, 0);
    ASSERT_EQ(f.log.records(), 3);
    // Table rows take each record's start time. Only the last record's end time reaches the table,
    // as the extra row: 00:10 is earlier in the day than its 23:40 start, so the row moves to the
    // 16th.
    const double want[4][12] = {{17, 15, 3, 10, 0, 0, 100.5, 400, 119.5, 125, 110, 5.5},
                                {17, 15, 3, 10, 30, 0, -1, -400, 120, 126, 111, 0.004},
                                {17, 15, 3, 23, 40, 0, 0, 0, 0, 0, 0, 0},
                                {17, 16, 3, 0, 10, 0, 0, 0, 0, 0, 0, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 12; ++c) EXPECT_EQ(f.log.table[c][r], want[r][c]) << r << "," << c;

    // The last day of a year ends on the first of the next.
    const HistoryFile ny = readHistoryCsv(file(head + QStringList{"12/31/17,00:10:00,23:40:00,1,1,1,1,1,1"}));
    ASSERT_EQ(ny.log.records(), 1);
    EXPECT_EQ(ny.log.table[0][1], 18);
    EXPECT_EQ(ny.log.table[1][1], 1);
    EXPECT_EQ(ny.log.table[2][1], 1);

    // Short layout: the ID from line 1, fixed firmware and chip, rating from the data.
    struct Case { QString avg; int rating; };
    // The short layout starts with the ID followed by blanks and a title, then a column line that
    // these tests fill with "cols". Firmware and chip then take the fixed "n.nnn" and "FF.FF.FF".
    for (const Case& c : {Case{"119.5", 120}, Case{"140", 240}}) {
        const HistoryFile s = readHistoryCsv(file({"UNIT 9    Historical data", "cols",
                                                   "01/31/17,00:10:00,23:40:00,5," + c.avg + ",1,1,1,1"}));
        ASSERT_EQ(s.error, 0) << s.reason.toStdString();
        EXPECT_EQ(s.log.table[core::hist::AvgVolts][0], 1); // columns as laid out, not the header's
        // The rating follows the sixth field, which is 1 here, giving 120.
        expectIdentity(s.id, "UNIT 9", "n.nnn", "FF.FF.FF", 120, 0);
        // With the test value moved into the sixth field, 119.5 gives 120 and 140 gives 240.
        const HistoryFile v = readHistoryCsv(file({"UNIT 9    Historical data", "cols",
                                                   "01/31/17,00:10:00,23:40:00,5,1," + c.avg + ",1,1,1"}));
        EXPECT_EQ(v.id.voltageRating.value_or(0), c.rating);
    }
    // A header without rows: no records, no error.
    const HistoryFile none = readHistoryCsv(file(head));
    EXPECT_EQ(none.error, 0);
    EXPECT_EQ(none.log.status, Status::Empty);
    EXPECT_EQ(none.log.records(), 0);
}

TEST(HistoryFiles, RoundTripThroughBothLayouts) {
    logtest::installDictionary();
    logtest::ScopedTz tz("America/New_York");
    unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ, 240);
    for (int i = 0; i < 100; ++i) {
        unitsim::HistRecord r;
        // 04:30 UTC on 5 Nov is 23:30 EST on the 4th, and the records go back half-hourly from
        // there.
        r.startUtc = utc(2024, 11, 5, 4, 30, 0) - std::time_t(99 - i) * 1800; // the last at 23:30 local
        r.maxAmps = (i % 40) / 8.0;
        r.minVolts = 2 * (100 + i % 10);
        r.maxVolts = 2 * (120 + i % 10);
        r.avgVolts = (16800 + i) * 512 / 36000.0;
        r.maxWatts = 4 * i - 100;
        r.avgWatts = (100 + 3 * i) * 262144 / 36000.0;
        s.histRecords.push_back(r);
    }
    // Downloaded 40 minutes after the last record began: its end time falls
    // after midnight local time. One record 10 minutes long: its averages are
    // scaled up.
    s.histRecords[60].startUtc = s.histRecords[59].startUtc + 600;
    const std::time_t clock = s.histRecords.back().startUtc + 2400;
    const QByteArray image = QByteArray::fromStdString(unitsim::buildHistImage(s, clock));
    const HistoryLog decoded = decodeHistory(image, 240);
    ASSERT_EQ(decoded.records(), 100);

    const HistoryFile csv = readHistoryCsv(file(tableHeader("UNIT 7", "1.KD1", "0A.41.FF", "240") +
                                                kHistoryHead + historyLines(decoded.table)));
    ASSERT_EQ(csv.error, 0) << csv.reason.toStdString();
    // The CSV carries the already scaled averages and the rolled-over download row, so equality
    // also shows that reading a CSV applies no second scaling.
    EXPECT_EQ(csv.log.table, decoded.table);
    EXPECT_TRUE(csv.rawData.isEmpty());

    const HistoryFile dat = readHistoryDat(rawFile("History", image), 120);
    ASSERT_EQ(dat.error, 0) << dat.reason.toStdString();
    EXPECT_EQ(dat.rawData, image);
    // The raw file is decoded at its header's 240 V even though the caller passes 120.
    EXPECT_EQ(dat.log.table, decoded.table);
    expectIdentity(dat.id, "UNIT 7", "1.KD1", "0A.41.FF", 240, 0);
}

TEST(HistoryFiles, FilesThatDoNotFit) {
    logtest::installDictionary();
    const QStringList head = tableHeader("UNIT 7", "1.KD1", "0A.41.FF", "120") + kHistoryHead;
    const QString good = "03/15/17,10:30:00,10:00:00,1,2,3,4,5,6";
    QByteArray image(kHistImageSize, char(0xFF));
    // The first 23 bytes hold a clock text, a '0' flag and a zero address, so any raw file holding
    // this whole image fails on the address.
    image.replace(0, 23, "12:00:00 01/15/2024" + QByteArray("0") + bytes({0, 0, 0}));
    struct Case { const char* name; QByteArray bytes; bool csv; };
    // CSV rows need all nine fields, the first row a date with separators, and each time three
    // parts. A trailing blank line or a short header fails the file.
    const Case cases[] = {
        {"csv eight fields", file(head + QStringList{"03/15/17,10:30:00,10:00:00,1,2,3,4,5"}), true},
        {"csv blank line", file(head + QStringList{good, ""}), true},
        {"csv first row without a date", file(head + QStringList{"031517,10:30:00,10:00:00,1,2,3,4,5,6"}), true},
        {"csv time of two parts", file(head + QStringList{"03/15/17,10:30,10:00:00,1,2,3,4,5,6"}), true},
        {"csv short header", file(head.mid(0, 4)), true},
        {"csv empty", QByteArray(), true},
        {"dat image cut", rawFile("History", image.left(kHistImageSize - 1)), false},
        {"dat of events", rawFile("Time Stamp", QByteArray(kTsImageSize, char(0xFF))), false},
        {"dat address below 8", rawFile("History", image), false},
        {"dat without line end", rawFile("History", image).chopped(2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HistoryFile f = c.csv ? readHistoryCsv(c.bytes) : readHistoryDat(c.bytes, 120);
        EXPECT_EQ(f.error, kFileError);
        EXPECT_EQ(f.log.records(), 0);
    }
}

TEST(ChartFiles, CsvLayoutsAndModels) {
    logtest::installDictionary();
    const QStringList cols = kChartMemoryHead;
    // Chart rows hold a date, a time and eight values, and the second row uses dashes and other
    // precisions. The chart is indexed by field then column: at(0, c) is the date as a serial day
    // number and at(k + 1, c) is the k-th value.
    const QString row1 = "06/21/2017,13:05:10,121.46,0.1235,14.5,0.457,60.00,0.988,1.414,2.5000";
    const QString row2 = "06-21-2017,13:05:20,230.5,1,-400,0.5,59.99,-0.992,1.5,2.6";
    const ChartFile f = readChartCsv(file(tableHeader("UNIT 7", "1.KD1", "0A.41.FF", "120") + cols +
                                          QStringList{row1, row2}));
    ASSERT_EQ(f.error, 0) << f.reason.toStdString();
    expectIdentity(f.id, "UNIT 7", "1.KD1", "0A.41.FF", 120, 0); // stated 120 wins over 230.5 V
    EXPECT_EQ(f.memory.chart.source, core::ChartSource::File);
    ASSERT_EQ(f.memory.chart.columns(), 2);
    link::SystemTime t;
    t.year = 2017; t.month = 6; t.day = 21; t.hour = 13; t.minute = 5; t.second = 20;
    // The serial date is fractional, so it is compared as a double.
    EXPECT_DOUBLE_EQ(f.memory.chart.at(0, 1), link::serialDate(t));
    const double want[8] = {230.5, 1, -400, 0.5, 59.99, -0.992, 1.5, 2.6};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(f.memory.chart.at(k + 1, 1), want[k]) << k;

    struct Case { QStringList lines; int rating, model; int ngField; double volts, ng; QString fw; };
    // The loop checks field 1, the voltage, and field 2, which holds row2's current of 1 in the
    // first model and 0 in the second. The second model's 121.6 V is expected as a whole 122.
    const Case cases[] = {
        // Short layout: the ID from line 1, rating from the second row's voltage.
        {{"UNIT 9    Chart", "cols", row1, row2}, 240, 0, 4, 230.5, 0.5, "n.nnn"},
        {{"UNIT 9    Chart", "cols", row2}, 120, 0, 4, 230.5, 0.5, "n.nnn"},
        // Second model: voltage and neutral-ground at firmware 2.00 and 120 V, else the voltage only.
        {tableHeader("VantrelZQM", "2.00", "FF.FF.FF", "120") + kLiveNgHead +
             QStringList{"06/21/2017,13:05:10,121.6,0.4"},
         120, 1, 4, 122, 0, "2.00"},
        {tableHeader("VantrelZQM", "1.50", "FF.FF.FF", "120") + kLiveVoltsHead +
             QStringList{"06/21/2017,13:05:10,121.6,0.4"},
         120, 1, 4, 122, 0, "1.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0].toStdString());
        const ChartFile g = readChartCsv(file(c.lines));
        ASSERT_EQ(g.error, 0) << g.reason.toStdString();
        EXPECT_EQ(g.id.voltageRating.value_or(0), c.rating);
        EXPECT_EQ(g.id.deviceModel, c.model);
        EXPECT_EQ(g.id.firmwareVersion.value_or(""), c.fw);
        const int last = g.memory.chart.columns() - 1;
        EXPECT_EQ(g.memory.chart.at(1, last), c.volts);
        EXPECT_EQ(g.memory.chart.at(2, last), c.model ? 0 : 1);
    }
    const ChartFile ng = readChartCsv(file(tableHeader("VantrelZQM", "2.00", "FF.FF.FF", "120") + kLiveNgHead +
                                           QStringList{"06/21/2017,13:05:10,121.6,0.6"}));
    // Field 4 is the neutral-ground column. The second model at 2.00 and 120 V reads 0.6 there as
    // 1, while at 240 V with only a voltage column the field stays 0.
    EXPECT_EQ(ng.memory.chart.at(4, 0), 1);
    const ChartFile noNg = readChartCsv(file(tableHeader("VantrelZQM", "2.00", "FF.FF.FF", "240") + kLiveVoltsHead +
                                             QStringList{"06/21/2017,13:05:10,121.6,0.6"}));
    EXPECT_EQ(noNg.memory.chart.at(4, 0), 0);
}

TEST(ChartFiles, RoundTripThroughBothLayouts) {
    logtest::installDictionary();
    logtest::ScopedTz tz("America/New_York");
    unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ);
    // Three blocks an hour apart start at 06:50 UTC on 10 Mar 2024, around the 07:00 UTC start of
    // New York daylight saving. The first block is tagged "STR" and the others "PWR", with 80
    // samples each.
    for (int b = 0; b < 3; ++b) {
        unitsim::ChartBlock blk;
        blk.tag = b ? "PWR" : "STR";
        blk.utc = utc(2024, 3, 10, 6, 50, 0) + b * 3600;
        for (int i = 0; i < 80; ++i) {
            unitsim::ChartSample c;
            c.volts = 118 + (i % 7) * 0.25;
            c.amps = (i % 9) / 8.0;
            c.watts = 4 * (i % 50) - 40;
            c.ngVolts = (i % 5) / 4.0;
            c.pf = (i % 3 - 1) * 0.5;
            c.kwh = 116 + b;
            blk.samples.push_back(c);
        }
        s.chartBlocks.push_back(blk);
    }
    QByteArray image = QByteArray::fromStdString(unitsim::buildChartStream(s));
    // The stream is padded with 0xFF to one whole kChartPageSize page, since raw chart files must
    // hold whole pages.
    image.append(QByteArray(kChartPageSize - image.size(), char(0xFF)));
    const ChartMemory decoded = decodeChartMemory(image);
    ASSERT_EQ(decoded.status, Status::Ok);

    // The chart-memory table, by its layout.
    QStringList lines = tableHeader("UNIT 7", "1.KD1", "0A.41.FF", "120") + kChartMemoryHead;
    const core::DataTable& t = decoded.chart.table;
    for (int r = 0; r < decoded.chart.columns(); ++r) {
        // Back from a day number to its local date and time.
        const double day = t[0][r];
        // The day number counts local days with the time of day as its fraction. Subtracting 25569
        // days gives seconds on the time_t epoch, and gmtime_r then splits it into fields without
        // any zone shift.
        const long long secs = std::llround(day * 86400.0);
        const long long days = secs / 86400, rem = secs % 86400;
        const std::time_t asUtc = std::time_t((days - 25569) * 86400 + rem);
        std::tm tm{};
        gmtime_r(&asUtc, &tm);
        QString l = two(tm.tm_mon + 1) + "/" + two(tm.tm_mday) + "/" + QString::number(tm.tm_year + 1900) + "," +
                    two(tm.tm_hour) + ":" + two(tm.tm_min) + ":" + two(tm.tm_sec);
        // Each value column has its own pattern, except the third, which is written with
        // formatGeneral.
        const char16_t* patterns[8] = {u"##0.00", u"##0.0000", nullptr, u"##0.000", u"00.00", u"0.000", u"0.000",
                                       u"###0.0000"};
        for (int k = 0; k < 8; ++k)
            l += "," + core::dotRule(patterns[k] ? core::formatNumber(t[k + 1][r], patterns[k])
                                                 : core::formatGeneral(t[k + 1][r]));
        lines << l;
    }
    const ChartFile csv = readChartCsv(file(lines));
    ASSERT_EQ(csv.error, 0) << csv.reason.toStdString();
    ASSERT_EQ(csv.memory.chart.columns(), decoded.chart.columns());
    for (int r = 0; r < decoded.chart.columns(); ++r) {
        // The text keeps only whole seconds, so the date is compared within 1e-9 days while the
        // values must match exactly.
        ASSERT_NEAR(csv.memory.chart.at(0, r), t[0][r], 1e-9) << r;
        for (int k = 1; k < 9; ++k) ASSERT_EQ(csv.memory.chart.at(k, r), t[k][r]) << r << "," << k;
    }

    const ChartFile dat = readChartDat(rawFile("Internal Chart Data", image));
    ASSERT_EQ(dat.error, 0) << dat.reason.toStdString();
    EXPECT_EQ(dat.rawData, image);
    EXPECT_EQ(dat.memory.chart.table, decoded.chart.table);
    EXPECT_EQ(dat.memory.chart.source, core::ChartSource::File);
    // The identity reports the 240 V stated in rawFile's default header.
    expectIdentity(dat.id, "UNIT 7", "1.KD1", "0A.41.FF", 240, 0);
    // In a raw file too the second family's own ID tells the family where it
    // follows other text, whatever the firmware text's form.
    const ChartFile second = readChartDat(rawFile("Internal Chart Data", image, QStringLiteral("Shop 4 VantrelZQM")));
    ASSERT_EQ(second.error, 0) << second.reason.toStdString();
    // The ID is cut to its first 10 characters and the model reads 1.
    expectIdentity(second.id, "Shop 4 Van", "1.KD1", "0A.41.FF", 240, 1);
}

TEST(ChartFiles, FilesThatDoNotFit) {
    logtest::installDictionary();
    const QStringList head = tableHeader("UNIT 7", "1.KD1", "0A.41.FF", "120") + kChartMemoryHead;
    const QString good = "06/21/2017,13:05:10,121.46,0.1235,14.5,0.457,60.00,0.988,1.414,2.5000";
    struct Case { const char* name; QByteArray bytes; bool csv; };
    const Case cases[] = {
        {"csv nine fields", file(head + QStringList{good.section(',', 0, 8)}), true},
        {"csv blank line", file(head + QStringList{good, ""}), true},
        {"csv first date without separator", file(head + QStringList{"06212017" + good.mid(10)}), true},
        {"csv second-model voltage not a number",
         file(tableHeader("VantrelZQM", "2.00", "FF", "120") + kLiveNgHead + QStringList{"06/21/2017,13:05:10,abc,1"}),
         true},
        {"dat not whole pages", rawFile("Internal Chart Data", QByteArray(kChartPageSize - 1, char(0xFF))), false},
        {"dat without kind line", rawFile("History", QByteArray(kChartPageSize, char(0xFF))), false},
        {"dat too many pages", rawFile("Internal Chart Data", QByteArray(13 * kChartPageSize, 0)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChartFile f = c.csv ? readChartCsv(c.bytes) : readChartDat(c.bytes);
        EXPECT_EQ(f.error, kFileError);
        EXPECT_TRUE(f.memory.chart.isEmpty());
    }
    // A first-model value that is no number reads 0.
    const ChartFile zero = readChartCsv(file(head + QStringList{"06/21/2017,13:05:10,abc,1,2,3,4,5,6,7"}));
    ASSERT_EQ(zero.error, 0) << zero.reason.toStdString();
    EXPECT_EQ(zero.memory.chart.at(1, 0), 0);
}

TEST(DataFiles, ByPathAndForeignFiles) {
    logtest::installDictionary();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes the bytes into the temporary folder and returns the path. A failed open fails the
    // test but still returns the path.
    auto put = [&dir](const QString& name, const QByteArray& b) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
        return dir.filePath(name);
    };
    const QByteArray csv = file(tableHeader("UNIT 7", "1.KD1", "0A.41.FF", "240") +
                                kEventHead + QStringList{"06/15/24,08:45:30,Power outage,"});
    EXPECT_TRUE(isCsvName("a.CSV"));
    EXPECT_FALSE(isCsvName("a.txt"));
    // The reader is chosen by name alone, with the .csv extension matched in any case. The same
    // CSV saved as .txt goes to the image reader and fails.
    EXPECT_EQ(readEventFile(put("events.CSV", csv), 120).log.rows(), 1);
    EXPECT_EQ(readEventFile(put("events.txt", csv), 120).error, kFileError); // read as an image
    EXPECT_EQ(readEventFile(dir.filePath("missing.csv"), 120).error, kFileError);
    // A folder path and a missing file both yield kFileError.
    EXPECT_EQ(readHistoryFile(dir.path(), 120).error, kFileError); // a folder
    EXPECT_EQ(readChartFile(dir.filePath("missing.csv")).error, kFileError);

    // Random and foreign bytes: an error or no rows, never a crash.
    std::mt19937 rng(5);
    QList<QByteArray> foreign = {QByteArray(8500, char(0xFF)), QByteArray(120000, 0), "%PDF-1.3\r\n%%EOF\r\n",
                                 csv, file({"a", "b", "c", "d", "e", "f", "g", "h", ",,,,,,,,,,"})};
    for (int i = 0; i < 6; ++i) {
        // Sizes are i × 20011 mod 130000: 0, 20011, 40022, 60033, 80044 and 100055 random bytes,
        // each followed by CR LF.
        QByteArray b(i * 20011 % 130000, 0);
        for (char& c : b) c = char(rng());
        foreign << b + "\r\n";
    }
    for (const QByteArray& b : foreign) {
        const EventFile e = readEventDat(b, 120);
        // Image readers must either report kFileError or return a log whose status is not Failed.
        EXPECT_TRUE(e.error == kFileError || e.log.status != Status::Failed);
        const HistoryFile h = readHistoryDat(b, 120);
        EXPECT_TRUE(h.error == kFileError || h.log.status != Status::Failed);
        const ChartFile c = readChartDat(b);
        EXPECT_TRUE(c.error == kFileError || c.memory.status != Status::Failed);
        const EventFile ec = readEventCsv(b);
        const HistoryFile hc = readHistoryCsv(b);
        const ChartFile cc = readChartCsv(b);
        // CSV readers may accept or reject the bytes. Either way, every column must have the
        // length of column 0.
        for (const core::DataTable* t : {&ec.log.table, &hc.log.table, &cc.memory.chart.table})
            for (const auto& f : *t) EXPECT_EQ(f.size(), (*t)[0].size());
    }
}
