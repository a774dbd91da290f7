// Files written through a temporary file: the bytes, a disk that fills
// part-way (the old file stays byte for byte, nothing is left behind), the
// permissions and owner a replaced file keeps, links written through, and
// targets that are refused.
#include "core/atomicfile.h"
#include "core/cp1252.h"
#include "core/filenames.h"
#include "common/writelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <dirent.h>
#include <cerrno>
#include <atomic>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <utility>
#include <thread>
#include <vector>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using core::AtomicFile;
using core::writeFileAtomic;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray pattern(qsizetype n, char seed) {
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i) b[i] = char(seed + i % 61);
    return b;
}

// Everything in the folder, hidden files included.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

TEST(AtomicFile, WritesTheBytesAndReplacesTheOldFile) {
    QTemporaryDir dir;
    const QString p = dir.filePath("f.txt");
    ASSERT_TRUE(writeFileAtomic(p, core::joinAnsiLines({"one", "tw\u00e9"})));
    EXPECT_EQ(fileBytes(p), QByteArray("one\r\ntw\xe9\r\n"));
    // Larger than the write buffer, in pieces of every size.
    const QByteArray big = pattern(300000, 'a');
    AtomicFile f;
    ASSERT_TRUE(f.open(p));
    for (qsizetype at = 0, step = 1; at < big.size(); at += step, step = step * 3 + 1)
        ASSERT_TRUE(f.write(big.constData() + at, std::min(step, big.size() - at)));
    EXPECT_EQ(fileBytes(p), QByteArray("one\r\ntw\xe9\r\n"));  // not before the commit
    ASSERT_TRUE(f.commit()) << f.errorString();
    EXPECT_TRUE(fileBytes(p) == big);
    EXPECT_EQ(entries(dir.path()), QStringList{"f.txt"});
    // Dropped without a commit: the target stays, the temporary file goes.
    {
        AtomicFile dropped;
        ASSERT_TRUE(dropped.open(p));
        ASSERT_TRUE(dropped.write(pattern(100000, 'x')));
    }
    EXPECT_TRUE(fileBytes(p) == big);
    EXPECT_EQ(entries(dir.path()), QStringList{"f.txt"});
}

// A write limit stops the temporary file part-way: below the write buffer
// (the bytes meet the disk only in the commit), above it (in a write), and
// exactly at the limit plus one byte. Each keeps the old file byte for byte,
// reports why, and leaves no temporary file.
TEST(AtomicFile, AFullDiskKeepsTheOldFileByteForByte) {
    QTemporaryDir dir;
    const QString p = dir.filePath("old.txt");
    const QByteArray old = pattern(20000, 'A');
    putFile(p, old);
    const rlim_t limit = 4096;
    for (qsizetype size : {qsizetype(5000), qsizetype(limit + 1), qsizetype(200000)}) {
        SCOPED_TRACE(size);
        QString why;
        bool written = true;
        {
            testfix::WriteLimit full(limit);
            ASSERT_TRUE(full.active());
            written = writeFileAtomic(p, pattern(size, 'b'), &why);
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(why.contains(p)) << why;
        EXPECT_TRUE(why.contains("File too large")) << why;
        EXPECT_TRUE(fileBytes(p) == old) << "now " << fileBytes(p).size() << " bytes";
        EXPECT_EQ(entries(dir.path()), QStringList{"old.txt"});
    }
    // A new file is not created at all; a streamed one fails in its write
    // and its commit.
    {
        testfix::WriteLimit full(limit);
        EXPECT_FALSE(writeFileAtomic(dir.filePath("new.txt"), pattern(5000, 'c')));
        AtomicFile f;
        ASSERT_TRUE(f.open(p));
        EXPECT_FALSE(f.write(pattern(200000, 'd')));
        EXPECT_FALSE(f.write("more", 4));
        EXPECT_FALSE(f.commit());
    }
    EXPECT_TRUE(fileBytes(p) == old) << "now " << fileBytes(p).size() << " bytes";
    EXPECT_EQ(entries(dir.path()), QStringList{"old.txt"});
    // Within the limit the same write goes through.
    {
        testfix::WriteLimit full(limit);
        EXPECT_TRUE(writeFileAtomic(p, pattern(int(limit), 'e')));
    }
    EXPECT_TRUE(fileBytes(p) == pattern(int(limit), 'e'));
}

// A replaced file keeps its mode; a new one gets the usual mode under the
// umask; a link is written through and stays a link.
TEST(AtomicFile, PermissionsAndLinks) {
    QTemporaryDir dir;
    const QString p = dir.filePath("kept.csv");
    putFile(p, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomic(p, "new"));
    EXPECT_EQ(modeOf(p), mode_t(0640));
    EXPECT_EQ(fileBytes(p), "new");

    for (mode_t mask : {mode_t(022), mode_t(077)}) {
        const mode_t saved = ::umask(mask);
        const QString fresh = dir.filePath(QStringLiteral("fresh%1.csv").arg(mask));
        const bool ok = writeFileAtomic(fresh, "x");
        ::umask(saved);
        ASSERT_TRUE(ok);
        EXPECT_EQ(modeOf(fresh), mode_t(0666 & ~mask)) << mask;
    }

    ASSERT_TRUE(QDir().mkpath(dir.filePath("real")));
    const QString target = dir.filePath("real/data.csv");
    putFile(target, "old");
    const QString link = dir.filePath("link.csv");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(writeFileAtomic(link, "through"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(fileBytes(target), "through");
    EXPECT_EQ(entries(dir.filePath("real")), QStringList{"data.csv"});

    // A file with two hard links is replaced under the name written; the
    // other name keeps the old content.
    const QString second = dir.filePath("real/second.csv");
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(second).constData()), 0);
    ASSERT_TRUE(writeFileAtomic(target, "replaced"));
    EXPECT_EQ(fileBytes(target), "replaced");
    EXPECT_EQ(fileBytes(second), "through");
}

TEST(AtomicFile, RefusedTargetsAreLeftAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.csv")));
    QString why;
    const struct { const char* path; const char* reason; } cases[] = {
        {"missing/x.txt", "No such file or directory"},
        {"folder.csv", "Is a directory"},
        {"", "without a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = *c.path ? dir.filePath(c.path) : QString();
        EXPECT_FALSE(writeFileAtomic(path, "x", &why));
        EXPECT_TRUE(why.contains(c.reason)) << why;
    }
    // A device or a pipe is not replaced by a file (a pipe of the test's
    // own stands for them: a writer that got this wrong must not replace a
    // device of the machine).
    const QString fifo = dir.filePath("pipe.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(writeFileAtomic(fifo, "x", &why));
    EXPECT_TRUE(why.contains("not a regular file")) << why;
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.csv")).isDir());

    // A file its owner made read-only (root may write anything, so only as a user).
    if (::geteuid() != 0) {
        const QString ro = dir.filePath("ro.csv");
        putFile(ro, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(ro).constData(), 0444), 0);
        EXPECT_FALSE(writeFileAtomic(ro, "new", &why));
        EXPECT_TRUE(why.contains("Permission denied")) << why;
        EXPECT_EQ(fileBytes(ro), "old");
    }
    const QStringList left = QStringList{"folder.csv", "pipe.csv"} + (::geteuid() != 0 ? QStringList{"ro.csv"} : QStringList{});
    EXPECT_EQ(entries(dir.path()), left);

    // A pipe reached through a link the program cannot follow by its text
    // (/proc/self/fd/N names "pipe:[...]", as /dev/stdout does in a pipeline)
    // is refused as what it is.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const QString procLink = QStringLiteral("/proc/self/fd/%1").arg(ends[1]);
    EXPECT_FALSE(writeFileAtomic(procLink, "x", &why));
    EXPECT_EQ(why, "Cannot replace " + procLink + ": it is not a regular file");
    ::close(ends[0]);
    ::close(ends[1]);
}

// Whatever stands at the name of a file's lock file and is no file (a link
// to a file, a link to nothing, a folder) is left alone: the write fails
// naming the lock file and what stands there, and the file, the link and
// what it leads to keep every byte.
TEST(AtomicFile, SomethingInTheLockFilesPlaceIsNamed) {
    QTemporaryDir dir;
    const QString p = dir.filePath("F3");
    const QString lock = dir.filePath(".F3.lock");
    const QString victim = dir.filePath("victim");
    putFile(victim, "victim");
    const struct { const char* what; std::function<void()> make; const char* says; } cases[] = {
        {"a link to a file", [&] { QFile::link(victim, lock); }, "is a symbolic link"},
        {"a link to nothing", [&] { QFile::link(dir.filePath("nowhere"), lock); }, "is a symbolic link"},
        {"a folder", [&] { QDir().mkdir(lock); }, "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putFile(p, "old");
        c.make();
        QString why;
        EXPECT_FALSE(writeFileAtomic(p, "new", &why));
        EXPECT_EQ(why, "Cannot write " + p + ": its lock file " + lock + " " + c.says);
        EXPECT_EQ(fileBytes(p), "old");
        EXPECT_EQ(fileBytes(victim), "victim");
        EXPECT_FALSE(QFile::exists(dir.filePath("nowhere")));
        EXPECT_TRUE(QFileInfo(lock).isSymLink() || QFileInfo(lock).isDir());
        EXPECT_EQ(entries(dir.path()), (QStringList{".F3.lock", "F3", "victim"}));
        if (QFileInfo(lock).isSymLink()) QFile::remove(lock);
        else QDir().rmdir(lock);
    }
    // Given by a relative name, the lock file is named as the file is.
    putFile(p, "old");
    QDir().mkdir(lock);
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QString why;
    EXPECT_FALSE(writeFileAtomic("F3", "new", &why));
    QDir::setCurrent(here);
    EXPECT_EQ(why, "Cannot write F3: its lock file .F3.lock is a folder");
}

// A folder where the file may be written but no file created: the failure
// is the create's, "Permission denied", never the read-only try's "No such
// file or directory" that follows it. A user meets it in a folder of its own
// that it may not write; root, who may write any folder, in a root folder
// (mode 755) written by another user (a child process as "nobody").
TEST(AtomicFile, ALockFileThatCannotBeCreatedGivesTheCreatesReason) {
    QTemporaryDir dir;
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString folder = dir.filePath("d");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString p = folder + "/f.txt";
    putFile(p, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), root ? 0755 : 0555), 0);
    QString why;
    if (!root) {
        EXPECT_FALSE(writeFileAtomic(p, "new", &why));
    } else {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(out[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            QString error;
            const bool written = writeFileAtomic(p, "new", &error);
            const QByteArray bytes = error.toUtf8();
            [[maybe_unused]] const ssize_t n = ::write(out[1], bytes.constData(), size_t(bytes.size()));
            ::_exit(written ? 1 : 0);
        }
        ::close(out[1]);
        QByteArray said;
        char buf[512];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, n);
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "2: the child could not become nobody; 1: it wrote the file";
        why = QString::fromUtf8(said);
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(why, "Cannot create a file beside " + p + ": Permission denied");
    EXPECT_EQ(fileBytes(p), "old");
    EXPECT_EQ(entries(folder), QStringList{"f.txt"});
}

// A name that is not UTF-8 keeps its bytes through the program's text and
// names its own file, never the file its lossy decoding would name.
TEST(AtomicFile, NamesAreTheirBytes) {
    const QByteArray names[] = {
        "plain.csv",
        "caf\xc3\xa9 \xf0\x9f\x93\x88.csv",   // valid UTF-8, two and four bytes
        "victim\xff.csv",                    // a byte that starts nothing
        "a\xc3.csv",                         // a sequence cut short
        "\xc0\x80.csv",                      // an overlong form
        "\xed\xa0\x80.csv",                  // an encoded surrogate
        "tail\xe2\x82",                      // cut short at the end
    };
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        const QString text = core::decodePath(name);
        EXPECT_EQ(core::encodePath(text), name);
        if (QString::fromUtf8(name).toUtf8() == name) EXPECT_EQ(text, QString::fromUtf8(name));
    }

    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const QByteArray decoy = folder + "victim\xef\xbf\xbd.csv";   // what U+FFFD would name
    ASSERT_EQ(QFile::decodeName(folder + "victim\xff.csv"), QFile::decodeName(decoy));
    putFile(QFile::decodeName(decoy), "decoy\r\n");
    ASSERT_TRUE(writeFileAtomic(core::decodePath(folder + "victim\xff.csv"), "new\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat((folder + "victim\xff.csv").constData(), &st), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(fileBytes(QFile::decodeName(decoy)), "decoy\r\n");
    // Qt lists such a name as the decoy's, so the folder is read as bytes.
    int listed = 0;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) listed += e->d_name[0] != '.';
        ::closedir(d);
    }
    EXPECT_EQ(listed, 2);
    ::unlink((folder + "victim\xff.csv").constData());   // QTemporaryDir cannot name it
}

namespace {

// A sync or a close that reports an I/O error; the descriptor is still
// closed, as the system does.
int failingSync(int) {
    errno = EIO;
    return -1;
}
int failingClose(int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
}

// Puts the real calls back however the test ends.
struct FailingCalls {
    FailingCalls(AtomicFile::FdCall sync, AtomicFile::FdCall close) {
        AtomicFile::syncCall = sync;
        AtomicFile::closeCall = close;
    }
    ~FailingCalls() {
        AtomicFile::syncCall = ::fsync;
        AtomicFile::closeCall = ::close;
    }
};

} // namespace

// The last steps of a commit failing: the sync or the close of the
// temporary file, or the rename (the target became a folder with a file in
// it after the open). The commit fails with the reason, the target is as it
// was and no temporary file is left.
TEST(AtomicFile, AFailedSyncCloseOrRenameFailsTheCommit) {
    QTemporaryDir dir;
    const QString p = dir.filePath("data.csv");
    const struct {
        const char* what;
        AtomicFile::FdCall sync, close;
        const char* reason;
    } cases[] = {
        {"sync", failingSync, ::close, "Cannot write"},
        {"close", ::fsync, failingClose, "Cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putFile(p, "old");
        AtomicFile f;
        ASSERT_TRUE(f.open(p));
        ASSERT_TRUE(f.write("new"));
        bool committed = true;
        {
            FailingCalls failing(c.sync, c.close);
            committed = f.commit();
        }
        EXPECT_FALSE(committed);
        EXPECT_TRUE(f.errorString().startsWith(c.reason)) << f.errorString();
        EXPECT_TRUE(f.errorString().contains(p)) << f.errorString();
        EXPECT_TRUE(f.errorString().contains("Input/output error")) << f.errorString();
        EXPECT_EQ(fileBytes(p), "old");
        EXPECT_EQ(entries(dir.path()), QStringList{"data.csv"});
    }

    putFile(p, "old");
    AtomicFile f;
    ASSERT_TRUE(f.open(p));
    ASSERT_TRUE(f.write("new"));
    ASSERT_TRUE(QFile::remove(p));
    ASSERT_TRUE(QDir().mkpath(p));
    putFile(p + "/inside", "kept");
    EXPECT_FALSE(f.commit());
    EXPECT_TRUE(f.errorString().startsWith("Cannot replace " + p + ": ")) << f.errorString();
    EXPECT_TRUE(QFileInfo(p).isDir());
    EXPECT_EQ(fileBytes(p + "/inside"), "kept");
    EXPECT_EQ(entries(dir.path()), QStringList{"data.csv"});
}

// Writers of one file take turns: each reads the file while it holds the
// open AtomicFile and writes it back one higher. Four threads, each with its
// own descriptors as separate programs would have, lose no count although
// every commit removes the lock file that the others wait on; none is left.
TEST(AtomicFile, WritersOfOneFileTakeTurns) {
    QTemporaryDir dir;
    const QString p = dir.filePath("count.txt");
    putFile(p, "0");
    constexpr int kThreads = 4, kRounds = 50;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                AtomicFile f;
                if (!f.open(p)) {
                    ++failures;
                    continue;
                }
                const int n = fileBytes(p).toInt();
                if (!f.write(QByteArray::number(n + 1)) || !f.commit()) ++failures;
            }
        });
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(fileBytes(p), QByteArray::number(kThreads * kRounds));
    EXPECT_EQ(entries(dir.path()), QStringList{"count.txt"});
}

namespace {

// A clock that only the lock's pauses move on, so a wait of any length takes
// no time; `onPause` sees the clock after each pause.
qint64 gFakeNow = 0;
std::function<void(qint64 waited)> gOnPause;
qint64 fakeClock() { return gFakeNow; }
void fakePause(int ms) {
    gFakeNow += ms;
    if (gOnPause) gOnPause(gFakeNow);
}

struct FakeLockClock {
    FakeLockClock() {
        gFakeNow = 5'000'000;
        gOnPause = nullptr;
        AtomicFile::lockClock = fakeClock;
        AtomicFile::lockPause = fakePause;
    }
    ~FakeLockClock() {
        AtomicFile::lockClock = clock;
        AtomicFile::lockPause = pause;
        gOnPause = nullptr;
    }
    AtomicFile::ClockCall clock = AtomicFile::lockClock;
    AtomicFile::PauseCall pause = AtomicFile::lockPause;
};

} // namespace

// A writer that finds the file held waits 10 seconds for it, as the README
// promises, measured on the lock's clock: one that lets go just before the
// end is waited for; one that holds on is named when the 10 s are over
// (a refusal lockHolderIn reads back, a file name with ": " in it too).
TEST(AtomicFile, AWriterWaitsTenSecondsForAFileAnotherHolds) {
    QTemporaryDir dir;
    const QString p = dir.filePath("a: b.txt");
    putFile(p, "old");
    ASSERT_EQ(AtomicFile::lockWaitMs, 10000);
    FakeLockClock clock;
    const qint64 start = gFakeNow;

    std::optional<AtomicFile> holder(std::in_place);
    ASSERT_TRUE(holder->open(p));
    gOnPause = [&](qint64 now) {
        if (holder && now - start >= 9980) {
            holder->write("holder");
            ASSERT_TRUE(holder->commit());
            holder.reset();
        }
    };
    AtomicFile late;
    ASSERT_TRUE(late.open(p)) << late.errorString();
    EXPECT_FALSE(holder.has_value());
    late.discard();
    EXPECT_EQ(fileBytes(p), "holder");

    gOnPause = nullptr;
    AtomicFile keeps;
    ASSERT_TRUE(keeps.open(p));
    const qint64 before = gFakeNow;
    AtomicFile waiting;
    EXPECT_FALSE(waiting.open(p));
    EXPECT_GE(gFakeNow - before, 10000);
    EXPECT_LE(gFakeNow - before, 10020);
    const QString holderName = QStringLiteral("%1 (process %2)").arg(QLatin1String(program_invocation_short_name)).arg(::getpid());
    EXPECT_EQ(waiting.errorString(),
              "Cannot write " + p + ": " + holderName + " is writing it and did not finish within 10 seconds");
    const std::optional<core::LockHolder> held = core::lockHolderIn(waiting.errorString() + ".");
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->file, p);
    EXPECT_EQ(held->holder, holderName);
    EXPECT_FALSE(core::lockHolderIn("Cannot write " + p + ": No space left on device").has_value());
    keeps.discard();
    EXPECT_EQ(entries(dir.path()), QStringList{"a: b.txt"});
}

namespace {

// Between a writer's open of the lock file and its lock, the holder finishes
// (its commit removes that lock file) and a third writer takes the file (a
// new lock file under the name).
std::function<void()> gMeanwhile;
int lockAfterOthersMoved(int fd, int op) {
    if (const std::function<void()> f = std::exchange(gMeanwhile, nullptr)) f();
    return ::flock(fd, op);
}

} // namespace

// A lock file its holder removed between another writer's open and lock
// locks nothing: that writer locks the lock file now under the name, so it
// waits for the third writer that took the file meanwhile instead of
// writing beside it.
TEST(AtomicFile, ALockFileRemovedBeforeItIsLockedLetsOneWriterIn) {
    QTemporaryDir dir;
    const QString p = dir.filePath("count.txt");
    putFile(p, "old");
    FakeLockClock clock;
    AtomicFile holder;
    ASSERT_TRUE(holder.open(p));
    std::optional<AtomicFile> third(std::in_place);
    bool thirdIn = false;
    gMeanwhile = [&] {
        holder.write("holder");
        holder.commit();
        thirdIn = third->open(p);
    };
    // The third finishes while the second waits.
    gOnPause = [&](qint64) {
        if (!third) return;
        third->write("third");
        third->commit();
        third.reset();
    };
    AtomicFile::lockCall = lockAfterOthersMoved;
    AtomicFile second;
    const bool opened = second.open(p);
    AtomicFile::lockCall = ::flock;
    ASSERT_TRUE(opened) << second.errorString();
    ASSERT_TRUE(thirdIn);
    EXPECT_FALSE(third.has_value()) << "the second writer got in while the third held the file";
    EXPECT_EQ(fileBytes(p), "third");
    ASSERT_TRUE(second.write("second"));
    ASSERT_TRUE(second.commit());
    EXPECT_EQ(fileBytes(p), "second");
    EXPECT_EQ(entries(dir.path()), QStringList{"count.txt"});
}
