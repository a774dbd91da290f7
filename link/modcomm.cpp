// The serial module over the POSIX port of platform/serialport.h. Each error
// source names the procedure and the system call that failed, as in
// "CommOpen (tcgetattr)", so a report tells a Linux user what went wrong.
#include "link/modcomm.h"

#include "platform/serialport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace zb::link {

namespace {

struct PortRecord {
    int fd = -1;          // no handle
    bool isOpen = false;
    bool readFailed = false; // the line was found gone (or a read failed) since the open
    // The last write was seen to leave the driver (or a flush emptied both
    // queues since): a flush then drops only the input, without asking.
    bool outputDrained = false;
    QString path;            // the device opened
    termios dcb{};
    platform::SerialErrorCounts errorCounts;
    // Wakes a waiting read loop when input arrives; made on first wait,
    // owned by the application (gone with it), deleted when the port closes.
    QPointer<QSocketNotifier> inputNotifier;
    bool inputSeen = false; // the notifier fired during the present wait
    // A reply left on the line (commLeaveReply): the next write waits for
    // the line to be quiet this long, until the limit at most.
    int quietBeforeWriteMs = 0;
    std::chrono::steady_clock::time_point quietLimit;
};

std::array<PortRecord, 257> portTable; // index 1..256
CommError commError;

// When this thread's events last ran from here (a pass, or a wait that
// served them).
thread_local std::chrono::steady_clock::time_point lastServed;
void noteServed() { lastServed = std::chrono::steady_clock::now(); }

// The spans that hold the user's input and those that serve it again
// (CommInputHeld, CommInputServed).
thread_local int inputHolds = 0;
thread_local int inputServes = 0;
InputProbe inputProbe = nullptr;

// The events a pass or a wait of this module runs.
QEventLoop::ProcessEventsFlags passFlags() {
    return commInputHeld() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

// Held input may sit in a queue of the platform's own that its event source
// looks at only when woken (the X11 one): a wake-up makes the next pass of
// the event loop deliver it.
void wakeForHeldInput() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void defaultPump() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(passFlags());
    noteServed();
}
EventPump eventPump = &defaultPump;

// Lets pending window events run once. False when the pass found nothing to
// do (only the window's own pump can tell; another counts as busy).
bool runEventPass() {
    if (eventPump != &defaultPump) {
        eventPump();
        return true;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || QThread::currentThread() != app->thread()) {
        QCoreApplication::processEvents(passFlags());
        return true;
    }
    const bool busy = dispatcher->processEvents(passFlags());
    noteServed();
    return busy;
}

// Lets pending window events run up to `passes` more times. With the
// window's own pump the passes end at the first that found nothing to do: a
// later one, a few microseconds on, would find nothing either, and each costs
// a poll of every source of the event loop (a write's ten passes were most of
// the CPU the meter view spent while it waited on the line).
void runEventPasses(int passes) {
    for (int i = 0; i < passes; ++i)
        if (!runEventPass()) return;
}
CommWriteObserver writeObserver;

bool portInRange(int port) { return port >= 1 && port <= 256; }

int noteError(int number, const QString& source, const QString& text) {
    commError.number = number;
    commError.source = source;
    commError.text = text;
    return number;
}

// A failed system call of the step named by `source`.
int noteDllError(int number, const QString& source) {
    return noteError(number, source, platform::systemErrorText(number));
}
int noteDllError(int number, const char* source) { return noteDllError(number, QString::fromLatin1(source)); }

// The same, with the port's line error flags appended.
int noteCommError(int number, const char* source, PortRecord& rec) {
    noteDllError(number, source);
    const uint32_t flags = platform::serialLineErrorFlags(rec.fd, rec.errorCounts);
    commError.text += QStringLiteral("  COMM Error Flags = ") + QString::number(flags, 16).toUpper();
    return number;
}

// A call found the line gone: the words say so and name the device; the
// port stays failed until it is closed.
void noteLineLost(PortRecord& rec) {
    commError.text += QStringLiteral(": ") + platform::serialHangupText(rec.path);
    rec.readFailed = true;
}

// A failed call on an open port. An I/O error there means the line is gone
// (the other end hung up, the adapter was pulled out): whichever call meets
// it first, a read, a write or a flush, says so in the same words, naming
// the device, and marks the port failed. Other failures of a read or a
// write carry the line error flags (withFlags).
int notePortError(int number, const char* source, PortRecord& rec, bool withFlags) {
    if (rec.isOpen && number == EIO) {
        noteDllError(number, source);
        noteLineLost(rec);
        return number;
    }
    return withFlags ? noteCommError(number, source, rec) : noteDllError(number, source);
}

// A port number outside the table: recorded under the procedure's bare name.
int notePortRange(int port, const char* procedure) {
    return noteError(kCommErrPortRange, QString::fromLatin1(procedure),
                     QStringLiteral("Port number %1 is out of range (1 to 256).").arg(port));
}

} // namespace

QString commDevicePath(const QString& name) {
    if (name.startsWith(QLatin1Char('/'))) return name;
    if (name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int n = name.mid(3).toInt(&ok);
        if (ok) return platform::comDevicePath(n);
    }
    return name;
}

void commPreciseTimers() {
    static thread_local bool set = false;
    if (set) return;
    set = true;
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

int CommOpen(int port, const QString& name, const QString& settings) {
    if (!portInRange(port)) return notePortRange(port, "CommOpen");
    commPreciseTimers();
    PortRecord& rec = portTable[size_t(port)];
    if (rec.isOpen) return noteError(-1, QStringLiteral("CommOpen"), QStringLiteral("Port in use."));

    int fd = -1;
    const QString path = commDevicePath(name);
    const char* call = "open";
    if (int e = platform::serialOpen(path, fd, &call)) {
        rec.fd = -1;
        noteDllError(e, QStringLiteral("CommOpen (%1)").arg(QLatin1String(call)));
        // Name the device and what the user can do about it.
        const QString advice = platform::serialOpenAdvice(path, e);
        commError.text += advice.isEmpty() ? QStringLiteral(": %1").arg(path) : QStringLiteral(": ") + advice;
        return e;
    }
    rec.fd = fd;
    rec.isOpen = true;
    rec.readFailed = false;
    rec.outputDrained = false;
    rec.quietBeforeWriteMs = 0;
    rec.path = path;
    rec.errorCounts = {};
    platform::serialLineErrorFlags(fd, rec.errorCounts); // start the error counters

    if (int e = platform::serialPurge(fd)) return noteDllError(e, "CommOpen (tcflush)");
    if (int e = platform::serialGetState(fd, rec.dcb)) return noteDllError(e, "CommOpen (tcgetattr)");
    platform::SerialSettings s;
    // Not a call of the system: the settings text itself names nothing termios can set.
    if (!platform::parseSerialSettings(settings, s))
        return noteError(EINVAL, QStringLiteral("CommOpen (settings)"),
                         platform::systemErrorText(EINVAL) + QStringLiteral(": \"") + settings +
                             QStringLiteral("\" is not a line setting this port can take"));
    if (int e = platform::serialApplySettings(rec.dcb, s)) return noteDllError(e, "CommOpen (cfsetspeed)");
    if (int e = platform::serialSetState(rec.fd, rec.dcb)) return noteDllError(e, "CommOpen (tcsetattr)");
    return 0;
}

int CommClose(int port) {
    if (!portInRange(port)) return notePortRange(port, "CommClose");
    PortRecord& rec = portTable[size_t(port)];
    if (!rec.isOpen) return 0;
    // The notifier watches this descriptor: it goes before the descriptor does.
    delete rec.inputNotifier.data();
    const int e = platform::serialClose(rec.fd);
    // The descriptor is gone whatever close() said; keep no stale handle.
    rec.fd = -1;
    rec.isOpen = false;
    rec.readFailed = false;
    rec.quietBeforeWriteMs = 0;
    if (e) return noteDllError(e, "CommClose (close)");
    return 0;
}

int CommFlush(int port) {
    if (!portInRange(port)) return notePortRange(port, "CommFlush");
    PortRecord& rec = portTable[size_t(port)];
    if (int e = platform::serialPurge(rec.fd, rec.outputDrained))
        return notePortError(e, "CommFlush (tcflush)", rec, false);
    rec.outputDrained = true;
    return 0;
}

int CommRead(int port, QByteArray& data, int size) {
    data.clear();
    if (!portInRange(port)) {
        notePortRange(port, "CommRead");
        return -1;
    }
    // Events run first, unless this thread's ran moments ago (the request's
    // write or the wait before this read let them run): the window then
    // goes unserved no longer than a wait on the port alone leaves it, and
    // a reply read in pieces costs one pass of the event loop, not one a
    // piece. Another pump (a test's, a script's) runs every time.
    if (eventPump != &defaultPump ||
        std::chrono::steady_clock::now() - lastServed >=
            std::chrono::duration<double, std::milli>(kCommDirectMaxMs))
        commRunEvents();
    // A handler run by the events may have used the same buffer (a nested
    // exchange reads into it too): what it left there was not read here.
    data.clear();
    // Looked up after the events ran: a handler may have closed the port.
    PortRecord& rec = portTable[size_t(port)];
    // The port does not block: one read takes whatever is queued (up to
    // kCommReadMax), with no call to count it first.
    (void)size;
    std::array<char, kCommReadMax> buffer;
    int got = 0;
    if (int e = platform::serialRead(rec.fd, buffer.data(), kCommReadMax, got)) {
        notePortError(e, "CommRead (read)", rec, true); // EIO: a USB adapter pulled out
        rec.readFailed = true;
        return -1;
    }
    // Taking the line errors now means a failure reported later carries
    // only the flags raised since this read.
    platform::serialLineErrorFlags(rec.fd, rec.errorCounts);
    if (got <= 0) {
        // Nothing queued: a line that hung up would give nothing for ever.
        if (int e = platform::serialHangup(rec.fd); e && rec.isOpen) {
            noteDllError(e, "CommRead (poll)");
            noteLineLost(rec);
            return -1;
        }
        return 0;
    }
    data = QByteArray(buffer.data(), got);
    return got;
}

LineQuiet commDropUntilQuiet(int port, int quietMs, int limitMs, const std::function<bool()>& stop) {
    using Clock = std::chrono::steady_clock;
    if (!commIsOpen(port)) return LineQuiet::Closed;
    const int fd = portTable[size_t(port)].fd;
    const auto start = Clock::now();
    const auto bound = start + std::chrono::milliseconds(std::max(limitMs, 0));
    const auto quiet = std::chrono::milliseconds(std::max(quietMs, 1));
    auto lastInput = start;
    QByteArray dropped;
    for (;;) {
        // A handler run meanwhile may have closed the port or asked to stop.
        if ((stop && stop()) || !commIsOpen(port) || portTable[size_t(port)].fd != fd) return LineQuiet::Closed;
        // What has come is read before the time is judged, so a wait that
        // ended late (a busy machine) never takes a line for quiet that was not.
        const int n = CommRead(port, dropped, kCommReadMax);
        if (n < 0) return LineQuiet::Lost;
        const auto now = Clock::now();
        if (n > 0) lastInput = now;
        else if (now - lastInput >= quiet) return LineQuiet::Quiet;
        if (now >= bound) return LineQuiet::StillSending;
        const auto left = std::min(lastInput + quiet, bound) - now;
        // Woken for a few dozen bytes at a time, not for each.
        commAwaitInput(port, std::max(1, int(std::chrono::ceil<std::chrono::milliseconds>(left).count())), 64);
    }
}

namespace {

// The rest of a left reply (commLeaveReply) is let go by before a write: the
// line quiet for the time it asked for, or its limit passed. A line lost
// meanwhile is said by the write.
void quietenLine(int port) {
    PortRecord& rec = portTable[size_t(port)];
    const int quietMs = std::exchange(rec.quietBeforeWriteMs, 0);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(rec.quietLimit - std::chrono::steady_clock::now());
    if (left.count() > 0) commDropUntilQuiet(port, quietMs, int(left.count()));
}

} // namespace

void commLeaveReply(int port, int quietMs, int limitMs) {
    if (!commIsOpen(port)) return;
    PortRecord& rec = portTable[size_t(port)];
    rec.quietBeforeWriteMs = std::max(quietMs, 1);
    rec.quietLimit = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
}

int CommWrite(int port, const QByteArray& data) {
    if (!portInRange(port)) {
        notePortRange(port, "CommWrite");
        return 0;
    }
    if (portTable[size_t(port)].isOpen && portTable[size_t(port)].quietBeforeWriteMs > 0) quietenLine(port);
    PortRecord& rec = portTable[size_t(port)];
    int written = 0;
    const auto start = std::chrono::steady_clock::now();
    // Up to one second per byte, as the port's write time-out.
    bool drained = false;
    const int e = platform::serialWrite(rec.fd, data.constData(), int(data.size()),
                                        std::max(1000, int(data.size()) * 1000), written, &drained);
    rec.outputDrained = drained;
    if (writeObserver) writeObserver({port, data.left(written), start, std::chrono::steady_clock::now()});
    const bool busy = runEventPass();
    if (e) {
        // Looked up again: the events may have closed the port meanwhile.
        notePortError(e, "CommWrite (write)", portTable[size_t(port)], true);
        return -1;
    }
    // Ten more passes, unless the first found nothing to do.
    if (busy) runEventPasses(10);
    return written;
}

int CommSetLine(int port, int line, bool state) {
    if (!portInRange(port)) return notePortRange(port, "CommSetLine");
    PortRecord& rec = portTable[size_t(port)];
    if (int e = platform::serialSetLine(rec.fd, line, state)) {
        if (line < 1 || line > 3) return noteDllError(e, QStringLiteral("CommSetLine (line %1)").arg(line));
        const char* request = line == 1 ? (state ? "TIOCSBRK" : "TIOCCBRK") : (state ? "TIOCMBIS" : "TIOCMBIC");
        return noteDllError(e, QStringLiteral("CommSetLine (ioctl %1)").arg(QLatin1String(request)));
    }
    return 0;
}

int commErrorReport(QString& out) {
    out = QStringLiteral("Error (") + QString::number(commError.number) + QStringLiteral("): ") +
          commError.source + QStringLiteral(" - ") + commError.text;
    return commError.number;
}

bool commIsOpen(int port) { return portInRange(port) && portTable[size_t(port)].isOpen; }

bool commReadFailed(int port) { return portInRange(port) && portTable[size_t(port)].readFailed; }

CommError commLastError() { return commError; }

bool commWaitReadable(int port, int ms) {
    const int fd = portInRange(port) ? portTable[size_t(port)].fd : -1;
    return platform::serialWaitReadable(fd, ms) == 1;
}

namespace {

// The event dispatcher of this thread when it is the application's thread
// (the window's); read loops elsewhere have no events to serve.
QAbstractEventDispatcher* windowDispatcher() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    return QAbstractEventDispatcher::instance();
}

// A timer of nanosecond precision for the window's event loop: a timerfd
// watched by a notifier. Qt's own timers count whole milliseconds, so a
// pause would end with a second, sleeping wait for its last fraction. The
// notifier stays on (the descriptor is readable only once the timer has
// expired, and its handler reads it), so arming costs one call and no change
// to the event loop's list of descriptors.
struct PreciseWake {
    int fd = -1;
    bool fired = false;
    QPointer<QSocketNotifier> notifier;

    bool ready() {
        if (!notifier) {
            if (fd < 0) fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
            if (fd < 0) return false;
            auto* n = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, QCoreApplication::instance());
            QObject::connect(n, &QSocketNotifier::activated, n, [this] {
                uint64_t expirations = 0;
                if (::read(fd, &expirations, sizeof expirations) > 0) fired = true;
            });
            notifier = n;
        }
        return true;
    }
    bool arm(std::chrono::steady_clock::time_point at) {
        // steady_clock is CLOCK_MONOTONIC: the deadline is the timer's.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
        itimerspec spec{};
        spec.it_value.tv_sec = time_t(ns / 1000000000);
        spec.it_value.tv_nsec = long(ns % 1000000000);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
        fired = false;
        return ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
    }
    void disarm() {
        const itimerspec off{};
        ::timerfd_settime(fd, 0, &off, nullptr);
    }
};
PreciseWake preciseWake;

} // namespace

void commServeEventsUntil(std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    QAbstractEventDispatcher* dispatcher = windowDispatcher();
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return;
        if (!dispatcher || !preciseWake.ready()) {
            // No event loop here: sleep the time, at most 2 ms at once.
            const auto step = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(2));
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(step).count();
            const timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
            nanosleep(&ts, nullptr);
            if (dispatcher) return;
            continue;
        }
        if (!preciseWake.arm(deadline)) {
            // The timer refused: sleep a short step instead, as without events.
            const auto step = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(2));
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(step).count();
            const timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
            nanosleep(&ts, nullptr);
            return;
        }
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents | passFlags());
        noteServed();
        // Woken by something else: the timer must not wake a later wait.
        if (!preciseWake.fired) preciseWake.disarm();
        return;
    }
}

namespace {

// Serves window events for `ms` or until one has been handled.
void serveEventsFor(double ms) {
    if (ms <= 0) return;
    commServeEventsUntil(std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double, std::milli>(std::min(ms, 1e9))));
}

} // namespace

namespace {

// Sleeps `ms` without serving events (only ever a short time).
void sleepMs(double ms) {
    if (ms <= 0) return;
    const long ns = long(ms * 1e6);
    timespec ts{time_t(ns / 1000000000), ns % 1000000000};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

// Waits at most `ms` on the descriptor alone: true when input (or a hang-up)
// is there. A short wait this way costs one system call, where a wait in the
// event loop also changes the loop's list of descriptors twice.
bool pollPort(int fd, double ms) {
    pollfd p{fd, POLLIN, 0};
    const long ns = long(std::max(ms, 0.0) * 1e6);
    const timespec ts{time_t(ns / 1000000000), ns % 1000000000};
    int r;
    do {
        r = ::ppoll(&p, 1, &ts, nullptr);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

} // namespace

bool commAwaitInput(int port, int maxMs, int wanted) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto leftMs = [&] {
        return double(maxMs) - std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    QAbstractEventDispatcher* dispatcher = windowDispatcher();
    const int fd = portInRange(port) ? portTable[size_t(port)].fd : -1;
    if (!dispatcher) return platform::serialWaitReadable(fd, std::min(maxMs, 1)) == 1;
    if (fd < 0) {
        // Nothing can arrive: serve events for the time (a watchdog ends it).
        serveEventsFor(maxMs);
        return false;
    }
    int queued = 0;
    const double byteMs = platform::serialByteSeconds(portTable[size_t(port)].dcb) * 1000.0;
    if (double(std::max(wanted, 1)) * byteMs >= 4.0 * kCommGatherMs) {
        // A long reply (a log's image in flow, or not yet begun: its wanted
        // bytes take several gathering times on the wire) is gathered at
        // once, in one sleep: a wait on the port for its first byte would
        // cost each read a second wake-up.
        if (platform::serialQueued(fd, queued) != 0 || queued >= wanted) return true;
    } else {
        // Most replies begin within a couple of milliseconds of their
        // request's time on the wire: wait for them on the port alone, as
        // briefly as the window can go unserved. Input already there ends
        // the wait at once, so the queue is not counted first (nothing is
        // queued when a wait begins, nearly always).
        const double direct = std::min({kCommDirectMs + double(std::max(wanted, 1) + 2) * byteMs,
                                         kCommDirectMaxMs, double(maxMs)});
        const bool came = pollPort(fd, direct);
        if (!came) {
            // A longer wait sleeps in the event loop until input comes, an
            // event has been handled (the watchdog's tick is one) or the time
            // is up. A hang-up wakes the notifier too; the caller's read then
            // reports it.
            PortRecord& rec = portTable[size_t(port)];
            if (!rec.inputNotifier) {
                auto* n = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, QCoreApplication::instance());
                // One wake per wait: a notifier left on while nobody reads
                // would wake every pass of any other event loop.
                QObject::connect(n, &QSocketNotifier::activated, n, [port, n] {
                    n->setEnabled(false);
                    portTable[size_t(port)].inputSeen = true;
                });
                rec.inputNotifier = n;
            }
            rec.inputSeen = false;
            rec.inputNotifier->setEnabled(true);
            serveEventsFor(leftMs());
            // Looked up again: a handler run meanwhile may have closed the port.
            PortRecord& now = portTable[size_t(port)];
            if (now.inputNotifier) now.inputNotifier->setEnabled(false);
            if (!now.isOpen || now.fd != fd) return false;
            // Woken by something else: the caller looks at its state first.
            if (!now.inputSeen) return platform::serialQueued(fd, queued) == 0 && queued > 0;
        }
        // Input came and the rest, were only one byte there, would take less
        // than a gathering on the wire (one byte wanted, or two or three at
        // 115200 baud): the caller's read takes what is there at once, with
        // no call to count it first.
        if (double(wanted - 1) * byteMs < kCommGatherFromMs) return true;
        if (platform::serialQueued(fd, queued) != 0 || queued >= wanted || queued == 0) return true;
    }
    // Part of it has come; the rest is on the line now. It is waited for on
    // a timer (one wake-up for many bytes, not one per byte): a short rest is
    // slept, a longer one served with window events; a rest shorter than a
    // wake-up takes is left to the caller's next wait.
    const double restMs = std::min({double(wanted - queued) * byteMs, double(kCommGatherMs), leftMs()});
    if (restMs < kCommGatherFromMs) return true;
    if (restMs <= kCommDirectMs) {
        sleepMs(restMs);
        return true;
    }
    // Events that run meanwhile (the paint a progress step of the last read
    // asked for) do not cut the gathering short: that would cost a read and
    // its wake-ups for a few bytes. It ends early only when the port closes.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double, std::milli>(restMs));
    while (Clock::now() < end) {
        commServeEventsUntil(end);
        const PortRecord& now = portTable[size_t(port)];
        if (!now.isOpen || now.fd != fd) break;
    }
    return true;
}

void commRunEvents() {
    if (eventPump) eventPump();
}

void setCommEventPump(EventPump pump) { eventPump = pump ? pump : &defaultPump; }

CommInputHeld::CommInputHeld() { ++inputHolds; }

CommInputHeld::~CommInputHeld() {
    if (--inputHolds == 0 && inputServes == 0) wakeForHeldInput();
}

CommInputServed::CommInputServed() {
    if (++inputServes == 1 && inputHolds > 0) wakeForHeldInput();
}

CommInputServed::~CommInputServed() { --inputServes; }

bool commInputHeld() { return inputHolds > 0 && inputServes == 0; }

bool commInputWaiting() { return commInputHeld() && inputProbe && inputProbe(); }

void setCommInputProbe(InputProbe probe) { inputProbe = probe; }

void setCommWriteObserver(CommWriteObserver observer) { writeObserver = std::move(observer); }

} // namespace zb::link
