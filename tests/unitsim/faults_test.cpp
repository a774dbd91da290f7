// Faults, reply shaping, the received-byte log and the command-line program.
#include "tests/unitsim/port.h"
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <vector>

using namespace unitsim;
using namespace std::chrono;
using unitsim_test::bytes;
using unitsim_test::Port;
using unitsim_test::Rig;

namespace {

Fault fault(FaultKind k, std::string cmd = {}, int skip = 0, int count = -1) {
    Fault f;
    f.kind = k;
    f.command = std::move(cmd);
    f.skip = skip;
    f.count = count;
    return f;
}

const std::string kVolts = bytes({0x3C, 0x00});  // "g4" at 120 V

}  // namespace

TEST(UnitsimFaults, ReplyFaults) {
    Rig rig(makeConfig(Family::TQ));
    struct Case { FaultKind kind; std::string want; };
    const Case cases[] = {
        {FaultKind::None, kVolts},
        {FaultKind::Silence, ""},
        {FaultKind::ShortReply, bytes({0x3C})},
        {FaultKind::Trailing, kVolts + "?"},
        {FaultKind::WrongReply, bytes({0x3D, 0x01})},
    };
    for (const Case& c : cases) {
        rig.sim.setFault(fault(c.kind));
        // All the unit sends for the query, once it has nothing more to send.
        EXPECT_EQ(rig.answer("g4"), c.want) << static_cast<int>(c.kind);
    }
}

TEST(UnitsimFaults, DropLineGoesQuietUntilCleared) {
    Rig rig(makeConfig(Family::TQ));
    rig.sim.setFault(fault(FaultKind::DropLine, "gO"));
    EXPECT_EQ(rig.answer("gO"), bytes({0x0A, 0x00}));
    EXPECT_EQ(rig.answer("gN"), "");
    rig.sim.clearFault();
    EXPECT_EQ(rig.answer("gN"), "1KD1");
}

TEST(UnitsimFaults, HangUpClosesTheLine) {
    Rig rig(makeConfig(Family::TQ));
    rig.sim.setFault(fault(FaultKind::HangUp));
    rig.port->write("gP");
    // Half the reply, then the line closes and the thread ends: waited for, not timed.
    EXPECT_EQ(rig.port->read(5, 10000), "SIMUL");
    ASSERT_TRUE(rig.sim.waitIdle(30000));
    for (int i = 0; i < 30000 && rig.sim.running(); ++i) std::this_thread::sleep_for(milliseconds(1));
    EXPECT_FALSE(rig.sim.running());
    EXPECT_TRUE(rig.port->hungUp());
    std::string sent;
    for (const ByteChunk& c : rig.sim.sentLog()) sent += c.bytes;
    EXPECT_EQ(sent, "SIMUL");
}

TEST(UnitsimFaults, FaultCanTargetOneCommandAfterSomePass) {
    Rig rig(makeConfig(Family::TQ));
    rig.sim.setFault(fault(FaultKind::Silence, "g6", 1, 1));
    EXPECT_EQ(rig.answer("g6"), bytes({0x01, 0x80}));
    EXPECT_EQ(rig.answer("g4"), kVolts);
    EXPECT_EQ(rig.answer("g6"), "");
    EXPECT_EQ(rig.answer("g6"), bytes({0x01, 0x80}));
}

TEST(UnitsimFaults, RefusedAndMisspeltAcknowledgements) {
    Rig rig(makeConfig(Family::TQ));
    // The fourth threshold step is refused: nothing stored, no "OK".
    rig.sim.setFault(fault(FaultKind::NoOk, "s4"));
    double before = rig.sim.state().uvCutoff;
    EXPECT_EQ(rig.answer("s7" + bytes({140})), "OK");
    EXPECT_EQ(rig.answer("s4" + bytes({80})), "");
    EXPECT_DOUBLE_EQ(rig.sim.state().uvCutoff, before);
    // "ok" is sent in lower case, yet the command is applied.
    rig.sim.setFault(fault(FaultKind::LowerOk));
    EXPECT_EQ(rig.answer("s1"), "ok");
    EXPECT_EQ(rig.sim.state().outlets, Outlets::Off);
}

TEST(UnitsimFaults, WrongEchoLeavesTheCodeUnchanged) {
    Rig rig(makeConfig(Family::NU));
    rig.sim.setFault(fault(FaultKind::WrongEcho, "a"));
    EXPECT_EQ(rig.send("a", bytes({0x31}), 20), bytes({0x30}));
    EXPECT_EQ(rig.sim.state().nuCutoffCode, 0x00);
}

TEST(UnitsimShaping, StaleBytesSplitPiecesDelayAndPacing) {
    Rig rig(makeConfig(Family::NU));
    Shaping sh;
    sh.stale = "xx";
    rig.sim.setShaping(sh);
    EXPECT_EQ(rig.port->ask("r", 6), "xx2.00");
    // The reader can see the last bytes before the simulator has logged them: let the log
    // settle before it is cleared or read.
    ASSERT_TRUE(rig.sim.waitIdle(1000));

    sh = Shaping{};
    sh.splitPieces = 2;
    sh.splitGapMs = 30;
    sh.delayMs = 40;
    rig.sim.setShaping(sh);
    rig.sim.clearLog();
    EXPECT_EQ(rig.port->ask("r", 4), "2.00");
    ASSERT_TRUE(rig.sim.waitIdle(1000));
    auto rx = rig.sim.byteLog();
    auto tx = rig.sim.sentLog();
    ASSERT_EQ(rx.size(), 1u);
    ASSERT_EQ(tx.size(), 2u);
    EXPECT_EQ(tx[0].bytes, "2.");
    EXPECT_GE(tx[0].time - rx[0].time, milliseconds(40));
    EXPECT_GE(tx[1].time - tx[0].time, milliseconds(30));

    // Paced at 9600 baud the image takes at least 512 * 10 / 9600 s.
    sh = Shaping{};
    sh.pace = true;
    rig.sim.setShaping(sh);
    rig.sim.clearLog();
    EXPECT_EQ(rig.port->ask("+", 512, 2000).size(), 512u);
    ASSERT_TRUE(rig.sim.waitIdle(1000));
    tx = rig.sim.sentLog();
    rx = rig.sim.byteLog();
    ASSERT_FALSE(tx.empty());
    EXPECT_GE(tx.back().time - rx.front().time, microseconds(512 * 10 * 1000000LL / 9600));
}

TEST(UnitsimShaping, PacedBytesReachTheUnitAfterTheirTimeOnTheWireAndLeaveNoSooner) {
    Config c = makeConfig(Family::NU);
    c.shaping.pace = true;
    Rig rig(c);
    const auto byteTime = nanoseconds(10'000'000'000LL / 9600);
    // Ten one-byte queries in one write: the first is seen a byte time after the
    // write, each further one a byte time after the one before.
    const auto before = Clock::now();
    ASSERT_TRUE(rig.port->write("jjjjjjjjjj"));
    // Written at once behind them: it waits until they are through.
    ASSERT_TRUE(rig.port->write("r"));
    ASSERT_TRUE(rig.sim.waitForCommands(11, 5000));
    EXPECT_EQ(rig.port->read(14, 2000), "NNNNNNNNNN2.00");
    ASSERT_TRUE(rig.sim.waitIdle(5000));
    const auto cmds = rig.sim.commands();
    ASSERT_EQ(cmds.size(), 11u);
    EXPECT_GE(cmds[0].time - before, byteTime);
    for (size_t k = 1; k < 10; ++k) EXPECT_EQ(cmds[k].time - cmds[0].time, k * byteTime) << k;
    EXPECT_EQ(cmds[10].command, "r");
    EXPECT_GE(cmds[10].time - cmds[9].time, byteTime);
    // The log keeps each read, stamped when the unit saw its first byte.
    const auto rx = rig.sim.byteLog();
    ASSERT_FALSE(rx.empty());
    EXPECT_EQ(rx[0].time, cmds[0].time);
    std::string all;
    for (const ByteChunk& r : rx) all += r.bytes;
    EXPECT_EQ(all, "jjjjjjjjjjr");
    // No reply byte leaves before its command is through, nor sooner after
    // the byte before it than the line allows.
    const auto tx = rig.sim.sentLog();
    ASSERT_FALSE(tx.empty());
    size_t sent = 0;
    for (const ByteChunk& t : tx) {
        sent += t.bytes.size();
        EXPECT_GE(t.time - cmds[0].time, long(sent) * byteTime) << sent;
    }
    EXPECT_EQ(sent, 14u);
}

// At 115200 baud a reply leaves in pieces of at most a millisecond on the
// wire (eleven bytes), each once its last byte is through: the energy
// reading's 23 bytes in three pieces, none sooner than the line allows.
TEST(UnitsimShaping, PacedReplyLeavesInMillisecondPiecesNotByteByByte) {
    Config c = makeConfig(Family::TQ);
    c.shaping.pace = true;
    Rig rig(c);
    const auto byteTime = nanoseconds(10'000'000'000LL / 115200);
    EXPECT_EQ(rig.port->ask("g9", 23, 2000).size(), 23u);
    ASSERT_TRUE(rig.sim.waitIdle(5000));
    const auto cmds = rig.sim.commands();
    ASSERT_EQ(cmds.size(), 1u);
    const auto tx = rig.sim.sentLog();
    size_t sent = 0;
    for (const ByteChunk& t : tx) {
        sent += t.bytes.size();
        EXPECT_GE(t.time - cmds[0].time, long(sent) * byteTime) << sent;
    }
    EXPECT_EQ(sent, 23u);
    EXPECT_LE(tx.size(), 3u); // a late wake-up may send two pieces as one
}

TEST(UnitsimShaping, JunkAtAForeignRateOnRequest) {
    Config c = makeConfig(Family::TQ);
    c.shaping.garbageAtWrongRate = true;
    Simulator sim(c);
    ASSERT_TRUE(sim.start());
    Port p(sim.slavePath(), B9600);
    std::string got = p.ask("gN", 4, 200);
    EXPECT_EQ(got.size(), 4u);
    EXPECT_NE(got, "1KD1");
}

TEST(UnitsimLog, EveryReadIsTimeStampedSoWriteBoundariesShow) {
    Rig rig(makeConfig(Family::TQ));
    // "s:" then ten one-byte writes, each 20 ms after the simulator has logged the one before,
    // so a slow wake-up of its thread can neither merge two writes nor shorten a gap.
    auto waitLogged = [&](size_t n) {
        for (int i = 0; i < 30000 && rig.sim.byteLog().size() < n; ++i)
            std::this_thread::sleep_for(milliseconds(1));
    };
    rig.port->write("s:");
    size_t sent = 1;
    for (char c : std::string("ID12345678")) {
        waitLogged(sent);
        std::this_thread::sleep_for(milliseconds(20));
        rig.port->write(std::string(1, c));
        ++sent;
    }
    EXPECT_EQ(rig.port->read(2, 300), "OK");
    auto log = rig.sim.byteLog();
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log[0].bytes, "s:");
    // Each read carries its own stamp, taken when the simulator read it.
    for (size_t i = 1; i < log.size(); ++i) {
        EXPECT_EQ(log[i].bytes.size(), 1u);
        EXPECT_GE(log[i].time - log[i - 1].time, milliseconds(20)) << i;
    }
    EXPECT_GE(log.back().time - log.front().time, milliseconds(200));
    auto cmds = rig.sim.commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].command, "s:");
    EXPECT_EQ(cmds[0].args, "ID12345678");
    EXPECT_EQ(cmds[0].baud, 115200);
    EXPECT_TRUE(rig.sim.waitForCommands(1, 10));
    EXPECT_FALSE(rig.sim.waitForCommands(2, 10));
    rig.sim.clearLog();
    EXPECT_TRUE(rig.sim.byteLog().empty());
    EXPECT_TRUE(rig.sim.commands().empty());
    EXPECT_TRUE(rig.sim.sentLog().empty());
}

TEST(UnitsimLog, TheLineStaysUpWhileTheToolHasThePortClosed) {
    Rig rig(makeConfig(Family::TQ));
    rig.port.reset();
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_TRUE(rig.sim.running());
    Port again(rig.sim.slavePath(), B115200);
    EXPECT_EQ(again.ask("gN", 4), "1KD1");
}

namespace {

// The unitsim program started with these options; `path` is the slave it printed.
struct Program {
    pid_t pid = -1;
    std::string path;
    explicit Program(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::string bin = std::string(ZB_BIN_DIR) + "/unitsim";
            args.insert(args.begin(), bin);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        char c;
        while (pid > 0 && read(out[0], &c, 1) == 1 && c != '\n') path += c;
        close(out[0]);
    }
    // SIGTERM, then the exit status (-1 when it did not exit normally).
    int stop() {
        if (pid <= 0) return -1;
        kill(pid, SIGTERM);
        int status = 0;
        const pid_t r = waitpid(pid, &status, 0);
        pid = -1;
        return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Program() { stop(); }
};

}  // namespace

TEST(UnitsimProgram, PrintsThePathAnswersAndStopsOnSigterm) {
    const std::string log = ::testing::TempDir() + "unitsim_prog.log";
    std::remove(log.c_str());
    Program prog({"--family", "nu", "--rating", "240", "--log", log});
    ASSERT_FALSE(prog.path.empty());
    {
        Port p(prog.path, B9600);
        EXPECT_EQ(p.ask("r", 4), "1*14");
        EXPECT_EQ(p.ask("g", 3), "120");
    }
    EXPECT_EQ(prog.stop(), 0);
    std::ifstream f(log);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_NE(text.str().find(" 72\n---\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" 67\n---\n"), std::string::npos);
}

TEST(UnitsimProgram, LiveUnitTakesTheLinesTime) {
    // A unit that looks alive is paced: the 512-byte image cannot come sooner
    // than its bytes take at 9600 baud.
    Program prog({"--family", "nu", "--live"});
    ASSERT_FALSE(prog.path.empty());
    Port p(prog.path, B9600);
    const auto before = steady_clock::now();
    EXPECT_EQ(p.ask("+", 512, 5000).size(), 512u);
    EXPECT_GE(steady_clock::now() - before, microseconds(513 * 10 * 1000000LL / 9600));
    EXPECT_EQ(prog.stop(), 0);
}

// A unit that talks unasked, as after a program that asked it for a long
// reply went away: the reply goes out the times asked, back to back at the
// family's rate, in the sent log but not among the commands; over and over
// until told to stop. The program sends it at SIGUSR2 (--unasked) or for
// ever (--never-quiet); a command that is no query is refused.
TEST(UnitsimShaping, RepliesSentUnasked) {
    Config cfg = makeConfig(Family::NU);
    cfg.shaping.pace = true;
    Rig rig(cfg);
    EXPECT_FALSE(rig.sim.sendUnasked("x"));
    const auto before = steady_clock::now();
    ASSERT_TRUE(rig.sim.sendUnasked("+", 2));
    const std::string twice = rig.port->read(1024, 5000);
    ASSERT_EQ(twice.size(), 1024u);
    EXPECT_GE(steady_clock::now() - before, microseconds(1023 * 10 * 1000000LL / 9600));
    EXPECT_EQ(twice.substr(0, 512), twice.substr(512));
    EXPECT_TRUE(rig.sim.waitIdle(2000));
    EXPECT_EQ(rig.port->readAvailable(), "");
    EXPECT_TRUE(rig.sim.commands().empty());

    ASSERT_TRUE(rig.sim.sendUnasked("+", -1));
    // A reply that never ends: a read may take a few bytes more than asked.
    EXPECT_GE(rig.port->read(1536, 5000).size(), 1536u);
    ASSERT_TRUE(rig.sim.sendUnasked("", 0));
    EXPECT_TRUE(rig.sim.waitIdle(2000));  // the reply going out ends it

    Program usr2({"--family", "tq", "--pace", "--unasked", "gN:2"});
    ASSERT_FALSE(usr2.path.empty());
    Port p(usr2.path, B115200);
    EXPECT_EQ(p.read(1, 100), "");
    ::kill(usr2.pid, SIGUSR2);
    EXPECT_EQ(p.read(8, 2000), "1KD11KD1");
    EXPECT_EQ(usr2.stop(), 0);
    Program never({"--family", "tq", "--pace", "--never-quiet", "gN"});
    Port q(never.path, B115200);
    const std::string endless = q.read(40, 2000);
    ASSERT_GE(endless.size(), 40u);
    for (size_t i = 0; i < endless.size(); ++i) EXPECT_EQ(endless[i], "1KD1"[i % 4]) << i;
    EXPECT_EQ(never.stop(), 0);
    Program refused({"--never-quiet", "s7"});
    EXPECT_TRUE(refused.path.empty());
    EXPECT_EQ(refused.stop(), 2);
}
