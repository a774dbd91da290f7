#pragma once
// The simulated power-protection unit.
//
// A Simulator opens a pseudo-terminal, keeps one slave descriptor open itself
// (so the master never sees EIO while the tool has the port closed) and answers
// on its own thread as a unit of the first family (TQ, 115200 baud) or of the
// second family (NU, 9600 baud). It reads the rate the tool set on the slave and
// answers only at its own family's rate, so model detection is real.
//
// Replies are encoded from the physical values in UnitState (volts, amps, watts,
// hertz, counts, clock ...) the way the unit encodes them; every setting command
// changes UnitState so a later query reads it back.
//
// Typical test use:
//   unitsim::Config cfg;                       // TQ, 120 V, defaults
//   cfg.state.lineVolts = 121.5;
//   unitsim::Simulator sim(cfg);
//   ASSERT_TRUE(sim.start());
//   setenv("ZBDT_COM3", sim.slavePath().c_str(), 1);
//   ... run the tool's serial code against COM3 ...
//   EXPECT_EQ(sim.state().outlets, unitsim::Outlets::On);
//   auto log = sim.byteLog();                  // what the tool wrote, per read
//   sim.stop();
//
// Everything here is thread-safe: the state, the fault, the shaping and the
// logs are guarded by one mutex shared with the simulator thread.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace unitsim {

using Clock = std::chrono::steady_clock;

enum class Family { TQ, NU };  // TQ: 115200 baud, two-character commands; NU: 9600 baud, one character

// Line rate of a family (115200 or 9600).
int familyBaud(Family f);

// Outlet state. TQ answers "gQ" with '0' '1' 'C' 'G' 'R' 'S' 'T' 'V';
// NU answers "s" with "Of" "On" "Cy" "NG" "RP" "20". A fault of the other
// family is sent as the nearest own code (G<->NG, R<->RP, S<->20, T and V as NG).
enum class Outlets { Off, On, Cycling, FaultG, FaultR, FaultS, FaultT, FaultV };

// One event of the NU event ring: its kind and the time since the event before it.
enum class EventType { UvRecord = 0, OvRecord = 1, Outage = 2, Surge = 3 };
struct RingEvent {
    EventType type = EventType::Outage;
    int64_t intervalSec = 0;  // days (BCD, 0..99), hours, minutes, seconds since the previous event
};

// One record of the TQ time-stamped event log ("gE").
struct TsRecord {
    uint8_t code = 1;         // event code
    std::time_t utc = 0;      // when it happened (unit clock, UTC)
    uint8_t value = 0;        // value byte (volts on the 120 V scale, or the plain byte)
};

// One half-hour record of the TQ history ("gD"), physical values.
struct HistRecord {
    std::time_t startUtc = 0;
    double maxAmps = 0, minVolts = 0, maxVolts = 0, avgVolts = 0, maxWatts = 0, avgWatts = 0;
};

// One 10-second sample of the TQ chart memory ("g`").
struct ChartSample {
    double volts = 120, amps = 0, watts = 0, ngVolts = 0, hertz = 60, pf = 1, cf = 1.414, kwh = 0;
    friend bool operator==(const ChartSample&, const ChartSample&) = default;
};
// A block of the chart memory: a header ("STR", "CDF" or "PWR" after an outage) at a
// UTC time, then samples 10 s apart starting 10 s after it.
struct ChartBlock {
    std::string tag = "STR";
    std::time_t utc = 0;
    std::vector<ChartSample> samples;
    friend bool operator==(const ChartBlock&, const ChartBlock&) = default;
};

struct UnitState {
    // ---- identity
    // Firmware text as the unit sends it: TQ 4 chars for "gN" ("1KD1" shows as "1.KD1");
    // NU 4 chars for "r" ("1.67", "2.00", "1*14"; a '*' marks a 240 V unit).
    std::string firmware = "1KD1";
    std::array<uint8_t, 5> chipId{0x0A, 0x00, 0x41, 0x00, 0xFF};  // "gO"/"i": bytes 1, 3, 5 carry the ID
    std::string userId = "SIMULATED ";  // "gP": always sent as exactly 10 chars (padded/cut)
    int rating = 120;                   // TQ "gV": 120 or 240 (any byte is sent as it stands);
                                        // an NU unit is 240 V when its firmware holds '*'
    bool centerTap = false;             // NU wiring: "g" answers "180" (center tap) or "120" (Wye)

    // ---- outlets
    Outlets outlets = Outlets::On;
    int cycleMs = 3000;  // how long a power cycle runs before the outlets are on again

    // ---- line readings (physical values)
    double lineVolts = 120.0;           // "g4" (TQ); "v" (NU, through the unit's calibration)
    double amps = 1.5;                  // "g6"
    double watts = 150.0;               // "g8" (signed)
    double neutralGroundVolts = 0.5;    // "g5" (TQ); "p" (NU)
    double frequency = 60.0;            // "g;"
    double powerFactor = 0.95;          // "g:" (signed)
    char pfLetter = 'L';                // "g:" second byte: 'C' capacitive, 'L' inductive
    double peakVolts = 169.7;           // "g7" (crest factor = peak / lineVolts in the tool)
    double energyKwh = 12.5;            // "g9"
    std::time_t energyStartUtc = 1700000000;  // "g9" start of the count (UTC)
    double batteryVolts = 2.81;         // "gY"
    // NU: when 0..255, "v" or "p" answers this byte as it stands instead of the
    // code nearest to lineVolts or neutralGroundVolts (a test's own raw sample).
    int nuLineCode = -1, nuNeutralCode = -1;

    // ---- event counters (TQ "g>" "g@" "g?" "gA" "gB" "gC" "g_"; NU image counts)
    uint32_t powerOutCount = 0, uvCutoffCount = 0, uvRecordCount = 0, ovRecordCount = 0,
             ovCutoffCount = 0, surgeCount = 0, overloadCount = 0;

    // ---- TQ thresholds, volts on the unit's own scale (sent as rhe(volts*120/rating));
    // the overload record point is unscaled.
    double uvCutoff = 80, uvRecord = 90, uvRestore = 95, ovRestore = 130, ovRecord = 135,
           ovCutoff = 140;
    int overloadRecord = 15;

    // ---- NU threshold codes as held in the memory image:
    // byte 255 = (OV cut-off code << 4) | UV cut-off code, byte 254 = (OV record << 4) | UV record.
    uint8_t nuCutoffCode = 0x00;
    uint8_t nuRecordCode = 0x00;

    // ---- clock: the unit's UTC time is the host's UTC time plus this offset; while
    // frozenClockUtc is set (non-zero) it stands still at that time instead, so a test
    // can compare times to the second.
    int64_t clockOffsetSec = 0;
    std::time_t frozenClockUtc = 0;
    int weekday = -1;  // last weekday written by "s;" (0 = Sunday), -1 none

    // ---- switches
    bool autoTx = false;         // TQ "g^" / NU "j"
    char chartLogging = 'N';     // "ga": 'Y', 'N' or '1'
    bool gndDetect = true;       // "gb"
    bool olShutdown = true;      // "gg"
    bool powerFailHold = false;  // "gh"

    // ---- NU event ring: every event so far, oldest first; the image holds the last 60
    // (event i in record i mod 60, ring pointer byte = 4 * (size mod 60)).
    std::vector<RingEvent> events;
    // "t" answers how long ago the newest event happened (days capped at 99): the unit's
    // clock minus newestEventUtc while that is set (non-zero), so the age grows as time
    // passes; otherwise the fixed newestEventAgeSec.
    std::time_t newestEventUtc = 0;
    int64_t newestEventAgeSec = 0;
    // When set, "+" sends this image instead of the one built from the state (for broken images).
    bool useRawImage = false;
    std::array<uint8_t, 256> rawImage{};

    // ---- TQ logs for the download commands. Each is built from its records; a non-empty
    // raw text is sent instead (cut or padded with 0xFF to the image length).
    std::vector<TsRecord> tsRecords;      // "gE": a ring of 512 slots (of 1024), it wraps after that
    std::vector<HistRecord> histRecords;  // "gD": 6911 slots
    std::vector<ChartBlock> chartBlocks;  // "g`": the chart memory stream, "END" after it
    int chartPages = 12;                  // chart memory size: 4 or 12 pages of 32768 bytes
    std::string tsLog;          // raw time-stamped log image (8196 bytes)
    std::string historyLog;     // raw history image (110599 bytes)
    std::string chartMemory;    // raw chart memory stream (pages of 32768 bytes)
    // ---- TQ scope ("gS" volts, "gT" amps, "gU" both). The request answers at once with the
    // header and 256 samples; each "a" after it adds 256 more (one "a": 512, three: 1024).
    // Samples are taken cyclically from these tables; when empty they are computed
    // (tools/unitsim/scope.cpp): a sine of the line frequency for the voltage and a load
    // current that lags by acos(powerFactor) with a third harmonic, sampled at the mode's
    // rate (4020, 3540 or 2400 per second) from a rising zero crossing.
    std::vector<double> scopeVolts, scopeAmps;
    double scopeVoltsPeak = 0, scopeAmpsPeak = 0;  // 0: lineVolts and amps times sqrt(2)
    double scopeDistortion = 0.12;   // third-harmonic share of the load current
    int scopeSurges = 0;             // frames still to come that carry a surge (on demand)
    double scopeSurgeVolts = 420;    // the surge's first peak above the wave

    // Adds one NU/TQ event: appends it to the ring and counts it. A known newest-event
    // time moves on by the interval.
    void addEvent(EventType type, int64_t intervalSec);
    // Adds an event that happened at `utc` (the unit's clock), with the time since the
    // newest one before it as its interval (0 for the first), and counts it.
    void recordEvent(EventType type, std::time_t utc);
    // The unit's clock now (UTC), and setting it (the offset, or the frozen time).
    std::time_t clockNow() const;
    void setClock(std::time_t utc);
    // What "t" tells: the newest event's age in seconds.
    int64_t newestEventAge() const;
};

// Defaults that make a plausible unit of the family (TQ firmware "1KD1"; NU "2.00", or
// "1*14" at 240 V). At 240 V the line values and TQ thresholds are those of a 240 V unit.
UnitState defaultState(Family f, int rating = 120);

// How replies go out.
struct Shaping {
    // The line rate in both directions, 10 bits per byte at the rate the tool set:
    // a reply leaves in pieces of at most a millisecond on the wire (a byte each
    // at 9600 baud), each once its last byte is through, and a byte the tool
    // wrote reaches the unit only once it is off the wire (after the byte before
    // it); either to some microseconds. Off, the pty's own speed.
    bool pace = false;
    int delayMs = 0;           // extra pause before every reply
    int splitPieces = 1;       // send each reply in this many pieces ...
    int splitGapMs = 0;        // ... with this gap between them
    std::string stale;         // bytes sent in front of every reply
    bool garbageAtWrongRate = false;  // at a foreign rate answer each command with junk instead of nothing
};

enum class FaultKind {
    None,
    Silence,     // answer nothing (commands are still applied)
    WrongReply,  // reply of the right length, wrong content
    ShortReply,  // reply cut: all but its last byte
    Trailing,    // one extra byte after the reply
    DropLine,    // send half the reply, then answer nothing until the fault is cleared
    HangUp,      // send half the reply, then close the pty (the slave path goes away)
    NoOk,        // refuse: setting commands change nothing and answer no "OK"
    LowerOk,     // acknowledge with "ok" instead of "OK" (the command is applied)
    WrongEcho,   // NU: echo a different code byte (the command is not applied)
};

// Which replies a fault hits: the commands named in `command` (empty: every command),
// after letting `skip` matching commands pass, for `count` commands (-1: all later ones).
// Command names are the command characters: "g4", "s7", "+", "a" ...
struct Fault {
    FaultKind kind = FaultKind::None;
    std::string command;
    int skip = 0;
    int count = -1;
};

// Names used by the program's --fault option: silence wrong short trailing drop hangup
// no-ok lower-ok wrong-echo (with an optional ":<command>", e.g. "no-ok:s9").
bool parseFault(const std::string& text, Fault* out);

struct Config {
    Family family = Family::TQ;
    UnitState state = defaultState(Family::TQ);
    Shaping shaping;
    Fault fault;
    int argTimeoutMs = 1500;  // a command whose argument bytes do not all arrive in this time is dropped
    int scopeSettleMs = 1000; // an "a" lengthens the scope frame when it comes this soon after
                              // the request or the last "a"
    bool answerAnyRate = false;  // answer whatever rate the slave is set to
    bool live = false;           // quantities that change over time (LiveMotion)
};

// A config for a family with that family's default state.
Config makeConfig(Family f, int rating = 120);

// One read on the master: the bytes the tool wrote and when the unit saw the first of
// them (paced, when that byte was off the wire; the entry is logged once all of them
// are). One entry per read() of the simulator; separate writes of the tool land in
// separate entries as long as they are not written back to back. In the sent log,
// the moment the bytes were released to the line.
struct ByteChunk {
    Clock::time_point time;
    std::string bytes;
};

// One command the simulator recognised (with its argument bytes) and the rate it came at.
struct CommandRecord {
    Clock::time_point time;
    std::string command;
    std::string args;
    int baud = 0;
    bool answered = false;  // false at a foreign rate
};

class Simulator {
public:
    explicit Simulator(Config cfg = Config{});
    ~Simulator();  // stops
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the pty and starts the thread. False (with a reason in *error) on failure.
    bool start(std::string* error = nullptr);
    // Stops the thread and closes the pty. Safe to call twice.
    void stop();
    bool running() const;
    const std::string& slavePath() const;

    Family family() const;
    void setFamily(Family f);  // also changes the rate it answers at; the state is kept

    UnitState state() const;
    void setState(const UnitState& s);
    void update(const std::function<void(UnitState&)>& change);  // under the lock

    Fault fault() const;
    void setFault(const Fault& f);
    void clearFault();
    Shaping shaping() const;
    void setShaping(const Shaping& s);

    // Received bytes with time stamps (one entry per read), and what was sent.
    std::vector<ByteChunk> byteLog() const;
    std::vector<ByteChunk> sentLog() const;
    std::vector<CommandRecord> commands() const;
    // Received bytes (at the unit's own rate) that started no known command,
    // in the order they came: a command name the unit does not have, or a
    // byte that cannot begin one. A stray byte from the tool shows up here.
    std::string unknownBytes() const;
    void clearLog();  // clears all four logs
    // Waits until at least n commands are in the command log (true) or the time runs out.
    bool waitForCommands(size_t n, int timeoutMs) const;
    // Waits until `ready` holds for the unit's state (true) or the time runs out; the
    // state is looked at after every change the unit makes by itself (a power cycle
    // ending, live motion) and every command.
    bool waitForState(const std::function<bool(const UnitState&)>& ready, int timeoutMs) const;
    // Waits until the unknown-byte log ends with `tail` (true) or the time runs out.
    bool waitForUnknownTail(const std::string& tail, int timeoutMs) const;
    // Waits until every byte received has reached the unit, nothing is left to send and
    // everything written is in sentLog() (true), or the time runs out.
    bool waitIdle(int timeoutMs) const;

    // The unit talks unasked, as it does when a program that asked it for a long reply
    // went away in the middle: it sends its reply to the query `command` ("gE", "+" ...)
    // `times` times back to back (-1: over and over, a unit that never falls quiet; 0
    // stops after the reply going out), shaped and paced as any reply at the family's
    // own rate. The replies are in sentLog(), not in commands(). False for a command
    // that is no query of the family.
    bool sendUnasked(const std::string& command, int times = 1);

    // The rate the slave is set to now (0 when unknown).
    int currentBaud() const;
    // Writes the received-byte log as text lines "<ms since start> <hex bytes>" ("---" marks a read boundary).
    bool writeLog(const std::string& path) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// ---- encoders (used by the simulator; public for tests and benchmarks)

// Round half to even.
double rhe(double v);
// The 256-byte NU memory image built from the state.
std::array<uint8_t, 256> buildImage(const UnitState& s);
// The "+" reply: for k = 255 down to 0, chr((img[k] + 48) mod 256) then ".".
std::string encodeImage(const std::array<uint8_t, 256>& img);
// The "t" reply for an age in seconds: days.hours.minutes.seconds, BCD + 48.
std::string encodeAge(int64_t ageSec);
// TQ log images: "gE" (8196 bytes), "gD" (110599 bytes, the clock at `unitUtc` first) and
// the chart memory stream (blocks, then "END").
std::string buildTsImage(const UnitState& s);
std::string buildHistImage(const UnitState& s, std::time_t unitUtc);
std::string buildChartStream(const UnitState& s);
// One "gS"/"gT"/"gU" frame (mode 1, 2, 3) of n samples, header included.
std::string buildScopeFrame(const UnitState& s, int mode, int n);
// Samples first .. first + count - 1 of a frame of a mode, encoded, no header; `surge` adds
// the surge near the frame's start.
std::string scopeSamples(const UnitState& s, int mode, int first, int count, bool surge = false);
// Samples per second of a scope mode (4020, 3540, 2400; 0 for others).
double scopeSampleRate(int mode);

// NU code digit (0, 1, 2, 4 or 8 as a nibble) for a threshold in volts; -1 when the volts are
// not in the table. which: 0 OV cut-off, 1 UV cut-off, 2 OV record, 3 UV record.
int nuThresholdDigit(int which, int rating, int volts);
// Volts the tool reads for an NU nibble (same tables), or -1 for a bad `which`.
int nuThresholdVolts(int which, int rating, int nibble);

// ---- simulated logs (logs.cpp)

// What the logs hold: nothing; a month (31 days of half-hour history with a
// daily load curve, a daily peak at 22:00 and sags at 11:00 of the unit's
// clock, events of every code, outages every 9 days, a chart memory of 3 of
// 12 pages with outages); wrapped (rings that have gone round: 700 events,
// 7000 half-hour records, a 4-page chart memory); full (6911 records, a
// full event ring, a 12-page chart memory filled past its end).
enum class LogPreset { None, Month, Wrapped, Full };
// "none", "month", "wrapped", "full".
bool parseLogPreset(const std::string& name, LogPreset* out);
// Fills tsRecords, histRecords, chartBlocks, the event counters and the
// second family's event ring (every event of its four kinds, newestEventUtc
// the newest one's time) as a unit that has run up to `nowUtc` (its own
// clock) would have them; the raw log texts are cleared. The same preset and
// time always give the same logs.
void fillLogs(UnitState& s, LogPreset preset, std::time_t nowUtc);
// A record moved onto the values its encoding holds exactly (times to the
// minute), so an image built from it decodes back to these very values.
HistRecord onHistGrid(HistRecord h, int rating);
ChartSample onChartGrid(ChartSample c);

// Live quantities for a unit that looks alive: the load swings slowly, the line
// sags below the under-voltage record point for a few seconds every half minute
// (one under-voltage record each time), a surge is counted every quarter minute,
// and the energy count grows with the power drawn. Each quantity is a function of
// the time since the first apply() around the values the state held then, so
// it is repeatable; counts and energy grow from what the state holds (a clear
// command clears them). Each record and surge enters the event ring at its
// time on the unit's clock (recordEvent), so "t" tells its real age. Off
// unless `on` is set (live.cpp).
struct LiveMotion {
    bool on = false;
    void apply(UnitState& s, Clock::time_point now);
    // Period of the sag and its length, and of the surges, in seconds.
    static constexpr double kSagPeriod = 30, kSagStart = 20, kSagLength = 4, kSurgePeriod = 15;

private:
    bool started_ = false;
    Clock::time_point start_{}, last_{};
    std::time_t startUtc_ = 0;  // the unit's clock at the first apply()
    double baseVolts_ = 0, baseAmps_ = 0, baseHertz_ = 0, baseNg_ = 0, basePf_ = 0;
    long sags_ = 0, surges_ = 0;
};

// The unit's protocol engine without any I/O: feed it the bytes that arrived and it
// returns the bytes to answer. The Simulator drives one of these; tests may use it directly.
class Engine {
public:
    explicit Engine(Family f = Family::TQ, UnitState s = defaultState(Family::TQ));
    Family family = Family::TQ;
    UnitState state;
    int argTimeoutMs = 1500;
    int scopeSettleMs = 1000;
    // Asked once per completed command: the fault to apply to it. NoOk and WrongEcho are
    // applied here (the command is refused); the Simulator shapes the other kinds.
    std::function<FaultKind(const std::string& command)> faultHook;
    LiveMotion live;  // applied on every tick
    std::string unknown;  // bytes that started no known command (see Simulator::unknownBytes)

    struct Reply {
        std::string command;  // the recognised command with its name, e.g. "s7"
        std::string args;
        std::string bytes;    // what to answer (may be empty)
        bool ack = false;     // the reply is an acknowledgement ("OK" or an echo)
        FaultKind fault = FaultKind::None;  // what faultHook said for this command
        bool deferred = false;  // answered later from poll()
    };
    // Feeds bytes received at `now`; returns one entry per command completed by them.
    std::vector<Reply> feed(const std::string& bytes, Clock::time_point now);
    // Drops a half-received command (a foreign rate, a line reset).
    void resetParser();
    // Applies time-driven changes (end of a power cycle).
    void tick(Clock::time_point now);
    // Replies that fall due by time; calls tick().
    std::vector<Reply> poll(Clock::time_point now);
    // When poll() next has something to do (Clock::time_point::max() when nothing waits).
    Clock::time_point nextDue() const;
    // The reply a query would get now (no state change), e.g. reply("g4").
    std::string reply(const std::string& command);

private:
    std::string pending_;
    size_t argsWanted_ = 0;
    Clock::time_point pendingSince_{};
    Clock::time_point cycleEnds_{};
    bool cycling_ = false;
    int scopeMode_ = 0;          // the scope frame that "a" steps may lengthen (0: none)
    int scopeSteps_ = 0;
    Clock::time_point scopeLast_{};
    bool scopeSurge_ = false;    // the frame carries a surge
    FaultKind scopeFault_ = FaultKind::None;  // the request's fault, for every piece of its frame
    Reply scopeBegin(const std::string& cmd, Reply r, Clock::time_point now);  // scope.cpp
    Reply scopeStep(Clock::time_point now);                                     // scope.cpp
    // The chart memory's stream, built again only when the memory changed, so
    // a page request is answered at once, as a unit does, however full it is.
    const std::string& chartStream();
    std::string chartCache_;
    std::string chartCacheMemory_;
    std::vector<ChartBlock> chartCacheBlocks_;
    bool chartCached_ = false;
    Reply complete(const std::string& cmd, const std::string& args, Clock::time_point now);
};

}  // namespace unitsim
