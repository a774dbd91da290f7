// The serial module against a bare pseudo-terminal: error states and their
// report texts, the port table's open/closed marking, reads that never wait,
// and writes and reads that let window events run.
#include "linktest.h"

#include "platform/serialport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>

using namespace linktest;

namespace {

// Polls for a condition; the half-minute bound is reached only by a hung test.
template <class Done>
bool waitUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

const QString kSettings = QStringLiteral("baud=115200 parity=N data=8 stop=1");

int pumpCount = 0;
void countingPump() { ++pumpCount; }

// A handler that fills the buffer the read was given, as a nested exchange does.
QByteArray* pumpTarget = nullptr;
void fillingPump() {
    if (pumpTarget) *pumpTarget = "nested";
}

} // namespace

TEST(ModComm, OpenErrorsAndTheirReports) {
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    mapCom(11, peer.path());
    mapCom(12, peer.path());
    mapCom(13, "/nonexistent/ttyNothing");

    ASSERT_EQ(link::CommOpen(11, "COM11", kSettings), 0);
    EXPECT_TRUE(link::commIsOpen(11));

    // Same port again: refused by the table, nothing touched.
    EXPECT_EQ(link::CommOpen(11, "COM11", kSettings), -1);
    EXPECT_EQ(report(), "Error (-1): CommOpen - Port in use.");
    EXPECT_TRUE(link::commIsOpen(11));

    // The same device under another port number: held exclusively, and the
    // report names the device and the program that holds it (this one).
    EXPECT_EQ(link::CommOpen(12, "COM12", kSettings), EBUSY);
    const QString path = QString::fromStdString(peer.path());
    const QString self = QStringLiteral("(process %1, this program)").arg(getpid());
    EXPECT_TRUE(report().startsWith("Error (16): CommOpen (flock) - Device or resource busy: " + path +
                                    " is held by "))
        << report();
    EXPECT_TRUE(report().contains(self)) << report();
    EXPECT_FALSE(link::commIsOpen(12));

    // A device that does not exist leaves the port closed, so a second try
    // reaches the device again instead of reporting "Port in use.".
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(link::CommOpen(13, "COM13", kSettings), ENOENT);
        EXPECT_EQ(report(), "Error (2): CommOpen (open) - No such file or directory: /nonexistent/ttyNothing "
                            "does not exist: is the cable plugged in, and is this the right port?");
        EXPECT_FALSE(link::commIsOpen(13));
    }

    EXPECT_EQ(link::CommClose(11), 0);
    EXPECT_FALSE(link::commIsOpen(11));
    // Closed again (and never opened): nothing to do.
    EXPECT_EQ(link::CommClose(11), 0);
    EXPECT_EQ(link::CommClose(200), 0);

    // Now free for another port number.
    EXPECT_EQ(link::CommOpen(12, "COM12", kSettings), 0);
    EXPECT_EQ(link::CommClose(12), 0);
}

// Permission denied names the device's group and mode and how to join the
// group. A read-only kernel setting refuses writing to everyone, root too.
TEST(ModComm, PermissionDeniedSaysWhichGroupToJoin) {
    const char* denied = "/proc/sys/kernel/ostype";
    mapCom(14, denied);
    ASSERT_EQ(link::CommOpen(14, "COM14", kSettings), EACCES);
    EXPECT_EQ(report(), QStringLiteral("Error (13): CommOpen (open) - Permission denied: %1 belongs to group root "
                                       "(-r--r--r--). Add your user to that group (sudo usermod -aG root $USER), then "
                                       "log out and in again.")
                            .arg(QLatin1String(denied)));
    EXPECT_FALSE(link::commIsOpen(14));
    // The advice on its own, for a device node of another group and mode.
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("ttyX"));
    QFile f(node);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ::chmod(node.toLocal8Bit().constData(), 0660);
    EXPECT_TRUE(platform::serialOpenAdvice(node, EACCES).contains("(-rw-rw----)"));
    EXPECT_TRUE(platform::serialOpenAdvice(node, EINVAL).isEmpty());
}

// A path that is no serial port is refused at the open with the device named
// and what it is; the port stays closed. Neither a FIFO nor /dev/zero may hold
// the open (a FIFO with no writer blocks a plain open; /dev/zero never ends).
TEST(ModComm, PathsThatAreNoSerialPort) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const struct {
        QString path;
        int error;
        const char* call;
        const char* kind;
    } cases[] = {
        {file, ENOTTY, "tcgetattr", "a regular file"},
        {QStringLiteral("/dev/null"), ENOTTY, "tcgetattr", "a device that is not a terminal"},
        {QStringLiteral("/dev/zero"), ENOTTY, "tcgetattr", "a device that is not a terminal"},
        {fifo, ENOTTY, "tcgetattr", "a FIFO"},
        {dir.path(), EISDIR, "open", "a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        mapCom(17, c.path.toStdString());
        EXPECT_EQ(link::CommOpen(17, "COM17", kSettings), c.error);
        EXPECT_EQ(report(), QStringLiteral("Error (%1): CommOpen (%2) - %3: %4 is not a serial port (%5).")
                                .arg(c.error)
                                .arg(QLatin1String(c.call), platform::systemErrorText(c.error), c.path,
                                     QLatin1String(c.kind)));
        EXPECT_FALSE(link::commIsOpen(17));
    }
}

TEST(ModComm, FailedSettingsLeavePortMarkedOpenUntilClosed) {
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    mapCom(14, peer.path());
    EXPECT_EQ(link::CommOpen(14, "COM14", "baud=12345 parity=N data=8 stop=1"), EINVAL);
    EXPECT_EQ(report(), "Error (22): CommOpen (settings) - Invalid argument: \"baud=12345 parity=N data=8 stop=1\" is not a line setting this port can take");
    EXPECT_TRUE(link::commIsOpen(14));
    EXPECT_EQ(link::CommOpen(14, "COM14", kSettings), -1);
    EXPECT_EQ(link::CommClose(14), 0);
    EXPECT_EQ(link::CommOpen(14, "COM14", kSettings), 0);
    EXPECT_EQ(link::CommClose(14), 0);
}

// Flow control another program left on the line (hardware handshake,
// XON/XOFF) is switched off at open: the unit drives no handshake lines.
TEST(ModComm, OpenClearsFlowControlLeftOnTheLine) {
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    const auto flags = [&peer](termios& t) {
        const int fd = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::tcgetattr(fd, &t) == 0;
        ::close(fd);
        return ok;
    };
    {
        const int fd = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(::tcgetattr(fd, &t), 0);
        t.c_cflag |= CRTSCTS;
        t.c_iflag |= IXON | IXOFF;
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
        ::close(fd);
    }
    termios before{};
    ASSERT_TRUE(flags(before));
    ASSERT_TRUE(before.c_cflag & CRTSCTS) << "the pseudo-terminal does not keep the flag";
    mapCom(19, peer.path());
    ASSERT_EQ(link::CommOpen(19, "COM19", kSettings), 0);
    termios after{};
    ASSERT_TRUE(flags(after));
    EXPECT_FALSE(after.c_cflag & CRTSCTS);
    EXPECT_FALSE(after.c_iflag & (IXON | IXOFF));
    EXPECT_EQ(link::CommClose(19), 0);
}

TEST(ModComm, PortNumbersOutsideTheTable) {
    QByteArray data = "x";
    struct Case {
        const char* name;
        std::function<int(int)> call;
        int result; // expected result; 0 means "the recorded number"
    };
    const Case cases[] = {
        {"CommOpen", [](int p) { return link::CommOpen(p, "COM1", kSettings); }, 0},
        {"CommClose", [](int p) { return link::CommClose(p); }, 0},
        {"CommFlush", [](int p) { return link::CommFlush(p); }, 0},
        {"CommRead", [&](int p) { return link::CommRead(p, data, 10); }, -1},
        {"CommWrite", [](int p) { return link::CommWrite(p, "gN"); }, -2}, // nothing written: 0
        {"CommSetLine", [](int p) { return link::CommSetLine(p, 2, true); }, 0},
    };
    for (int port : {0, 257, -3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " port " + std::to_string(port));
            const int r = c.call(port);
            if (c.result == 0) EXPECT_EQ(r, link::kCommErrPortRange);
            else if (c.result == -1) EXPECT_EQ(r, -1);
            else EXPECT_EQ(r, 0);
            EXPECT_EQ(report(), QStringLiteral("Error (34): %1 - Port number %2 is out of range (1 to 256).")
                                    .arg(QLatin1String(c.name))
                                    .arg(port));
        }
    }
    EXPECT_TRUE(data.isEmpty());
    EXPECT_FALSE(link::commIsOpen(0));
}

// A closed port has no handle: flush, read, write and line calls fail with a
// recorded error and never reach a descriptor that now belongs to something else.
TEST(ModComm, ClosedPortTouchesNoDescriptor) {
    PtyPeer first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    mapCom(15, first.path());
    ASSERT_EQ(link::CommOpen(15, "COM15", kSettings), 0);
    ASSERT_EQ(link::CommClose(15), 0);

    // The freed descriptor number is taken by another terminal with input waiting.
    const int other = ::open(second.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    second.send("keep");
    // One write arrives whole: once the terminal is readable all four are there.
    pollfd readable{other, POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 30000), 1);
    int queued = 0;
    ::ioctl(other, FIONREAD, &queued);
    ASSERT_EQ(queued, 4);

    QByteArray data;
    EXPECT_EQ(link::CommRead(15, data, 100), -1);
    EXPECT_EQ(report(), "Error (9): CommRead (read) - Bad file descriptor  COMM Error Flags = 0");
    EXPECT_EQ(link::CommFlush(15), EBADF);
    EXPECT_EQ(report(), "Error (9): CommFlush (tcflush) - Bad file descriptor");
    EXPECT_EQ(link::CommSetLine(15, 3, false), EBADF);
    EXPECT_EQ(report(), "Error (9): CommSetLine (ioctl TIOCMBIC) - Bad file descriptor");
    EXPECT_EQ(link::CommWrite(15, "gN"), -1);
    EXPECT_EQ(report(), "Error (9): CommWrite (write) - Bad file descriptor  COMM Error Flags = 0");

    ::ioctl(other, FIONREAD, &queued);
    EXPECT_EQ(queued, 4);
    EXPECT_TRUE(second.received().empty());
    ::close(other);
}

TEST(ModComm, ReadWriteLinesAndEvents) {
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    mapCom(16, peer.path());
    ASSERT_EQ(link::CommOpen(16, "COM16", kSettings), 0);

    // Modem lines on a pseudo-terminal count as set; an unknown line is refused.
    EXPECT_EQ(link::CommSetLine(16, 3, true), 0);
    EXPECT_EQ(link::CommSetLine(16, 2, true), 0);
    EXPECT_EQ(link::CommSetLine(16, 4, true), EINVAL);
    EXPECT_EQ(report(), "Error (22): CommSetLine (line 4) - Invalid argument");

    link::setCommEventPump(&countingPump);
    pumpCount = 0;
    QByteArray data = "old";
    EXPECT_EQ(link::CommRead(16, data, 8196), 0); // nothing queued: at once
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(pumpCount, 1);
    // Nothing read means nothing returned, whatever the events put in the buffer.
    link::setCommEventPump(&fillingPump);
    pumpTarget = &data;
    EXPECT_EQ(link::CommRead(16, data, 100), 0);
    EXPECT_TRUE(data.isEmpty());
    pumpTarget = nullptr;
    link::setCommEventPump(&countingPump);

    // Every byte value goes out as it is, in one write; events run 11 times.
    QByteArray all;
    for (int b = 0; b < 256; ++b) all += char(b);
    pumpCount = 0;
    EXPECT_EQ(link::CommWrite(16, all), 256);
    EXPECT_EQ(pumpCount, 11);
    ASSERT_TRUE(waitUntil([&] { return peer.received().size() >= 256; }));
    EXPECT_EQ(QByteArray::fromStdString(peer.received()), all);

    // A read asking for less than is queued still takes what is there.
    const std::string block(3000, '\xA5');
    peer.send(block);
    QByteArray got, piece;
    while (got.size() < 3000) {
        ASSERT_TRUE(waitUntil([] { return link::commWaitReadable(16, 1); }));
        const int n = link::CommRead(16, piece, 100);
        ASSERT_GT(n, 0);
        EXPECT_EQ(n, piece.size());
        got += piece;
    }
    EXPECT_EQ(got.toStdString(), block);

    // Flush empties what had arrived.
    peer.send("stale");
    // One write arrives whole: once the port is readable all of it is there.
    ASSERT_TRUE(waitUntil([] { return link::commWaitReadable(16, 1); }));
    EXPECT_EQ(link::CommFlush(16), 0);
    EXPECT_EQ(link::CommRead(16, data, 100), 0);

    link::setCommEventPump(nullptr);
    EXPECT_EQ(link::CommClose(16), 0);
}

// With the window's own pump a write lets events run once and ten more times
// only while they find something to do: a chain of posted events runs to its
// end inside the write, and a write with nothing pending costs one pass of
// the event loop (the dispatcher says "awake" once a pass).
TEST(ModComm, WriteRunsEventsWhileThereAreAny) {
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    mapCom(17, peer.path());
    ASSERT_EQ(link::CommOpen(17, "COM17", kSettings), 0);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    int passes = 0;
    QObject counter;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &counter, [&] { ++passes; });
    QCoreApplication::processEvents();

    const struct {
        const char* what;
        int chain;      // events posted one by the other before the write
        int minPasses, maxPasses;
    } cases[] = {
        {"nothing pending", 0, 1, 1},
        {"a chain of five", 5, 5, 11},
    };
    for (const auto& c : cases) {
        int ran = 0;
        std::function<void()> post = [&] {
            QTimer::singleShot(0, &counter, [&] {
                if (++ran < c.chain) post();
            });
        };
        if (c.chain > 0) post();
        passes = 0;
        EXPECT_EQ(link::CommWrite(17, "x"), 1) << c.what;
        EXPECT_EQ(ran, c.chain) << c.what;
        EXPECT_GE(passes, c.minPasses) << c.what;
        EXPECT_LE(passes, c.maxPasses) << c.what;
    }
    EXPECT_EQ(link::CommClose(17), 0);
}

// The thread that opens a port times its waits to the microsecond: its timer
// slack is 1 ns, not the system's 50 us that every pause would end late by.
TEST(ModComm, OpeningAPortMakesTheThreadsTimersPrecise) {
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    mapCom(18, peer.path());
    long before = -1, after = -1;
    int opened = -1;
    std::thread([&] {
        // A thread inherits its creator's slack: start from the usual one.
        prctl(PR_SET_TIMERSLACK, 50000UL, 0UL, 0UL, 0UL);
        before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        opened = link::CommOpen(18, "COM18", kSettings);
        after = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        link::CommClose(18);
    }).join();
    EXPECT_EQ(opened, 0);
    EXPECT_GT(before, 1);
    EXPECT_EQ(after, 1);
}

TEST(ModComm, DevicePaths) {
    setenv("ZBDT_COM77", "/dev/pts/99", 1);
    EXPECT_EQ(link::commDevicePath("COM77"), "/dev/pts/99");
    unsetenv("ZBDT_COM78");
    EXPECT_EQ(link::commDevicePath("COM78"), "/dev/ttyUSB77");
    EXPECT_EQ(link::commDevicePath("/dev/ttyACM0"), "/dev/ttyACM0");
}

TEST(ModComm, SystemMessages) {
    EXPECT_EQ(platform::systemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::systemErrorText(99999), "");
    EXPECT_EQ(platform::systemErrorText(-5), "");
}
