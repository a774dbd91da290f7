// The command-line export run as the real program against the simulated unit
// of both families, and against no unit at all.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/watchdog.h"
#include "reports/reportstest.h"
#include "tools/unitsim/unitsim.h"

using namespace reportstest;

namespace {

struct ProgramRun {
    int code;
    QByteArray err;
};

// The program itself, started from a copy of its folder with COM1 on the
// simulated unit (or on nothing).
ProgramRun runProgram(const QTemporaryDir& dir, const QStringList& args, const QString& com1) {
    const QString bin = QStringLiteral(ZB_BIN_DIR);
    if (!QFile::exists(dir.filePath(QStringLiteral("zbdt")))) {
        for (const QString program : {QStringLiteral("zbdt"), QStringLiteral("zbdt-cli")}) {
            QFile::copy(bin + "/" + program, dir.filePath(program));
            QFile::setPermissions(dir.filePath(program), QFile::permissions(bin + "/" + program));
        }
        QFile::copy(bin + "/EN.dictionary", dir.filePath(QStringLiteral("EN.dictionary")));
        QDir().mkpath(dir.filePath(QStringLiteral("Fonts")));
        for (const char* f : {"LowerTQ.gif", "LowerNU.gif"})
            QFile::copy(bin + "/Fonts/" + f, dir.filePath(QStringLiteral("Fonts/")) + QLatin1String(f));
        // No driver check on a pseudo-terminal.
        QFile cfg(dir.filePath(QStringLiteral("config.txt")));
        if (cfg.open(QIODevice::WriteOnly)) cfg.write("1\r\nTrue\r\nFalse\r\nEN\r\n");
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("cfg")));
    env.insert("ZBDT_COM1", com1);
    // A busy machine may pause the program or the unit's side for longer than
    // a 100 ms reply limit: the program's limits are stretched as the
    // in-process tests' are.
    env.insert("ZBDT_REPLY_STRETCH", QString::number(testfix::kWatchdogStretch));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(dir.filePath(QStringLiteral("zbdt")), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

} // namespace

TEST(Export, TheProgramAgainstTheSimulatedUnit) {
    loadEnglish();
    QTemporaryDir dir;
    for (unitsim::Family f : {unitsim::Family::TQ, unitsim::Family::NU}) {
        unitsim::Simulator sim(unitsim::makeConfig(f));
        ASSERT_TRUE(sim.start());
        const QString out = dir.filePath(f == unitsim::Family::TQ ? QStringLiteral("tq.txt") : QStringLiteral("nu.txt"));
        const ProgramRun r = runProgram(dir, {"/o", out, "-m", "-c", "-t"}, QString::fromStdString(sim.slavePath()));
        EXPECT_EQ(r.code, 0) << r.err.constData();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
        const QList<QByteArray> lines = readFile(out).split('\n');
        ASSERT_GE(lines.size(), 13) << readFile(out).constData();
        EXPECT_TRUE(lines[6].startsWith("Date,Time,Line Voltage"));
        EXPECT_TRUE(lines[8].startsWith("Event Counts"));
        EXPECT_TRUE(lines[11].startsWith("Event Log"));
        // The event rows: the first family's log is empty here; the second
        // family's three events come newest first.
        const QList<QByteArray> rows = lines.mid(13, lines.size() - 14);
        if (f == unitsim::Family::TQ) {
            EXPECT_TRUE(rows.isEmpty());
        } else {
            ASSERT_EQ(rows.size(), 3) << readFile(out).constData();
            EXPECT_TRUE(rows[0].endsWith(",Surge,\r"));
            EXPECT_TRUE(rows[1].endsWith(",Under Voltage Record,100\r"));
            EXPECT_TRUE(rows[2].endsWith(",Power Outage,\r"));
        }
        // Appending adds the two data rows and the event rows.
        const QByteArray before = readFile(out);
        EXPECT_EQ(runProgram(dir, {"/o", out, "-m", "-c", "-t", "-a"}, QString::fromStdString(sim.slavePath())).code, 0);
        const QByteArray after = readFile(out);
        EXPECT_TRUE(after.startsWith(before));
        EXPECT_EQ(after.mid(before.size()).count("\r\n"), 2 + rows.size());
        // -a on a file that does not exist writes it whole, as without -a.
        const QString fresh = out + QStringLiteral(".fresh");
        const ProgramRun a = runProgram(dir, {"/o", fresh, "-a"}, QString::fromStdString(sim.slavePath()));
        EXPECT_EQ(a.code, 0) << a.err.constData();
        EXPECT_TRUE(a.err.isEmpty()) << a.err.constData();
        const QList<QByteArray> whole = readFile(fresh).split('\n');
        ASSERT_EQ(whole.size(), lines.size()) << readFile(fresh).constData();
        for (int i : {1, 2, 4, 5, 6, 8, 9, 11, 12}) EXPECT_EQ(whole[i], lines[i]) << i;
    }
    // No unit on the port: non-zero, one line, nothing written, an existing
    // file unchanged; a missing folder likewise.
    const QString kept = dir.filePath(QStringLiteral("kept.txt"));
    QFile k(kept);
    ASSERT_TRUE(k.open(QIODevice::WriteOnly));
    k.write("old\r\n");
    k.close();
    for (const QStringList& args : {QStringList{"/o", kept}, QStringList{"/o", kept, "-a"},
                                    QStringList{"/o", dir.filePath(QStringLiteral("no/such/out.txt"))}}) {
        const ProgramRun r = runProgram(dir, args, dir.filePath(QStringLiteral("no-such-port")));
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.code, -1);
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.err.startsWith("zbdt: export failed: ")) << r.err.constData();
    }
    EXPECT_EQ(readFile(kept), "old\r\n");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("no"))));
}
