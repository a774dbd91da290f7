// The command-line export: its arguments, its file in every section
// combination byte for byte and its failures. The program itself against the
// simulated unit is in the application's tests.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/writelimit.h"
#include "core/atomicfile.h"
#include "platform/uiport.h"
#include "reports/cliexport.h"
#include "reportstest.h"

using namespace reportstest;
using reports::ExportOptions;

namespace {

link::UnitState firstFamily() {
    link::UnitState u;
    u.deviceModel = 0;
    u.voltageRating = 120;
    u.firmwareVersion = QStringLiteral("1.GB0");
    u.chipId = QStringLiteral("0A.1B.2C");
    u.userId = QStringLiteral("UNIT-1");
    u.vlnRms = 121.456f;
    u.iRms = 2.5f;
    u.pAvg = 300.25f;
    u.vngRms = 0.1234f;
    u.lineFrequency = 59.987f;
    u.powerFactor = 0.98f;
    u.crestFactor = 1.414f;
    u.energyKwh = 12.5f;
    u.surgeCount = 1;
    u.ovCutoffCount = 2;
    u.ovRecordCount = 3;
    u.uvRecordCount = 4;
    u.uvCutoffCount = 5;
    u.powerOffCount = 6;
    u.overloadCount = 7;
    return u;
}

QDateTime now() { return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 41)); }

const QByteArray kHead = "03/07/2024 09:05:41\r\nID: UNIT-1\r\nFirmware Version: 1.GB0\r\nSoftware Version: 4.4\r\n"
                         "Chip ID: 0A.1B.2C\r\nVoltage Rating: 120\r\n";
const QByteArray kMeasCols = "Date,Time,Line Voltage,Load Current,Load Power,N-G Voltage,Line Frequency,Power Factor,"
                             "Crest Factor,Energy Usage\r\n";
const QByteArray kMeasRow = "03/07/24,09:05:41,121.46,2.5000,300.25,0.123,59.99,0.980,1.414,12.5000\r\n";
const QByteArray kCountHead = "Event Counts\r\nDate,Time,Surge,Over Voltage Shutdown,Over Voltage Record,"
                              "Under Voltage Record,Under Voltage Shutdown,Power Outage,Overload\r\n";
const QByteArray kCountRow = "03/07/24,09:05:41,1,2,3,4,5,6,7\r\n";
const QByteArray kEventHead = "Event Log\r\nDate,Time,Event,Value\r\n";
const QByteArray kEventRows = "01/01/24,00:00:00,Under Voltage Record,96\r\n01/02/24,01:01:07,Surge,\r\n";

} // namespace

TEST(Export, ArgumentsAreWholeWords) {
    struct Case {
        QStringList args;
        const char* file; // nullptr: refused
        bool t, a, m, c;
        QStringList ignored;
    };
    const QList<Case> cases = {
        {{"/o", "out.txt"}, "out.txt", true, false, true, true},
        {{"/o", "out.txt", "-a"}, "out.txt", true, true, true, true},
        {{"/o", "out.txt", "-m"}, "out.txt", false, false, true, false},
        {{"/o", "out.txt", "-c", "-T"}, "out.txt", true, false, false, true},
        {{"-m", "/o", "out.txt"}, "out.txt", true, false, true, true},  // before "/o": ignored
        {{"/o", "log-c.txt"}, "log-c.txt", true, false, true, true},   // the name sets nothing
        {{"/o", "My Files/out.txt", "-t"}, "My Files/out.txt", true, false, false, false},
        // Other words are ignored and named; so is all from a second "/o" on.
        {{"/o", "out.txt", "extra"}, "out.txt", true, false, true, true, {"extra"}},
        {{"/o", "out.txt", "x-m-c", "-m", ""}, "out.txt", false, false, true, false, {"x-m-c", ""}},
        {{"/o", "out.txt", "-c", "/o", "b.txt", "-t"}, "out.txt", false, false, false, true, {"/o", "b.txt", "-t"}},
        {{"/O", "out.txt"}, nullptr},
        {{"/o"}, nullptr},
        {{"/o", ""}, nullptr},
        {{"/o", "/o", "out.txt"}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString why;
        const auto o = reports::parseExportArguments(c.args, &why);
        ASSERT_EQ(o.has_value(), c.file != nullptr);
        if (!o) {
            EXPECT_TRUE(why.contains(QLatin1String("usage: zbdt /o FILE"))) << why.toStdString();
            continue;
        }
        EXPECT_EQ(o->file, QString::fromUtf8(c.file));
        EXPECT_EQ(std::tuple(o->events, o->append, o->measurements, o->counts), std::tuple(c.t, c.a, c.m, c.c));
        EXPECT_EQ(o->ignored, c.ignored);
    }
    EXPECT_EQ(reports::ignoredWordsWarning({"extra", "x-m-c"}),
              QStringLiteral("zbdt: warning: ignored \"extra\", \"x-m-c\" (the options are -t, -a, -m and -c)"));
    EXPECT_EQ(reports::ignoredWordsWarning({}), QString());
}

TEST(Export, FileInEverySectionCombination) {
    loadEnglish();
    const core::DataTable ts = events(2, {4, 32}, {96, 7});
    // The numbers carry "." also where the PC writes a decimal comma.
    const core::NumLocale pc = core::numLocale();
    for (const core::NumLocale& loc : {core::NumLocale::dot(), core::NumLocale::comma()}) {
        core::setNumLocale(loc);
        SCOPED_TRACE(QString(loc.decimal).toStdString());
        for (int mask = 1; mask < 8; ++mask) {
            ExportOptions o;
            o.events = mask & 1;
            o.measurements = mask & 2;
            o.counts = mask & 4;
            QByteArray whole = kHead, rows;
            if (o.measurements) whole += kMeasCols + kMeasRow, rows += kMeasRow;
            if (o.counts) whole += kCountHead + kCountRow, rows += kCountRow;
            if (o.events) whole += kEventHead + kEventRows, rows += kEventRows;
            EXPECT_EQ(reports::exportText(o, firstFamily(), ts, now(), false).toStdString(), whole.toStdString()) << mask;
            EXPECT_EQ(reports::exportText(o, firstFamily(), ts, now(), true).toStdString(), rows.toStdString()) << mask;
        }
    }
    core::setNumLocale(pc);
    // The second family: layouts B (firmware 2.00 or later at 120 V) and C, four counts.
    ExportOptions all{QStringLiteral("x"), true, false, true, true};
    link::UnitState u = firstFamily();
    u.deviceModel = 1;
    u.firmwareVersion = QStringLiteral("2.00");
    const QByteArray b = reports::exportText(all, u, core::DataTable(), now(), false);
    EXPECT_TRUE(b.contains("Date,Time,Line Voltage,N-G Voltage\r\n03/07/24,09:05:41,121,0\r\n")) << b.toStdString();
    EXPECT_TRUE(b.contains("Date,Time,Surge,Over Voltage Record,Under Voltage Record,Power Outage\r\n03/07/24,09:05:41,1,3,4,6\r\n"));
    EXPECT_TRUE(b.endsWith(kEventHead));
    u.voltageRating = 240;
    EXPECT_TRUE(reports::exportText(all, u, core::DataTable(), now(), false).contains("Date,Time,Line Voltage\r\n03/07/24,09:05:41,121\r\n"));
}

TEST(Export, FailuresKeepTheFileAndSayWhy) {
    loadEnglish();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept\r\n");
    }
    int connects = 0, disconnects = 0;
    bool unit = false;
    reports::ExportServices s;
    s.connect = [&] { ++connects; return unit; };
    s.disconnect = [&] { ++disconnects; };
    s.download = [](core::DataTable& ts) { ts = events(1); return true; };
    s.measure = [] { return true; };
    s.now = now;
    link::UnitState state = firstFamily();

    // No unit: non-zero, one line naming the device and why, the file as it
    // was, the link released. A message the connection showed or the link's
    // own words give the reason, without their full stop before the "; ".
    s.device = [] { return QStringLiteral("/dev/ttyUSB4"); };
    QString shown, noAnswer;
    s.connect = [&] {
        ++connects;
        if (!shown.isEmpty()) platform::ui().message(shown);
        return unit;
    };
    s.noAnswer = [&] { return noAnswer; };
    struct NoUnit { const char* shown; const char* noAnswer; const char* says; };
    const NoUnit noUnits[] = {
        {"", "", "zbdt: export failed: no unit answered on /dev/ttyUSB4 at either baud rate; nothing was written to "},
        {"", "No unit answered on /dev/ttyUSB4 at 115200 or 9600 baud.",
         "zbdt: export failed: No unit answered on /dev/ttyUSB4 at 115200 or 9600 baud; nothing was written to "},
        {"COM Error: Error (25): CommOpen (tcgetattr) - Inappropriate ioctl for device: /dev/ttyUSB4 is not a "
         "serial port (a device that is not a terminal).", "",
         "device: /dev/ttyUSB4 is not a serial port (a device that is not a terminal); nothing was written to "},
    };
    for (const NoUnit& c : noUnits) {
        SCOPED_TRACE(c.says);
        shown = QLatin1String(c.shown);
        noAnswer = QLatin1String(c.noAnswer);
        const int before = disconnects;
        const auto r = reports::commandLineExport({"/o", file, "-a"}, state, s);
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_FALSE(r.message.contains(QLatin1Char('\n')));
        EXPECT_TRUE(r.message.startsWith(QLatin1String("zbdt: export failed: ")));
        EXPECT_TRUE(r.message.endsWith(QLatin1String(c.says) + file)) << r.message;
        EXPECT_FALSE(r.message.contains(QLatin1String(".;"))) << r.message;
        EXPECT_EQ(readFile(file), "kept\r\n");
        EXPECT_EQ(disconnects, before + 1);
    }
    shown.clear();
    reports::ExportResult r;

    // A missing folder fails before the unit is asked; so do bad arguments.
    r = reports::commandLineExport({"/o", dir.filePath(QStringLiteral("nowhere/out.txt"))}, state, s);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.message.contains(QLatin1String("does not exist")));
    EXPECT_EQ(reports::commandLineExport({"/o"}, state, s).exitCode, 2);
    EXPECT_EQ(connects, int(std::size(noUnits)));

    // With a unit: -a appends the rows only; -a on a missing file writes it whole.
    unit = true;
    ExportOptions o{file, true, true, false, true};
    r = reports::commandLineExport({"/o", file, "-a", "-t", "-c"}, state, s);
    EXPECT_EQ(r.exitCode, 0) << r.message.toStdString();
    EXPECT_EQ(readFile(file), "kept\r\n" + reports::exportText(o, state, events(1), now(), true));
    const QString fresh = dir.filePath(QStringLiteral("fresh.txt"));
    EXPECT_EQ(reports::commandLineExport({"/o", fresh, "-a", "-t", "-c"}, state, s).exitCode, 0);
    EXPECT_EQ(readFile(fresh), reports::exportText(o, state, events(1), now(), false));
}

// The unit failing in the middle (the download or the measurement cycle) and
// a disk that fills part-way: each a non-zero exit with one line naming what
// failed, and the file, appended to or not, as it was.
TEST(Export, AFailureMidwayWritesNothing) {
    loadEnglish();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.txt"));
    const QByteArray old = "03/07/2024 09:05:41\r\nkept\r\n";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    bool downloads = true, measures = true;
    int disconnects = 0;
    reports::ExportServices s;
    s.connect = [] { return true; };
    s.disconnect = [&] { ++disconnects; };
    s.download = [&](core::DataTable& ts) {
        ts = events(3);
        if (!downloads) platform::ui().message(QStringLiteral("Read error:\nthe line hung up"));
        return downloads;
    };
    s.measure = [&] { return measures; };
    s.now = now;
    s.device = [] { return QStringLiteral("/dev/ttyUSB4"); };
    link::UnitState state = firstFamily();

    struct Case { const char* name; bool download, measure; int limit; int code; const char* says; };
    const Case cases[] = {
        {"download", false, true, 0, 5, "the event log download failed on /dev/ttyUSB4 (Read error: the line hung up)"},
        {"measurement", true, false, 0, 5, "the measurement cycle failed on /dev/ttyUSB4"},
        {"full disk", true, true, 100, 3, "File too large"},
    };
    for (const Case& c : cases) {
        for (const QStringList& args : {QStringList{"/o", file}, QStringList{"/o", file, "-a"}}) {
            SCOPED_TRACE(c.name + args.join(' ').toStdString());
            downloads = c.download;
            measures = c.measure;
            reports::ExportResult r;
            {
                std::optional<testfix::WriteLimit> full;
                if (c.limit) full.emplace(c.limit);
                r = reports::commandLineExport(args, state, s);
            }
            EXPECT_EQ(r.exitCode, c.code);
            EXPECT_TRUE(r.message.startsWith(QLatin1String("zbdt: export failed: "))) << r.message;
            EXPECT_TRUE(r.message.contains(QLatin1String(c.says))) << r.message;
            EXPECT_TRUE(r.message.endsWith(QStringLiteral("nothing was written to ") + file) || c.code == 3)
                << r.message;
            EXPECT_FALSE(r.message.contains(QLatin1Char('\n')));
            EXPECT_TRUE(r.warning.isEmpty());
            EXPECT_EQ(readFile(file), old);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});
        }
    }
    EXPECT_EQ(disconnects, 6);

    // Words that are no option: the same file and exit status as without
    // them, and a warning naming them.
    downloads = measures = true;
    const QString a = dir.filePath(QStringLiteral("a.txt")), b = dir.filePath(QStringLiteral("b.txt"));
    const reports::ExportResult plain = reports::commandLineExport({"/o", a, "-m"}, state, s);
    const reports::ExportResult extra = reports::commandLineExport({"/o", b, "-m", "extra"}, state, s);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(extra.exitCode, 0);
    EXPECT_EQ(readFile(a), readFile(b));
    EXPECT_TRUE(plain.warning.isEmpty());
    EXPECT_EQ(extra.warning, reports::ignoredWordsWarning({"extra"}));
    EXPECT_TRUE(extra.message.isEmpty());
}

namespace {

// Services of a unit that always answers, with two events.
reports::ExportServices answeringUnit() {
    reports::ExportServices s;
    s.connect = [] { return true; };
    s.disconnect = [] {};
    s.download = [](core::DataTable& ts) { ts = events(2, {4, 32}, {96, 7}); return true; };
    s.measure = [] { return true; };
    s.now = now;
    s.device = [] { return QStringLiteral("/dev/ttyUSB4"); };
    return s;
}

// Sets how long a writer waits for a file's lock, and puts it back.
struct LockWait {
    explicit LockWait(int ms) { core::AtomicFile::lockWaitMs = ms; }
    ~LockWait() { core::AtomicFile::lockWaitMs = kept; }
    int kept = core::AtomicFile::lockWaitMs;
};

QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Writers of one file take turns. While another writer (here a save of this
// process) holds the file, an append waits: once the other's file is in
// place it appends to that, so neither loses the other's rows. A writer that
// holds on for longer than the wait ends the export with 3 and one line
// naming the file and who holds it, the file as it was.
TEST(Export, WritersOfOneFileTakeTurns) {
    loadEnglish();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept\r\n");
    }
    const reports::ExportServices s = answeringUnit();
    link::UnitState state = firstFamily();

    {
        LockWait wait(60000);
        std::promise<void> holding;
        std::thread other([&] {
            core::AtomicFile save;
            if (!save.open(file)) return holding.set_value();
            holding.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            save.write("other\r\n");
            save.commit();
        });
        holding.get_future().wait();
        const reports::ExportResult r = reports::commandLineExport({"/o", file, "-a", "-m"}, state, s);
        other.join();
        EXPECT_EQ(r.exitCode, 0) << r.message.toStdString();
        EXPECT_EQ(readFile(file), "other\r\n" + kMeasRow);
    }

    const QByteArray before = readFile(file);
    LockWait wait(300);
    core::AtomicFile holder;
    ASSERT_TRUE(holder.open(file));
    for (const QStringList& args : {QStringList{"/o", file, "-a", "-m"}, QStringList{"/o", file}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const reports::ExportResult r = reports::commandLineExport(args, state, s);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("zbdt: export failed: cannot write ") + file + QStringLiteral(": ")))
            << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("%1 (process %2) is writing it")
                                           .arg(QLatin1String(program_invocation_short_name))
                                           .arg(::getpid())))
            << r.message.toStdString();
        EXPECT_FALSE(r.message.contains(QLatin1Char('\n')));
        EXPECT_EQ(readFile(file), before);
    }
    holder.discard();
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"out.txt"});
}

namespace {

// What happens at the rename of the export's file: a signal arrives there.
int renameThenSignal(const char* from, const char* to) {
    const int r = ::rename(from, to);
    ::raise(SIGTERM);
    return r;
}
int signalAndFailRename(const char*, const char*) {
    ::raise(SIGTERM);
    errno = EXDEV;
    return -1;
}
int closeThenSignal(int fd) {
    const int r = ::close(fd);
    ::raise(SIGTERM);
    return r;
}

} // namespace

// A signal that ends the export around the rename of its file, in a child
// process that handles the ending signals as the program does: 128 + the
// signal only with the old file as it was; once the new file is in place,
// exit 0. Nothing is left beside the file.
TEST(Export, ASignalAtTheRenameEndsAsTheFileStands) {
    loadEnglish();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.txt"));
    const QByteArray old = "old\r\n";
    const struct {
        const char* name;
        core::AtomicFile::RenameCall rename;
        core::AtomicFile::FdCall close;
        int code;
        bool replaced;
    } cases[] = {
        {"before the rename", ::rename, closeThenSignal, 128 + SIGTERM, false},
        {"at a rename that fails", signalAndFailRename, ::close, 128 + SIGTERM, false},
        {"at a rename that succeeds", renameThenSignal, ::close, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            core::removeTempFileOnSignals();
            core::AtomicFile::renameCall = c.rename;
            core::AtomicFile::closeCall = c.close;
            link::UnitState state = firstFamily();
            ::_exit(reports::commandLineExport({"/o", file, "-a", "-m"}, state, answeringUnit()).exitCode);
        }
        int status = 0;
        for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
            if (waited == 6000) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                FAIL() << "the child did not end";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        EXPECT_EQ(readFile(file), c.replaced ? old + kMeasRow : old);
        EXPECT_EQ(folderEntries(dir.path()), QStringList{"out.txt"});
    }
}
