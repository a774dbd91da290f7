// The simulated unit on a pseudo-terminal: one thread reads what the tool
// writes on the master side, feeds it to the Engine at the tool's line rate and
// sends the replies, shaped by the pacing, delay, split, stale and fault switches.
// Paced, both directions take a real line's time: a byte the tool wrote reaches
// the Engine only once its ten bits have crossed the wire, and a reply leaves
// at the same rate, in pieces of at most a millisecond on the wire, each once
// its last byte is through.
#include "tools/unitsim/unitsim.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace unitsim {

namespace {

int speedToBaud(speed_t s) {
    switch (s) {
    case B50: return 50;
    case B300: return 300;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

// One read on the master: the bytes the tool wrote, waiting to be seen by the
// unit one by one as they come off the wire.
struct Arrival {
    std::string bytes;
    int baud = 0;                   // the rate the slave was set to when they came
    Clock::time_point first{};      // when the unit sees bytes[0]
    Clock::duration byteTime{};     // wire time of one byte (zero when not paced)
    size_t seen = 0;                // bytes already handed to the unit
    Clock::time_point seenAt(size_t i) const { return first + byteTime * static_cast<long>(i); }
};

// The longest piece of a paced reply on the wire.
constexpr Clock::duration kOutPiece = std::chrono::milliseconds(1);

struct Piece {
    Clock::time_point due;
    std::string bytes;
    bool hangUpAfter = false;
    // A later byte of a paced run: it keeps the run's schedule, so a late
    // wake-up sends it together with the bytes before it instead of
    // pushing the rest of the reply back.
    bool inRun = false;
};

}  // namespace

struct Simulator::Impl {
    mutable std::mutex mu;
    mutable std::condition_variable cv;
    Config cfg;
    Engine engine;
    std::string slavePath;
    int master = -1;
    int slave = -1;
    std::thread thread;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> alive{false};
    int wakePipe[2] = {-1, -1};

    std::deque<Arrival> inbox;        // bytes read but not yet off the wire
    Clock::time_point rxLineFree{};   // when the last received byte is off the wire
    std::deque<Piece> out;            // pieces waiting to be written
    bool writing = false;             // taken off `out` but not yet in txLog
    Clock::time_point lastDue{};      // when the last queued byte goes out
    bool dropped = false;             // DropLine: silent until the fault changes
    std::string unaskedCommand;       // sendUnasked: the query whose reply goes out unasked
    int unaskedLeft = 0;              // replies of it still to send (-1: for ever)
    int faultSkipped = 0, faultApplied = 0;

    std::vector<ByteChunk> rxLog, txLog;
    std::vector<CommandRecord> cmdLog;
    Clock::time_point started = Clock::now();

    explicit Impl(Config c) : cfg(std::move(c)), engine(cfg.family, cfg.state) {
        engine.argTimeoutMs = cfg.argTimeoutMs;
        engine.scopeSettleMs = cfg.scopeSettleMs;
        engine.live.on = cfg.live;
        engine.faultHook = [this](const std::string& cmd) { return faultFor(cmd); };
    }

    // Called with mu held.
    FaultKind faultFor(const std::string& cmd) {
        const Fault& f = cfg.fault;
        if (f.kind == FaultKind::None) return FaultKind::None;
        if (!f.command.empty() && f.command != cmd) return FaultKind::None;
        if (faultSkipped < f.skip) { ++faultSkipped; return FaultKind::None; }
        if (f.count >= 0 && faultApplied >= f.count) return FaultKind::None;
        ++faultApplied;
        return f.kind;
    }

    int baudNow() const {
        if (master < 0) return 0;
        termios t{};
        if (tcgetattr(master, &t) != 0) return 0;
        return speedToBaud(cfgetospeed(&t));
    }

    // Queues one reply (mu held).
    void queueReply(std::string bytes, FaultKind fault, int baud, Clock::time_point now) {
        if (dropped) return;
        bool hangUp = false;
        size_t cut = std::string::npos;  // DropLine and HangUp send only the first half
        switch (fault) {
        case FaultKind::Silence: return;
        case FaultKind::WrongReply:
            for (char& c : bytes) c = static_cast<char>(static_cast<uint8_t>(c) + 1);
            break;
        case FaultKind::ShortReply:
            if (!bytes.empty()) bytes.pop_back();
            break;
        case FaultKind::Trailing: bytes.push_back('?'); break;
        case FaultKind::DropLine: cut = bytes.size() / 2; dropped = true; break;
        case FaultKind::HangUp: cut = bytes.size() / 2; hangUp = true; break;
        default: break;
        }
        if (cut < bytes.size()) bytes.resize(cut);
        const Shaping& sh = cfg.shaping;
        if (bytes.empty() && !hangUp) return;
        std::string all = sh.stale + bytes;
        Clock::time_point t = std::max(now, lastDue) + std::chrono::milliseconds(sh.delayMs);
        const auto byteTime = std::chrono::nanoseconds(baud > 0 ? 10'000'000'000LL / baud : 0);
        const int pieces = std::max(1, std::min<int>(sh.splitPieces, static_cast<int>(all.size())));
        size_t pos = 0;
        for (int p = 0; p < pieces; ++p) {
            size_t len = (all.size() - pos) / static_cast<size_t>(pieces - p);
            if (p > 0) t += std::chrono::milliseconds(sh.splitGapMs);
            std::string piece = all.substr(pos, len);
            pos += len;
            if (sh.pace && byteTime > Clock::duration::zero()) {
                // In pieces of at most kOutPiece on the wire (one byte each at
                // 9600 baud), each leaving when its last byte is through: no
                // byte is seen before its time, and the tool is woken about as
                // often as by a serial adapter's packets rather than once a byte.
                const size_t perPiece = std::max<size_t>(1, size_t(kOutPiece / byteTime));
                for (size_t i = 0; i < piece.size(); i += perPiece) {
                    const size_t n = std::min(perPiece, piece.size() - i);
                    t += byteTime * static_cast<long>(n);
                    out.push_back(Piece{t, piece.substr(i, n), false, i > 0});
                }
            } else {
                out.push_back(Piece{t, piece});
            }
        }
        if (hangUp) {
            // Close a little after the last byte so the tool can still read it.
            t += std::chrono::milliseconds(50);
            out.push_back(Piece{t, {}, true});
        }
        lastDue = t;
    }

    void closeFds() {
        if (master >= 0) { ::close(master); master = -1; }
        if (slave >= 0) { ::close(slave); slave = -1; }
    }

    // Paced, a byte is on time to some microseconds, not a wake-up's lateness
    // (tens to hundreds of microseconds) after it. The margin is how late a
    // timed sleep of this thread wakes: it sleeps until that much before a
    // byte is due and waits out the rest awake. Kept near the 90th percentile
    // of the lateness seen: a step up on a late wake-up, a ninth of it down on
    // an early one.
    Clock::duration wakeMargin = std::chrono::microseconds(50);
    static constexpr Clock::duration kMarginStep = std::chrono::microseconds(20);
    static constexpr Clock::duration kMaxMargin = std::chrono::microseconds(300);
    // After a reply the tool's next command usually follows within a fraction
    // of a millisecond; the thread waits that long for it awake, so it is seen
    // when it comes (a sleeping thread sees it a wake-up later: some hundred
    // microseconds when its processor had gone idle on a virtual machine).
    static constexpr Clock::duration kLinger = std::chrono::microseconds(300);
    Clock::time_point lingerUntil{};

    void noteWakeLate(Clock::duration late) {
        if (late > wakeMargin) wakeMargin += kMarginStep * 9 / 10;
        else wakeMargin -= kMarginStep / 10;
        wakeMargin = std::clamp<Clock::duration>(wakeMargin, Clock::duration::zero(), kMaxMargin);
    }

    // Waits awake until `until` or until input comes, letting the pty's own
    // work (which moves the bytes of both directions) run meanwhile. The
    // result is that of a poll of `fds`.
    int waitAwake(pollfd (&fds)[2], Clock::time_point until) {
        while (Clock::now() < until && !stopFlag) {
            ::sched_yield();
            const int pr = ::poll(fds, 2, 0);
            if (pr != 0) return pr;
        }
        return 0;
    }

    void run() {
        std::vector<char> buf(8192);
        for (;;) {
            if (stopFlag) break;
            // Sleep until the next byte is due, to the microsecond: at 115200
            // baud a byte takes 87 us, so a millisecond timer would stretch
            // every paced reply many times over.
            Clock::time_point next = Clock::time_point::max();
            bool paced = false;
            {
                std::lock_guard<std::mutex> lk(mu);
                next = engine.nextDue();
                if (!out.empty()) next = std::min(next, out.front().due);
                else if (unaskedLeft != 0 && !writing && !dropped) next = Clock::now();
                if (!inbox.empty()) next = std::min(next, inbox.front().seenAt(inbox.front().seen));
                paced = cfg.shaping.pace;
            }
            const bool due = next != Clock::time_point::max();
            const bool linger = paced && !due && Clock::now() < lingerUntil;
            const Clock::time_point sleepTo = due && paced ? next - wakeMargin : next;
            long long timeoutNs = 20'000'000;
            if (linger) {
                timeoutNs = 0;
            } else if (due) {
                auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(sleepTo - Clock::now());
                timeoutNs = std::clamp<long long>(wait.count(), 0, 20'000'000);
            }
            pollfd fds[2] = {{master, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
            const timespec ts{0, static_cast<long>(timeoutNs)};
            int pr = ::ppoll(fds, 2, &ts, nullptr);
            if (stopFlag) break;
            if (pr == 0 && linger) {
                pr = waitAwake(fds, lingerUntil);
            } else if (pr == 0 && paced && due && timeoutNs < 20'000'000) {
                if (timeoutNs > 0) noteWakeLate(Clock::now() - sleepTo);
                // Input that comes meanwhile ends the wait, so it is stamped
                // when it came; the loop comes back for the byte.
                pr = waitAwake(fds, next);
            }
            if (pr > 0 && (fds[1].revents & POLLIN)) {
                char junk[64];
                while (::read(wakePipe[0], junk, sizeof junk) > 0) {}
            }
            if (pr > 0 && (fds[0].revents & POLLIN)) {
                ssize_t n = ::read(master, buf.data(), buf.size());
                if (n > 0) receive(std::string(buf.data(), static_cast<size_t>(n)));
            } else if (pr > 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
                // Cannot happen while our own slave fd is open; do not spin if it does.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            deliverDue();
            if (!flushDue()) break;  // hung up
        }
        alive = false;
        cv.notify_all();
    }

    // Puts what one read brought on the wire: each byte takes ten bits at the
    // rate the tool set, and starts when the byte before it is through.
    void receive(std::string bytes) {
        const auto now = Clock::now();
        const int baud = baudNow();
        std::lock_guard<std::mutex> lk(mu);
        Arrival a;
        a.baud = baud;
        if (cfg.shaping.pace && baud > 0) {
            a.byteTime = std::chrono::duration_cast<Clock::duration>(
                std::chrono::nanoseconds(10'000'000'000LL / baud));
            a.first = std::max(now, rxLineFree) + a.byteTime;
            rxLineFree = a.first + a.byteTime * static_cast<long>(bytes.size() - 1);
        } else {
            a.first = now;
        }
        a.bytes = std::move(bytes);
        inbox.push_back(std::move(a));
    }

    // Hands the unit every byte that is off the wire by now, each at the
    // moment it arrived, so a command is complete (and answered) when its
    // last byte is through.
    void deliverDue() {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lk(mu);
        bool any = false;
        while (!inbox.empty()) {
            Arrival& a = inbox.front();
            const size_t from = a.seen;
            size_t to = from;
            while (to < a.bytes.size() && a.seenAt(to) <= now) ++to;
            if (to == from) break;
            any = true;
            const bool ours = cfg.answerAnyRate || a.baud == familyBaud(cfg.family);
            if (!ours && to < a.bytes.size()) {
                a.seen = to;  // noise at a foreign rate is taken as one piece once it is all through
                break;
            }
            if (!ours) {
                handleInput(a.bytes, a.baud, a.seenAt(to - 1));
            } else if (a.byteTime == Clock::duration::zero()) {
                handleInput(a.bytes.substr(from, to - from), a.baud, a.seenAt(to - 1));
            } else {
                for (size_t i = from; i < to; ++i) handleInput(a.bytes.substr(i, 1), a.baud, a.seenAt(i));
            }
            a.seen = to;
            if (a.seen < a.bytes.size()) break;
            // The whole read is through: one log entry, stamped when its first byte was seen.
            rxLog.push_back(ByteChunk{a.first, std::move(a.bytes)});
            inbox.pop_front();
        }
        if (any) cv.notify_all();
    }

    // Bytes the unit sees at `now` (mu held).
    void handleInput(const std::string& bytes, int baud, Clock::time_point now) {
        const bool ours = cfg.answerAnyRate || baud == familyBaud(cfg.family);
        if (!ours) {
            engine.resetParser();
            cmdLog.push_back(CommandRecord{now, bytes, {}, baud, false});
            if (cfg.shaping.garbageAtWrongRate && !dropped) {
                std::string junk(bytes.size() + 2, '\0');
                for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(0xF0 | (i & 0x0F));
                queueReply(junk, FaultKind::None, baud, now);
            }
            return;
        }
        for (Engine::Reply& r : engine.feed(bytes, now)) {
            if (r.deferred) continue;  // logged and answered when poll() hands it over
            cmdLog.push_back(CommandRecord{now, r.command, r.args, baud, true});
            queueReply(r.bytes, r.fault, baud, now);
        }
    }

    // Writes what is due. False after a hang-up.
    bool flushDue() {
        std::string chunk;
        bool hangUp = false;
        const auto now = Clock::now();
        {
            std::lock_guard<std::mutex> lk(mu);
            for (Engine::Reply& r : engine.poll(now)) {
                const int baud = baudNow();
                cmdLog.push_back(CommandRecord{now, r.command, r.args, baud, true});
                queueReply(r.bytes, r.fault, baud, now);
            }
            if (unaskedLeft != 0 && out.empty() && !dropped) {
                // The next unasked reply follows the last one's final byte.
                if (unaskedLeft > 0) --unaskedLeft;
                queueReply(engine.reply(unaskedCommand), FaultKind::None, familyBaud(cfg.family), now);
            }
            cv.notify_all();  // the state may have moved on by itself (waitForState)
            while (!out.empty() && out.front().due <= now) {
                // A late piece delays the rest, so gaps never shrink; the
                // bytes of a paced run keep their schedule and catch up.
                const auto late = now - out.front().due;
                if (late > Clock::duration::zero() && !out.front().inRun) {
                    for (Piece& p : out) p.due += late;
                    lastDue += late;
                }
                chunk += out.front().bytes;
                hangUp = out.front().hangUpAfter;
                out.pop_front();
                if (hangUp) break;
            }
            writing = !chunk.empty();
        }
        size_t done = 0;
        while (done < chunk.size()) {
            ssize_t w = ::write(master, chunk.data() + done, chunk.size() - done);
            if (w > 0) { done += static_cast<size_t>(w); continue; }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno == EAGAIN) {
                pollfd p{master, POLLOUT, 0};
                if (stopFlag) break;
                ::poll(&p, 1, 20);
                continue;
            }
            break;  // the line is gone
        }
        std::lock_guard<std::mutex> lk(mu);
        // Stamped with the moment the bytes were released to the line.
        if (done > 0) txLog.push_back(ByteChunk{now, chunk.substr(0, done)});
        if (done > 0 && out.empty()) lingerUntil = Clock::now() + kLinger;  // the reply is out
        writing = false;
        if (out.empty()) cv.notify_all();
        if (hangUp) {
            closeFds();
            return false;
        }
        return true;
    }

    void wake() {
        if (wakePipe[1] >= 0) {
            char c = 1;
            [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &c, 1);
        }
    }
};

Simulator::Simulator(Config cfg) : d(std::make_unique<Impl>(std::move(cfg))) {}

Simulator::~Simulator() { stop(); }

bool Simulator::start(std::string* error) {
    if (d->alive) return true;
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        d->closeFds();
        return false;
    };
    // Not inherited by a program a test starts: a child holding the master
    // would keep the line up after the unit hangs up.
    d->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d->master < 0) return fail("posix_openpt");
    if (::grantpt(d->master) != 0) return fail("grantpt");
    if (::unlockpt(d->master) != 0) return fail("unlockpt");
    char name[256];
    if (::ptsname_r(d->master, name, sizeof name) != 0) return fail("ptsname_r");
    d->slavePath = name;
    // Our own slave descriptor keeps the line up while the tool has the port closed.
    d->slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (d->slave < 0) return fail("open slave");
    termios t{};
    if (tcgetattr(d->slave, &t) == 0) {
        cfmakeraw(&t);  // no echo or line editing until the tool sets its own mode
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(d->slave, TCSANOW, &t);
    }
    int fl = ::fcntl(d->master, F_GETFL);
    ::fcntl(d->master, F_SETFL, fl | O_NONBLOCK);
    if (d->wakePipe[0] < 0) {
        if (::pipe2(d->wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) return fail("pipe");
    }
    d->stopFlag = false;
    d->alive = true;
    d->started = Clock::now();
    d->thread = std::thread([this] {
        // The timer slack the system gives a thread (50 us) would make every
        // paced byte late by that much; named so a profile tells it apart
        // from the tool's thread when the two share a process.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        ::pthread_setname_np(::pthread_self(), "unitsim");
        d->run();
    });
    return true;
}

void Simulator::stop() {
    if (d->thread.joinable()) {
        d->stopFlag = true;
        d->wake();
        d->thread.join();
    }
    d->alive = false;
    d->closeFds();
    for (int& fd : d->wakePipe) {
        if (fd >= 0) { ::close(fd); fd = -1; }
    }
}

bool Simulator::running() const { return d->alive; }
const std::string& Simulator::slavePath() const { return d->slavePath; }

Family Simulator::family() const {
    std::lock_guard<std::mutex> lk(d->mu);
    return d->cfg.family;
}

void Simulator::setFamily(Family f) {
    std::lock_guard<std::mutex> lk(d->mu);
    d->cfg.family = f;
    d->engine.family = f;
    d->engine.resetParser();
}

UnitState Simulator::state() const {
    std::lock_guard<std::mutex> lk(d->mu);
    return d->engine.state;
}

void Simulator::setState(const UnitState& s) {
    std::lock_guard<std::mutex> lk(d->mu);
    d->engine.state = s;
}

void Simulator::update(const std::function<void(UnitState&)>& change) {
    std::lock_guard<std::mutex> lk(d->mu);
    change(d->engine.state);
}

Fault Simulator::fault() const {
    std::lock_guard<std::mutex> lk(d->mu);
    return d->cfg.fault;
}

void Simulator::setFault(const Fault& f) {
    std::lock_guard<std::mutex> lk(d->mu);
    d->cfg.fault = f;
    d->faultSkipped = d->faultApplied = 0;
    d->dropped = false;
}

void Simulator::clearFault() { setFault(Fault{}); }

Shaping Simulator::shaping() const {
    std::lock_guard<std::mutex> lk(d->mu);
    return d->cfg.shaping;
}

void Simulator::setShaping(const Shaping& s) {
    std::lock_guard<std::mutex> lk(d->mu);
    d->cfg.shaping = s;
}

std::vector<ByteChunk> Simulator::byteLog() const {
    std::lock_guard<std::mutex> lk(d->mu);
    return d->rxLog;
}

std::vector<ByteChunk> Simulator::sentLog() const {
    std::lock_guard<std::mutex> lk(d->mu);
    return d->txLog;
}

std::vector<CommandRecord> Simulator::commands() const {
    std::lock_guard<std::mutex> lk(d->mu);
    return d->cmdLog;
}

std::string Simulator::unknownBytes() const {
    std::lock_guard<std::mutex> lk(d->mu);
    return d->engine.unknown;
}

bool Simulator::waitForState(const std::function<bool(const UnitState&)>& ready, int timeoutMs) const {
    std::unique_lock<std::mutex> lk(d->mu);
    return d->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return ready(d->engine.state); });
}

bool Simulator::waitForUnknownTail(const std::string& tail, int timeoutMs) const {
    std::unique_lock<std::mutex> lk(d->mu);
    return d->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
        const std::string& u = d->engine.unknown;
        return u.size() >= tail.size() && u.compare(u.size() - tail.size(), tail.size(), tail) == 0;
    });
}

void Simulator::clearLog() {
    std::lock_guard<std::mutex> lk(d->mu);
    d->engine.unknown.clear();
    d->rxLog.clear();
    d->txLog.clear();
    d->cmdLog.clear();
}

bool Simulator::waitForCommands(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lk(d->mu);
    return d->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                          [&] { return d->cmdLog.size() >= n; });
}

bool Simulator::waitIdle(int timeoutMs) const {
    std::unique_lock<std::mutex> lk(d->mu);
    return d->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                          [&] { return (d->inbox.empty() && d->out.empty() && !d->writing) || !d->alive; });
}

bool Simulator::sendUnasked(const std::string& command, int times) {
    {
        std::lock_guard<std::mutex> lk(d->mu);
        if ((times != 0 || !command.empty()) && d->engine.reply(command).empty()) return false;
        d->unaskedCommand = command;
        d->unaskedLeft = times;
    }
    d->wake();
    return true;
}

int Simulator::currentBaud() const {
    std::lock_guard<std::mutex> lk(d->mu);  // the thread closes the pty under this lock
    return d->baudNow();
}

bool Simulator::writeLog(const std::string& path) const {
    std::vector<ByteChunk> log = byteLog();
    std::string text;
    char num[64];
    for (const ByteChunk& c : log) {
        double ms = std::chrono::duration<double, std::milli>(c.time - d->started).count();
        // Fixed three decimals with a dot whatever the C library's locale.
        const auto r = std::to_chars(num, num + sizeof num, ms, std::chars_format::fixed, 3);
        text.append(num, r.ptr);
        for (unsigned char b : c.bytes) {
            std::snprintf(num, sizeof num, " %02X", b);
            text += num;
        }
        text += "\n---\n";
    }
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool parseFault(const std::string& text, Fault* out) {
    static const struct { const char* name; FaultKind kind; } names[] = {
        {"none", FaultKind::None},          {"silence", FaultKind::Silence},
        {"wrong", FaultKind::WrongReply},   {"short", FaultKind::ShortReply},
        {"trailing", FaultKind::Trailing},  {"drop", FaultKind::DropLine},
        {"hangup", FaultKind::HangUp},      {"no-ok", FaultKind::NoOk},
        {"lower-ok", FaultKind::LowerOk},   {"wrong-echo", FaultKind::WrongEcho},
    };
    std::string name = text, cmd;
    auto colon = text.find(':');
    if (colon != std::string::npos) {
        name = text.substr(0, colon);
        cmd = text.substr(colon + 1);
    }
    for (const auto& n : names) {
        if (name == n.name) {
            Fault f;
            f.kind = n.kind;
            f.command = cmd;
            if (out) *out = f;
            return true;
        }
    }
    return false;
}

}  // namespace unitsim
