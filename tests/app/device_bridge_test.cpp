// The device layer on the window, against the simulated unit through the
// serial code a user runs: the settings reads of the settings button fill
// the view's controls, the COM setup view finds, stores and prepares the
// port, and readings reach their meters also while the meters are hidden.
#include "common/entry.h"
#include "common/writelimit.h"
#include "appfixture.h"

#include "app/config.h"
#include "app/devicebridge.h"
#include "controls/cwcolor.h"
#include "controls/serialday.h"
#include "link/measurements.h"
#include "link/modcomm.h"
#include "platform/cablestore.h"
#include "tools/unitsim/unitsim.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <cstdlib>
#include "common/pcnumber.h"

using apptest::AppFixture;

namespace {

using testfix::entry;

// Fixture for the device tests: it starts simulated units, points the program's ZBDT_COM<n>
// variables at their pseudo-terminals, and clears both again after each test, so no port setting
// carries over into the next test.
class DeviceBridgeTest : public AppFixture {
protected:
    // Starts a simulated unit behind COM<port>.
    unitsim::Simulator& startUnit(const unitsim::Config& cfg, int port = 1) {
        // Each simulator lives behind a unique_ptr, so the reference returned below stays valid
        // when later calls grow the vector.
        sims.push_back(std::make_unique<unitsim::Simulator>(cfg));
        std::string error;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot return from a function
        // that returns a reference; a failed start is still reported, with the simulator's error
        // text.
        EXPECT_TRUE(sims.back()->start(&error)) << error;
        // Overwrites any earlier value (last argument 1), so starting a second unit on the same
        // port, as the chart-memory loop does on COM1, makes the window open the newer unit. For
        // example, port 3 sets ZBDT_COM3.
        setenv(("ZBDT_COM" + std::to_string(port)).c_str(), sims.back()->slavePath().c_str(), 1);
        return *sims.back();
    }
    void noDeviceOn(int port) {
        // The port is pointed at a path that does not exist, so opening it fails and detection has
        // to move on to the next port.
        setenv(("ZBDT_COM" + std::to_string(port)).c_str(), "/nonexistent/zbdt-test-tty", 1);
    }

    void TearDown() override {
        // The window is shut down and destroyed first, while the simulators are still running, so
        // its link closes against a live line; only then are the units stopped.
        if (win) win->shutDown();
        win.reset();
        for (auto& s : sims) s->stop();
        // Ports 1 to 3 are the only ones this file sets, so unsetting these three leaves no device
        // path behind for the next test.
        for (int p = 1; p <= 3; ++p) unsetenv(("ZBDT_COM" + std::to_string(p)).c_str());
        AppFixture::TearDown();
    }

    // All messages the scripted UI received, joined into one string so a failed assertion prints
    // them.
    QString shown() const { return ui.messages().join(QStringLiteral(" | ")); }

    // Every unit started in this test, including stopped ones; TearDown stops them all.
    std::vector<std::unique_ptr<unitsim::Simulator>> sims;
};

// What one numeric editor should show: its value, its limits, its step and whether it accepts
// input.
struct Range { double value, minimum, maximum, step; bool enabled; };

void expectEditor(CWNumEdit* e, const Range& r) {
    // Names the editor in any failure below; EXPECT is used so a mismatch in one field still lets
    // the other four be checked.
    SCOPED_TRACE(e->objectName().toStdString());
    EXPECT_DOUBLE_EQ(e->value(), r.value);
    EXPECT_DOUBLE_EQ(e->minimum(), r.minimum);
    EXPECT_DOUBLE_EQ(e->maximum(), r.maximum);
    EXPECT_DOUBLE_EQ(e->increment(), r.step);
    EXPECT_EQ(e->isEnabled(), r.enabled);
}

} // namespace

TEST_F(DeviceBridgeTest, FirstFamilySettingsFillTheView) {
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ, 240);
    cfg.state.clockOffsetSec = -10 * 86400;  // the unit's clock runs ten days behind
    cfg.state.batteryVolts = 2.81;           // byte 240: 2.8125 V
    cfg.state.autoTx = true;
    cfg.state.chartLogging = 'Y';
    cfg.state.gndDetect = false;
    cfg.state.olShutdown = true;
    cfg.state.powerFailHold = true;
    startUnit(cfg);
    // start() returns a value only when the window could not be started, so an empty optional
    // means the window is up.
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;

    // Values set by the reads must not run the controls' own handlers.
    std::vector<std::unique_ptr<QSignalSpy>> handlers;
    for (CWButton* b : {m.enableAutoTXbtn, m.startInternalCMbtn, m.enableGndBtn, m.enableOLcoBtn,
                        m.enablePowerFailHoldBtn})
        handlers.push_back(std::make_unique<QSignalSpy>(b, &CWButton::valueChanged));
    for (CWNumEdit* e : {m.OVcoNumEdit, m.OVreNumEdit, m.OVrsNumEdit, m.UVrsNumEdit, m.UVreNumEdit,
                         m.UVcoNumEdit, m.OLreNumEdit, m.timeNumEdit})
        handlers.push_back(std::make_unique<QSignalSpy>(e, &CWNumEdit::valueChanged));

    // Pressing the settings button connects to the unit and runs the settings reads; the messages
    // are printed if the connection fails.
    m.setupBtn->setValue(true);
    ASSERT_TRUE(m.unit.connected) << shown().toStdString();
    EXPECT_TRUE(ui.messages().isEmpty()) << shown().toStdString();
    // The button stays pressed while its view is open.
    EXPECT_TRUE(m.setupBtn->value());

    // A 240 V unit with firmware 1.KD1: the over-voltage editors from 220 V,
    // every value as the unit holds it (none clamped to the 120 V limits).
    expectEditor(m.OVcoNumEdit, {280, 220, 300, 2, true});
    expectEditor(m.OVreNumEdit, {270, 220, 300, 2, true});
    expectEditor(m.OVrsNumEdit, {260, 220, 300, 2, true});
    expectEditor(m.UVrsNumEdit, {210, 80, 220, 2, true});
    expectEditor(m.UVreNumEdit, {200, 0, 220, 2, true});
    expectEditor(m.UVcoNumEdit, {180, 0, 220, 2, true});
    expectEditor(m.OLreNumEdit, {15, 2, 40, 1, true});

    // The clock in local time, running on.
    const double expected = controls::dateTimeToSerialDay(QDateTime::currentDateTime()) - 10;
    // The serial day counts days, so the 10 subtracted matches the clock offset of -10 × 86400 s,
    // and 5.0 / 86400 allows five seconds of drift between the read and this check.
    EXPECT_NEAR(m.timeNumEdit->value(), expected, 5.0 / 86400);
    // Timer3 has to be running for the shown clock to keep advancing after the read.
    EXPECT_TRUE(m.Timer3.isActive());

    // The battery label is a dictionary entry followed by the percentage and the voltage; it must
    // be visible for this family.
    EXPECT_EQ(m.EUlbl->text(), entry(91) + testfix::pcNumber(": 94%, 2.81V"));
    EXPECT_FALSE(m.EUlbl->isHidden());

    // One row per switch: the button, the value the read should leave it with, and the dictionary
    // entries for its caption and its tooltip.
    struct Switch { CWButton* b; bool value; int text, tip; };
    const Switch switches[] = {
        {m.enableAutoTXbtn, true, 92, 93},
        {m.startInternalCMbtn, false, 96, 97},   // its Value is left as it was
        {m.enableGndBtn, false, 171, 172},
        {m.enableOLcoBtn, true, 204, 206},
        {m.enablePowerFailHoldBtn, true, 209, 212},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.b->objectName().toStdString());
        EXPECT_EQ(s.b->value(), s.value);
        // Both captions use the same entry, so the label does not change with the switch's state.
        EXPECT_EQ(s.b->offText(), entry(s.text));
        EXPECT_EQ(s.b->onText(), entry(s.text));
        EXPECT_EQ(s.b->toolTip(), entry(s.tip));
        EXPECT_TRUE(s.b->isEnabled());
        EXPECT_FALSE(s.b->isHidden());
    }
    // Each spy is named by its signal, so a failure shows which handler ran.
    for (const auto& spy : handlers) EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();

    // Releasing the settings button closes the connection.
    m.setupBtn->setValue(false);
    EXPECT_FALSE(m.unit.connected);
}

TEST_F(DeviceBridgeTest, SecondFamilySettingsComeFromTheMemoryImage) {
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::NU, 240);  // firmware 1*14
    cfg.state.centerTap = true;
    cfg.state.autoTx = true;
    cfg.state.nuCutoffCode = 0x24;  // over-voltage shutdown 280 V, under-voltage 160 V
    cfg.state.nuRecordCode = 0x18;  // over-voltage record 270 V, under-voltage 140 V
    unitsim::Simulator& sim = startUnit(cfg);
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;

    m.setupBtn->setValue(true);
    ASSERT_TRUE(m.unit.connected) << shown().toStdString();
    EXPECT_TRUE(ui.messages().isEmpty()) << shown().toStdString();
    // A second-family unit reports deviceModel 1, as the detect test also checks.
    EXPECT_EQ(m.unit.deviceModel, 1);

    // This family uses steps of 10 on four editors, while the two reset editors are turned off.
    expectEditor(m.OVcoNumEdit, {280, 260, 300, 10, true});
    expectEditor(m.OVreNumEdit, {270, 260, 300, 10, true});
    expectEditor(m.UVreNumEdit, {140, 140, 180, 10, true});
    expectEditor(m.UVcoNumEdit, {160, 0, 170, 10, true});
    EXPECT_FALSE(m.OVrsNumEdit->isEnabled());
    EXPECT_FALSE(m.UVrsNumEdit->isEnabled());

    // Center tap: the wiring button released, usable; auto transmit read by "j".
    EXPECT_FALSE(m.YorCTbutton->isHidden());
    // With a center-tap unit the wiring button is left released but stays enabled.
    EXPECT_FALSE(m.YorCTbutton->value());
    EXPECT_TRUE(m.YorCTbutton->isEnabled());
    EXPECT_FALSE(m.enableAutoTXbtn->isHidden());
    EXPECT_TRUE(m.enableAutoTXbtn->value());
    EXPECT_EQ(m.enableAutoTXbtn->offText(), entry(92));

    // No clock, battery or first-family switch query for this family.
    for (const unitsim::CommandRecord& c : sim.commands())
        EXPECT_TRUE(c.command != "gR" && c.command != "gY" && c.command != "gb") << c.command;
    // This family has no clock, so the clock editor is hidden and its timer never starts.
    EXPECT_TRUE(m.timeNumEdit->isHidden());
    EXPECT_FALSE(m.Timer3.isActive());
}

TEST_F(DeviceBridgeTest, DataViewChartMemoryButtonFollowsTheUnitsAnswer) {
    struct Case { char answer; bool shown; };
    // A chart-logging answer of '1' keeps the chart memory button hidden, and 'N' shows it; in
    // both cases the button stays enabled.
    for (const Case& c : {Case{'1', false}, Case{'N', true}}) {
        SCOPED_TRACE(c.answer);
        unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ);
        cfg.state.chartLogging = c.answer;
        startUnit(cfg);
        ASSERT_FALSE(start().has_value());
        app::Main& m = *win;
        m.dataBtn->setValue(true);
        ASSERT_TRUE(m.unit.connected) << shown().toStdString();
        EXPECT_TRUE(ui.messages().isEmpty()) << shown().toStdString();
        EXPECT_EQ(!m.cmDataBtn->isHidden(), c.shown);
        EXPECT_TRUE(m.cmDataBtn->isEnabled());
        m.dataBtn->setValue(false);
        // Each run gets its own window and unit: the window is destroyed and the unit stopped,
        // then the next startUnit overwrites COM1.
        win.reset();
        sims.back()->stop();
    }
}

TEST_F(DeviceBridgeTest, DetectFindsTheUnitOnCom3AndSaveKeepsThePort) {
    // Ports 1 and 2 have no device behind them, so only COM3 can answer.
    noDeviceOn(1);
    noDeviceOn(2);
    unitsim::Simulator& sim = startUnit(unitsim::makeConfig(unitsim::Family::NU), 3);
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;

    m.comBtn->setValue(true);
    m.comBtn->setValue(false);
    m.detectComBtn->setValue(true);
    EXPECT_TRUE(sim.commands().empty());  // the press does nothing
    m.detectComBtn->setValue(false);

    EXPECT_TRUE(ui.messages().isEmpty()) << shown().toStdString();
    // Detection puts the found port into the editor and the link and reads the model, but leaves
    // the unit disconnected and every port closed.
    EXPECT_DOUBLE_EQ(m.comNumEdit->value(), 3.0);
    EXPECT_EQ(m.unit.deviceModel, 1);
    EXPECT_EQ(m.link.comPort, 3);
    EXPECT_EQ(m.detectComBtn->offText(), entry(43));
    EXPECT_TRUE(m.detectComBtn->isEnabled());
    EXPECT_TRUE(m.configComBtn->isEnabled());
    EXPECT_FALSE(m.unit.connected);
    for (int p = 1; p <= 3; ++p) EXPECT_FALSE(link::commIsOpen(p)) << p;
    // Found but not stored yet.
    EXPECT_EQ(m.COMlbl->text(), QStringLiteral("1"));
    // The stored port (COMlbl) and config.txt stay unchanged until Save is pressed.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/config.txt")));

    m.saveComBtn->setValue(true);
    m.saveComBtn->setValue(false);
    EXPECT_EQ(m.COMlbl->text(), QStringLiteral("3"));
    QFile f(folder + QStringLiteral("/config.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first line of config.txt holds the port, then a tab and the ";COM Port" note, ending in
    // CRLF.
    EXPECT_TRUE(f.readAll().startsWith("3\t;COM Port\r\n"));

    // The next connection opens the stored port.
    m.setupBtn->setValue(true);
    // The next connection opens the saved port 3, and disconnecting closes it again.
    EXPECT_TRUE(m.unit.connected) << shown().toStdString();
    EXPECT_EQ(m.link.comPort, 3);
    m.setupBtn->setValue(false);
    EXPECT_FALSE(link::commIsOpen(3));
}

TEST_F(DeviceBridgeTest, SaveTakesAPortNumberStillBeingTyped) {
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.comBtn->setValue(true);
    m.comBtn->setValue(false);
    // Typed, neither Enter pressed nor the editor left (buttons take no focus).
    m.comNumEdit->findChild<QLineEdit*>()->setText(QStringLiteral("5"));
    // Save has to take the number from the editor's text, because the editor never committed the
    // typed value.
    m.saveComBtn->setValue(true);
    m.saveComBtn->setValue(false);
    EXPECT_EQ(m.COMlbl->text(), QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(m.comNumEdit->value(), 5.0);
    // The window's configuration holds the port as text, exactly as typed.
    EXPECT_EQ(m.config.comPortText, QStringLiteral("5"));
}

// Save in the COM setup view on a disk that fills part-way: config.txt stays
// byte for byte, the failure is said once, and the port stays in use.
TEST_F(DeviceBridgeTest, SaveOnAFullDiskKeepsConfigAndSaysSo) {
    // A complete four-line configuration, which the failed save must leave byte for byte.
    const QByteArray old = "2\t;COM Port\r\nTrue\t;Banner Display Toggle\r\n"
                           "False\t;Perform COM Port Settings Check\r\nEN\t;Language\r\n";
    writeConfig(old);
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.comBtn->setValue(true);
    m.comBtn->setValue(false);
    m.comNumEdit->findChild<QLineEdit*>()->setText(QStringLiteral("5"));
    {
        // The block scope keeps the write limit on only while Save runs, so reading the file back
        // afterwards is not limited.
        testfix::WriteLimit full(10);
        ASSERT_TRUE(full.active());
        m.saveComBtn->setValue(true);
        m.saveComBtn->setValue(false);
    }
    QFile f(folder + QStringLiteral("/config.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    ASSERT_EQ(ui.messages().size(), 1) << shown().toStdString();
    // Only the first 40 characters of the not-saved text are compared, built with an empty detail,
    // because the real message carries the system's reason after them.
    EXPECT_TRUE(ui.messages()[0].startsWith(app::configNotSavedText(QString()).left(40))) << shown().toStdString();
    EXPECT_TRUE(ui.messages()[0].contains(QStringLiteral("File too large"))) << shown().toStdString();
    // The typed port is still used even though it could not be written.
    EXPECT_EQ(m.config.comPortText, QStringLiteral("5"));
    // The failed save leaves no temporary file in the folder.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DeviceBridgeTest, CableConfigurationAndCheckUseTheWindowsStore) {
    struct Case { const char* name; bool withCable; bool configured; int message; };  // 0: none
    const Case cases[] = {
        {"one cable", true, true, 0},
        {"no cable", false, false, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ASSERT_FALSE(start().has_value());
        app::Main& m = *win;
        // A cable key as stored, made of vendor, product and serial number.
        const QString key = QStringLiteral("VID_0403+PID_6001+A1");
        auto store = std::make_unique<platform::MemoryCableStore>();
        if (c.withCable) store->add(key, {});
        // A reference is kept before ownership moves to the window, so the test can still inspect
        // what the window wrote into the store.
        platform::MemoryCableStore& s = *store;
        m.setCableStore(std::move(store));
        // Before configuring, the check fails both with a cable and without one.
        EXPECT_FALSE(m.checkCOMsettings());

        m.comBtn->setValue(true);
        m.comBtn->setValue(false);
        m.configComBtn->setValue(true);
        m.configComBtn->setValue(false);

        EXPECT_EQ(ui.messages(), c.message ? QStringList{entry(c.message)} : QStringList{});
        // The caption of the configure button tells whether a cable was configured.
        EXPECT_EQ(m.configComBtn->offText(), entry(c.configured ? 31 : 40));
        EXPECT_TRUE(m.configComBtn->isEnabled());
        EXPECT_TRUE(m.detectComBtn->isEnabled());
        EXPECT_EQ(m.checkCOMsettings(), c.configured);
        if (c.withCable) {
            // Configuring sets the cable's latency and the byte at index 2 of its configuration
            // data to the wanted values.
            EXPECT_EQ(s.devices[key].latency, platform::kWantedLatency);
            EXPECT_EQ(uint8_t(s.devices[key].configData[2]), platform::kWantedConfigByte);
        }
        win.reset();
    }
}

// Connecting runs the cable check on the port COMlbl names. A cable whose
// latency timer is wrong shows the check's message and the connection goes
// on; when this user cannot set the timer the message also names the udev
// rule; a port that is not the cable is not checked at all.
TEST_F(DeviceBridgeTest, TheCableCheckOnConnectNamesTheUdevRuleWhenTheTimerIsLocked) {
    struct Case { const char* name; bool portIsCable; bool locked; bool ruleNamed; };
    const Case cases[] = {
        {"cable, timer locked", true, true, true},
        {"cable, timer settable", true, false, false},
        {"another port", false, true, false},
    };
    // A single unit serves all three cases; a new window connects to it each time.
    unitsim::Simulator& sim = startUnit(unitsim::makeConfig(unitsim::Family::TQ));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ASSERT_FALSE(start().has_value());
        app::Main& m = *win;
        // The cases only test something if the check on connecting is turned on in the fixture's
        // configuration.
        ASSERT_TRUE(m.config.performComCheck);
        auto store = std::make_unique<platform::MemoryCableStore>();
        platform::MemoryCableStore::Device d;  // latency 16
        d.latencyLocked = c.locked;
        store->add(QStringLiteral("VID_0403+PID_6001+ttyUSB0"), d);
        // The store lists the simulator's pty as the cable's port only when the case wants
        // COMlbl's port to be the cable; otherwise it lists a different device.
        store->cablePorts = {c.portIsCable ? QString::fromStdString(sim.slavePath())
                                           : QStringLiteral("/dev/ttyUSB0")};
        m.setCableStore(std::move(store));

        m.setupBtn->setValue(true);
        EXPECT_TRUE(m.unit.connected) << shown().toStdString();
        QStringList expected;
        // A cable case expects the check's message; when the timer is locked, the udev rule text
        // is added after a blank line.
        if (c.portIsCable) expected << entry(68) + (c.ruleNamed ? QStringLiteral(
            "\n\nThe cable's latency timer (ttyUSB0) is 16 ms instead of 2 ms, and only the system "
            "administrator may change it. Install the udev rule packaging/60-zbdt-usb-serial.rules (README.md, "
            "\"Serial ports on Linux\"), then unplug the cable and plug it in again.") : QString());
        EXPECT_EQ(ui.messages(), expected);
        // Shut down before destruction, in the same order TearDown uses.
        win->shutDown();
        win.reset();
    }
}

TEST_F(DeviceBridgeTest, ReadingsReachTheirMetersWhileTheViewIsHidden) {
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ);
    cfg.state.lineVolts = 150;  // above the 140 V shutdown point
    cfg.state.amps = 16;
    cfg.state.frequency = 54;   // nominal 60 Hz, off by six
    unitsim::Simulator& sim = startUnit(cfg);
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.setupBtn->setValue(true);  // connects and reads the thresholds
    ASSERT_TRUE(m.unit.connected) << shown().toStdString();
    // The unit reports a shutdown point of 140, so the 150 V reading lies above it and the needle
    // is drawn red.
    ASSERT_EQ(m.unit.ovCutoff, 140);
    // The meters are still hidden; the readings below have to reach them anyway.
    ASSERT_TRUE(m.VlnSlide->isHidden());

    // Each reading command goes through the same runDevice path the window uses, and must succeed.
    for (auto reading : {link::getVLNrms, link::getIrms, link::getFrequency})
        ASSERT_TRUE(app::runDevice(m, reading));

    // The link defines its colours as BGR values, so they are converted before being compared with
    // the needle colours.
    const QColor red = controls::fromBgr(link::kRed), yellow = controls::fromBgr(link::kYellow);
    EXPECT_DOUBLE_EQ(m.VlnSlide->value(), 150.0);
    EXPECT_EQ(m.VlnSlide->pointer().color(), red);
    EXPECT_EQ(m.VlnLbl->text(), testfix::pcNumber("150.00 V"));
    EXPECT_NEAR(m.ISlide->value(), 16.0, 0.01);
    EXPECT_EQ(m.ISlide->pointer().color(), yellow);
    EXPECT_EQ(m.Ilbl->text(), testfix::pcNumber("16.00 A"));
    // A 54 Hz reading on a 60 Hz unit gives the frequency meter an axis from 55 to 65.
    EXPECT_DOUBLE_EQ(m.fSlide->axis().minimum(), 55.0);
    EXPECT_DOUBLE_EQ(m.fSlide->axis().maximum(), 65.0);
    EXPECT_EQ(m.fSlide->pointer().color(), red);

    // A change within the meter's step: the label follows, the needle stays
    // where the slide shows it.
    sim.update([](unitsim::UnitState& s) { s.lineVolts = 150.5; });
    ASSERT_TRUE(app::runDevice(m, link::getVLNrms));
    EXPECT_EQ(m.VlnLbl->text(), testfix::pcNumber("150.50 V"));
    EXPECT_DOUBLE_EQ(m.VlnSlide->value(), 150.0);

    // Once the meters were reset on the window (every connection does so),
    // the same reading moves the needle from zero.
    m.resetMeters();
    ASSERT_TRUE(app::runDevice(m, link::getVLNrms));
    EXPECT_DOUBLE_EQ(m.VlnSlide->value(), 150.5);
}

// A table check of the editor limits for each rating, family, firmware and pair of shutdown
// points.
TEST(ThresholdLimits, FollowRatingFamilyFirmwareAndShutdownPoints) {
    using L = app::EditorLimits;
    struct Case {
        const char* name; int rating; bool second; const char* firmware; int ovCo, uvCo;
        std::array<L, 6> limits;  // OVco, OVre, OVrs, UVrs, UVre, UVco
    };
    const Case cases[] = {
        {"120 V", 120, false, "1.KD1", 140, 90,
         {{{130, 160, 1}, {130, 160, 1}, {130, 160, 1}, {80, 110, 1}, {0, 110, 1}, {0, 110, 1}}}},
        {"120 V, shutdown points at the ends", 120, false, "1.KD1", 130, 110,
         {{{130, 160, 1}, {130, 160, 1}, {125, 160, 1}, {80, 115, 1}, {0, 110, 1}, {0, 110, 1}}}},
        {"240 V, 1.JD1 counts as older", 240, false, "1.JD1", 260, 180,
         {{{260, 300, 2}, {260, 300, 2}, {250, 300, 2}, {80, 220, 2}, {0, 220, 2}, {0, 220, 2}}}},
        {"240 V, newer firmware", 240, false, "1.JB3", 220, 220,
         {{{220, 300, 2}, {220, 300, 2}, {210, 300, 2}, {80, 230, 2}, {0, 220, 2}, {0, 220, 2}}}},
        {"second family 120 V", 120, true, "2.00", 150, 80,
         {{{135, 160, 5}, {135, 160, 5}, {130, 160, 1}, {80, 110, 1}, {80, 100, 5}, {0, 95, 5}}}},
        {"second family 240 V", 240, true, "1*14", 260, 140,
         {{{260, 300, 10}, {260, 300, 10}, {250, 300, 2}, {80, 220, 2}, {140, 180, 10}, {0, 170, 10}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The six limits are compared in the order OVco, OVre, OVrs, UVrs, UVre, UVco; a missing
        // result stops the case.
        const auto got = app::thresholdLimits(c.rating, c.second, QString::fromLatin1(c.firmware), c.ovCo, c.uvCo);
        ASSERT_TRUE(got.has_value());
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ((*got)[i].minimum, c.limits[i].minimum) << i;
            EXPECT_EQ((*got)[i].maximum, c.limits[i].maximum) << i;
            EXPECT_EQ((*got)[i].step, c.limits[i].step) << i;
        }
    }
    // A 230 V rating, which no case covers, gives no limits at all.
    EXPECT_FALSE(app::thresholdLimits(230, false, QStringLiteral("1.KD1"), 260, 180).has_value());
}
