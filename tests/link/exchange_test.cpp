// The command exchange, its watchdog and the acknowledgement readers, through
// the real serial module: against the simulated unit for the framing and
// against a scripted terminal peer where exact bytes matter.
#include "link/decode.h"
#include "link/device.h"
#include "link/link.h"
#include "linktest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

using namespace linktest;

namespace {

const QString kFast = QStringLiteral("baud=115200 parity=N data=8 stop=1");

// A Link on a port served by the simulated unit (first family).
struct SimLink : ::testing::Test {
    unitsim::Simulator sim{unitsim::makeConfig(unitsim::Family::TQ)};
    link::Link lk;
    testfix::ReadLoopDeadline deadline{lk};
    void SetUp() override {
        std::string err;
        ASSERT_TRUE(sim.start(&err)) << err;
        mapCom(21, sim.slavePath());
        lk.comPort = 21;
        ASSERT_EQ(link::CommOpen(21, "COM21", kFast), 0);
    }
    void TearDown() override {
        link::CommClose(21);
        sim.stop();
    }
};

// A Link on a port whose peer answers as the test says.
struct PeerLink : ::testing::Test {
    PtyPeer peer;
    link::Link lk;
    testfix::ReadLoopDeadline deadline{lk};
    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        mapCom(22, peer.path());
        lk.comPort = 22;
        ASSERT_EQ(link::CommOpen(22, "COM22", kFast), 0);
    }
    void TearDown() override { link::CommClose(22); }
    // Answers every input with these pieces.
    void answer(std::vector<PtyPeer::Piece> pieces) {
        peer.setResponder([pieces](const std::string&) { return pieces; });
    }
};

std::function<void()> pumpAction;
void actionPump() {
    QCoreApplication::processEvents();
    if (pumpAction) pumpAction();
}

} // namespace

TEST_F(SimLink, ReplyFramingStaleBytesAndPieces) {
    sim.update([](unitsim::UnitState& s) { s.lineVolts = 121.5; });
    const int raw = int(121.5 * 128);
    QByteArray reply;
    ASSERT_TRUE(lk.commandExchange("g4", 2, 100, reply));
    EXPECT_EQ(reply, QByteArray::fromHex(QByteArray::number(raw, 16).rightJustified(4, '0')));
    EXPECT_FALSE(lk.Timer1.isActive());
    EXPECT_FALSE(lk.timedOut);

    // Stale bytes ahead of the reply: only the last N count.
    unitsim::Shaping sh;
    sh.stale = "\x55\x66\x77";
    sim.setShaping(sh);
    EXPECT_EQ(lk.getDecimal("g4", 2), raw);

    // A reply in three pieces is joined.
    sh = {};
    sh.splitPieces = 3;
    sh.splitGapMs = 15;
    sim.setShaping(sh);
    sim.update([](unitsim::UnitState& s) { s.energyKwh = 232.0 * 1.5; }); // 8.24 value 1.5
    ASSERT_TRUE(lk.commandExchange("g9", 23, 1200, reply));
    EXPECT_FLOAT_EQ(float(link::unscaledFraction(reply.left(4), false)), 1.5f);
    // The unit saw one write per command.
    bool sawG9 = false;
    for (const auto& c : sim.commands()) sawG9 |= c.command == "g9";
    EXPECT_TRUE(sawG9);
}

TEST_F(SimLink, WatchdogEndsLateOrMissingReplies) {
    unitsim::Shaping sh;
    sh.delayMs = 250;
    sim.setShaping(sh);
    {
        // The unit's own limit: a busy machine only makes the reply later.
        testfix::ScopedStretch real(1);
        QElapsedTimer t;
        t.start();
        EXPECT_FLOAT_EQ(lk.getUnscaledFraction("g6", 2, false), link::kFractionErrorF);
        EXPECT_GE(t.elapsed(), 100);
    }
    EXPECT_TRUE(lk.timedOut);
    EXPECT_FALSE(lk.Timer1.isActive());

    // The late reply comes after the exchange has given up; the next exchange
    // flushes it. The simulator has written it once idle, but the terminal
    // hands it on a moment later: wait until it is really queued on our side.
    sim.setShaping({});
    sim.waitIdle(1000);
    ASSERT_TRUE(link::commWaitReadable(lk.comPort, 5000));
    sim.update([](unitsim::UnitState& s) { s.amps = 2.0; });
    EXPECT_FLOAT_EQ(lk.getUnscaledFraction("g6", 2, false), 512.0f / 65536.0f);
    // Cut reply and silent unit: failure, watchdog off.
    sim.setFault({unitsim::FaultKind::ShortReply, "g6", 0, -1});
    EXPECT_FLOAT_EQ(lk.getUnscaledFraction("g6", 2, false), link::kFractionErrorF);
    EXPECT_FALSE(lk.Timer1.isActive());
}

TEST_F(PeerLink, DecimalsFractionsAndOddLengths) {
    answer({{0, std::string("\x01\x02", 2)}});
    EXPECT_EQ(lk.getDecimal("gX", 2), 258);
    answer({{0, std::string("\xF0", 1)}});
    EXPECT_EQ(lk.getDecimal("gX", 1), 240);
    EXPECT_EQ(peer.received(), "gXgX");

    struct Case {
        const char* bytes;
        int n;
        bool isSigned;
        float value;
    };
    const Case cases[] = {
        {"\x7F", 1, true, 0.49609375f},  {"\xFF", 1, true, 0.0f},   {"\x80", 1, true, -0.49609375f},
        {"\x80\x00", 2, false, 0.5f},     {"\x01\x80\x00\x00", 4, false, 1.5f},
        {"\x01\x02\x03\x04\x05", 5, false, link::kFractionErrorF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        answer({{0, std::string(c.bytes, size_t(c.n))}});
        EXPECT_FLOAT_EQ(lk.getUnscaledFraction("gF", c.n, c.isSigned), c.value);
        EXPECT_FALSE(lk.Timer1.isActive());
    }
}

// Each reader's limit, on a clock scaled down so the silence costs little:
// the reader fails only once its whole (scaled) limit has passed.
TEST_F(PeerLink, EachReaderGivesUpAtItsLimit) {
    testfix::ScopedStretch fast(0.05);
    const struct {
        const char* name;
        int limitMs;
        const char* arrives; // what the peer sends first
        std::function<bool(link::Link&)> succeeded;
    } cases[] = {
        {"fraction", 100, "", [](link::Link& l) { return l.getUnscaledFraction("g6", 2, false) != link::kFractionErrorF; }},
        {"decimal", 2000, "", [](link::Link& l) { return l.getDecimal("gV", 1) != -1; }},
        {"lower-case ok", 3000, "ok", [](link::Link& l) { return l.getOK(); }},
        {"echo", 1000, "", [](link::Link& l) { return l.getEcho("\x04"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link::CommFlush(22);
        if (*c.arrives) peer.send(c.arrives);
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(c.succeeded(lk));
        EXPECT_GE(t.elapsed(), qint64(c.limitMs * 0.05));
        EXPECT_EQ(lk.Timer1.interval(), int(c.limitMs * 0.05));
        EXPECT_TRUE(lk.timedOut);
        EXPECT_FALSE(lk.Timer1.isActive());
    }
}

TEST_F(PeerLink, AcknowledgementReaders) {
    // "OK" anywhere in what arrives, in pieces.
    peer.send("xxO");
    QTimer::singleShot(30, [&] { peer.send("Kzz"); });
    EXPECT_TRUE(lk.getOK());
    EXPECT_FALSE(lk.Timer1.isActive());
    EXPECT_TRUE(peer.received().empty()); // nothing written

    // The echo must be exact: one byte expected, two arrive together.
    peer.send("\x02\x02");
    EXPECT_FALSE(lk.getEcho("\x02"));
    link::CommFlush(22);
    peer.send("\x04");
    EXPECT_TRUE(lk.getEcho("\x04"));
    EXPECT_FALSE(lk.Timer1.isActive());
}

TEST_F(PeerLink, TimeOutDuringCompletingReadAndNestedExchange) {
    link::setCommEventPump(&actionPump);
    // The reply is complete, but the watchdog's flag was raised while it was
    // being read: the exchange counts as failed.
    answer({{0, "AB"}});
    pumpAction = [&] {
        if (link::commWaitReadable(22, 0)) lk.timedOut = true;
    };
    QByteArray reply;
    EXPECT_FALSE(lk.commandExchange("gA", 2, 1000, reply));
    EXPECT_FALSE(lk.Timer1.isActive());

    // A nested exchange (a timer handler running inside the read) disarms the
    // watchdog, and the outer exchange fails at its next test.
    bool ran = false, innerOk = false;
    answer({{40, "CD"}});
    pumpAction = [&] {
        if (ran || !lk.Timer1.isActive()) return; // once the outer one waits for its reply
        ran = true;
        QByteArray inner;
        innerOk = lk.commandExchange("gC", 2, 500, inner);
    };
    EXPECT_FALSE(lk.commandExchange("gB", 2, 1000, reply));
    EXPECT_TRUE(innerOk);
    EXPECT_FALSE(lk.Timer1.isActive());
    pumpAction = nullptr;
    link::setCommEventPump(nullptr);
}

TEST_F(PeerLink, ShortWriteAndShutdown) {
    // Shutting down: the exchange ends at its next turn.
    lk.shuttingDown = true;
    QByteArray reply;
    EXPECT_FALSE(lk.commandExchange("gN", 4, 2000, reply));
    EXPECT_FALSE(lk.timedOut); // ended before its watchdog
    EXPECT_FALSE(lk.Timer1.isActive());
    lk.shuttingDown = false;

    // A port that is not open: the write fails and the watchdog is never armed.
    link::CommClose(22);
    EXPECT_FALSE(lk.commandExchange("gN", 4, 2000, reply));
    EXPECT_FALSE(lk.Timer1.isActive());
    EXPECT_FALSE(lk.timedOut);
}

TEST(LinkWait, RunsEventsAndKeepsTime) {
    link::Link lk;
    lk.comPort = 99; // nothing open there
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    lk.wait(0);
    EXPECT_TRUE(fired);

    QElapsedTimer t;
    t.start();
    lk.wait(60);
    EXPECT_GE(t.elapsed(), 60);

    // The watchdog ticks inside a pause and keeps ticking until disarmed.
    int ticks = 0;
    QObject::connect(&lk.Timer1, &QTimer::timeout, [&] { ++ticks; });
    lk.Timer1.setInterval(10);
    lk.Timer1.start();
    for (int i = 0; i < 1000 && ticks < 3; ++i) lk.wait(10);
    lk.Timer1.stop();
    EXPECT_TRUE(lk.timedOut);
    EXPECT_GE(ticks, 3);
    // Disarmed, it ticks no more.
    const int before = ticks;
    lk.wait(100);
    EXPECT_EQ(ticks, before);
}

namespace {
int readsSeen = 0;
void countingPump() {
    QCoreApplication::processEvents();
    ++readsSeen;
}
} // namespace

// A read loop sleeps until input comes (or its watchdog ticks) instead of
// polling the port every millisecond, and reads a long reply in a few pieces
// rather than as each byte arrives: what it costs while it waits is a few
// wake-ups, whatever the wait. The reads are counted through the event pump,
// which every read runs once.
TEST_F(PeerLink, ReadLoopsSleepUntilInputComes) {
    link::setCommEventPump(&countingPump);
    // Silence for half a second: a handful of reads, not one a millisecond.
    QByteArray reply;
    {
        testfix::ScopedStretch unstretched(1);
        readsSeen = 0;
        EXPECT_FALSE(lk.commandExchange("gN", 4, 500, reply));
        EXPECT_TRUE(lk.timedOut);
        const int silentReads = readsSeen - 11; // the write runs the pump eleven times at most
        EXPECT_LT(silentReads, 30);
    }

    // 2400 bytes in pieces of 12 a millisecond (about 115200 baud).
    std::vector<PtyPeer::Piece> pieces;
    for (int i = 0; i < 200; ++i) pieces.push_back({1, std::string(12, char('A' + i % 26))});
    answer(pieces);
    readsSeen = 0;
    ASSERT_TRUE(link::exchangeAll(lk, "gM", 2400, 5000, reply));
    EXPECT_EQ(reply.size(), 2400);
    EXPECT_LT(readsSeen - 11, 60) << "reads for 200 pieces";
    link::setCommEventPump(nullptr);
}
