// unitsim: runs the simulated unit on a pseudo-terminal until SIGTERM or SIGINT.
// The first line on stdout is the slave path to point the tool at.
#include "tools/unitsim/unitsim.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

namespace {

// Prints to stderr; every caller then exits, with 0 for --help or -h and 2 for any bad option or
// value.
void usage() {
    std::fprintf(stderr,
        "usage: unitsim [options]\n"
        "  --family tq|nu        model family (tq: 115200 baud, nu: 9600 baud); default tq\n"
        "  --rating 120|240      voltage rating (nu: a 240 V unit has '*' in its firmware)\n"
        "  --firmware TEXT       firmware text (tq: 1KD1 or 1.KD1; nu: 2.00, 1.67, 1*14)\n"
        "  --user-id TEXT        user ID (tq, up to 10 characters)\n"
        "  --chip-id HH.HH.HH    chip ID as the tool shows it\n"
        "  --center-tap          nu wiring: center tap (default Wye)\n"
        "  --volts V             line voltage\n"
        "  --pace                the line rate both ways, 10 bits per byte (on with --live)\n"
        "  --delay-ms N          extra pause before every reply\n"
        "  --split N:GAPMS       send every reply in N pieces GAPMS apart\n"
        "  --stale TEXT          bytes sent in front of every reply\n"
        "  --fault NAME[:CMD]    silence wrong short trailing drop hangup no-ok lower-ok wrong-echo\n"
        "  --any-rate            answer at any line rate\n"
        "  --live                quantities change over time (load, sags, surges, energy)\n"
        "  --log FILE            write the received bytes with time stamps at exit\n"
        "  --logs NAME           fill the logs: none, month, wrapped or full\n"
        "  --unasked CMD[:N]     at each SIGUSR2 send the reply to query CMD N times (default 1)\n"
        "                        unasked, as after a program that asked for it went away\n"
        "  --never-quiet CMD     send the reply to query CMD over and over, unasked\n"
        "SIGUSR1 puts a surge on the next scope frame.\n");
}

// Accepts only a whole string that strtol reads as base 10, so "" and "12x" fail and leave *out
// untouched; a leading sign or leading spaces pass.
bool toInt(const char* s, int* out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!s[0] || *end) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    unitsim::Family family = unitsim::Family::TQ;
    int rating = 0;
    // The family and rating decide the defaults, so find them first.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--family") == 0) {
            std::string f = argv[i + 1];
            if (f == "nu") family = unitsim::Family::NU;
            else if (f != "tq") { usage(); return 2; }
        } else if (std::strcmp(argv[i], "--rating") == 0) {
            // Any byte value is allowed; 0 means no rating was given.
            if (!toInt(argv[i + 1], &rating) || rating < 0 || rating > 255) { usage(); return 2; }
        }
    }
    // makeConfig only ever sees 120 or 240, so a rating such as 200 builds the 120 V defaults and
    // is stored over them afterwards.
    unitsim::Config cfg = unitsim::makeConfig(family, rating == 240 ? 240 : 120);
    std::string logPath;
    unitsim::LogPreset logs = unitsim::LogPreset::None;
    std::string unasked, neverQuiet;  // queries whose replies go out unasked
    int unaskedTimes = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i past the value so the second pass never reads it as an option; a missing value
        // exits with 2.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) { usage(); std::exit(2); }
            return argv[++i];
        };
        int n = 0;
        // Already checked in the first pass; here only the value is skipped.
        if (a == "--family") next();
        else if (a == "--rating") next();
        else if (a == "--firmware") {
            std::string fw = next();
            // For TQ, "1.KD1" (five characters, dot second) becomes "1KD1"; other text is stored
            // unchanged.
            if (family == unitsim::Family::TQ && fw.size() == 5 && fw[1] == '.') fw.erase(1, 1);
            cfg.state.firmware = fw;
        } else if (a == "--user-id") cfg.state.userId = next();
        else if (a == "--chip-id") {
            // "0A.41.FF": the three bytes the tool shows (sent as bytes 1, 3 and 5).
            unsigned b1 = 0, b3 = 0, b5 = 0;
            char tail = 0;
            // The trailing %c makes any extra text count as a fourth field: "0A.41.FF" gives 3,
            // while "0A.41.FFx" gives 4 and is rejected.
            if (std::sscanf(next(), "%2x.%2x.%2x%c", &b1, &b3, &b5, &tail) != 3) { usage(); return 2; }
            cfg.state.chipId = {static_cast<uint8_t>(b1), 0, static_cast<uint8_t>(b3), 0,
                                static_cast<uint8_t>(b5)};
        } else if (a == "--center-tap") cfg.state.centerTap = true;
        else if (a == "--volts") {
            // Read with a dot whatever the C library's locale.
            const std::string v = next();
            // The whole string must parse: "120.5" is accepted, but "120.5V" leaves r.ptr short of
            // the end and fails.
            const auto r = std::from_chars(v.data(), v.data() + v.size(), cfg.state.lineVolts);
            if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size()) { usage(); return 2; }
        }
        else if (a == "--pace") cfg.shaping.pace = true;
        else if (a == "--delay-ms") {
            if (!toInt(next(), &n) || n < 0) { usage(); return 2; }
            cfg.shaping.delayMs = n;
        } else if (a == "--split") {
            std::string v = next();
            auto c = v.find(':');
            int pieces = 0, gap = 0;
            // "4:10" gives 4 pieces 10 ms apart; a missing colon, pieces below 1 or a negative gap
            // fail.
            if (c == std::string::npos || !toInt(v.substr(0, c).c_str(), &pieces) ||
                !toInt(v.substr(c + 1).c_str(), &gap) || pieces < 1 || gap < 0) {
                usage();
                return 2;
            }
            cfg.shaping.splitPieces = pieces;
            cfg.shaping.splitGapMs = gap;
        } else if (a == "--stale") cfg.shaping.stale = next();
        else if (a == "--fault") {
            if (!unitsim::parseFault(next(), &cfg.fault)) { usage(); return 2; }
        } else if (a == "--any-rate") cfg.answerAnyRate = true;
        else if (a == "--live") {
            cfg.live = true;
            cfg.shaping.pace = true;  // a unit that looks alive takes a real line's time
        }
        else if (a == "--log") logPath = next();
        else if (a == "--unasked") {
            unasked = next();
            // "gS:3" sends the reply to gS three times per SIGUSR2; without a colon the count
            // stays 1.
            if (const auto c = unasked.find(':'); c != std::string::npos && c > 0) {
                if (!toInt(unasked.substr(c + 1).c_str(), &unaskedTimes) || unaskedTimes < 1) { usage(); return 2; }
                unasked.resize(c);
            }
        } else if (a == "--never-quiet") neverQuiet = next();
        else if (a == "--logs") {
            unitsim::LogPreset preset;
            if (!unitsim::parseLogPreset(next(), &preset)) { usage(); return 2; }
            logs = preset;
        }
        else { usage(); return a == "--help" || a == "-h" ? 0 : 2; }
    }
    // Applied after all options so it overrides the makeConfig default. For NU, the firmware
    // decides instead: "1*14" gives 240 and "2.00" gives 120.
    if (rating) cfg.state.rating = rating;  // any byte, as a unit may report it
    if (family == unitsim::Family::NU)
        cfg.state.rating = cfg.state.firmware.find('*') != std::string::npos ? 240 : 120;
    // Runs after every option is read, so the logs are filled from the final state and its clock.
    if (logs != unitsim::LogPreset::None)
        unitsim::fillLogs(cfg.state, logs, cfg.state.clockNow());

    // Block the stop signals before the simulator thread starts, then wait for them here.
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGTERM);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGUSR1);
    sigaddset(&stopSet, SIGUSR2);
    // New threads inherit this mask, so it must be set before the simulator thread starts. These
    // signals then stay pending for sigtimedwait below instead of running their default action,
    // which ends the process.
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);

    unitsim::Simulator sim(cfg);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "unitsim: %s\n", error.c_str());
        return 1;
    }
    // A query the family does not have cannot be sent unasked.
    if ((!unasked.empty() && !sim.sendUnasked(unasked, 0)) || (!neverQuiet.empty() && !sim.sendUnasked(neverQuiet, -1))) {
        std::fprintf(stderr, "unitsim: %s is no query of this family\n", (unasked.empty() ? neverQuiet : unasked).c_str());
        return 2;
    }
    // std::endl flushes, so a program reading a pipe gets the path at once rather than when the
    // buffer fills.
    std::cout << sim.slavePath() << std::endl;

    // The 200 ms timeout lets the loop notice a hang-up through sim.running() even when no signal
    // arrives.
    timespec tick{0, 200 * 1000 * 1000};
    for (;;) {
        // On timeout this returns -1, which matches none of the checks below.
        int sig = sigtimedwait(&stopSet, nullptr, &tick);
        if (sig == SIGTERM || sig == SIGINT) break;
        // Only the count changes here; the next scope frame uses up one surge.
        if (sig == SIGUSR1) sim.update([](unitsim::UnitState& s) { ++s.scopeSurges; });
        if (sig == SIGUSR2 && !unasked.empty()) sim.sendUnasked(unasked, unaskedTimes);
        if (!sim.running()) break;  // the line was hung up on purpose
    }
    // Joining the thread first means no more bytes reach the received log before it is written.
    // writeLog writes to PATH.tmp and then renames it over PATH.
    sim.stop();
    if (!logPath.empty() && !sim.writeLog(logPath)) {
        std::fprintf(stderr, "unitsim: cannot write %s\n", logPath.c_str());
        return 1;
    }
    return 0;
}
