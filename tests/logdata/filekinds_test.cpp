// The data file readers against the files the program's own writers make:
// each reader takes only its own kind, refuses rows whose dates, times or
// numbers cannot be, files cut short and files beyond the size of the
// largest log a unit holds.
#include "core/cp1252.h"
#include "core/dictionary.h"
#include "logdata/decoders.h"
#include "logdata/readers.h"
#include "reports/chartfiles.h"
#include "reports/eventfiles.h"
#include "reports/savecommon.h"
#include "reports/scopefiles.h"
#include "tests/logdata/logtest.h"
#include "tools/unitsim/unitsim.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace logdata;

namespace kinds {

enum class Kind { Events, History, Chart, Other };

// One file as a writer makes it.
struct Sample {
    const char* name;
    Kind kind;
    bool csv;
    QByteArray bytes;
    int rows = 0;  // rows the reader of its kind gives back
};

void loadEnglish() {
    QStringList lines;
    ASSERT_TRUE(core::readAnsiLines(QStringLiteral(ZB_BIN_DIR "/EN.dictionary"), lines));
    core::setDictionary(core::Dictionary(lines));
}

link::SystemTime savedAt() {
    return {.year = 2026, .month = 3, .day = 7, .hour = 9, .minute = 5, .second = 4};
}

const reports::Identity kUnit{QStringLiteral("UNIT 7"), QStringLiteral("1.KD1"), QStringLiteral("0A.41.FF"), 120};
const reports::Identity kSecondUnit{QStringLiteral("VantrelZQM"), QStringLiteral("2.00"), QStringLiteral("FF.FF.FF"),
                                    120};

QByteArray raw(reports::RawKind kind, const QByteArray& image, const reports::Identity& id = kUnit) {
    QString why;
    const auto f = reports::rawDataFile(kind, id, savedAt(), {}, image, &why);
    EXPECT_TRUE(f.has_value()) << why.toStdString();
    return f.value_or(QByteArray());
}

// The logs of a simulated unit and every file the program writes of them.
struct Logs {
    QByteArray tsImage, histImage, chartImage;
    EventLog events;
    HistoryLog history;
    ChartMemory chart;
    QList<Sample> files;
};

Logs logsOf(unitsim::LogPreset preset) {
    logtest::ScopedTz tz("America/New_York");
    const std::time_t now = logtest::utc(2026, 3, 7, 14, 5, 4);
    unitsim::UnitState s = unitsim::defaultState(unitsim::Family::TQ, 120);
    unitsim::fillLogs(s, preset, now);
    Logs l;
    l.tsImage = QByteArray::fromStdString(unitsim::buildTsImage(s));
    l.histImage = QByteArray::fromStdString(unitsim::buildHistImage(s, now));
    l.chartImage = QByteArray::fromStdString(unitsim::buildChartStream(s)).left(s.chartPages * kChartPageSize);
    l.chartImage.append(QByteArray(s.chartPages * kChartPageSize - l.chartImage.size(), char(0xFF)));
    l.events = decodeEventLog(l.tsImage, 120);
    l.history = decodeHistory(l.histImage, 120);
    l.chart = decodeChartMemory(l.chartImage);

    const core::Dictionary& d = core::dictionary();
    const QStringList head = reports::fileHeader(kUnit, savedAt());
    const QString live = d.text(122) + QLatin1Char(' ') + d.text(124);
    using reports::ChartLayout;
    l.files = {
        {"event table", Kind::Events, true, reports::eventCsvFile(head, l.events.table, 1), l.events.rows()},
        {"event image", Kind::Events, false, raw(reports::RawKind::TimeStamp, l.tsImage), l.events.rows()},
        {"history table", Kind::History, true, reports::histCsvFile(head, l.history.table, 1), l.history.records()},
        {"history image", Kind::History, false, raw(reports::RawKind::History, l.histImage), l.history.records()},
        {"chart memory table", Kind::Chart, true,
         reports::chartCsvFile(l.chart.chart, ChartLayout::FirstModel, d.text(155), kUnit, savedAt()),
         l.chart.chart.columns()},
        {"live chart table", Kind::Chart, true,
         reports::chartCsvFile(l.chart.chart, ChartLayout::FirstModel, live, kUnit, savedAt()),
         l.chart.chart.columns()},
        {"second family's live chart table", Kind::Chart, true,
         reports::chartCsvFile(l.chart.chart, ChartLayout::SecondModelNG, live, kSecondUnit, savedAt()),
         l.chart.chart.columns()},
        {"chart memory image", Kind::Chart, false, raw(reports::RawKind::ChartMemory, l.chartImage),
         l.chart.chart.columns()},
    };
    reports::ScopeCapture cap;
    for (int i = 0; i < 400; ++i) {
        cap.volts << 170 * std::sin(i / 10.0);
        cap.amps << 2 * std::sin(i / 10.0);
        cap.watts << cap.volts.back() * cap.amps.back();
    }
    cap.mode = 1;
    cap.rawData = QByteArray::fromStdString(unitsim::buildScopeFrame(s, 1, 400));
    l.files << Sample{"scope table", Kind::Other, true, reports::scopeCsvFile(cap, kUnit, savedAt())}
            << Sample{"scope image", Kind::Other, false, reports::scopeRawFile(cap, kUnit, savedAt()).value_or("")};
    return l;
}

// A reader by kind and format: the error and the rows it gives.
struct Read {
    int error = 0;
    int rows = 0;
    QString reason;
};

Read read(Kind kind, bool csv, const QByteArray& b) {
    switch (kind) {
    case Kind::Events: {
        const EventFile f = csv ? readEventCsv(b) : readEventDat(b, 120);
        return {f.error, f.log.rows(), f.reason};
    }
    case Kind::History: {
        const HistoryFile f = csv ? readHistoryCsv(b) : readHistoryDat(b, 120);
        return {f.error, f.log.records(), f.reason};
    }
    case Kind::Chart: {
        const ChartFile f = csv ? readChartCsv(b) : readChartDat(b);
        return {f.error, f.memory.chart.columns(), f.reason};
    }
    case Kind::Other: break;
    }
    return {};
}

// The same by path, as the data view reads.
Read readPath(Kind kind, const QString& path) {
    switch (kind) {
    case Kind::Events: {
        const EventFile f = readEventFile(path, 120);
        return {f.error, f.log.rows(), f.reason};
    }
    case Kind::History: {
        const HistoryFile f = readHistoryFile(path, 120);
        return {f.error, f.log.records(), f.reason};
    }
    case Kind::Chart: {
        const ChartFile f = readChartFile(path);
        return {f.error, f.memory.chart.columns(), f.reason};
    }
    case Kind::Other: break;
    }
    return {};
}

const char* kindName(Kind k) {
    switch (k) {
    case Kind::Events: return "event reader";
    case Kind::History: return "history reader";
    case Kind::Chart: return "chart reader";
    case Kind::Other: break;
    }
    return "";
}

// A table's eight header lines (as its writer made them) and one row.
QByteArray withRow(const QByteArray& table, const QString& row) {
    qsizetype at = 0;
    for (int i = 0; i < 8; ++i) at = table.indexOf('\n', at) + 1;
    return table.left(at) + core::toCp1252(row) + "\r\n";
}

} // namespace kinds

using namespace kinds;

TEST(FileKinds, EachReaderTakesOnlyItsOwnKindInEitherFormat) {
    loadEnglish();
    const Logs logs = logsOf(unitsim::LogPreset::Month);
    ASSERT_GT(logs.events.rows(), 50);
    ASSERT_GT(logs.history.records(), 1000);
    ASSERT_GT(logs.chart.samples, 4000);
    for (const Sample& f : logs.files)
        for (Kind reader : {Kind::Events, Kind::History, Kind::Chart})
            for (bool csv : {true, false}) {
                SCOPED_TRACE(std::string(f.name) + " through the " + kindName(reader) + (csv ? " (.csv)" : " (.dat)"));
                const Read r = read(reader, csv, f.bytes);
                if (reader == f.kind && csv == f.csv) {
                    EXPECT_EQ(r.error, 0) << r.reason.toStdString();
                    EXPECT_EQ(r.rows, f.rows);
                } else {
                    EXPECT_EQ(r.error, kFileError);
                    EXPECT_EQ(r.rows, 0);
                }
            }
}

// A spreadsheet that saves a table again pads its title and column lines
// with commas: still a table of its kind.
TEST(FileKinds, PaddedTitleAndColumnLines) {
    loadEnglish();
    const Logs logs = logsOf(unitsim::LogPreset::Month);
    for (int i : {0, 2, 4}) {
        const Sample& f = logs.files[i];
        SCOPED_TRACE(f.name);
        QList<QByteArray> lines = f.bytes.split('\n');
        lines[6].replace("\r", ",,,,,,\r");
        lines[7].replace("\r", ", ,\r");
        const Read r = read(f.kind, true, lines.join('\n'));
        EXPECT_EQ(r.error, 0) << r.reason.toStdString();
        EXPECT_EQ(r.rows, f.rows);
        lines[6].replace(",", ";");
        EXPECT_EQ(read(f.kind, true, lines.join('\n')).error, kFileError);
    }
}

// A table of each kind with one row that cannot be: the file is refused and
// the reason names line 9; the same table with a sound row loads.
TEST(FileKinds, RowsWithDatesTimesOrNumbersThatCannotBe) {
    loadEnglish();
    const Logs logs = logsOf(unitsim::LogPreset::Month);
    const QByteArray events = logs.files[0].bytes, history = logs.files[2].bytes, chart = logs.files[4].bytes;
    const QString chartValues = ",121.46,0.1235,14.5,0.457,60.00,0.988,1.414,2.5000";
    const QString histValues = ",100.5,400,119.5,125,110,5.5";
    struct Case {
        Kind kind;
        QByteArray table;
        QString row;
        bool loads;
    };
    const Case cases[] = {
        {Kind::Events, events, "02/29/24,23:59:59,Surge,", true},
        {Kind::Events, events, "02/30/24,08:45:30,Surge,", false},
        {Kind::Events, events, "02/29/23,08:45:30,Surge,", false},
        {Kind::Events, events, "13/45/00,25:61:99,Surge,", false},
        {Kind::Events, events, "06/15/24,24:00:00,Surge,", false},
        {Kind::Events, events, "06/15/24,08:60:00,Surge,", false},
        {Kind::Events, events, "06/15/24,08:45:60,Surge,", false},
        {Kind::Events, events, "-6/15/24,08:45:30,Surge,", false},
        {Kind::Events, events, "06/-1/24,08:45:30,Surge,", false},
        {Kind::Events, events, "06/15/24,08:-5:30,Surge,", false},
        {Kind::Events, events, "00/15/24,08:45:30,Surge,", false},
        {Kind::Events, events, "13/15/24,08:45:30,Surge,", false},
        {Kind::Events, events, "12/31/24,08:45:30,Surge,", true},
        {Kind::Events, events, "06/00/24,08:45:30,Surge,", false},
        {Kind::Events, events, "1/1/99999999999,08:45:30,Surge,", false},
        {Kind::Events, events, "06/15/24,08:45:30,Under Voltage Record,1e400", true},  // reads 1
        {Kind::Events, events, "06/15/24,08:45:30,Under Voltage Record,999999999999999", false},
        {Kind::History, history, "03/15/17,10:30:00,10:00:00" + histValues, true},
        {Kind::History, history, "3-15-2017,10:30:00,10:00:00" + histValues, true},
        {Kind::History, history, "1/10000000000000000000/17,10:30:00,10:00:00" + histValues, false},
        {Kind::History, history, "1/1e19/17,10:30:00,10:00:00" + histValues, false},
        {Kind::History, history, "02/30/17,10:30:00,10:00:00" + histValues, false},
        {Kind::History, history, "13/15/17,10:30:00,10:00:00" + histValues, false},
        {Kind::History, history, "03/15/17,24:30:00,10:00:00" + histValues, false},
        {Kind::History, history, "03/15/17,10:30:00,10:00:-1" + histValues, false},
        {Kind::History, history, "03/15/17,10:30,10:00:00" + histValues, false},
        {Kind::History, history, "03/15/17,10:30:00,10:00:00,1" + QString(400, '0') + ",400,119.5,125,110,5.5",
         false},
        {Kind::History, history, "03/15/17,10:30:00,10:00:00,1000000000000,400,119.5,125,110,5.5", false},
        {Kind::Chart, chart, "06/21/2017,13:05:10" + chartValues, true},
        {Kind::Chart, chart, "1/1/99999999999,13:05:10" + chartValues, false},
        {Kind::Chart, chart, "99999999999/1/2017,13:05:10" + chartValues, false},
        {Kind::Chart, chart, "1/99999999999/2017,13:05:10" + chartValues, false},
        {Kind::Chart, chart, "06/21/2017,99999999999:05:10" + chartValues, false},
        {Kind::Chart, chart, "06/21/2017,13:99999999999:10" + chartValues, false},
        {Kind::Chart, chart, "06/21/2017,13:05:99999999999" + chartValues, false},
        {Kind::Chart, chart, "02/29/2100,13:05:10" + chartValues, false},
        {Kind::Chart, chart, "13/21/2017,13:05:10" + chartValues, false},
        {Kind::Chart, chart, "02/29/2000,13:05:10" + chartValues, true},
        {Kind::Chart, chart, "06/21/2017,13:05:10,1e999,0.1235,14.5,0.457,60.00,0.988,1.414,2.5000", true},
        {Kind::Chart, chart, "06/21/2017,13:05:10,-1000000000000,0.1235,14.5,0.457,60.00,0.988,1.414,2.5",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        const Read r = read(c.kind, true, withRow(c.table, c.row));
        if (c.loads) {
            EXPECT_EQ(r.error, 0) << r.reason.toStdString();
            EXPECT_EQ(r.rows, 1);
        } else {
            EXPECT_EQ(r.error, kFileError);
            EXPECT_EQ(r.rows, 0);
            EXPECT_TRUE(r.reason.startsWith(QLatin1String("line 9: "))) << r.reason.toStdString();
        }
    }
    // The second family's values must be numbers, in range.
    const QByteArray nu = logs.files[6].bytes;
    EXPECT_EQ(read(Kind::Chart, true, withRow(nu, "06/21/2017,13:05:10,121.6,0.4")).error, 0);
    EXPECT_EQ(read(Kind::Chart, true, withRow(nu, "06/21/2017,13:05:10,1e300,0.4")).error, kFileError);
    EXPECT_EQ(read(Kind::Chart, true, withRow(nu, "06/21/2017,13:05:10,121.6,inf")).error, kFileError);
}

// Every cut that does not fall on a line end is a file cut short; a table
// cut at a line end is a shorter table of its kind.
TEST(FileKinds, FilesCutShort) {
    loadEnglish();
    const Logs logs = logsOf(unitsim::LogPreset::Month);
    for (const Sample& f : logs.files) {
        if (!f.csv || f.kind == Kind::Other) continue;
        SCOPED_TRACE(f.name);
        // The header, three rows and every cut of them.
        qsizetype end = 0;
        for (int i = 0; i < 11; ++i) end = f.bytes.indexOf('\n', end) + 1;
        const QByteArray whole = f.bytes.left(end);
        ASSERT_EQ(read(f.kind, true, whole).rows, 3);
        const Read first150 = read(f.kind, true, whole.left(150));
        EXPECT_EQ(first150.error, kFileError);
        EXPECT_EQ(first150.reason, QStringLiteral("the file is cut short"));
        for (qsizetype n = 1; n < whole.size(); ++n) {
            const Read r = read(f.kind, true, whole.left(n));
            if (whole[n - 1] != '\n') {
                ASSERT_EQ(r.error, kFileError) << n;
                ASSERT_EQ(r.rows, 0) << n;
            } else if (r.error == 0) {
                // The rows whole so far (a header alone: an empty log).
                ASSERT_EQ(r.rows, whole.left(n).count('\n') - 8) << n;
            }
        }
    }
}

// The largest files of a full unit load well inside their limits; a file
// one byte over its kind's limit is refused before it is read.
TEST(FileKinds, SizeLimitsAboveTheLargestGenuineFiles) {
    loadEnglish();
    const Logs full = logsOf(unitsim::LogPreset::Full);
    ASSERT_EQ(full.events.rows(), 512);
    ASSERT_EQ(full.history.records(), kHistSlots);
    ASSERT_GE(full.chart.samples, 19000);
    struct Limit {
        int file;
        qint64 limit;
    };
    for (const Limit& l : {Limit{0, kMaxEventCsvSize}, Limit{1, kMaxEventDatSize}, Limit{2, kMaxHistoryCsvSize},
                           Limit{3, kMaxHistoryDatSize}, Limit{4, kMaxChartMemoryCsvSize},
                           Limit{5, kMaxLiveChartCsvSize}, Limit{7, kMaxChartDatSize}}) {
        const Sample& f = full.files[l.file];
        SCOPED_TRACE(f.name);
        const Read r = read(f.kind, f.csv, f.bytes);
        EXPECT_EQ(r.error, 0) << r.reason.toStdString();
        EXPECT_EQ(r.rows, f.rows);
        if (l.limit != kMaxEventDatSize) EXPECT_LE(f.bytes.size() * 3, l.limit);  // a margin of 3 at least
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Over {
        const char* name;
        Kind kind;
        qint64 size;
    };
    const Over over[] = {
        {"events.csv", Kind::Events, kMaxEventCsvSize + 1},    {"events.dat", Kind::Events, kMaxEventDatSize + 1},
        {"history.csv", Kind::History, kMaxHistoryCsvSize + 1}, {"history.dat", Kind::History, kMaxHistoryDatSize + 1},
        {"chart.csv", Kind::Chart, kMaxLiveChartCsvSize + 1},   {"chart.dat", Kind::Chart, kMaxChartDatSize + 1},
    };
    for (const Over& o : over) {
        SCOPED_TRACE(o.name);
        QFile f(dir.filePath(o.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(o.size));  // sparse: nothing is written
        f.close();
        const Read r = readPath(o.kind, f.fileName());
        EXPECT_EQ(r.error, kFileError);
        EXPECT_TRUE(r.reason.startsWith(QStringLiteral("the file is %1 bytes;").arg(o.size))) << r.reason.toStdString();
    }
    // A chart-memory table beyond its own limit (below the live chart's).
    QByteArray big = full.files[4].bytes;
    const QByteArray row = big.mid(big.lastIndexOf('\n', big.size() - 2) + 1);
    big.reserve(kMaxChartMemoryCsvSize + row.size());
    while (big.size() <= kMaxChartMemoryCsvSize) big += row;
    EXPECT_EQ(read(Kind::Chart, true, big).error, kFileError);
    // A folder, a device and a missing file are no data files.
    EXPECT_EQ(readHistoryFile(dir.path() + "/x.csv", 120).error, kFileError);
    EXPECT_EQ(readHistoryFile(QStringLiteral("/dev/zero"), 120).reason, QStringLiteral("this is not a file"));
    EXPECT_EQ(readChartFile(dir.path()).reason, QStringLiteral("this is not a file"));
}

// A size limit is the largest size taken, by path and by bytes alike: a file
// of exactly the limit gets past the size check (one of line ends only is then
// refused as no file of its kind), one byte more is refused for its size. A
// genuine event image file of 9000 bytes, its largest, loads.
TEST(FileKinds, AFileOfExactlyItsLimitIsTaken) {
    loadEnglish();
    const Logs logs = logsOf(unitsim::LogPreset::Month);
    const auto header = [](const QByteArray& table) {
        qsizetype at = 0;
        for (int i = 0; i < 8; ++i) at = table.indexOf('\n', at) + 1;
        return table.left(at);
    };
    struct Limit {
        const char* name;
        Kind kind;
        bool csv;
        qint64 limit;
        QByteArray head;  // what the file starts with
    };
    const Limit limits[] = {
        {"events.csv", Kind::Events, true, kMaxEventCsvSize, {}},
        {"events.dat", Kind::Events, false, kMaxEventDatSize, {}},
        {"history.csv", Kind::History, true, kMaxHistoryCsvSize, {}},
        {"history.dat", Kind::History, false, kMaxHistoryDatSize, {}},
        {"chart.csv", Kind::Chart, true, kMaxLiveChartCsvSize, {}},
        {"chart memory.csv", Kind::Chart, true, kMaxChartMemoryCsvSize, header(logs.files[4].bytes)},
        {"chart.dat", Kind::Chart, false, kMaxChartDatSize, {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Limit& l : limits)
        for (const qint64 size : {l.limit, l.limit + 1}) {
            SCOPED_TRACE(std::string(l.name) + " of " + std::to_string(size) + " bytes");
            const QByteArray bytes = l.head + QByteArray(size - l.head.size(), '\n');
            const QString tooLarge = QStringLiteral("the file is %1 bytes;").arg(size);
            const Read r = read(l.kind, l.csv, bytes);
            EXPECT_EQ(r.error, kFileError);
            EXPECT_EQ(r.reason.startsWith(tooLarge), size > l.limit) << r.reason.toStdString();
            if (l.head.isEmpty()) {  // the same by path
                QFile f(dir.filePath(QString::fromLatin1(l.name)));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                ASSERT_EQ(f.write(bytes), size);
                f.close();
                const Read p = readPath(l.kind, f.fileName());
                EXPECT_EQ(p.error, kFileError);
                EXPECT_EQ(p.reason.startsWith(tooLarge), size > l.limit) << p.reason.toStdString();
            }
        }

    // The event image file padded to its largest size in its first line.
    const Sample& image = logs.files[1];
    ASSERT_FALSE(image.csv);
    ASSERT_LT(image.bytes.size(), kMaxEventDatSize);
    QByteArray padded = image.bytes;
    padded.insert(padded.indexOf("\r\n"), QByteArray(kMaxEventDatSize - padded.size(), ' '));
    ASSERT_EQ(padded.size(), kMaxEventDatSize);
    const Read whole = read(Kind::Events, false, padded);
    EXPECT_EQ(whole.error, 0) << whole.reason.toStdString();
    EXPECT_EQ(whole.rows, image.rows);
    padded.insert(0, ' ');
    EXPECT_EQ(read(Kind::Events, false, padded).error, kFileError);
}

// The identity a file states is taken as written: a user ID that ends in a
// blank (as a unit pads it) reads back with its blank, and the file saved
// again with what was read is the same file, for every kind the program
// writes.
TEST(FileKinds, IdentityReadBackByteForByte) {
    loadEnglish();
    const Logs logs = logsOf(unitsim::LogPreset::Month);
    const reports::Identity padded{QStringLiteral("SIMULATED "), QStringLiteral("1.KD1"), QStringLiteral("0A.41.FF"),
                                   240};
    const QString memoryTitle = core::dictionary().text(155);
    using reports::RawKind;
    struct Writer {
        const char* name;
        std::function<QByteArray(const reports::Identity&)> write;
        std::function<FileIdentity(const QByteArray&)> read;
    };
    const Writer writers[] = {
        {"event table",
         [&](const reports::Identity& id) {
             return reports::eventCsvFile(reports::fileHeader(id, savedAt()), logs.events.table, 1);
         },
         [](const QByteArray& b) { return readEventCsv(b).id; }},
        {"event image", [&](const reports::Identity& id) { return raw(RawKind::TimeStamp, logs.tsImage, id); },
         [](const QByteArray& b) { return readEventDat(b, 120).id; }},
        {"history table",
         [&](const reports::Identity& id) {
             return reports::histCsvFile(reports::fileHeader(id, savedAt()), logs.history.table, 1);
         },
         [](const QByteArray& b) { return readHistoryCsv(b).id; }},
        {"history image", [&](const reports::Identity& id) { return raw(RawKind::History, logs.histImage, id); },
         [](const QByteArray& b) { return readHistoryDat(b, 120).id; }},
        {"chart memory table",
         [&](const reports::Identity& id) {
             return reports::chartCsvFile(logs.chart.chart, reports::ChartLayout::FirstModel, memoryTitle, id,
                                          savedAt());
         },
         [](const QByteArray& b) { return readChartCsv(b).id; }},
        {"chart memory image", [&](const reports::Identity& id) { return raw(RawKind::ChartMemory, logs.chartImage, id); },
         [](const QByteArray& b) { return readChartDat(b).id; }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const QByteArray first = w.write(padded);
        ASSERT_FALSE(first.isEmpty());
        const FileIdentity id = w.read(first);
        EXPECT_EQ(id.userId.value_or(QString()), padded.userId);
        EXPECT_EQ(id.firmwareVersion.value_or(QString()), padded.firmwareVersion);
        EXPECT_EQ(id.chipId.value_or(QString()), padded.chipId);
        EXPECT_EQ(id.voltageRating.value_or(0), 240);
        const reports::Identity again{id.userId.value_or(QString()), id.firmwareVersion.value_or(QString()),
                                      id.chipId.value_or(QString()), id.voltageRating.value_or(0)};
        EXPECT_EQ(w.write(again), first);
    }
}

// A file tells its unit's family by the second family's own user ID or,
// where its user changed that, by the firmware text's form: the four
// characters a second family's unit sends, five for the first family's
// ("1.GB0"). Every file kind that states an identity, as its writer makes it,
// loads back with its family.
TEST(FileKinds, FamilyByUserIdElseByFirmwareForm) {
    loadEnglish();
    const Logs logs = logsOf(unitsim::LogPreset::Month);
    const core::Dictionary& d = core::dictionary();
    const QString memoryTitle = d.text(155), liveTitle = d.text(122) + QLatin1Char(' ') + d.text(124);
    using reports::RawKind;
    struct Writer {
        const char* name;
        std::function<QByteArray(const reports::Identity&, int family)> write;
        std::function<std::pair<int, FileIdentity>(const QByteArray&)> read;  // error and identity
    };
    const auto of = [](const auto& f) { return std::pair<int, FileIdentity>{f.error, f.id}; };
    const Writer writers[] = {
        {"event table",
         [&](const reports::Identity& id, int) {
             return reports::eventCsvFile(reports::fileHeader(id, savedAt()), logs.events.table, 1);
         },
         [&](const QByteArray& b) { return of(readEventCsv(b)); }},
        {"event image", [&](const reports::Identity& id, int) { return raw(RawKind::TimeStamp, logs.tsImage, id); },
         [&](const QByteArray& b) { return of(readEventDat(b, 120)); }},
        {"history table",
         [&](const reports::Identity& id, int) {
             return reports::histCsvFile(reports::fileHeader(id, savedAt()), logs.history.table, 1);
         },
         [&](const QByteArray& b) { return of(readHistoryCsv(b)); }},
        {"history image", [&](const reports::Identity& id, int) { return raw(RawKind::History, logs.histImage, id); },
         [&](const QByteArray& b) { return of(readHistoryDat(b, 120)); }},
        {"live chart table",
         [&](const reports::Identity& id, int family) {
             return reports::chartCsvFile(logs.chart.chart,
                                          reports::liveChartLayout(family, id.firmwareVersion, id.voltageRating),
                                          liveTitle, id, savedAt());
         },
         [&](const QByteArray& b) { return of(readChartCsv(b)); }},
        {"chart memory table",
         [&](const reports::Identity& id, int) {
             return reports::chartCsvFile(logs.chart.chart, reports::ChartLayout::FirstModel, memoryTitle, id,
                                          savedAt());
         },
         [&](const QByteArray& b) { return of(readChartCsv(b)); }},
        {"chart memory image",
         [&](const reports::Identity& id, int) { return raw(RawKind::ChartMemory, logs.chartImage, id); },
         [&](const QByteArray& b) { return of(readChartDat(b)); }},
    };
    struct Case {
        const char* what;
        reports::Identity id;
        int family;
    };
    const Case cases[] = {
        {"second family, its own ID", {"VantrelZQM", "2.00", "FF.FF.FF", 120}, 1},
        {"second family, ID changed", {QStringLiteral(" Shop \u20ac7 "), "2.00", "FF.FF.FF", 120}, 1},
        {"second family 240 V, ID changed", {"Shop 9", "1*14", "FF.FF.FF", 240}, 1},
        {"second family before 2.00, ID changed", {"BENCH", "1.67", "FF.FF.FF", 120}, 1},
        {"first family", {"UNIT 7", "1.GB0", "0A.41.FF", 120}, 0},
        {"first family, ID of blanks", {"          ", "1.KD1", "0A.41.FF", 240}, 0},
        // Neither the ID nor a firmware text tells: the first family.
        {"no firmware text", {"Shop 9", "", "FF.FF.FF", 120}, 0},
    };
    for (const Case& c : cases)
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(c.what) + ", " + w.name);
            const QByteArray bytes = w.write(c.id, c.family);
            ASSERT_FALSE(bytes.isEmpty());
            const auto [error, id] = w.read(bytes);
            EXPECT_EQ(error, 0);
            EXPECT_EQ(id.deviceModel, c.family);
            EXPECT_EQ(id.userId.value_or(QString()), c.id.userId);
            EXPECT_EQ(id.firmwareVersion.value_or(QString()), c.id.firmwareVersion);
        }
}

// The program writes a table with its header lines and no row where there is
// nothing to write (a unit with no events, a history or chart memory just
// erased, a live chart saved before its first sample): each reader takes it
// back as an empty log of its kind.
TEST(FileKinds, EmptyTablesOfEachKindLoadBackEmpty) {
    loadEnglish();
    const core::Dictionary& d = core::dictionary();
    const QStringList head = reports::fileHeader(kUnit, savedAt());
    const core::ChartData noSamples;
    using reports::ChartLayout;
    const Sample empty[] = {
        {"event table", Kind::Events, true, reports::eventCsvFile(head, core::DataTable(core::ts::FieldCount), 0)},
        {"history table", Kind::History, true, reports::histCsvFile(head, core::DataTable(core::hist::FieldCount), 0)},
        {"chart memory table", Kind::Chart, true,
         reports::chartCsvFile(noSamples, ChartLayout::FirstModel, d.text(155), kUnit, savedAt())},
        {"live chart table", Kind::Chart, true,
         reports::chartCsvFile(noSamples, ChartLayout::FirstModel, d.text(122) + QLatin1Char(' ') + d.text(124), kUnit,
                               savedAt())},
    };
    for (const Sample& f : empty) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(f.bytes.count('\n'), 8);
        const Read r = read(f.kind, true, f.bytes);
        EXPECT_EQ(r.error, 0) << r.reason.toStdString();
        EXPECT_EQ(r.rows, 0);
    }
    EXPECT_EQ(readEventCsv(empty[0].bytes).log.status, Status::Empty);
    EXPECT_EQ(readHistoryCsv(empty[1].bytes).log.status, Status::Empty);
    EXPECT_EQ(readChartCsv(empty[2].bytes).memory.status, Status::Empty);
    EXPECT_EQ(readChartCsv(empty[3].bytes).memory.status, Status::Empty);
    // Only a header of the reader's own kind: an empty table of another kind is refused.
    EXPECT_EQ(readEventCsv(empty[1].bytes).error, kFileError);
    EXPECT_EQ(readHistoryCsv(empty[2].bytes).error, kFileError);
    EXPECT_EQ(readChartCsv(empty[0].bytes).error, kFileError);
}
