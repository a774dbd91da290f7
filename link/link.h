#pragma once
// The command exchange with the unit: the one framing of every query
// (flush, write the bare command, arm the reply watchdog Timer1, collect the
// expected number of bytes), the watchdog, the event-pumping pause `wait`,
// and the acknowledgement readers of the setting commands.
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "link/turns.h"

// POSIX declares a function ::link (unistd.h, which the standard library and
// Qt pull in), so a namespace of that name cannot live at global scope. The
// link layer is zb::link; the using-directive below lets callers write link::X.
// Open it in other files as `namespace zb::link {`.
namespace zb::link {

// The reply watchdog: a window timer whose intervals are the unit's reply time
// limits. Tests on a busy machine stretch them (a paused test process must not
// turn a reply that came in time into a time-out); the program never does.
class ReplyWatchdog : public QTimer {
public:
    using QTimer::QTimer;
    void setInterval(int ms) { QTimer::setInterval(stretched(ms)); }
    void start() { QTimer::start(); }
    void start(int ms) { QTimer::start(stretched(ms)); }
    // Factor on every interval set from now on (1 in the program).
    static void setStretch(double factor) { stretch_ = factor > 0 ? factor : 1; }
    static double stretch() { return stretch_; }
    // A test that runs the program itself on a busy machine may lengthen every
    // reply limit by ZBDT_REPLY_STRETCH (1 to 10), as the in-process tests do;
    // unset or out of range, the limits are the unit's own.
    static void stretchFromEnvironment();

private:
    static int stretched(int ms) { return int(std::min(double(ms) * stretch_, 2e9)); }
    static inline double stretch_ = 1;
};

class Link : public QObject {
    Q_OBJECT
public:
    explicit Link(QObject* parent = nullptr);

    int comPort = 1;            // port of the link, 1..256
    bool timedOut = false;      // set by the watchdog's tick
    QByteArray commBuffer;      // last text written to or read from the port
    ReplyWatchdog Timer1;       // reply watchdog; ticks only inside pumps
    ExchangeTurns turns;        // one exchange at a time for the whole window

    // Returns true and the last n bytes in `reply`, or false with everything
    // that did arrive in `reply`.
    bool commandExchange(const QByteArray& command, int n, int intervalMs, QByteArray& reply);
    // Fixed-point query (100 ms); kFractionErrorF on failure.
    float getUnscaledFraction(const QByteArray& command, int n, bool isSigned);
    // Integer query (2000 ms), 1 or 2 bytes high first; -1 on failure.
    int getDecimal(const QByteArray& command, int n);
    bool getOK();                             // "OK" within 3000 ms
    bool getEcho(const QByteArray& expected); // exact echo within 1000 ms

    // The one loop that collects a reply, with Timer1 armed by the caller.
    // Before each read it asks `stillWanted` how many more bytes the reply
    // needs (0: complete, the loop ends with true) and whether the program is
    // closing or `stopAsked`; then it sleeps until input comes (pump), reads
    // up to `readSize` bytes into commBuffer and appends them to `collected`.
    // After each read it fails at a read error or hang-up (the error is
    // recorded), or when the watchdog has ended the wait (watchdogEnded).
    // Timer1 is off on every way out.
    using StillWanted = std::function<int(const QByteArray& collected)>;
    bool collect(QByteArray& collected, const StillWanted& stillWanted, int readSize = 100,
                 const std::function<bool()>& stopAsked = {});
    // The same for a reply of at least n bytes.
    bool collect(QByteArray& collected, int n, int readSize = 100, const std::function<bool()>& stopAsked = {});
    // The watchdog's one test: it ticked, or it was found disarmed (another
    // exchange, run by a handler nested in this one's wait, ended with it).
    bool watchdogEnded() const { return timedOut || !Timer1.isActive(); }
    // Pause that keeps the window alive (events run at least once).
    void wait(double ms);
    // One pass of the event pump: sleeps until input arrives (`wanted`
    // bytes gathered as commAwaitInput does), a window event has run (the
    // watchdog's tick is one) or kWaitSliceMs passed. Never spins a core.
    void pump(int wanted = 1);
    // The longest a read loop sleeps before it looks at its state again
    // when nothing wakes it.
    static constexpr int kWaitSliceMs = 50;
    // The watchdog's tick: sets timedOut and flushes the port (both queues).
    // Keeps ticking every interval until the exchange disarms it.
    void timer1Tick();

    // Set when the program is closing: loops end at their next turn.
    bool shuttingDown = false;
};

} // namespace zb::link

using namespace zb;
