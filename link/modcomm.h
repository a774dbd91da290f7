#pragma once
// modCOMM: the program's only access to the serial ports. A table of 256
// ports (1..256), open with fixed settings, flush, read what has arrived
// without waiting, write, raise and drop the modem lines, close, and one
// error state for display. It never throws: results are 0 or a count for
// success, an error number or -1 for failure.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

// POSIX declares a function ::link (unistd.h, which the standard library and
// Qt pull in), so a namespace of that name cannot live at global scope. The
// link layer is zb::link; the using-directive below lets callers write link::X.
// Open it in other files as `namespace zb::link {`.
namespace zb::link {

int CommOpen(int port, const QString& name, const QString& settings);
int CommClose(int port);
int CommFlush(int port);
// Returns at once with all that is queued (at most 8196 bytes, whatever
// `size`, the caller's need, says): the count, 0 when nothing had arrived,
// -1 on failure. `data` holds the bytes.
int CommRead(int port, QByteArray& data, int size);
int CommWrite(int port, const QByteArray& data);
// line: 1 break, 2 DTR, 3 RTS.
int CommSetLine(int port, int line, bool state);
// "Error (<n>): <source> - <text>"; returns the error number.
int commErrorReport(QString& out);

bool commIsOpen(int port);
// True when a read on the open port failed, or a read, write or flush found
// the line gone (hang-up, I/O error), since it was opened: CommRead then
// returns -1 with the error recorded (the device named, in the same words
// whichever call found it), and the read loops end at once instead of
// waiting for their watchdog.
bool commReadFailed(int port);

// The module's one error state (last failure of any port; never cleared by a success).
struct CommError {
    int number = 0;
    QString source;
    QString text;
};
CommError commLastError();

// Largest read: a caller that asks for more gets it in pieces.
inline constexpr int kCommReadMax = 8196;
// The error number recorded for a port number outside 1..256.
inline constexpr int kCommErrPortRange = 34; // ERANGE

// Device of port n for a name "COM<n>": see platform::comDevicePath. A name
// that starts with "/" is taken as the device path itself.
QString commDevicePath(const QString& name);

// Waits at most `ms` for input on an open port without reading it and without
// serving window events; sleeps the time when the port is not open. True when
// input is ready.
bool commWaitReadable(int port, int ms);

// The read loops' wait: sleeps until input arrives on the port, a window
// event has been handled (the watchdog's tick is one), or `maxMs` passed, so
// waiting on the line costs next to no CPU. The first kCommDirectMs, plus
// the wire time of a request's bytes and the `wanted` ones (at most
// kCommDirectMaxMs in all), are waited on the port alone (most replies come
// within them); beyond that it sleeps in the event loop, window events served. When input has come but
// fewer than `wanted` bytes, and the rest takes at least kCommGatherFromMs on
// the wire at the port's rate, it waits on for that time (at most
// kCommGatherMs; events served beyond kCommDirectMs), so a long reply is read
// in a few pieces rather than byte by byte. Nothing is read. True when input
// is queued (or the line has hung up: the read says so). Without an event
// loop on this thread it waits on the port at most 1 ms.
bool commAwaitInput(int port, int maxMs, int wanted = 1);
inline constexpr double kCommDirectMs = 2;
inline constexpr double kCommDirectMaxMs = 5;
inline constexpr int kCommGatherMs = 40;
inline constexpr double kCommGatherFromMs = 0.25;

// Serves window events until `deadline` (to the microsecond) or until one has
// been handled, whichever comes first; one sleep, not a poll loop. Without an
// event loop on this thread it sleeps until the deadline.
void commServeEventsUntil(std::chrono::steady_clock::time_point deadline);
// How a wait for a quiet line ended (commDropUntilQuiet).
enum class LineQuiet {
    Quiet,         // nothing came for the time asked: the unit may be asked
    StillSending,  // the line never fell quiet within the limit
    Lost,          // the read failed meanwhile (the line hung up; the error is recorded)
    Closed,        // the port was closed meanwhile, or the caller asked to stop
};
// Reads and drops what arrives on an open port until nothing has come for
// `quietMs`, at most `limitMs` from now; window events run meanwhile (the
// user's input stays held inside an exchange). `stop`, asked between reads,
// ends the wait as Closed.
LineQuiet commDropUntilQuiet(int port, int quietMs, int limitMs, const std::function<bool()>& stop = {});
// A reply left on the line: an exchange stopped reading it (a polling cycle
// that a person's input ended in the middle of the unit's memory image) and
// the unit goes on sending it. The port's next write first reads and drops
// what comes until the line has been quiet for `quietMs` (at most `limitMs`
// from now; window events run meanwhile), so the rest of that reply is never
// taken for the answer to the next command. Closing the port forgets it.
void commLeaveReply(int port, int quietMs, int limitMs);
// Gives the calling thread a timer slack of 1 ns (once per thread): with the
// system's default of 50 us every pause and every timed wait on the line would
// end that much late. Opening a port does it for the thread that talks to it.
void commPreciseTimers();
// Runs pending window events once through the installed pump.
void commRunEvents();

// Events run by reads and writes ("let pending window events run"). The
// window installs a pump that processes Qt events; the default does so too.
using EventPump = void (*)();
void setCommEventPump(EventPump pump);

// A person's input while the program speaks with the unit. Inside a span
// that holds it (CommInputHeld: every exchange, ExchangeTurns::Turn holds
// one), the event passes and waits of this module run every window event but
// the user's input (QEventLoop::ExcludeUserInputEvents): the window system
// keeps mouse and key events queued, press and release together and in
// order, and they reach their widgets at the first pass that serves them,
// once the exchange has ended; the widget's own logic then makes the click.
// A span served inside one (CommInputServed: a download's wait, whose busy
// button stops it) runs them again. When the last holding span ends, the
// event loop is woken: a platform that keeps held input in a queue of its
// own looks at it at once. Spans nest; a served one wins over the holding
// spans around it.
class CommInputHeld {
public:
    CommInputHeld();
    ~CommInputHeld();
    CommInputHeld(const CommInputHeld&) = delete;
    CommInputHeld& operator=(const CommInputHeld&) = delete;
};
class CommInputServed {
public:
    CommInputServed();
    ~CommInputServed();
    CommInputServed(const CommInputServed&) = delete;
    CommInputServed& operator=(const CommInputServed&) = delete;
};
// True while the module's passes and waits leave the user's input queued.
bool commInputHeld();
// Whether a person's input waits for the exchange under way: asked of the
// probe the window installs (setCommInputProbe) while input is held; false
// otherwise. A polling cycle ends at its next command boundary when it does.
bool commInputWaiting();
using InputProbe = bool (*)();
void setCommInputProbe(InputProbe probe); // null: none

// One write as the program made it: its bytes, and when it started and ended
// (the bytes had left the driver). Tests keep the program's own record of its
// writes through an observer, so pauses and write boundaries are judged on
// the side that makes them, not by when a busy peer got round to reading.
struct CommWriteRecord {
    int port = 0;
    QByteArray data;
    std::chrono::steady_clock::time_point start, end;
};
using CommWriteObserver = std::function<void(const CommWriteRecord&)>;
void setCommWriteObserver(CommWriteObserver observer); // empty: none

} // namespace zb::link

using namespace zb;
