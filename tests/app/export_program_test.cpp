// The command-line export run as the real program against the simulated unit
// of both families, and against no unit at all.
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <optional>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/watchdog.h"
#include "common/writelimit.h"
#include "reports/reportstest.h"
#include "tools/unitsim/unitsim.h"

using namespace reportstest;

namespace {

struct ProgramRun {
    int code;
    QByteArray err;
};

// A copy of the program's folder, made once.
void prepareFolder(const QTemporaryDir& dir) {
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
}

// The program's environment: no display, its configuration in the folder
// copy, COM1 on `com1`.
QProcessEnvironment programEnvironment(const QTemporaryDir& dir, const QString& com1) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("cfg")));
    env.insert("ZBDT_COM1", com1);
    // A busy machine may pause the program or the unit's side for longer than
    // a 100 ms reply limit: the program's limits are stretched as the
    // in-process tests' are.
    env.insert("ZBDT_REPLY_STRETCH", QString::number(testfix::kWatchdogStretch));
    return env;
}

// The program itself, started from that copy with COM1 on the simulated unit
// (or on nothing); with `writeLimit`, no file the program writes may grow
// past that many bytes.
std::unique_ptr<QProcess> startProgram(const QTemporaryDir& dir, const QStringList& args, const QString& com1,
                                       rlim_t writeLimit = 0, const std::function<void()>& inChild = {}) {
    prepareFolder(dir);
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(programEnvironment(dir, com1));
    p->setWorkingDirectory(dir.path());
    p->setChildProcessModifier([writeLimit, inChild] {
        if (writeLimit) testfix::applyWriteLimit(writeLimit);
        if (inChild) inChild();
    });
    p->start(dir.filePath(QStringLiteral("zbdt")), args);
    return p;
}

ProgramRun finish(QProcess& p) {
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

ProgramRun runProgram(const QTemporaryDir& dir, const QStringList& args, const QString& com1) {
    return finish(*startProgram(dir, args, com1));
}

void writeOld(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The program started with its arguments as bytes (a file name need not be
// text, and QProcess would pass text), from the folder copy as
// startProgram does, its stderr on a pipe. With `traced` the child asks to
// be traced first, so it stops at its exec.
struct RawChild {
    pid_t pid = -1;
    int errFd = -1;
};

// `com1Bytes`, when given, is COM1's device as bytes in place of `com1`.
RawChild spawnRaw(const QTemporaryDir& dir, const std::vector<QByteArray>& args, const QString& com1, bool traced,
                  const QByteArray& com1Bytes = {}) {
    prepareFolder(dir);
    const QProcessEnvironment env = programEnvironment(dir, com1);
    // Everything the child needs is made before the fork.
    std::vector<QByteArray> envBytes, argBytes{QFile::encodeName(dir.filePath(QStringLiteral("zbdt")))};
    for (const QString& e : env.toStringList())
        envBytes.push_back(!com1Bytes.isEmpty() && e.startsWith(QLatin1String("ZBDT_COM1=")) ? "ZBDT_COM1=" + com1Bytes
                                                                                             : QFile::encodeName(e));
    argBytes.insert(argBytes.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    for (QByteArray& e : envBytes) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(dir.path());
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 2);
        if (::chdir(folder.constData()) != 0) ::_exit(125);
        if (traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// Waits for the child's end: its exit code (-1 when a signal ended it) and stderr.
ProgramRun finishRaw(const RawChild& c) {
    int status = 0;
    while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {}
    QByteArray err;
    char buf[4096];
    for (ssize_t n; (n = ::read(c.errFd, buf, sizeof buf)) > 0;) err.append(buf, n);
    ::close(c.errFd);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

// The export's temporary files in the folder.
QStringList tempFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Lock files and temporary files left in the folder.
QStringList leftBehind(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".*.tmp"), QStringLiteral(".*.lock")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

// A first-family unit whose replies take the line's real time, with `n`
// events of one code (1 a power outage, 32 a surge) in its log.
unitsim::Config pacedUnit(int n, uint8_t code) {
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ);
    cfg.shaping.pace = true;
    for (int i = 0; i < n; ++i) cfg.state.tsRecords.push_back({code, std::time_t(1703980800 + i * 5000), 0});
    return cfg;
}

// Waits until the unit has been asked for its event log (or the program has ended).
bool downloadStarted(const unitsim::Simulator& sim, QProcess& p) {
    for (int i = 0; i < 12000 && p.state() != QProcess::NotRunning; ++i) {
        for (const unitsim::CommandRecord& c : sim.commands())
            if (c.command == "gE") return true;
        ::usleep(10000);
    }
    return false;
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

// The unit failing in the middle of an export (hanging up or falling silent
// during the event-log download, a measurement that gets no answer) and a
// disk that fills part-way: each a non-zero exit with one line on stderr
// naming what failed (and the device), the existing file byte for byte as
// it was, appended to or not, and no temporary file left. The runs go on at
// once, each on a unit of its own.
TEST(Export, TheProgramWritesNothingWhenTheUnitOrTheDiskFails) {
    loadEnglish();
    QTemporaryDir dir;
    struct Case {
        const char* name;
        unitsim::Fault fault;
        QStringList options;
        rlim_t writeLimit;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"hang-up", {unitsim::FaultKind::HangUp, "gE"}, {}, 0, 5, "the event log download failed on "},
        {"silence", {unitsim::FaultKind::DropLine, "gE"}, {"-a"}, 0, 5, "the event log download failed on "},
        {"measurement", {unitsim::FaultKind::Silence, "g4"}, {"-a", "-m"}, 0, 5, "the measurement cycle failed on "},
        {"full disk", {}, {}, 200, 3, "File too large"},
        {"full disk, appending", {}, {"-a"}, 200, 3, "File too large"},
        // The append copies the old file in pieces: the disk fills in the
        // middle of that copy.
        {"full disk amid a long file, appending", {}, {"-a", "-m"}, 1000000, 3, "File too large"},
    };
    const QByteArray small = QByteArray("03/07/2024 09:05:41\r\n") + QByteArray(150, 'k') + "\r\n";
    QByteArray longFile = small;
    while (longFile.size() < 1500000) longFile += "03/07/24,09:05:41,120.00,1.5000,152,0.500,60.00,0.953,1.414,12.5000\r\n";
    const auto oldOf = [&](const Case& c) { return c.writeLimit > small.size() ? longFile : small; };
    prepareFolder(dir);  // copied before any limit
    std::vector<std::unique_ptr<unitsim::Simulator>> sims;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const Case& c : cases) {
        sims.push_back(std::make_unique<unitsim::Simulator>(unitsim::makeConfig(unitsim::Family::TQ)));
        ASSERT_TRUE(sims.back()->start());
        sims.back()->setFault(c.fault);
        const QString out = dir.filePath(QLatin1String(c.name) + QStringLiteral(".txt"));
        writeOld(out, oldOf(c));
        runs.push_back(startProgram(dir, QStringList{"/o", out} + c.options,
                                    QString::fromStdString(sims.back()->slavePath()), c.writeLimit));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const ProgramRun r = finish(*runs[i]);
        EXPECT_EQ(r.code, c.code) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.err.startsWith("zbdt: export failed: ")) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
        if (c.code == 5) EXPECT_TRUE(r.err.contains(QByteArray(sims[i]->slavePath().c_str()))) << r.err.constData();
        EXPECT_TRUE(readFile(dir.filePath(QLatin1String(c.name) + QStringLiteral(".txt"))) == oldOf(c));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

// No unit to export from: exit status 4 and one line naming the device the
// program tried, with the link's reason and no stray full stop before the "; ".
TEST(Export, TheProgramNamesTheDeviceNoUnitAnswersOn) {
    loadEnglish();
    QTemporaryDir dir;
    unitsim::Simulator silent(unitsim::makeConfig(unitsim::Family::TQ));
    ASSERT_TRUE(silent.start());
    silent.setFault({unitsim::FaultKind::Silence, ""});
    const QByteArray pty(silent.slavePath().c_str());
    struct Case { QString com1; QByteArray says; };
    const Case cases[] = {
        {QString::fromLatin1(pty), "No unit answered on " + pty + " at 115200 or 9600 baud; nothing was written to "},
        {QStringLiteral("/dev/zero"), "/dev/zero is not a serial port (a device that is not a terminal); nothing was written to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com1.toStdString());
        const QString out = dir.filePath(QStringLiteral("out.txt"));
        const ProgramRun r = runProgram(dir, {"/o", out}, c.com1);
        EXPECT_EQ(r.code, 4) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.err.startsWith("zbdt: export failed: ")) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
        EXPECT_FALSE(r.err.contains(".;")) << r.err.constData();
        EXPECT_FALSE(QFile::exists(out));
    }
}

// Words that are no option change neither the exit status nor the file; one
// warning line names them.
TEST(Export, TheProgramIgnoresWordsThatAreNoOption) {
    loadEnglish();
    QTemporaryDir dir;
    unitsim::Simulator sim(unitsim::makeConfig(unitsim::Family::TQ));
    ASSERT_TRUE(sim.start());
    const QString com1 = QString::fromStdString(sim.slavePath());
    const QString plain = dir.filePath(QStringLiteral("plain.txt")), extra = dir.filePath(QStringLiteral("extra.txt"));
    const ProgramRun a = runProgram(dir, {"/o", plain, "-t"}, com1);
    const ProgramRun b = runProgram(dir, {"/o", extra, "extra", "-t", "x-m-c"}, com1);
    EXPECT_EQ(a.code, 0) << a.err.constData();
    EXPECT_TRUE(a.err.isEmpty()) << a.err.constData();
    EXPECT_EQ(b.code, 0) << b.err.constData();
    EXPECT_EQ(b.err, "zbdt: warning: ignored \"extra\", \"x-m-c\" (the options are -t, -a, -m and -c)\n");
    // The same file but for the time it was written (its first line).
    const QByteArray fa = readFile(plain), fb = readFile(extra);
    ASSERT_FALSE(fa.isEmpty());
    EXPECT_EQ(fa.mid(fa.indexOf('\n')), fb.mid(fb.indexOf('\n')));
}

// A file name is the bytes given: a name that is not UTF-8 is written (and
// appended to) as itself beside the file its lossy decoding would name,
// which stays as it was; a failure line names it as given.
TEST(Export, AFileNameIsTheBytesGiven) {
    loadEnglish();
    QTemporaryDir dir;
    prepareFolder(dir);
    unitsim::Simulator sim(unitsim::makeConfig(unitsim::Family::TQ));
    ASSERT_TRUE(sim.start());
    const QString com1 = QString::fromStdString(sim.slavePath());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QByteArray folder = QFile::encodeName(dir.path()) + "/out/";
    const QByteArray decoy = folder + "victim\xef\xbf\xbd.csv", named = folder + "victim\xff.csv";
    writeOld(QFile::decodeName(decoy), "decoy\r\n");
    const auto bytesOf = [](const QByteArray& path) {
        QByteArray out;
        const int fd = ::open(path.constData(), O_RDONLY);
        char buf[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, n);
        if (fd >= 0) ::close(fd);
        return out;
    };

    const ProgramRun r = finishRaw(spawnRaw(dir, {"/o", "out/victim\xff.csv", "-m"}, com1, false));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    const QByteArray written = bytesOf(named);
    EXPECT_EQ(written.count("\r\n"), 8) << written.constData();
    EXPECT_TRUE(written.contains("\r\nDate,Time,Line Voltage")) << written.constData();
    const ProgramRun a = finishRaw(spawnRaw(dir, {"/o", "out/victim\xff.csv", "-m", "-a"}, com1, false));
    EXPECT_EQ(a.code, 0) << a.err.constData();
    EXPECT_TRUE(bytesOf(named).startsWith(written));
    EXPECT_EQ(bytesOf(named).count("\r\n"), 9);
    EXPECT_EQ(bytesOf(decoy), "decoy\r\n");
    // Qt lists such a name as the decoy's, so the folder is read as bytes.
    int names = 0;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) names += e->d_name[0] != '.';
        ::closedir(d);
    }
    EXPECT_EQ(names, 2);

    const ProgramRun failed = finishRaw(spawnRaw(dir, {"/o", "out/victim\xff.csv", "-m"},
                                                 dir.filePath(QStringLiteral("no-such-port")), false));
    EXPECT_EQ(failed.code, 4);
    EXPECT_TRUE(failed.err.contains("out/victim\xff.csv")) << failed.err.toHex().constData();
    ::unlink(named.constData());   // QTemporaryDir cannot name it
}

// A failure names what stopped it, the whole name as given: a link (to a
// file or to nothing) or a folder standing at the lock file's name is named
// with what it is, and it, what it leads to and the file keep every byte;
// a device or a pipe as the file (/dev/null, /dev/stdout, which is a pipe
// here) is refused as not a regular file before the unit is asked; a folder
// that does not exist is printed with the bytes of its name that are no
// UTF-8.
TEST(Export, AFailureNamesWhatStoppedIt) {
    loadEnglish();
    QTemporaryDir dir;
    prepareFolder(dir);
    unitsim::Simulator sim(unitsim::makeConfig(unitsim::Family::TQ));
    ASSERT_TRUE(sim.start());
    const QString com1 = QString::fromStdString(sim.slavePath());
    const QString file = dir.filePath(QStringLiteral("F3")), lock = dir.filePath(QStringLiteral(".F3.lock"));
    const QString victim = dir.filePath(QStringLiteral("victim"));
    writeOld(victim, "victim\r\n");
    const struct { const char* what; std::function<void()> make; const char* says; } inTheWay[] = {
        {"a link to a file", [&] { QFile::link(victim, lock); }, "is a symbolic link"},
        {"a link to nothing", [&] { QFile::link(dir.filePath(QStringLiteral("nowhere")), lock); }, "is a symbolic link"},
        {"a folder", [&] { QDir().mkdir(lock); }, "is a folder"},
    };
    for (const auto& c : inTheWay) {
        SCOPED_TRACE(c.what);
        writeOld(file, "old\r\n");
        c.make();
        for (const QStringList& args : {QStringList{"/o", file, "-m"}, QStringList{"/o", file, "-m", "-a"}}) {
            const ProgramRun r = runProgram(dir, args, com1);
            EXPECT_EQ(r.code, 3);
            EXPECT_EQ(r.err, QStringLiteral("zbdt: export failed: cannot write %1: its lock file %2 %3\n")
                                 .arg(file, lock, QLatin1String(c.says))
                                 .toUtf8());
        }
        EXPECT_EQ(readFile(file), "old\r\n");
        EXPECT_EQ(readFile(victim), "victim\r\n");
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nowhere"))));
        EXPECT_TRUE(QFileInfo(lock).isSymLink() || QFileInfo(lock).isDir());
        if (QFileInfo(lock).isSymLink()) QFile::remove(lock);
        else QDir().rmdir(lock);
        EXPECT_TRUE(tempFiles(dir.path()).isEmpty());
    }

    for (const char* device : {"/dev/null", "/dev/stdout"}) {
        SCOPED_TRACE(device);
        sim.clearLog();
        auto p = startProgram(dir, {"/o", QLatin1String(device), "-m"}, com1);
        const ProgramRun r = finish(*p);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.err, "zbdt: export failed: cannot replace " + QByteArray(device) + ": it is not a regular file\n");
        EXPECT_TRUE(p->readAllStandardOutput().isEmpty());
        EXPECT_TRUE(sim.commands().empty());   // refused before the unit is asked
    }

    const ProgramRun r = finishRaw(spawnRaw(dir, {"/o", "nodir\xff/f.txt", "-m"}, com1, false));
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "zbdt: export failed: cannot write nodir\xff/f.txt: the folder " + QFile::encodeName(dir.path()) +
                         "/nodir\xff does not exist\n")
        << r.err.toHex().constData();
}

// A folder where the file may be written but no file created (a root folder
// of mode 755 holding a file of mode 666, the export run by another user;
// as a user, a folder of its own it may not write): the line gives the
// reason the file beside it could not be created, "Permission denied", and
// the file keeps its bytes.
TEST(Export, AFolderWhereNoFileCanBeCreatedSaysSo) {
    loadEnglish();
    QTemporaryDir dir;
    prepareFolder(dir);
    const bool root = ::geteuid() == 0;
    unitsim::Simulator sim(unitsim::makeConfig(unitsim::Family::TQ));
    ASSERT_TRUE(sim.start());
    const QString com1 = QString::fromStdString(sim.slavePath());
    const QString folder = dir.filePath(QStringLiteral("d"));
    ASSERT_TRUE(QDir().mkdir(folder));
    writeOld(folder + QStringLiteral("/f.txt"), "old\r\n");
    const QByteArray f = QFile::encodeName(folder + QStringLiteral("/f.txt"));
    ASSERT_EQ(::chmod(f.constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), root ? 0755 : 0555), 0);
    std::function<void()> asAnotherUser;
    if (root) {
        // The other user reaches the program, its folder and the unit.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(sim.slavePath().c_str(), 0666), 0);
        asAnotherUser = [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(120);
        };
    }
    auto p = startProgram(dir, {"/o", QStringLiteral("d/f.txt"), "-m"}, com1, 0, asAnotherUser);
    const ProgramRun r = finish(*p);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(r.code, 3) << r.err.constData();
    EXPECT_EQ(r.err, "zbdt: export failed: cannot create a file beside d/f.txt: Permission denied\n");
    EXPECT_EQ(readFile(folder + QStringLiteral("/f.txt")), "old\r\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"f.txt"});
}

// SIGINT, SIGTERM or SIGHUP while the export's file is being written: the
// program is held (traced) as it syncs its temporary file, the signal comes,
// and it ends with 128 + the signal, the temporary file and the lock file
// gone and the old file byte for byte.
TEST(Export, AnInterruptedExportRemovesItsTemporaryFile) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the trace reads x86-64 registers";
#else
    loadEnglish();
    QTemporaryDir dir;
    prepareFolder(dir);
    unitsim::Simulator sim(unitsim::makeConfig(unitsim::Family::TQ));
    ASSERT_TRUE(sim.start());
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    const QByteArray old = "old contents\r\n";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        writeOld(out, old);
        const RawChild c = spawnRaw(dir, {"/o", QFile::encodeName(out), "-m"}, QString::fromStdString(sim.slavePath()), true);
        ASSERT_GT(c.pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 126) {
            ::close(c.errFd);
            GTEST_SKIP() << "this system does not let a test trace the program it starts";
        }
        ASSERT_TRUE(WIFSTOPPED(status));   // at its exec
        ASSERT_EQ(::ptrace(PTRACE_SETOPTIONS, c.pid, nullptr,
                           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL), 0);
        // Runs the program a system call at a time until it enters fsync with
        // its temporary file beside the target.
        bool held = false;
        int pass = 0;
        while (!held) {
            ASSERT_EQ(::ptrace(PTRACE_SYSCALL, c.pid, nullptr, reinterpret_cast<void*>(intptr_t(pass))), 0);
            ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
            ASSERT_TRUE(WIFSTOPPED(status)) << "the program ended before its file was synced";
            pass = 0;
            if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
                user_regs_struct regs{};
                ASSERT_EQ(::ptrace(PTRACE_GETREGS, c.pid, nullptr, &regs), 0);
                const bool entering = long(regs.rax) == -ENOSYS;
                held = entering && regs.orig_rax == SYS_fsync && !tempFiles(dir.path()).isEmpty();
            } else if ((status >> 16) == 0) {
                pass = WSTOPSIG(status);   // the program's own signals go on to it
            }
        }
        EXPECT_EQ(tempFiles(dir.path()).size(), 1);
        ASSERT_EQ(::kill(c.pid, sig), 0);
        ASSERT_EQ(::ptrace(PTRACE_DETACH, c.pid, nullptr, nullptr), 0);
        const ProgramRun r = finishRaw(c);
        EXPECT_EQ(r.code, 128 + sig) << r.err.constData();
        EXPECT_TRUE(leftBehind(dir.path()).isEmpty()) << leftBehind(dir.path()).join(' ').toStdString();
        EXPECT_EQ(readFile(out), old);
    }
#endif
}

// A device named in ZBDT_COM1 is the bytes given: a name that is not UTF-8
// opens its own unit, not the one its lossy decoding would name (a decoy
// unit behind a link of that name).
TEST(Export, ADeviceNameIsTheBytesGiven) {
    loadEnglish();
    QTemporaryDir dir;
    prepareFolder(dir);
    unitsim::Config real = unitsim::makeConfig(unitsim::Family::TQ), decoy = real;
    real.state.userId = "REAL UNIT ";
    decoy.state.userId = "DECOY     ";
    unitsim::Simulator unit(real), other(decoy);
    ASSERT_TRUE(unit.start());
    ASSERT_TRUE(other.start());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray named = folder + "/tty\xff", lossy = folder + "/tty\xef\xbf\xbd";
    ASSERT_EQ(::symlink(unit.slavePath().c_str(), named.constData()), 0);
    ASSERT_EQ(::symlink(other.slavePath().c_str(), lossy.constData()), 0);
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    const ProgramRun r = finishRaw(spawnRaw(dir, {"/o", QFile::encodeName(out), "-m"}, QString(), false, named));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(readFile(out).contains("\r\nID: REAL UNIT \r\n")) << readFile(out).constData();
    EXPECT_TRUE(other.commands().empty());
    ::unlink(named.constData());   // QTemporaryDir cannot name it
}

// A unit whose user ID holds control characters (set by other means): the
// export's header states it on its one line, each control character shown
// as a blank, so the file keeps its form (the column line is line 7).
TEST(Export, AnIdWithControlCharactersStaysOnItsLine) {
    loadEnglish();
    QTemporaryDir dir;
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ);
    cfg.state.userId = "AB\nCD\t\x01\x7f" "EF";
    unitsim::Simulator sim(cfg);
    ASSERT_TRUE(sim.start());
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    const ProgramRun r = runProgram(dir, {"/o", out, "-m"}, QString::fromStdString(sim.slavePath()));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    const QList<QByteArray> lines = readFile(out).split('\n');
    ASSERT_GE(lines.size(), 8) << readFile(out).constData();
    EXPECT_EQ(lines[1], QByteArray("ID: AB CD   EF\r"));
    EXPECT_TRUE(lines[6].startsWith("Date,Time,Line Voltage")) << readFile(out).constData();
}

// A target whose folder cannot be examined (a part of its path is a file, a
// path or a name past the system's length limits) fails at once, before
// the unit is asked, with the system's reason; only a folder that is not
// there is said not to exist.
TEST(Export, AFolderThatCannotBeExaminedGivesTheSystemsReason) {
    loadEnglish();
    QTemporaryDir dir;
    writeOld(dir.filePath(QStringLiteral("plain.txt")), "x\r\n");
    const QString longFolder = dir.filePath(QString(5000, QLatin1Char('d')) + QStringLiteral("/out.txt"));
    const struct { QString file; const char* says; } cases[] = {
        {dir.filePath(QStringLiteral("plain.txt/sub/out.txt")), "/plain.txt/sub cannot be examined: Not a directory"},
        {dir.filePath(QStringLiteral("plain.txt/out.txt")), "/plain.txt is not a folder"},
        {longFolder, "cannot be examined: File name too long"},
        {dir.filePath(QString(300, QLatin1Char('n'))), ": File name too long"},
        {dir.filePath(QStringLiteral("missing/out.txt")), "/missing does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const ProgramRun r = runProgram(dir, {"/o", c.file}, dir.filePath(QStringLiteral("no-such-port")));
        EXPECT_EQ(r.code, 3) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.err.startsWith("zbdt: export failed: cannot write ")) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
    }
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("plain.txt"))), "x\r\n");
}

// Every name and word the export prints stays on its line: control
// characters are escaped, anything else (two blanks, a backslash) is
// printed as given.
TEST(Export, MessagesStayOneLine) {
    loadEnglish();
    QTemporaryDir dir;
    const QString noPort = dir.filePath(QStringLiteral("no-such-port"));
    const QByteArray folder = QFile::encodeName(dir.path());
    const struct { QStringList args; QString com1; int code; QByteArray says; } cases[] = {
        {{"/o", dir.filePath(QStringLiteral("new\nfolder/out.txt"))}, noPort, 3, "/new\\nfolder/out.txt: the folder "},
        {{"/o", dir.filePath(QStringLiteral("out\n.txt"))}, noPort, 4, "nothing was written to " + folder + "/out\\n.txt\n"},
        {{"/o", dir.filePath(QStringLiteral("out.txt"))}, dir.filePath(QStringLiteral("no\nport")), 4,
         folder + "/no\\nport does not exist"},
        {{"/o", dir.filePath(QStringLiteral("a/out.txt")), "ex  tra", "a\tb\nc", "\x1b[31m", "back\\slash"}, noPort, 3,
         "zbdt: warning: ignored \"ex  tra\", \"a\\tb\\nc\", \"\\x1b[31m\", \"back\\slash\" (the options are"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says.constData());
        const ProgramRun r = runProgram(dir, c.args, c.com1);
        EXPECT_EQ(r.code, c.code) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), c.args.size() > 2 ? 2 : 1) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
    }
}

// A unit whose line hangs up while it is being identified (at the first
// question or a later one): the one line says the line hung up and names
// the device, not that no unit answered.
TEST(Export, AHangUpDuringIdentificationIsSaid) {
    loadEnglish();
    QTemporaryDir dir;
    prepareFolder(dir);
    std::vector<std::unique_ptr<unitsim::Simulator>> sims;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const char* command : {"gN", "gO"}) {
        sims.push_back(std::make_unique<unitsim::Simulator>(unitsim::makeConfig(unitsim::Family::TQ)));
        ASSERT_TRUE(sims.back()->start());
        sims.back()->setFault({unitsim::FaultKind::HangUp, command});
        runs.push_back(startProgram(dir, {"/o", dir.filePath(QLatin1String(command) + QStringLiteral(".txt"))},
                                    QString::fromStdString(sims.back()->slavePath())));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        const ProgramRun r = finish(*runs[i]);
        const QByteArray pty(sims[i]->slavePath().c_str());
        EXPECT_EQ(r.code, 4) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.err.startsWith("zbdt: export failed: the unit could not be identified on " + pty + " ("))
            << r.err.constData();
        EXPECT_TRUE(r.err.contains(pty + " hung up")) << r.err.constData();
        EXPECT_FALSE(r.err.contains("answered")) << r.err.constData();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("g?.txt")}, QDir::Files).isEmpty());
}

// config.txt as the export reads it: blanks around a value are dropped, a
// language that is not installed, or whose dictionary is broken (empty, one
// line, random bytes), takes the one the program ships; one warning line
// names the values it could not read and the defaults taken, and the exit
// status is the export's. Only a missing or broken shipped dictionary ends
// the program, with its fatal message and 1.
TEST(Export, TheProgramSaysWhichConfigValuesItCouldNotRead) {
    loadEnglish();
    QTemporaryDir dir;
    prepareFolder(dir);
    unitsim::Simulator sim(unitsim::makeConfig(unitsim::Family::TQ));
    ASSERT_TRUE(sim.start());
    const QString com1 = QString::fromStdString(sim.slavePath());
    const QString config = dir.filePath(QStringLiteral("config.txt"));
    const QByteArray where = "zbdt: warning: config.txt (" + QFile::encodeName(config) + "): ";
    const QString de = dir.filePath(QStringLiteral("DE.dictionary"));
    QByteArray noise(4000, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    noise.replace('\n', '\v');
    const QByteArray broken = "line 4 of config.txt (\"DE\") names a language whose dictionary DE.dictionary cannot be "
                              "used (";
    // An extra language's dictionary that is there but broken counts as not
    // installed: the same one line, naming the file and why.
    const struct { QByteArray bytes; std::optional<QByteArray> dictionary; QByteArray warning; } cases[] = {
        {"1 \r\nTrue\r\n False\r\nEN \t;Language\r\n", {}, ""},
        {"1\r\nTrue\r\nFalse\r\nXX\r\n", {},
         "line 4 of config.txt (\"XX\") names a language whose dictionary is not installed: language EN taken"},
        {"1x\r\nMaybe\r\nFalse\r\nEN\r\n", {},
         "line 1 of config.txt (\"1x\") is read as COM port 1; line 2 of config.txt (\"Maybe\") is neither True nor "
         "False: banner display True taken"},
        {"1\r\nTrue\r\nFalse\r\nDE\r\n", QByteArray(), broken + "the file is empty): language EN taken"},
        {"1\r\nTrue\r\nFalse\r\nDE\r\n", QByteArray("Sprache\r\n"),
         broken + "the file has 1 line, 271 are needed): language EN taken"},
        {"1\r\nTrue\r\nFalse\r\nDE\r\n", noise, broken + "the file has 1 line, 271 are needed): language EN taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.bytes + (c.dictionary ? " with a broken DE.dictionary" : "")).toStdString());
        writeOld(config, c.bytes);
        QFile::remove(de);
        if (c.dictionary) writeOld(de, *c.dictionary);
        const QString out = dir.filePath(QStringLiteral("out.txt"));
        QFile::remove(out);
        const ProgramRun r = runProgram(dir, {"/o", out, "-m"}, com1);
        EXPECT_EQ(r.code, 0) << r.err.constData();
        EXPECT_EQ(r.err, c.warning.isEmpty() ? QByteArray() : where + c.warning + "\n");
        EXPECT_TRUE(readFile(out).contains("\r\nDate,Time,Line Voltage")) << readFile(out).constData();
    }
    // The export's own exit status stays: no unit.
    writeOld(config, "1\r\nTrue\r\nFalse\r\nXX\r\n");
    const ProgramRun none = runProgram(dir, {"/o", dir.filePath(QStringLiteral("none.txt"))},
                                       dir.filePath(QStringLiteral("no-such-port")));
    EXPECT_EQ(none.code, 4) << none.err.constData();
    EXPECT_EQ(none.err.count('\n'), 2) << none.err.constData();
    EXPECT_TRUE(none.err.startsWith(where)) << none.err.constData();

    // The shipped dictionary cut short, or missing, ends the program with
    // its fatal message, whichever language config.txt names.
    const QString en = dir.filePath(QStringLiteral("EN.dictionary"));
    writeOld(en, readFile(en).left(500));
    for (const QByteArray& language : {QByteArray("EN"), QByteArray("DE")}) {
        for (bool missing : {false, true}) {
            SCOPED_TRACE((language + (missing ? ", EN.dictionary missing" : ", EN.dictionary cut short")).toStdString());
            if (missing) QFile::remove(en);
            writeOld(config, "1\r\nTrue\r\nFalse\r\n" + language + "\r\n");
            const ProgramRun fatal = runProgram(dir, {"/o", dir.filePath(QStringLiteral("fatal.txt"))}, com1);
            EXPECT_EQ(fatal.code, 1);
            EXPECT_TRUE(fatal.err.contains("Unable to locate or read dictionary file.")) << fatal.err.constData();
            EXPECT_EQ(fatal.err.count('\n'), 1) << fatal.err.constData();
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("fatal.txt"))));
        }
    }
}

// A signal the program was started with ignored (nohup, a script's background
// job) stays ignored: SIGHUP or SIGINT in the middle of the download change
// nothing, the export ends 0 with its file written. Not ignored, the same
// signal ends it with 128 + the signal and the old file as it was.
TEST(Export, ASignalIgnoredAtStartStaysIgnored) {
    loadEnglish();
    QTemporaryDir dir;
    prepareFolder(dir);
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const QByteArray old = "old contents\r\n";
    const struct { int sig; bool ignored; } cases[] = {
        {SIGHUP, true}, {SIGINT, true}, {SIGHUP, false}, {SIGINT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sig) + (c.ignored ? " ignored" : " not ignored"));
        unitsim::Simulator sim(pacedUnit(40, 1));
        ASSERT_TRUE(sim.start());
        writeOld(out, old);
        const bool ignored = c.ignored;
        auto p = startProgram(dir, {"/o", out, "-t"}, QString::fromStdString(sim.slavePath()), 0, [ignored] {
            for (int s : {SIGHUP, SIGINT}) std::signal(s, ignored ? SIG_IGN : SIG_DFL);
        });
        ASSERT_TRUE(downloadStarted(sim, *p)) << p->readAllStandardError().constData();
        ASSERT_EQ(::kill(pid_t(p->processId()), c.sig), 0);
        const ProgramRun r = finish(*p);
        if (c.ignored) {
            EXPECT_EQ(r.code, 0) << r.err.constData();
            EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
            const QByteArray written = readFile(out);
            EXPECT_TRUE(written.contains("\r\nEvent Log\r\n")) << written.constData();
            EXPECT_EQ(written.count(",Power Outage,"), 40) << written.constData();
        } else {
            EXPECT_EQ(r.code, 128 + c.sig) << r.err.constData();
            EXPECT_EQ(readFile(out), old);
        }
        EXPECT_TRUE(leftBehind(dir.path()).isEmpty()) << leftBehind(dir.path()).join(' ').toStdString();
    }
}

// Two exports appending to one file at the same moment, each from its own
// unit: both end 0 and the file holds every row of both, as many lines as
// the two run one after the other give (the second appending to what the
// first wrote).
TEST(Export, TwoExportsAppendingAtOnceKeepEveryRow) {
    loadEnglish();
    QTemporaryDir dir;
    prepareFolder(dir);
    unitsim::Simulator outages(pacedUnit(40, 1)), surges(pacedUnit(30, 32));
    ASSERT_TRUE(outages.start());
    ASSERT_TRUE(surges.start());
    const QString a = QString::fromStdString(outages.slavePath()), b = QString::fromStdString(surges.slavePath());

    const QString oneByOne = dir.filePath(QStringLiteral("one-by-one.csv"));
    for (const QString& com1 : {a, b}) {
        const ProgramRun r = runProgram(dir, {"/o", oneByOne, "-t", "-a"}, com1);
        ASSERT_EQ(r.code, 0) << r.err.constData();
    }
    const qsizetype lines = readFile(oneByOne).count("\r\n");
    EXPECT_EQ(lines, 8 + 40 + 30) << readFile(oneByOne).constData();

    const QString same = dir.filePath(QStringLiteral("same.csv"));
    auto first = startProgram(dir, {"/o", same, "-t", "-a"}, a);
    auto second = startProgram(dir, {"/o", same, "-t", "-a"}, b);
    const ProgramRun r1 = finish(*first), r2 = finish(*second);
    EXPECT_EQ(r1.code, 0) << r1.err.constData();
    EXPECT_EQ(r2.code, 0) << r2.err.constData();
    const QByteArray both = readFile(same);
    EXPECT_EQ(both.count("\r\n"), lines) << both.constData();
    EXPECT_EQ(both.count(",Power Outage,"), 40) << both.constData();
    EXPECT_EQ(both.count(",Surge,"), 30) << both.constData();
    EXPECT_EQ(both.count("Event Log\r\n"), 1) << both.constData();
    EXPECT_TRUE(leftBehind(dir.path()).isEmpty()) << leftBehind(dir.path()).join(' ').toStdString();
}

namespace {

// An export's lines with the times taken from the host's clock blanked (the
// first line, the measurement and count rows, and the second family's event
// rows, counted back from it), so exports a moment apart compare.
QList<QByteArray> withoutHostTimes(const QByteArray& file, bool eventTimesFromHost) {
    QList<QByteArray> lines = file.split('\n');
    const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d,"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 7 || i == 10 || (i >= 13 && eventTimesFromHost))
            lines[i] = QString::fromLatin1(lines[i]).replace(stamp, QStringLiteral("(time),")).toLatin1();
    }
    if (!lines.isEmpty()) lines[0] = "(time)";
    return lines;
}

} // namespace

// The rest of a long reply the unit is still sending to an earlier export
// (one stopped in the middle of its event-log download) is let go by: an
// export started then writes what a later one on a quiet line writes, for
// both families. On a line that never falls quiet the export fails with
// exit status 4 and one line naming the device, asks the unit nothing and
// writes nothing. The runs go on at once, each on a unit of its own.
TEST(Export, TheLineIsQuietBeforeTheExportSpeaks) {
    loadEnglish();
    QTemporaryDir dir;
    prepareFolder(dir);
    unitsim::Config busy = unitsim::makeConfig(unitsim::Family::TQ);
    busy.shaping.pace = true;
    unitsim::Simulator never(busy);
    ASSERT_TRUE(never.start());
    ASSERT_TRUE(never.sendUnasked("gE", -1));
    const QString neverOut = dir.filePath(QStringLiteral("never.txt"));
    auto neverRun = startProgram(dir, {"/o", neverOut}, QString::fromStdString(never.slavePath()));

    struct Case {
        unitsim::Family family;
        const char* command;
        int times;
        QString name;
    };
    const Case cases[] = {{unitsim::Family::TQ, "gE", 2, QStringLiteral("tq")},
                          {unitsim::Family::NU, "+", 3, QStringLiteral("nu")}};
    std::vector<std::unique_ptr<unitsim::Simulator>> sims;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const Case& c : cases) {
        unitsim::Config cfg = unitsim::makeConfig(c.family);
        unitsim::fillLogs(cfg.state, unitsim::LogPreset::Month, std::time(nullptr));
        cfg.shaping.pace = true;
        sims.push_back(std::make_unique<unitsim::Simulator>(cfg));
        ASSERT_TRUE(sims.back()->start());
        ASSERT_TRUE(sims.back()->sendUnasked(c.command, c.times));
        while (sims.back()->sentLog().empty()) ::usleep(1000);
        runs.push_back(startProgram(dir, {"/o", dir.filePath(c.name + QStringLiteral("-busy.txt"))},
                                    QString::fromStdString(sims.back()->slavePath())));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name.toStdString());
        const ProgramRun r = finish(*runs[i]);
        EXPECT_EQ(r.code, 0) << r.err.constData();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
        const QString clean = dir.filePath(c.name + QStringLiteral("-clean.txt"));
        const ProgramRun q = runProgram(dir, {"/o", clean}, QString::fromStdString(sims[i]->slavePath()));
        ASSERT_EQ(q.code, 0) << q.err.constData();
        const bool hostTimes = c.family == unitsim::Family::NU;
        const QList<QByteArray> written = withoutHostTimes(readFile(dir.filePath(c.name + QStringLiteral("-busy.txt"))), hostTimes);
        EXPECT_GT(written.size(), 20);
        EXPECT_EQ(written, withoutHostTimes(readFile(clean), hostTimes));
    }

    const ProgramRun r = finish(*neverRun);
    const QByteArray pty(never.slavePath().c_str());
    EXPECT_EQ(r.code, 4) << r.err.constData();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
    EXPECT_TRUE(r.err.startsWith("zbdt: export failed: " + pty + " is still sending: ")) << r.err.constData();
    EXPECT_TRUE(r.err.endsWith("; nothing was written to " + QFile::encodeName(neverOut) + "\n")) << r.err.constData();
    EXPECT_TRUE(never.commands().empty());
    EXPECT_FALSE(QFile::exists(neverOut));
}
