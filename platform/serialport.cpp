#include "platform/serialport.h"

#include "core/filenames.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Paths typed in the COM setup view, by port number.
QMutex overrideMutex;
QHash<int, QString>& overrides() {
    static QHash<int, QString> table;
    return table;
}

} // namespace

bool isValidComDevicePath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) return false;
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) return false;
    }
    return true;
}

bool setComDevicePath(int port, const QString& path) {
    QMutexLocker lock(&overrideMutex);
    if (path.isEmpty()) {
        overrides().remove(port);
        return true;
    }
    if (!isValidComDevicePath(path)) return false;
    overrides().insert(port, path);
    return true;
}

namespace {

ComDeviceSource findComDevice(int port, QString& path) {
    // The environment is this run's word: it wins over a path saved for
    // another run.
    const QByteArray var = "ZBDT_COM" + QByteArray::number(port);
    // A device name is bytes, as a file name is: one that is not UTF-8
    // keeps them (a lossy decoding would name another device).
    if (const char* env = std::getenv(var.constData()); env && *env) {
        path = core::decodePath(QByteArray(env));
        return ComDeviceSource::Environment;
    }
    {
        QMutexLocker lock(&overrideMutex);
        const auto it = overrides().constFind(port);
        if (it != overrides().constEnd()) {
            path = *it;
            return ComDeviceSource::Typed;
        }
    }
    path = QStringLiteral("/dev/ttyUSB%1").arg(port - 1);
    return ComDeviceSource::Usual;
}

} // namespace

QString comDevicePath(int port) {
    QString path;
    findComDevice(port, path);
    return path;
}

ComDeviceSource comDeviceSource(int port) {
    QString path;
    return findComDevice(port, path);
}

namespace {

speed_t speedCode(int baud) {
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
    }
}

void sleepMs(int ms) {
    if (ms <= 0) return;
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

} // namespace

bool parseSerialSettings(const QString& text, SerialSettings& out) {
    SerialSettings s;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0 || eq == part.size() - 1) return false;
        const QString key = part.left(eq).toLower();
        const QString value = part.mid(eq + 1);
        bool ok = false;
        if (key == QLatin1String("baud")) {
            s.baud = value.toInt(&ok);
            if (!ok || speedCode(s.baud) == 0) return false;
        } else if (key == QLatin1String("parity")) {
            const QString v = value.toUpper();
            if (v != QLatin1String("N") && v != QLatin1String("E") && v != QLatin1String("O")) return false;
            s.parity = char(v.at(0).unicode());
        } else if (key == QLatin1String("data")) {
            s.dataBits = value.toInt(&ok);
            if (!ok || s.dataBits < 5 || s.dataBits > 8) return false;
        } else if (key == QLatin1String("stop")) {
            s.stopBits = value.toInt(&ok);
            if (!ok || (s.stopBits != 1 && s.stopBits != 2)) return false;
        } else {
            return false;
        }
    }
    out = s;
    return true;
}

int serialOpen(const QString& path, int& fd, const char** failedCall) {
    fd = -1;
    const auto failAt = [&](const char* call, int error) {
        if (failedCall) *failedCall = call;
        return error;
    };
    const QByteArray p = core::encodePath(path);
    // Non-blocking, so that neither a FIFO nor a line without carrier can
    // hold the open.
    int f = ::open(p.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) return failAt("open", errno);
    // Only a terminal is a serial port: a regular file, /dev/null, /dev/zero
    // or a FIFO would take the commands and answer nothing (or for ever).
    termios probe{};
    if (::tcgetattr(f, &probe) != 0) {
        const int e = errno;
        ::close(f);
        return failAt("tcgetattr", e);
    }
    // Another program (or another open in this one) holding the device.
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        const int e = (errno == EWOULDBLOCK) ? EBUSY : errno;
        ::close(f);
        return failAt("flock", e);
    }
    if (::ioctl(f, TIOCEXCL) != 0 && errno != ENOTTY) {
        const int e = errno;
        ::close(f);
        return failAt("ioctl TIOCEXCL", e);
    }
    fd = f;
    return 0;
}

int serialClose(int fd) {
    if (fd < 0) return EBADF;
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    // close() releases the descriptor even when it reports an error, so the
    // result is not a reason to keep the port marked open.
    if (::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
}

int serialPurge(int fd, bool outputEmpty) {
    if (fd < 0) return EBADF;
    if (outputEmpty) return ::tcflush(fd, TCIFLUSH) == 0 ? 0 : errno;
    // What has arrived is always dropped. The sending side is flushed only
    // while bytes still wait there (a write that timed out): a write returns
    // once its bytes have left the driver, and on a pseudo-terminal a flush
    // of the output also drops what the other end has not read yet, so an
    // unconditional flush would lose the command written just before.
    int queued = 0;
    const int which = (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued <= 0) ? TCIFLUSH : TCIOFLUSH;
    return ::tcflush(fd, which) == 0 ? 0 : errno;
}

int serialGetState(int fd, termios& t) {
    if (fd < 0) return EBADF;
    return ::tcgetattr(fd, &t) == 0 ? 0 : errno;
}

int serialApplySettings(termios& t, const SerialSettings& s) {
    const speed_t code = speedCode(s.baud);
    if (code == 0) return EINVAL;
    ::cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    if (s.parity == 'E') t.c_cflag |= PARENB;
    if (s.parity == 'O') t.c_cflag |= PARENB | PARODD;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, code) != 0 || ::cfsetospeed(&t, code) != 0) return errno;
    return 0;
}

int serialSetState(int fd, const termios& t) {
    if (fd < 0) return EBADF;
    return ::tcsetattr(fd, TCSANOW, &t) == 0 ? 0 : errno;
}

double serialByteSeconds(const termios& t) {
    int baud = 0;
    switch (::cfgetospeed(&t)) {
    case B110: baud = 110; break;
    case B300: baud = 300; break;
    case B600: baud = 600; break;
    case B1200: baud = 1200; break;
    case B2400: baud = 2400; break;
    case B4800: baud = 4800; break;
    case B9600: baud = 9600; break;
    case B19200: baud = 19200; break;
    case B38400: baud = 38400; break;
    case B57600: baud = 57600; break;
    case B115200: baud = 115200; break;
    case B230400: baud = 230400; break;
    case B460800: baud = 460800; break;
    case B921600: baud = 921600; break;
    default: return 0;
    }
    int bits = 1; // start bit
    switch (t.c_cflag & CSIZE) {
    case CS5: bits += 5; break;
    case CS6: bits += 6; break;
    case CS7: bits += 7; break;
    default: bits += 8; break;
    }
    if (t.c_cflag & PARENB) bits += 1;
    bits += (t.c_cflag & CSTOPB) ? 2 : 1;
    return double(bits) / double(baud);
}

int serialQueued(int fd, int& count) {
    count = 0;
    if (fd < 0) return EBADF;
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) return errno;
    count = n;
    return 0;
}

int serialRead(int fd, char* buffer, int max, int& got) {
    got = 0;
    if (fd < 0) return EBADF;
    if (max <= 0) return 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size_t(max));
        if (n >= 0) {
            got = int(n);
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return errno;
    }
}

int serialWrite(int fd, const char* data, int len, int timeoutMs, int& written, bool* drained) {
    written = 0;
    if (drained) *drained = false;
    if (fd < 0) return EBADF;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    while (written < len) {
        const ssize_t n = ::write(fd, data + written, size_t(len - written));
        if (n > 0) {
            written += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        const long left = timeoutMs - elapsed;
        if (left <= 0) return 0; // timed out: `written` tells how far it got
        pollfd pfd{fd, POLLOUT, 0};
        const int r = ::poll(&pfd, 1, int(left));
        if (r < 0 && errno != EINTR) return errno;
        if (r > 0 && (pfd.revents & (POLLERR | POLLNVAL))) return EIO;
    }
    // The write counts as done once the bytes have left the driver: a flush
    // at the start of the next exchange must not discard a command still
    // queued for sending. The wait is bounded by the same time limit, so a
    // stalled adapter cannot freeze the window.
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0) break;
        if (queued <= 0) {
            if (drained) *drained = true;
            break;
        }
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= timeoutMs) break;
        const timespec step{0, 500000}; // 0.5 ms
        ::nanosleep(&step, nullptr);
    }
    return 0;
}

int serialSetLine(int fd, int line, bool on) {
    if (fd < 0) return EBADF;
    int r = 0;
    if (line == 1) {
        r = ::ioctl(fd, on ? TIOCSBRK : TIOCCBRK);
    } else if (line == 2 || line == 3) {
        int bits = (line == 2) ? TIOCM_DTR : TIOCM_RTS;
        r = ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
    } else {
        return EINVAL;
    }
    if (r == 0 || errno == ENOTTY) return 0;
    // Some pseudo-terminal drivers answer EINVAL for the modem-line calls.
    if (errno == EINVAL && line != 1) {
        int dummy = 0;
        if (::ioctl(fd, TIOCMGET, &dummy) != 0 && (errno == ENOTTY || errno == EINVAL)) return 0;
        errno = EINVAL;
    }
    return errno;
}

int serialWaitReadable(int fd, int ms) {
    if (fd < 0) {
        sleepMs(ms);
        return 0;
    }
    pollfd pfd{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&pfd, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (pfd.revents & POLLIN) return 1;
    // Hang-up or error without data: poll would return at once on every call,
    // so sleep the time instead of letting the caller spin.
    sleepMs(ms);
    return 0;
}

int serialHangup(int fd) {
    if (fd < 0) return EBADF;
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return 0;
    if (p.revents & POLLNVAL) return EBADF;
    return (p.revents & (POLLHUP | POLLERR)) ? EIO : 0;
}

namespace {

// "crw-rw----" for a character device readable and writable by owner and group.
QString modeText(mode_t m) {
    QString t;
    t += S_ISCHR(m) ? QLatin1Char('c') : S_ISDIR(m) ? QLatin1Char('d') : S_ISLNK(m) ? QLatin1Char('l') : QLatin1Char('-');
    const char* bits = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) t += (m & (0400 >> i)) ? QLatin1Char(bits[i]) : QLatin1Char('-');
    return t;
}

QString groupName(gid_t g) {
    std::vector<char> buf(4096);
    group gr{};
    group* out = nullptr;
    if (::getgrgid_r(g, &gr, buf.data(), buf.size(), &out) == 0 && out && out->gr_name)
        return QString::fromLocal8Bit(out->gr_name);
    return QString::number(g);
}

// "name (process N)" of each process that has `path` open, as far as /proc
// lets this user see.
QStringList holdersOf(const QString& path) {
    QStringList out;
    struct stat target {};
    if (::stat(core::encodePath(path).constData(), &target) != 0 || !S_ISCHR(target.st_mode)) return out;
    const pid_t self = ::getpid();
    QDir proc(QStringLiteral("/proc"));
    for (const QString& pidText : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = pidText.toInt(&ok);
        if (!ok) continue;
        QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        bool holds = false;
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st {};
            if (::stat(fds.filePath(fd).toLocal8Bit().constData(), &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == target.st_rdev) {
                holds = true;
                break;
            }
        }
        if (!holds) continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        if (name.isEmpty()) name = QStringLiteral("?");
        out << (pid == self ? QStringLiteral("%1 (process %2, this program)") : QStringLiteral("%1 (process %2)"))
                   .arg(name)
                   .arg(pid);
    }
    return out;
}

} // namespace

namespace {

// What kind of file a path that is not a terminal is, in a user's words.
QString fileKindText(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return QStringLiteral("a regular file");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("a FIFO");
    if (S_ISSOCK(st.st_mode)) return QStringLiteral("a socket");
    if (S_ISBLK(st.st_mode)) return QStringLiteral("a block device");
    return QStringLiteral("a device that is not a terminal");
}

} // namespace

QString serialOpenAdvice(const QString& path, int error) {
    const QByteArray p = core::encodePath(path);
    struct stat st {};
    const bool known = ::stat(p.constData(), &st) == 0;
    // Opened, but not a terminal (or a folder): not a port at all.
    if (known && (error == ENOTTY || error == EISDIR))
        return QStringLiteral("%1 is not a serial port (%2).").arg(path, fileKindText(st));
    if (error == EACCES || error == EPERM) {
        if (!known) return QStringLiteral("%1 cannot be opened by this user.").arg(path);
        const QString g = groupName(st.st_gid);
        return QStringLiteral("%1 belongs to group %2 (%3). Add your user to that group "
                              "(sudo usermod -aG %2 $USER), then log out and in again.")
            .arg(path, g, modeText(st.st_mode));
    }
    if (error == EBUSY) {
        const QStringList holders = holdersOf(path);
        if (holders.isEmpty())
            return QStringLiteral("%1 is held by another program; close it and try again.").arg(path);
        return QStringLiteral("%1 is held by %2; close it and try again.").arg(path, holders.join(QStringLiteral(", ")));
    }
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        return QStringLiteral("%1 does not exist: is the cable plugged in, and is this the right port?").arg(path);
    return QString();
}

QString serialHangupText(const QString& path) {
    return QStringLiteral("%1 hung up: the cable was pulled or the unit lost power.").arg(path);
}

uint32_t serialLineErrorFlags(int fd, SerialErrorCounts& last) {
    if (fd < 0 || last.unsupported) return 0;
    serial_icounter_struct ic{};
    if (::ioctl(fd, TIOCGICOUNT, &ic) != 0) {
        // Every read asks: a driver without counters would cost a system
        // call per read for nothing.
        if (errno == ENOTTY || errno == EINVAL) last.unsupported = true;
        return 0;
    }
    uint32_t flags = 0;
    if (last.valid) {
        if (ic.buf_overrun != last.bufOverrun) flags |= 0x1;
        if (ic.overrun != last.overrun) flags |= 0x2;
        if (ic.parity != last.parity) flags |= 0x4;
        if (ic.frame != last.frame) flags |= 0x8;
        if (ic.brk != last.brk) flags |= 0x10;
    }
    last.frame = ic.frame;
    last.overrun = ic.overrun;
    last.parity = ic.parity;
    last.brk = ic.brk;
    last.bufOverrun = ic.buf_overrun;
    last.valid = true;
    return flags;
}

QString systemErrorText(int number) {
    // A number the system has no message for gives the empty text, not a
    // made-up "Unknown error" line.
    if (!::strerrorname_np(number)) return QString();
    char buf[256] = {};
    // GNU strerror_r returns a pointer that may or may not be buf.
    const char* text = ::strerror_r(number, buf, sizeof buf);
    return QString::fromLocal8Bit(text ? text : "").trimmed();
}

} // namespace platform
