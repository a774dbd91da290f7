#include "link/link.h"

#include "core/numfmt.h"
#include "link/decode.h"
#include "link/modcomm.h"

#include <QCoreApplication>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>

namespace zb::link {


void ReplyWatchdog::stretchFromEnvironment() {
    const QString text = qEnvironmentVariable("ZBDT_REPLY_STRETCH");
    if (text.isEmpty()) return;
    const double factor = core::leadingNumber(text);
    if (std::isfinite(factor) && factor >= 1 && factor <= 10) setStretch(factor);
}

Link::Link(QObject* parent) : QObject(parent) {
    Timer1.setSingleShot(false);
    // Never early: a coarse timer may fire up to 5 % before its interval.
    Timer1.setTimerType(Qt::PreciseTimer);
    connect(&Timer1, &QTimer::timeout, this, &Link::timer1Tick);
}

void Link::timer1Tick() {
    timedOut = true;
    CommFlush(comPort);
}

void Link::pump(int wanted) { commAwaitInput(comPort, kWaitSliceMs, wanted); }

bool Link::collect(QByteArray& collected, const StillWanted& stillWanted, int readSize,
                   const std::function<bool()>& stopAsked) {
    bool complete = false;
    for (;;) {
        const int wanted = stillWanted(collected);
        if (wanted <= 0) {
            complete = true;
            break;
        }
        if (shuttingDown || (stopAsked && stopAsked())) break;
        // Sleep until input arrives or a window event (the watchdog's tick
        // is one) has run, then read.
        pump(wanted);
        // A hang-up or I/O error: the reply can never come, so end at once
        // with the recorded error instead of waiting for the watchdog.
        const bool failed = CommRead(comPort, commBuffer, readSize) < 0;
        collected += commBuffer;
        if (failed || watchdogEnded()) break;
    }
    Timer1.stop();
    return complete;
}

bool Link::collect(QByteArray& collected, int n, int readSize, const std::function<bool()>& stopAsked) {
    return collect(
        collected, [n](const QByteArray& c) { return n - int(c.size()); }, readSize, stopAsked);
}

bool Link::commandExchange(const QByteArray& command, int n, int intervalMs, QByteArray& reply) {
    reply.clear();
    timedOut = false;
    CommFlush(comPort);
    commBuffer = command;
    if (CommWrite(comPort, command) != command.size()) {
        Timer1.stop();
        return false;
    }
    commBuffer.clear();
    Timer1.setInterval(intervalMs);
    Timer1.start();
    if (!collect(reply, n)) return false;
    reply = reply.right(n);
    return true;
}

float Link::getUnscaledFraction(const QByteArray& command, int n, bool isSigned) {
    QByteArray reply;
    if (!commandExchange(command, n, 100, reply)) return kFractionErrorF;
    return float(unscaledFraction(reply, isSigned));
}

int Link::getDecimal(const QByteArray& command, int n) {
    if (n != 1 && n != 2) {
        Timer1.stop();
        return -1;
    }
    QByteArray reply;
    if (!commandExchange(command, n, 2000, reply)) return -1;
    const auto b = [&](int i) { return int(static_cast<unsigned char>(reply.at(i))); };
    return n == 1 ? b(0) : b(0) * 256 + b(1);
}

bool Link::getOK() {
    timedOut = false;
    Timer1.setInterval(3000);
    Timer1.start();
    commBuffer.clear();
    QByteArray collected;
    return collect(collected, [](const QByteArray& c) { return c.contains("OK") ? 0 : 1; });
}

bool Link::getEcho(const QByteArray& expected) {
    timedOut = false;
    Timer1.setInterval(1000);
    Timer1.start();
    commBuffer.clear();
    QByteArray collected;
    // Complete once as many bytes came as were sent; a surplus byte that came
    // with them makes it wrong.
    return collect(collected, int(expected.size())) && collected == expected;
}

void Link::wait(double ms) {
    // The pause is measured on the monotonic clock to the microsecond: a
    // millisecond tick count would stretch every short pause by up to a
    // millisecond (a tenth of the 10 ms pauses between readings).
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double, std::milli>(std::isfinite(ms) ? ms : 0.0));
    commPreciseTimers();
    // Between events the pause sleeps in the event loop on a timer of
    // microsecond precision, so it costs two wake-ups, not a poll loop: a long
    // sleep that ends a millisecond early (a long sleep may wake late by some
    // hundred microseconds), then the last millisecond slept outright (as
    // briefly as the window can go unserved). Events run at least once; each
    // sleep in the event loop runs them too.
    commRunEvents();
    for (;;) {
        const auto now = Clock::now();
        if (now > end || shuttingDown) return;
        const auto early = end - std::chrono::milliseconds(1);
        if (now < early - std::chrono::milliseconds(1)) {
            commServeEventsUntil(early);
        } else {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now).count() + 1000;
            timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
            while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
            }
        }
    }
}

} // namespace zb::link
