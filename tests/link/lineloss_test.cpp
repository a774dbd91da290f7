// A line that goes away in the middle of a reply (the cable pulled, the unit
// switched off): every reader ends at once with the recorded error instead of
// polling a dead port until its watchdog, and the communication-error path
// names the device.
#include "core/dictionary.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/link.h"
#include "linktest.h"

#include <atomic>
#include <thread>

using namespace linktest;

namespace {

const QString kFast = QStringLiteral("baud=115200 parity=N data=8 stop=1");

// Each way of waiting for the unit, on a port whose line is already gone.
void expectEveryReaderEndsAtOnce(link::Link& lk) {
    const struct {
        const char* name;
        std::function<bool(link::Link&)> ok;
    } readers[] = {
        {"exchange", [](link::Link& l) { QByteArray r; return l.commandExchange("gN", 4, 2000, r); }},
        {"collect", [](link::Link& l) { QByteArray r; return link::exchangeAll(l, "gO", 5, 2000, r); }},
        {"OK", [](link::Link& l) { return l.getOK(); }},
        {"echo", [](link::Link& l) { return l.getEcho("\x04"); }},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(r.ok(lk));
        EXPECT_FALSE(lk.timedOut); // ended before the watchdog ticked
        EXPECT_FALSE(lk.Timer1.isActive());
    }
}

} // namespace

TEST(LineLoss, SimulatorClosesItsSideMidReply) {
    auto cfg = unitsim::makeConfig(unitsim::Family::TQ);
    cfg.fault = {unitsim::FaultKind::HangUp, "gP", 0, -1};
    unitsim::Simulator sim(cfg);
    std::string err;
    ASSERT_TRUE(sim.start(&err)) << err;
    mapCom(41, sim.slavePath());
    link::Link lk;
    lk.comPort = 41;
    ASSERT_EQ(link::CommOpen(41, "COM41", kFast), 0);
    QByteArray reply;
    ASSERT_TRUE(lk.commandExchange("gN", 4, 100, reply));
    EXPECT_FALSE(lk.commandExchange("gP", 10, 800, reply));
    EXPECT_FALSE(lk.timedOut);
    EXPECT_TRUE(link::commReadFailed(41));
    EXPECT_TRUE(report().startsWith("Error (5): CommRead (")) << report();
    EXPECT_TRUE(report().endsWith(" - Input/output error: " + QString::fromStdString(sim.slavePath()) +
                                  " hung up: the cable was pulled or the unit lost power."))
        << report();
    expectEveryReaderEndsAtOnce(lk);
    EXPECT_EQ(link::CommClose(41), 0);
    EXPECT_FALSE(link::commReadFailed(41));
    sim.stop();
}

TEST(LineLoss, TerminalHangUpLikeAPulledAdapter) {
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    mapCom(42, peer.path());
    link::Link lk;
    lk.comPort = 42;
    ASSERT_EQ(link::CommOpen(42, "COM42", kFast), 0);
    std::atomic<int> hangUpError{-1}; // set by the peer's thread
    peer.setResponder([&](const std::string&) {
        peer.send("1K");
        hangUpError = peer.hangUp();
        return std::vector<PtyPeer::Piece>{};
    });
    QByteArray reply;
    EXPECT_FALSE(lk.commandExchange("gN", 4, 2000, reply));
    // The tool may see the hang-up before the peer's call has returned.
    while (hangUpError == -1) std::this_thread::yield();
    if (hangUpError == EPERM) GTEST_SKIP() << "no right to hang a terminal up here";
    ASSERT_EQ(hangUpError, 0);
    EXPECT_FALSE(lk.timedOut);
    EXPECT_TRUE(link::commReadFailed(42));
    EXPECT_TRUE(report().contains(QString::fromStdString(peer.path()) + " hung up")) << report();
    expectEveryReaderEndsAtOnce(lk);
    link::CommClose(42);
}

// The communication-error path shows entry 46 with the recorded error when the
// line was lost, and entry 46 alone after a plain time-out.
TEST(LineLoss, ErrorPathNamesTheLostLine) {
    installNumberedDictionary();
    ScopedUi scoped;
    platform::ScriptedUi& ui = scoped.ui;
    for (bool hangUp : {true, false}) {
        SCOPED_TRACE(hangUp);
        auto cfg = unitsim::makeConfig(unitsim::Family::TQ);
        cfg.fault = {hangUp ? unitsim::FaultKind::HangUp : unitsim::FaultKind::Silence, "gP", 0, -1};
        unitsim::Simulator sim(cfg);
        ASSERT_TRUE(sim.start());
        mapCom(43, sim.slavePath());
        link::Link lk;
        testfix::ReadLoopDeadline deadline(lk);
        link::UnitState unit;
        FakeHost host;
        host.comLabel = QStringLiteral("43");
        link::Connection conn(lk, unit, host);
        ui.clear();
        EXPECT_FALSE(conn.connectSub());
        EXPECT_EQ(lk.timedOut, !hangUp);
        conn.errorSub();
        ASSERT_EQ(ui.messages().size(), 1);
        if (hangUp) {
            // The queue count or the read itself finds the line gone first.
            EXPECT_TRUE(ui.messages()[0].startsWith("E46\n\nCOM Error: Error (5): CommRead (")) << ui.messages()[0];
            EXPECT_TRUE(ui.messages()[0].endsWith(" - Input/output error: " + QString::fromStdString(sim.slavePath()) +
                                                  " hung up: the cable was pulled or the unit lost power."))
                << ui.messages()[0];
        } else
            EXPECT_EQ(ui.messages()[0], "E46");
        sim.stop();
    }
}

// Whichever call meets the dead line first (a write, a flush, a read) says
// so in the same words, naming the device, and marks the port failed, so the
// communication error reads alike on both sides of an exchange.
TEST(LineLoss, EveryCallThatFindsTheLineGoneSaysSoAlike) {
    const struct {
        const char* source;
        std::function<int(int)> call;
    } calls[] = {
        {"CommWrite (write)", [](int port) { return link::CommWrite(port, "gN"); }},
        {"CommFlush (tcflush)", [](int port) { return link::CommFlush(port); }},
        {"CommRead (poll)", [](int port) { QByteArray d; return link::CommRead(port, d, 100); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.source);
        PtyPeer peer;
        ASSERT_TRUE(peer.ok());
        mapCom(44, peer.path());
        ASSERT_EQ(link::CommOpen(44, "COM44", kFast), 0);
        const int hung = peer.hangUp();
        if (hung == EPERM) GTEST_SKIP() << "no right to hang a terminal up here";
        ASSERT_EQ(hung, 0);
        EXPECT_NE(c.call(44), 0);
        EXPECT_EQ(report(), QStringLiteral("Error (5): %1 - Input/output error: %2 hung up: the cable was pulled "
                                           "or the unit lost power.")
                                .arg(QLatin1String(c.source), QString::fromStdString(peer.path())));
        EXPECT_TRUE(link::commReadFailed(44));
        link::CommClose(44);
    }
}
