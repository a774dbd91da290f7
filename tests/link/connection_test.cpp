// Connecting, identifying and giving up the link, against the simulated unit
// through the real serial module, with the window replaced by a test double.
#include "link/connection.h"
#include "core/numfmt.h"
#include "linktest.h"

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <thread>


using namespace linktest;
using unitsim::Family;

namespace {

constexpr int kPort = 31;

struct ConnectionTest : ::testing::Test {
    ScopedUi ui;
    FakeHost host;
    link::Link lk;
    testfix::ReadLoopDeadline deadline{lk};
    link::UnitState unit;
    link::Connection conn{lk, unit, host};
    std::unique_ptr<unitsim::Simulator> sim;

    void SetUp() override {
        installNumberedDictionary();
        host.comLabel = QString::number(kPort);
    }
    void TearDown() override {
        link::CommClose(kPort);
        if (sim) sim->stop();
    }
    void startUnit(unitsim::Config cfg) {
        if (sim) sim->stop();
        sim = std::make_unique<unitsim::Simulator>(std::move(cfg));
        std::string err;
        ASSERT_TRUE(sim->start(&err)) << err;
        mapCom(kPort, sim->slavePath());
    }
    void startUnit(Family f) { startUnit(unitsim::makeConfig(f)); }
    std::vector<std::string> answered() const {
        std::vector<std::string> out;
        for (const auto& c : sim->commands())
            out.push_back(c.command + "@" + std::to_string(c.baud) + (c.answered ? "" : "-"));
        return out;
    }
    // What a view does when connecting fails.
    void failAndGiveUp() {
        EXPECT_FALSE(conn.connectSub());
        conn.errorSub();
        EXPECT_FALSE(link::commIsOpen(kPort));
        EXPECT_FALSE(unit.connected);
        EXPECT_TRUE(host.comVisible);
        EXPECT_EQ(ui.ui.messages().last(), "E46");
        const QStringList releases = host.log.filter(QStringLiteral("=0"));
        EXPECT_EQ(releases, QStringList({"meas=0", "scope=0", "chart=0", "outlets=0", "data=0", "setup=0"}));
    }
};

} // namespace

TEST_F(ConnectionTest, FirstFamilyIdentified) {
    auto cfg = unitsim::makeConfig(Family::TQ);
    cfg.state.firmware = "1GB0";
    cfg.state.chipId = {10, 0x77, 65, 0x77, 255};
    cfg.state.userId = "Shop 12 \xE9 ";
    cfg.state.rating = 240;
    startUnit(cfg);
    host.performCheck = true;

    ASSERT_TRUE(conn.connectSub());
    EXPECT_TRUE(unit.connected);
    EXPECT_EQ(unit.deviceModel, 0);
    EXPECT_EQ(unit.firmwareVersion, "1.GB0");
    EXPECT_EQ(unit.chipId, "0A.41.FF");
    EXPECT_EQ(unit.userId, QString::fromUtf8("Shop 12 é "));
    EXPECT_EQ(unit.voltageRating, 240);
    EXPECT_EQ(host.nominal, 240);
    EXPECT_EQ(host.caption, QString::fromUtf8("Zarn Brontil Diagnostic Tool:    Shop 12 é "));
    EXPECT_EQ(host.userIdText, unit.userId);
    EXPECT_FALSE(host.comVisible);
    EXPECT_TRUE(host.banner998.endsWith("/Fonts/LowerTQ.gif"));
    EXPECT_TRUE(host.banner999.isEmpty());
    EXPECT_EQ(host.log.mid(0, 2), QStringList({"resetMeters", "checkCOMsettings"}));
    EXPECT_TRUE(ui.ui.messages().isEmpty());
    EXPECT_EQ(answered(), (std::vector<std::string>{"gN@115200", "gO@115200", "gP@115200", "gV@115200"}));
    EXPECT_EQ(sim->currentBaud(), 115200);
    EXPECT_FALSE(lk.Timer1.isActive());

    // Closing quietly: port closed, comBtn back, no message, buttons untouched.
    host.scopeRun = true;
    conn.disconnectSub();
    EXPECT_FALSE(host.scopeRun);
    EXPECT_FALSE(link::commIsOpen(kPort));
    EXPECT_FALSE(unit.connected);
    EXPECT_TRUE(host.comVisible);
    EXPECT_TRUE(ui.ui.messages().isEmpty());
    EXPECT_TRUE(host.log.filter(QStringLiteral("=0")).isEmpty());
    // The caption keeps the last user ID.
    EXPECT_TRUE(host.caption.endsWith(QString::fromUtf8("Shop 12 é ")));
}

TEST_F(ConnectionTest, FamiliesFoundWhicheverAnsweredLast) {
    // Second family after a first-family start: 115200 probe unanswered, then 9600.
    startUnit(Family::NU);
    ASSERT_TRUE(conn.connectSub());
    EXPECT_EQ(unit.deviceModel, 1);
    EXPECT_EQ(unit.firmwareVersion, "2.00");
    EXPECT_EQ(unit.chipId, "0A.41.FF");
    EXPECT_EQ(unit.userId, "VantrelZQM");
    EXPECT_EQ(host.caption, "Zarn Brontil Diagnostic Tool:    VantrelZQM");
    EXPECT_EQ(unit.voltageRating, 120);
    EXPECT_TRUE(host.banner998.isEmpty());
    EXPECT_TRUE(host.banner999.endsWith("/Fonts/LowerNU.gif"));
    EXPECT_EQ(answered(), (std::vector<std::string>{"gN@115200-", "r@9600", "i@9600"}));
    conn.disconnectSub();

    // The next connection starts with the family that answered last.
    sim->clearLog();
    ASSERT_TRUE(conn.connectSub());
    EXPECT_EQ(answered(), (std::vector<std::string>{"r@9600", "i@9600"}));
    conn.disconnectSub();

    // Now a first-family unit on the same port.
    startUnit(Family::TQ);
    ASSERT_TRUE(conn.connectSub());
    EXPECT_EQ(unit.deviceModel, 0);
    EXPECT_EQ(unit.firmwareVersion, "1.KD1");
    EXPECT_EQ(unit.userId, "SIMULATED ");
    EXPECT_EQ(answered(), (std::vector<std::string>{"r@9600-", "gN@115200", "gO@115200", "gP@115200", "gV@115200"}));
    conn.disconnectSub();
}

TEST_F(ConnectionTest, SecondFamilyRatingAndWiring) {
    const struct {
        const char* firmware;
        bool centerTap;
        int rating;
        bool asked;
    } cases[] = {
        {"1*14", true, 240, true},  {"1*14", false, 240, true}, {"2*20", true, 240, true},
        {"1*13", true, 240, false}, {"0*20", true, 240, false}, {"1.67", true, 120, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + (c.centerTap ? " CT" : " Wye"));
        auto cfg = unitsim::makeConfig(Family::NU);
        cfg.state.firmware = c.firmware;
        cfg.state.centerTap = c.centerTap;
        startUnit(cfg);
        unit = link::UnitState{};
        unit.deviceModel = 1;
        unit.userId = "Kept ID   ";
        host = FakeHost{};
        host.comLabel = QString::number(kPort);
        ASSERT_TRUE(conn.connectSub());
        EXPECT_EQ(unit.voltageRating, c.rating);
        EXPECT_EQ(host.nominal, c.rating);
        EXPECT_EQ(unit.userId, "Kept ID   ");
        bool askedWiring = false;
        for (const auto& cmd : sim->commands()) askedWiring |= cmd.command == "g";
        EXPECT_EQ(askedWiring, c.asked);
        if (c.asked) {
            EXPECT_EQ(unit.centerTap, c.centerTap);
            // Value set while the button is disabled; center tap releases it.
            EXPECT_EQ(host.log.filter("YorCT"),
                      QStringList{QStringLiteral("YorCT.Value=%1 (enabled 0)").arg(!c.centerTap)});
            EXPECT_TRUE(host.yorctEnabled);
            EXPECT_EQ(conn.getYorCT(), c.centerTap ? 180 : 120);
        }
        conn.disconnectSub();
    }
}

TEST_F(ConnectionTest, IdentificationFailuresEndInErrorSub) {
    const struct {
        const char* name;
        unitsim::FaultKind kind;
        const char* command;
        bool connectedAfterProbe;
    } cases[] = {
        {"silent unit", unitsim::FaultKind::Silence, "", false},
        {"chip ID cut short", unitsim::FaultKind::ShortReply, "gO", true},
        {"line dropped in the user ID", unitsim::FaultKind::DropLine, "gP", true},
        {"rating never sent", unitsim::FaultKind::Silence, "gV", true},
        {"unit hangs up in the user ID", unitsim::FaultKind::HangUp, "gP", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = unitsim::makeConfig(Family::TQ);
        cfg.fault = {c.kind, c.command, 0, -1};
        startUnit(cfg);
        host = FakeHost{};
        host.comLabel = QString::number(kPort);
        ui.ui.clear();
        unit = link::UnitState{};
        EXPECT_FALSE(conn.connectSub());
        EXPECT_EQ(unit.connected, c.connectedAfterProbe);
        EXPECT_EQ(host.comVisible, !c.connectedAfterProbe);
        EXPECT_TRUE(link::commIsOpen(kPort)); // left for errorSub to close
        EXPECT_FALSE(lk.Timer1.isActive());
        EXPECT_TRUE(ui.ui.messages().isEmpty());
        host.log.clear();
        unit.connected = true;
        conn.errorSub();
        EXPECT_FALSE(link::commIsOpen(kPort));
        EXPECT_FALSE(unit.connected);
        EXPECT_TRUE(host.comVisible);
        // A lost line is named after entry 46, and so are the device and the
        // rates a silent unit was asked at; a short reply is not.
        ASSERT_EQ(ui.ui.messages().size(), 1);
        const QString shown = ui.ui.messages()[0];
        if (c.kind == unitsim::FaultKind::HangUp)
            EXPECT_TRUE(shown.startsWith("E46\n\nCOM Error: Error (5): CommRead (")) << shown;
        else if (!c.connectedAfterProbe)
            EXPECT_EQ(shown, QStringLiteral("E46\n\nNo unit answered on %1 at 115200 or 9600 baud.")
                                 .arg(QString::fromStdString(sim->slavePath())));
        else
            EXPECT_EQ(shown, "E46");
        EXPECT_EQ(host.log, QStringList({"meas=0", "scope=0", "chart=0", "outlets=0", "data=0", "setup=0"}));
    }
}

TEST_F(ConnectionTest, UnitOnTheWrongRateAndZeroRating) {
    // A second-family unit that answers a foreign rate with junk: the junk
    // passes as a first-family firmware reply, and the chip ID query fails.
    auto cfg = unitsim::makeConfig(Family::NU);
    cfg.shaping.garbageAtWrongRate = true;
    startUnit(cfg);
    failAndGiveUp();

    // A rating of 0 volts identifies no unit.
    auto zero = unitsim::makeConfig(Family::TQ);
    zero.state.rating = 0;
    startUnit(zero);
    unit = link::UnitState{};
    host.log.clear();
    failAndGiveUp();
}

TEST_F(ConnectionTest, PortProblemsAndHostEffects) {
    // No such device: "COM Error: " and the report, then false.
    mapCom(kPort, "/nonexistent/ttyNone");
    EXPECT_FALSE(conn.connectSub());
    EXPECT_EQ(ui.ui.messages(),
              QStringList{"COM Error: Error (2): CommOpen (open) - No such file or directory: /nonexistent/ttyNone "
                                             "does not exist: is the cable plugged in, and is this the right port?"});

    // A device that is no serial port is named as such.
    ui.ui.clear();
    mapCom(kPort, "/dev/zero");
    EXPECT_FALSE(conn.connectSub());
    EXPECT_EQ(ui.ui.messages(), QStringList{"COM Error: Error (25): CommOpen (tcgetattr) - Inappropriate ioctl for "
                                            "device: /dev/zero is not a serial port (a device that is not a terminal)."});
    EXPECT_FALSE(link::commIsOpen(kPort));

    // The data view opens offline without that message.
    ui.ui.clear();
    host.dataPressed = true;
    EXPECT_FALSE(conn.connectSub());
    EXPECT_TRUE(ui.ui.messages().isEmpty());
    host.dataPressed = false;

    // An empty or non-numeric COMlbl gives port 0, which the module refuses.
    for (const char* label : {"", "abc"}) {
        ui.ui.clear();
        host.comLabel = label;
        EXPECT_FALSE(conn.connectSub());
        EXPECT_EQ(lk.comPort, 0);
        EXPECT_EQ(ui.ui.messages(),
                  QStringList{"COM Error: Error (34): CommOpen - Port number 0 is out of range (1 to 256)."});
    }

    // A failed cable check is reported (entry 68) and the connection goes on.
    startUnit(Family::TQ);
    ui.ui.clear();
    host.comLabel = QStringLiteral(" %1.4").arg(kPort);
    host.performCheck = true;
    host.cableOk = false;
    ASSERT_TRUE(conn.connectSub());
    EXPECT_EQ(lk.comPort, kPort);
    EXPECT_EQ(ui.ui.messages(), QStringList{"E68"});
    conn.disconnectSub();

    // A banner picture that cannot be loaded ends the connection there.
    host.bannerLoads = false;
    sim->clearLog();
    EXPECT_FALSE(conn.connectSub());
    EXPECT_TRUE(unit.connected);
    EXPECT_EQ(answered(), std::vector<std::string>{"gN@115200"});
    conn.errorSub();
    EXPECT_FALSE(link::commIsOpen(kPort));

    // errorSub with no port open still releases, shows comBtn and entry 46.
    ui.ui.clear();
    host.log.clear();
    host.comVisible = false;
    conn.errorSub();
    EXPECT_TRUE(host.comVisible);
    EXPECT_EQ(ui.ui.messages(), QStringList{"E46"});
    EXPECT_EQ(host.log.size(), 6);

    ui.ui.clear();
    link::saveErrorSub();
    EXPECT_EQ(ui.ui.messages(), QStringList{"E47"});
}

TEST_F(ConnectionTest, ReleasePathThatDisconnectsInsideErrorSub) {
    startUnit(Family::TQ);
    ASSERT_TRUE(conn.connectSub());
    // The pressed view's release path closes the link itself; errorSub then
    // closes the closed port again, which does nothing.
    host.onRelease = [&](link::ViewButton b) {
        if (b == link::ViewButton::Chart) conn.disconnectSub();
    };
    conn.errorSub();
    EXPECT_FALSE(link::commIsOpen(kPort));
    EXPECT_EQ(ui.ui.messages(), QStringList{"E46"});
}

// A unit still sending the rest of a long reply to an earlier program (one
// stopped in the middle of a log's download) when the port is opened: what
// arrives is let go by, the unit is asked only once the line has been quiet,
// and it is identified as on a quiet line, whichever family was seen last.
TEST_F(ConnectionTest, TheRestOfAnEarlierReplyIsLetGoByFirst) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        Family family;
        const char* command;  // the long reply still going out
        int times;
        int lastSeen;         // the family of the first rate tried
    };
    const Case cases[] = {
        {Family::TQ, "gE", 2, 0}, {Family::TQ, "gE", 2, 1}, {Family::NU, "+", 2, 0}, {Family::NU, "+", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.lastSeen ? ", 9600 baud first" : ", 115200 baud first"));
        auto cfg = unitsim::makeConfig(c.family);
        cfg.shaping.pace = true;
        startUnit(cfg);
        ASSERT_TRUE(sim->sendUnasked(c.command, c.times));
        while (sim->sentLog().empty()) std::this_thread::yield();
        const Clock::time_point opened = Clock::now();
        unit = link::UnitState{};
        unit.deviceModel = c.lastSeen;

        ASSERT_TRUE(conn.connectSub()) << conn.noAnswerText().toStdString();
        EXPECT_EQ(unit.deviceModel, c.family == Family::TQ ? 0 : 1);
        EXPECT_EQ(unit.firmwareVersion, c.family == Family::TQ ? "1.KD1" : "2.00");
        EXPECT_EQ(unit.chipId, "0A.41.FF");
        EXPECT_EQ(unit.userId, c.family == Family::TQ ? "SIMULATED " : "VantrelZQM");
        EXPECT_EQ(unit.voltageRating, 120);
        // The port was opened in the middle of the reply, and the first
        // command went out once the line had been quiet after its end.
        const auto cmds = sim->commands();
        ASSERT_FALSE(cmds.empty());
        Clock::time_point lastUnasked{};
        for (const auto& sent : sim->sentLog())
            if (sent.time < cmds[0].time) lastUnasked = sent.time;
        EXPECT_GT(lastUnasked - opened, std::chrono::milliseconds(400));
        EXPECT_GE(cmds[0].time - lastUnasked, std::chrono::milliseconds(link::Connection::quietLineMs()));
        conn.disconnectSub();
    }
}

// A line that never falls quiet is not asked at all: the connection fails
// within the longest reply's time with one message naming the device, and
// nothing is identified from its bytes. One that hangs up meanwhile is said
// as a hang-up.
TEST_F(ConnectionTest, ALineThatNeverFallsQuietIsNotAsked) {
    for (bool hangsUp : {false, true}) {
        SCOPED_TRACE(hangsUp ? "hangs up while sending" : "never quiet");
        auto cfg = unitsim::makeConfig(Family::NU);
        cfg.shaping.pace = true;
        startUnit(cfg);
        ASSERT_TRUE(sim->sendUnasked("+", -1));
        unit = link::UnitState{};
        unit.deviceModel = 1;  // 9600 baud first: the second family's longest reply bounds the wait
        host.log.clear();
        ui.ui.clear();
        if (hangsUp) QTimer::singleShot(200, [this] { sim->stop(); });
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(conn.connectSub());
        const qint64 took = t.elapsed();
        EXPECT_TRUE(sim->commands().empty());
        EXPECT_TRUE(unit.firmwareVersion.isEmpty()) << unit.firmwareVersion.toStdString();
        EXPECT_FALSE(unit.connected);
        conn.errorSub();
        ASSERT_EQ(ui.ui.messages().size(), 1) << ui.ui.messages().join(" | ").toStdString();
        const QString shown = ui.ui.messages()[0];
        const QString device = QString::fromStdString(sim->slavePath());
        if (hangsUp) {
            EXPECT_TRUE(shown.startsWith("E46\n\nCOM Error: ")) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(device + " hung up: the cable was pulled or the unit lost power.")) << shown.toStdString();
            EXPECT_LT(took, link::Connection::quietLineBoundMs(9600));
        } else {
            EXPECT_EQ(shown, "E46\n\n" + device + " is still sending: the line did not fall quiet for " +
                                 QString::number(link::Connection::quietLineMs()) + " ms within " +
                                 core::formatNumber(link::Connection::quietLineBoundMs(9600) / 1000.0, u"0.0") +
                                 " s at 9600 baud, so nothing it sent was taken for the unit's answers (another "
                                 "program may still be reading the unit).");
            EXPECT_GE(took, link::Connection::quietLineBoundMs(9600));
        }
        EXPECT_FALSE(link::commIsOpen(kPort));
    }
}
