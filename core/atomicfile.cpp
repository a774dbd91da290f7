#include "core/atomicfile.h"

#include "core/filenames.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace core {

namespace {

// Writes collect up to this much before they go to the file.
constexpr qsizetype kBufferSize = 64 * 1024;
// Names longer than this are shortened in the temporary file's name.
constexpr qsizetype kMaxStem = 200;

QString systemText(int err) { return qt_error_string(err); }

QByteArray folderOf(const QByteArray& path) {
    const qsizetype cut = path.lastIndexOf('/');
    if (cut < 0) return QByteArrayLiteral(".");
    if (cut == 0) return QByteArrayLiteral("/");
    return path.left(cut);
}

QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// Follows symbolic links from `path` to the file they name, which need not
// exist. False with errno set for a loop or a link that cannot be read.
bool resolveLinks(QByteArray& path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return true;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0) return false;
        if (n >= target.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        target.truncate(n);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    errno = ELOOP;
    return false;
}

// The temporary file and the lock file the signal handlers remove: their
// paths, written only while the signals are blocked, and whose they are.
bool gSignalsHandled = false;
char gTempPath[PATH_MAX + 64];
volatile sig_atomic_t gTempKnown = 0;
const void* gTempOwner = nullptr;
char gLockPath[PATH_MAX + 64];
volatile sig_atomic_t gLockKnown = 0;
const void* gLockOwner = nullptr;

void onEndingSignal(int sig) {
    if (gTempKnown) ::unlink(gTempPath);
    // The lock is still ours here: its file may go (see atomicfile.h).
    if (gLockKnown) ::unlink(gLockPath);
    ::_exit(128 + sig);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the ending signals while it lives (when they are handled), so the
// temporary file is never created without being known to the handler.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        if (!gSignalsHandled) return;
        sigset_t set;
        sigemptyset(&set);
        for (int s : kEndingSignals) sigaddset(&set, s);
        held_ = ::pthread_sigmask(SIG_BLOCK, &set, &old_) == 0;
    }
    ~EndingSignalsHeld() {
        if (held_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    // The signals stay blocked after this object.
    void keep() { held_ = false; }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t old_{};
    bool held_ = false;
};

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Who holds a lock, as the holder wrote it into the lock file:
// "zbdt-cli (process 4242)", or empty. Only printable ASCII is shown.
QString holderOf(int fd) {
    char buf[128];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    const QByteArray text = QByteArray(buf, n).split('\n').first();
    const qsizetype gap = text.indexOf(' ');
    bool isNumber = false;
    const qint64 pid = text.left(gap).toLongLong(&isNumber);
    if (gap <= 0 || !isNumber || pid <= 0) return {};
    QString name;
    for (char c : text.mid(gap + 1))
        if (c >= 0x20 && c < 0x7f) name += QLatin1Char(c);
    name = name.trimmed();
    if (name.isEmpty()) return QStringLiteral("process %1").arg(pid);
    return QStringLiteral("%1 (process %2)").arg(name).arg(pid);
}

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepMs(int ms) {
    timespec t{0, long(ms) * 1000000L};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

// What stands at `path` where a lock file belongs, for a message: "is a
// symbolic link", "is a folder", "is not a regular file", or empty when it
// is none of these (or cannot be examined).
QString inTheWay(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode)) return QStringLiteral("is a symbolic link");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("is a folder");
    return QStringLiteral("is not a regular file");
}

const QString kHeldMiddle = QStringLiteral(" is writing it and did not finish within ");

} // namespace

void removeTempFileOnSignals() {
    gSignalsHandled = true;
    struct sigaction sa {};
    sa.sa_handler = onEndingSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : kEndingSignals) sigaddset(&sa.sa_mask, s);
    for (int s : kEndingSignals) {
        // Ignored when the program started (nohup, a script's background
        // job): whoever started it wants it to go on.
        struct sigaction was {};
        if (::sigaction(s, nullptr, &was) == 0 && !(was.sa_flags & SA_SIGINFO) && was.sa_handler == SIG_IGN)
            continue;
        ::sigaction(s, &sa, nullptr);
    }
}

void AtomicFile::forgetTemp() {
    if (gTempOwner != this) return;
    gTempKnown = 0;
    gTempOwner = nullptr;
}
AtomicFile::FdCall AtomicFile::syncCall = ::fsync;
AtomicFile::FdCall AtomicFile::closeCall = ::close;
AtomicFile::RenameCall AtomicFile::renameCall = ::rename;
AtomicFile::LockCall AtomicFile::lockCall = ::flock;
AtomicFile::ClockCall AtomicFile::lockClock = steadyMs;
AtomicFile::PauseCall AtomicFile::lockPause = sleepMs;
int AtomicFile::lockWaitMs = 10000;

QString AtomicFile::lockShown() const {
    // Beside the name given when no link was followed to the target, so the
    // message names it as the user does; else beside the file written.
    const QString name = decodePath(nameOf(lock_));
    if (encodePath(shownPath_) != target_) return decodePath(lock_);
    return shownPath_.left(shownPath_.lastIndexOf(QLatin1Char('/')) + 1) + name;
}

bool AtomicFile::failLock(const QString& what, int err) {
    fail(QStringLiteral("Cannot write"), 0);
    error_ += QStringLiteral(": its lock file %1 %2").arg(lockShown(), what);
    if (err != 0) error_ += QStringLiteral(": ") + systemText(err);
    return false;
}

bool AtomicFile::lockTarget() {
    QByteArray stem = nameOf(target_);
    if (stem.size() > kMaxStem) stem.truncate(kMaxStem);
    lock_ = folder_ + "/." + stem + ".lock";
    const qint64 deadline = lockClock() + lockWaitMs;
    QString holder;
    for (;;) {
        bool again = false;
        {
            // A lock taken is known to the signal handlers at once.
            EndingSignalsHeld held;
            // A link, a folder or anything else that is no file where the
            // lock file belongs is named as such; it is never opened.
            if (const QString what = inTheWay(lock_); !what.isEmpty()) return failLock(what, 0);
            constexpr int kLockFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            int fd = ::open(lock_.constData(), O_RDWR | O_CREAT | kLockFlags, 0666);
            if (fd < 0) {
                const int err = errno;
                // Another user's lock file can be locked through a read-only
                // descriptor; when that fails too, the create's reason stands.
                if (err == EACCES) fd = ::open(lock_.constData(), O_RDONLY | kLockFlags);
                if (fd < 0) {
                    if (const QString what = inTheWay(lock_); !what.isEmpty()) return failLock(what, 0);
                    return fail(QStringLiteral("Cannot create a file beside"), err);
                }
            }
            if (lockCall(fd, LOCK_EX | LOCK_NB) == 0) {
                struct stat locked {}, named {};
                if (::fstat(fd, &locked) == 0 && ::lstat(lock_.constData(), &named) == 0 && sameFile(locked, named)) {
                    lockFd_ = fd;
                    if (gSignalsHandled && size_t(lock_.size()) < sizeof gLockPath) {
                        std::memcpy(gLockPath, lock_.constData(), size_t(lock_.size()) + 1);
                        gLockOwner = this;
                        gLockKnown = 1;
                    }
                    const QByteArray me =
                        QByteArray::number(qint64(::getpid())) + ' ' + program_invocation_short_name + '\n';
                    // Only told to those who wait: a failed write changes nothing else.
                    if (::ftruncate(fd, 0) == 0) {
                        [[maybe_unused]] const ssize_t n = ::pwrite(fd, me.constData(), size_t(me.size()), 0);
                    }
                    return true;
                }
                // Its holder removed this lock file after we opened it: the
                // one now under the name (if any) is the lock.
                ::close(fd);
                again = true;
            } else {
                const int err = errno;
                if (err != EWOULDBLOCK && err != EINTR) {
                    ::close(fd);
                    return failLock(QStringLiteral("cannot be locked"), err);
                }
                holder = holderOf(fd);
                ::close(fd);
            }
        }
        if (lockClock() >= deadline) {
            fail(QStringLiteral("Cannot write"), 0);
            error_ += QStringLiteral(": ") + (holder.isEmpty() ? QStringLiteral("another program") : holder) +
                      kHeldMiddle + QStringLiteral("%1 seconds").arg(lockWaitMs / 1000.0);
            return false;
        }
        if (!again) lockPause(20);
    }
}

std::optional<LockHolder> lockHolderIn(const QString& error) {
    // "Cannot write FILE: HOLDER is writing it and did not finish within N
    // seconds", as lockTarget words it, with a full stop or not. The holder
    // never holds a colon; the file may.
    static const QRegularExpression held(QStringLiteral("^Cannot write (.+): ([^:]+)") +
                                         QRegularExpression::escape(kHeldMiddle) +
                                         QStringLiteral("[0-9.]+ seconds\\.?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = held.match(error);
    if (!m.hasMatch()) return std::nullopt;
    return LockHolder{m.captured(1), m.captured(2)};
}

void AtomicFile::unlockTarget() {
    if (lockFd_ < 0) return;
    EndingSignalsHeld held;
    // Removed while still held, and only while the name leads to our file.
    struct stat locked {}, named {};
    if (::fstat(lockFd_, &locked) == 0 && ::lstat(lock_.constData(), &named) == 0 && sameFile(locked, named))
        ::unlink(lock_.constData());
    if (gLockOwner == this) {
        gLockKnown = 0;
        gLockOwner = nullptr;
    }
    ::close(lockFd_);
    lockFd_ = -1;
}

AtomicFile::~AtomicFile() { discard(); }

QString AtomicFile::targetPath() const { return decodePath(target_); }

bool AtomicFile::fail(const QString& what, int err) {
    failed_ = true;
    error_ = what + QStringLiteral(" ") + shownPath_;
    if (err != 0) error_ += QStringLiteral(": ") + systemText(err);
    discard();
    return false;
}

bool AtomicFile::open(const QString& path) {
    discard();
    failed_ = false;
    error_.clear();
    buffer_.clear();
    shownPath_ = path;
    if (path.isEmpty()) return fail(QStringLiteral("Cannot write a file without a name"), 0);

    target_ = encodePath(path);
    // What the name leads to, as the system follows it: a link the program
    // cannot follow by its text (/dev/stdout through /proc) still names a
    // device or a pipe, which is refused below like any other.
    struct stat old {};
    bool exists = ::stat(target_.constData(), &old) == 0;
    if (!exists || S_ISREG(old.st_mode)) {
        if (!resolveLinks(target_)) return fail(QStringLiteral("Cannot examine"), errno);
        exists = ::stat(target_.constData(), &old) == 0;
    }
    if (target_.endsWith('/')) return fail(QStringLiteral("Cannot write"), EISDIR);
    folder_ = folderOf(target_);

    if (!exists && errno != ENOENT) return fail(QStringLiteral("Cannot examine"), errno);
    if (exists) {
        if (S_ISDIR(old.st_mode)) return fail(QStringLiteral("Cannot write"), EISDIR);
        if (!S_ISREG(old.st_mode)) {
            fail(QStringLiteral("Cannot replace"), 0);
            error_ += QStringLiteral(": it is not a regular file");
            return false;
        }
        // A file its owner has made read-only stays as it is.
        if (::faccessat(AT_FDCWD, target_.constData(), W_OK, AT_EACCESS) != 0)
            return fail(QStringLiteral("Cannot write"), errno);
    }

    // A writer holding this file goes first; the mode kept is that of the
    // file it leaves.
    if (!lockTarget()) return false;
    exists = ::stat(target_.constData(), &old) == 0 && S_ISREG(old.st_mode);

    // O_EXCL with a fresh name each try: the file is ours alone, created
    // with the usual mode under the umask.
    QByteArray stem = nameOf(target_);
    if (stem.size() > kMaxStem) stem.truncate(kMaxStem);
    EndingSignalsHeld held;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const QByteArray tag =
            QByteArray::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
        temp_ = folder_ + "/." + stem + '.' + tag + ".tmp";
        fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ >= 0 && gSignalsHandled && size_t(temp_.size()) < sizeof gTempPath) {
        std::memcpy(gTempPath, temp_.constData(), size_t(temp_.size()) + 1);
        gTempOwner = this;
        gTempKnown = 1;
    }
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear();
        return fail(QStringLiteral("Cannot create a file beside"), err);
    }

    if (exists) {
        struct stat fresh {};
        mode_t mode = old.st_mode & 0777;
        if (::fstat(fd_, &fresh) == 0 && (fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
            ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // Another owner or group cannot be kept: never grant more than
            // either the old file or a new one would.
            mode &= fresh.st_mode & 0777;
        }
        if (::fchmod(fd_, mode) != 0) return fail(QStringLiteral("Cannot set the permissions of"), errno);
    }
    return true;
}

bool AtomicFile::flushBuffer() {
    const char* p = buffer_.constData();
    qsizetype left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(QStringLiteral("Cannot write"), errno);
        }
        if (n == 0) return fail(QStringLiteral("Cannot write"), ENOSPC);
        p += n;
        left -= n;
    }
    buffer_.truncate(0);
    return true;
}

bool AtomicFile::write(const char* data, qint64 size) {
    if (failed_ || fd_ < 0) {
        if (error_.isEmpty()) error_ = QStringLiteral("No file is open");
        return false;
    }
    if (size <= 0) return true;
    buffer_.append(data, qsizetype(size));
    if (buffer_.size() >= kBufferSize) return flushBuffer();
    return true;
}

bool AtomicFile::commit(Signals after) {
    if (failed_ || fd_ < 0) {
        if (error_.isEmpty()) error_ = QStringLiteral("No file is open");
        discard();
        return false;
    }
    if (!flushBuffer()) return false;
    int r;
    do r = syncCall(fd_);
    while (r != 0 && errno == EINTR);
    if (r != 0) return fail(QStringLiteral("Cannot write"), errno);
    const int fd = fd_;
    fd_ = -1;
    // After a close that reports an error the descriptor is gone all the
    // same; the data were synced above, so only a real error counts.
    if (closeCall(fd) != 0 && errno != EINTR) return fail(QStringLiteral("Cannot write"), errno);
    {
        // A signal between the rename and forgetting the temporary file
        // would end the program as if the old file were still there.
        EndingSignalsHeld held;
        if (renameCall(temp_.constData(), target_.constData()) != 0)
            return fail(QStringLiteral("Cannot replace"), errno);
        temp_.clear();
        forgetTemp();
        if (after == Signals::KeepHeld) held.keep();
    }

    // The rename itself reaches the disk only with its folder.
    const int dir = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        do r = ::fsync(dir);
        while (r != 0 && errno == EINTR);
        const int err = errno;
        ::close(dir);
        // Some file systems cannot sync a folder; that is no failure.
        if (r != 0 && err != EINVAL && err != ENOTSUP && err != EROFS)
            return fail(QStringLiteral("Cannot sync the folder of"), err);
    }
    unlockTarget();
    return true;
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(temp_.constData());
        temp_.clear();
        forgetTemp();
    }
    buffer_.clear();
    unlockTarget();
}

bool writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error) {
    AtomicFile f;
    if (f.open(path) && f.write(bytes) && f.commit()) return true;
    if (error) *error = f.errorString();
    return false;
}

} // namespace core
