// The COM port scan against the simulated unit, and the cable driver settings
// through the in-memory and the sysfs stores.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "common/wrotenothing.h"
#include "core/numfmt.h"
#include "devicetest.h"
#include "platform/serialport.h"
#include "link/comsetup.h"
#include "platform/uiport_scripted.h"

using namespace link;
using devtest::E;

namespace {

class NullHost : public WindowlessHost {
public:
    QList<ViewButton> released;
    void setViewButtonValue(ViewButton b, bool v) override { if (!v) released << b; }
};

class ComScan : public ::testing::Test {
protected:
    platform::ScriptedUi ui;
    link::Link lnk;
    testfix::ReadLoopDeadline deadline{lnk};
    link::UnitState unit;
    NullHost host;
    link::Connection conn{lnk, unit, host};
    link::DeviceView view;
    std::unique_ptr<unitsim::Simulator> sim;

    void SetUp() override {
        devtest::installNumberedDictionary();
        platform::setUi(&ui);
        for (int p = 1; p <= 4; ++p) devtest::mapCom(p, "/nonexistent/zbdt-com" + std::to_string(p));
    }
    void TearDown() override {
        for (int p = 1; p <= 4; ++p) link::CommClose(p);
        if (sim) sim->stop();
        platform::setUi(nullptr);
    }
};

TEST_F(ComScan, FindsASecondFamilyUnitOnCom3) {
    sim = std::make_unique<unitsim::Simulator>(unitsim::makeConfig(unitsim::Family::NU));
    ASSERT_TRUE(sim->start());
    devtest::mapCom(3, sim->slavePath());
    view.comNumber = 1;
    ASSERT_TRUE(detectComPort(conn, view));
    EXPECT_EQ(view.comNumber, 3);
    EXPECT_EQ(lnk.comPort, 3);
    EXPECT_EQ(unit.deviceModel, 1);
    EXPECT_EQ(unit.firmwareVersion, "2.00");
    EXPECT_EQ(view.button(Btn::detectComBtn).offText, E(43));
    EXPECT_TRUE(view.button(Btn::detectComBtn).enabled);
    EXPECT_TRUE(view.button(Btn::configComBtn).enabled);
    EXPECT_FALSE(commIsOpen(3)); // the scan leaves no port open
    EXPECT_TRUE(ui.messages().isEmpty());
    // COM3 was first tried at 115200 with the first family's probe, unanswered.
    const auto cmds = sim->commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].command, "gN");
    EXPECT_EQ(cmds[0].baud, 115200);
    EXPECT_FALSE(cmds[0].answered);
    EXPECT_EQ(cmds[1].command, "r");
    EXPECT_TRUE(cmds[1].answered);
    // The port is only stored when the user saves it.
    EXPECT_EQ(view.comLabel, "1");
    saveComBtn(view);
    EXPECT_EQ(view.comLabel, "3");
}

TEST_F(ComScan, PassesOverAPortHeldElsewhere) {
    // A first-family unit on COM2, but its port is already held (through COM5).
    unitsim::Simulator held(unitsim::makeConfig(unitsim::Family::TQ));
    ASSERT_TRUE(held.start());
    devtest::mapCom(2, held.slavePath());
    devtest::mapCom(5, held.slavePath());
    ASSERT_EQ(CommOpen(5, "COM5", Connection::portSettings(0)), 0);
    sim = std::make_unique<unitsim::Simulator>(unitsim::makeConfig(unitsim::Family::NU));
    ASSERT_TRUE(sim->start());
    devtest::mapCom(3, sim->slavePath());
    ASSERT_TRUE(detectComPort(conn, view));
    EXPECT_EQ(view.comNumber, 3);
    EXPECT_TRUE(testutil::wroteNothing(held, 5));
    CommClose(5);
    held.stop();
}

// A port this user may not open is named in the end message with what to do,
// instead of "no unit found" alone. A read-only kernel setting refuses
// writing to everyone, root too, so it stands in for such a port.
TEST_F(ComScan, PortsDeniedForPermissionAreReported) {
    devtest::mapCom(2, "/proc/sys/kernel/ostype");
    EXPECT_FALSE(detectComPort(conn, view, 4));
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0], E(42) + "\n\nNot searched, permission denied: /proc/sys/kernel/ostype\n" +
                                    platform::serialOpenAdvice("/proc/sys/kernel/ostype", EACCES));
    EXPECT_TRUE(ui.messages()[0].contains("belongs to group root")) << ui.messages()[0];
}

TEST_F(ComScan, NothingAnswersOrTheLinkIsOpen) {
    EXPECT_FALSE(detectComPort(conn, view, 4));
    EXPECT_EQ(ui.messages(), QStringList{E(42)});
    EXPECT_EQ(view.button(Btn::detectComBtn).offText, E(39));
    EXPECT_EQ(lnk.comPort, 4);
    EXPECT_EQ(unit.deviceModel, 0);
    EXPECT_TRUE(view.button(Btn::detectComBtn).enabled);

    ui.clear();
    unit.connected = true;
    view.button(Btn::detectComBtn).offText = "idle";
    EXPECT_FALSE(detectComPort(conn, view, 4));
    EXPECT_EQ(view.button(Btn::detectComBtn).offText, "idle");
    EXPECT_TRUE(ui.messages().isEmpty());
}

// A unit still sending the rest of a long reply to an earlier program when
// the scan opens its port: the scan lets it go by before asking, so the
// second family's reply is not taken for the first's answer at 115200 baud.
// A port whose line never falls quiet is not asked and is named at the end.
TEST_F(ComScan, ALineStillSendingIsLetGoByOrNamed) {
    auto cfg = unitsim::makeConfig(unitsim::Family::NU);
    cfg.shaping.pace = true;
    sim = std::make_unique<unitsim::Simulator>(cfg);
    ASSERT_TRUE(sim->start());
    devtest::mapCom(3, sim->slavePath());
    ASSERT_TRUE(sim->sendUnasked("+", 2));
    while (sim->sentLog().empty()) std::this_thread::yield();
    ASSERT_TRUE(detectComPort(conn, view, 4));
    EXPECT_EQ(view.comNumber, 3);
    EXPECT_EQ(unit.deviceModel, 1);
    EXPECT_EQ(unit.firmwareVersion, "2.00");
    EXPECT_TRUE(ui.messages().isEmpty());
    const auto cmds = sim->commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].command, "gN");
    EXPECT_EQ(cmds[1].command, "r");

    // The unit never falls quiet: the scan passes over it.
    sim->clearLog();
    ASSERT_TRUE(sim->sendUnasked("+", -1));
    EXPECT_FALSE(detectComPort(conn, view, 4));
    EXPECT_TRUE(sim->commands().empty());
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0], E(42) + "\n\n" + QString::fromStdString(sim->slavePath()) +
                                    " is still sending: the line did not fall quiet for " +
                                    QString::number(Connection::quietLineMs()) + " ms within " +
                                    core::formatNumber(Connection::quietLineBoundMs(115200) / 1000.0, u"0.0") +
                                    " s at 115200 baud, so nothing it sent was taken for the unit's answers (another "
                                    "program may still be reading the unit).");
    EXPECT_FALSE(commIsOpen(3));
}

// ---- cable settings

using platform::MemoryCableStore;

MemoryCableStore::Device dev(uint32_t latency = 16, QByteArray config = QByteArray(8, '\x01')) {
    MemoryCableStore::Device d;
    d.latency = latency;
    d.configData = config;
    return d;
}

class Cable : public ::testing::Test {
protected:
    platform::ScriptedUi ui;
    link::DeviceView view;
    MemoryCableStore store;
    void SetUp() override {
        devtest::installNumberedDictionary();
        platform::setUi(&ui);
    }
    void TearDown() override { platform::setUi(nullptr); }
};

TEST_F(Cable, ConfiguresEveryCableAndLeavesOtherBytes) {
    store.add("VID_0403+PID_6001+A1", dev());
    store.add("VID_1234+PID_0001+X", dev());
    store.add("VID_0403+PID_6001+B2", dev(2));
    EXPECT_FALSE(checkCOMsettings(store, "/dev/ttyUSB0"));
    ASSERT_TRUE(configureCable(store, view));
    EXPECT_EQ(view.button(Btn::configComBtn).offText, E(31));
    EXPECT_TRUE(ui.messages().isEmpty());
    const QByteArray cfg = store.devices["VID_0403+PID_6001+A1"].configData;
    EXPECT_EQ(cfg, QByteArray("\x01\x01\x3F\x3F\x01\x01\x01\x01", 8));
    EXPECT_EQ(store.devices["VID_0403+PID_6001+A1"].latency, 2u);
    EXPECT_EQ(store.devices["VID_1234+PID_0001+X"].latency, 16u); // another make is left alone
    EXPECT_TRUE(checkCOMsettings(store, "/dev/ttyUSB0"));
    EXPECT_TRUE(view.button(Btn::detectComBtn).enabled);
}

TEST_F(Cable, EveryFailureIsReported) {
    struct Case {
        const char* name;
        std::function<void(MemoryCableStore&)> setup;
    };
    const Case cases[] = {
        {"second write-protected", [](MemoryCableStore& s) {
             s.add("VID_0403+PID_6001+A", dev());
             auto d = dev();
             d.writeProtected = true;
             s.add("VID_0403+PID_6001+B", d);
         }},
        {"no driver", [](MemoryCableStore& s) { s.driverPresent = false; }},
        {"no cable", [](MemoryCableStore& s) { s.add("VID_1111+PID_2222+Z", dev()); }},
        {"short config", [](MemoryCableStore& s) { s.add("VID_0403+PID_6001+A", dev(16, "\x01\x02\x03")); }},
        {"unreadable latency", [](MemoryCableStore& s) {
             auto d = dev();
             d.hasLatency = false;
             d.writeProtected = true;
             s.add("VID_0403+PID_6001+A", d);
         }},
        // A key that does not split is a failure even after a device passed.
        {"malformed key after a good one", [](MemoryCableStore& s) {
             s.add("VID_0403+PID_6001+A", dev());
             s.add("FTDIBUS-ROOT", dev());
         }},
    };
    for (const Case& c : cases) {
        MemoryCableStore s;
        c.setup(s);
        ui.clear();
        view.button(Btn::configComBtn).offText = "before";
        EXPECT_FALSE(configureCable(s, view)) << c.name;
        EXPECT_EQ(ui.messages(), QStringList{E(44)}) << c.name;
        EXPECT_EQ(view.button(Btn::configComBtn).offText, "before") << c.name;
        EXPECT_FALSE(checkCOMsettings(s, "/dev/ttyUSB0")) << c.name;
        EXPECT_TRUE(view.button(Btn::configComBtn).enabled) << c.name;
    }
}

// A store that takes the new bytes but keeps one of the two the cable needs
// as it was: the read-back finds it, whichever of the two it is.
TEST_F(Cable, AByteTheStoreDropsFailsTheConfiguration) {
    class Dropping : public MemoryCableStore {
    public:
        explicit Dropping(int at) : at_(at) {}
        bool setConfigData(const QString& key, const QByteArray& bytes) override {
            QByteArray kept = bytes;
            kept[at_] = devices[key].configData[at_];
            return MemoryCableStore::setConfigData(key, kept);
        }

    private:
        int at_;
    };
    for (int at : {2, 3}) {
        Dropping s(at);
        s.add("VID_0403+PID_6001+A", dev());
        ui.clear();
        view.button(Btn::configComBtn).offText = "before";
        EXPECT_FALSE(configureCable(s, view)) << at;
        EXPECT_EQ(ui.messages(), QStringList{E(44)}) << at;
        EXPECT_EQ(view.button(Btn::configComBtn).offText, "before") << at;
        EXPECT_FALSE(checkCOMsettings(s, "/dev/ttyUSB0")) << at;
    }
}

// The check looks at the port it is given: only a cable's port needs the settings.
TEST_F(Cable, OnlyTheCablesPortNeedsTheSettings) {
    store.add("VID_0403+PID_6001+ttyUSB0", dev());  // latency 16: wrong
    store.cablePorts = {"/dev/ttyUSB0"};
    EXPECT_FALSE(checkCOMsettings(store, "/dev/ttyUSB0"));
    EXPECT_TRUE(checkCOMsettings(store, "/dev/pts/3"));
    store.driverPresent = false;  // nothing to read: the cable fails, another port passes
    EXPECT_FALSE(checkCOMsettings(store, "/dev/ttyUSB0"));
    EXPECT_TRUE(checkCOMsettings(store, "/dev/pts/3"));
}

// When this user may not set a wrong latency timer, the failed configuration
// says so and names the udev rule; a timer it may set gets no such words.
TEST_F(Cable, ATimerThatCannotBeSetNamesTheUdevRule) {
    const QString rule = QString::fromLatin1(kCableRule);
    const QString advice = "\n\nThe cable's latency timer (ttyUSB1) is 16 ms instead of 2 ms, and only the "
                           "system administrator may change it. Install the udev rule " + rule +
                           " (README.md, \"Serial ports on Linux\"), then unplug the cable and plug it in again.";
    struct Case {
        const char* name;
        std::function<void(MemoryCableStore&)> setup;
        QString advice;  // cableCheckAdvice before configuring
    };
    auto locked = [](uint32_t latency) {
        auto d = dev(latency);
        d.latencyLocked = true;
        return d;
    };
    const Case cases[] = {
        {"locked and wrong", [&](MemoryCableStore& s) { s.add("VID_0403+PID_6001+ttyUSB1", locked(16)); }, advice},
        {"settable and wrong", [](MemoryCableStore& s) { s.add("VID_0403+PID_6001+ttyUSB1", dev(16)); }, ""},
        {"locked and right", [&](MemoryCableStore& s) { s.add("VID_0403+PID_6001+ttyUSB1", locked(2)); }, ""},
        {"another make locked", [&](MemoryCableStore& s) { s.add("VID_10C4+PID_EA60+ttyUSB1", locked(16)); }, ""},
        {"two locked", [&](MemoryCableStore& s) {
             s.add("VID_0403+PID_6001+ttyUSB0", locked(16));
             s.add("VID_0403+PID_6001+ttyUSB1", locked(1));
         }, "\n\nThe latency timers of the cables ttyUSB0, ttyUSB1 are not 2 ms, and only the system administrator "
            "may change it. Install the udev rule " + rule +
            " (README.md, \"Serial ports on Linux\"), then unplug the cable and plug it in again."},
        {"no driver", [](MemoryCableStore& s) { s.driverPresent = false; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryCableStore s;
        c.setup(s);
        EXPECT_EQ(cableCheckAdvice(s), c.advice);
        ui.clear();
        const bool configured = configureCable(s, view);
        if (!c.advice.isEmpty()) {
            EXPECT_FALSE(configured);
            EXPECT_EQ(ui.messages(), QStringList{E(44) + c.advice});
        } else {
            for (const QString& m : ui.messages()) EXPECT_FALSE(m.contains(rule)) << m;
        }
    }
}

// A directory laid out as /sys is for USB-serial devices, and device files
// named as the kernel names them.
class FakeSysfs : public Cable {
protected:
    QTemporaryDir root;
    QDir r{root.path()};
    // A USB device (vendor, product) with one interface and its tty, whose
    // latency_timer holds `latency` (or is a link to `latencyTarget`).
    void makeTty(const QString& usb, const QString& vid, const QString& pid, const QString& tty,
                 const char* latency, const QString& latencyTarget = QString()) {
        const QString dev = "devices/pci0/" + usb;
        r.mkpath(dev + "/" + usb + ":1.0/" + tty);
        writeFile(dev + "/idVendor", vid.toLatin1() + "\n");
        writeFile(dev + "/idProduct", pid.toLatin1() + "\n");
        const QString timer = dev + "/" + usb + ":1.0/" + tty + "/latency_timer";
        if (latencyTarget.isEmpty()) writeFile(timer, latency);
        else QFile::link(latencyTarget, r.filePath(timer));
        r.mkpath("bus/usb-serial/devices");
        QFile::link(r.filePath(dev + "/" + usb + ":1.0/" + tty), r.filePath("bus/usb-serial/devices/" + tty));
        r.mkpath("dev");
        writeFile("dev/" + tty, "");
    }
    void writeFile(const QString& rel, const QByteArray& bytes) {
        QFile f(r.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString devPath(const QString& name) { return r.filePath("dev/" + name); }
};

TEST_F(FakeSysfs, SysfsStoreReadsAndWritesTheLatencyTimer) {
    ASSERT_TRUE(root.isValid());
    makeTty("1-1", "0403", "6001", "ttyUSB0", "16\n");
    makeTty("1-2", "10c4", "ea60", "ttyUSB1", "1\n");
    platform::SysfsCableStore sysfs(root.path());
    QStringList keys;
    ASSERT_TRUE(sysfs.listDevices(keys));
    EXPECT_EQ(keys, (QStringList{"VID_0403+PID_6001+ttyUSB0", "VID_10C4+PID_EA60+ttyUSB1"}));
    EXPECT_FALSE(checkCOMsettings(sysfs, devPath("ttyUSB0")));
    EXPECT_TRUE(sysfs.canSetLatency(keys[0]));
    EXPECT_EQ(cableCheckAdvice(sysfs), QString());
    EXPECT_TRUE(configureCable(sysfs, view));
    uint32_t latency = 0;
    ASSERT_TRUE(sysfs.getLatency(keys[0], latency));
    EXPECT_EQ(latency, 2u);
    EXPECT_TRUE(sysfs.getLatency(keys[1], latency));
    EXPECT_EQ(latency, 1u);
    EXPECT_TRUE(checkCOMsettings(sysfs, devPath("ttyUSB0")));
    EXPECT_FALSE(platform::SysfsCableStore(root.filePath("missing")).listDevices(keys));
}

// The port's device is looked up: the cable (also through a link to it) is
// checked, another make's adapter, a built-in port and a device the kernel
// does not list pass whatever the cable's settings.
TEST_F(FakeSysfs, TheCheckTellsTheCablesPortFromOthers) {
    ASSERT_TRUE(root.isValid());
    makeTty("1-1", "0403", "6001", "ttyUSB0", "16\n");
    makeTty("1-2", "10c4", "ea60", "ttyUSB1", "16\n");
    writeFile("dev/ttyS0", "");
    writeFile("dev/ttyUSB7", "");
    QFile::link(devPath("ttyUSB0"), devPath("zbdt-cable"));
    platform::SysfsCableStore sysfs(root.path());
    const struct { const char* port; bool cable; } cases[] = {
        {"ttyUSB0", true}, {"zbdt-cable", true}, {"ttyUSB1", false}, {"ttyS0", false}, {"ttyUSB7", false},
        {"missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(sysfs.portIsCable(devPath(c.port)), c.cable);
        EXPECT_EQ(checkCOMsettings(sysfs, devPath(c.port)), !c.cable);  // the cable's timer is 16
    }
}

// A latency timer nobody here may write (a read-only kernel setting refuses
// root too, so it stands in for the driver's file as a user sees it): the
// configuration fails and its message names the device and the udev rule.
TEST_F(FakeSysfs, ATimerThatCannotBeWrittenNamesTheUdevRule) {
    ASSERT_TRUE(root.isValid());
    const QString readOnly = "/proc/sys/kernel/ngroups_max";
    uint32_t value = 0;
    {
        QFile f(readOnly);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        value = f.readLine().trimmed().toUInt();
        ASSERT_NE(value, 2u);
    }
    makeTty("1-1", "0403", "6001", "ttyUSB3", nullptr, readOnly);
    platform::SysfsCableStore sysfs(root.path());
    ASSERT_FALSE(sysfs.canSetLatency("VID_0403+PID_6001+ttyUSB3"));
    EXPECT_FALSE(checkCOMsettings(sysfs, devPath("ttyUSB3")));
    const QString advice = cableCheckAdvice(sysfs);
    EXPECT_TRUE(advice.contains(QStringLiteral("(ttyUSB3) is %1 ms instead of 2 ms").arg(value))) << advice;
    EXPECT_FALSE(configureCable(sysfs, view));
    EXPECT_EQ(ui.messages(), QStringList{E(44) + advice});
    EXPECT_TRUE(advice.contains(QString::fromLatin1(kCableRule))) << advice;
}

// A timer the driver refuses to change in the write itself (/dev/full
// stands in: it opens, and every write fails): the change is a failure, not
// a success found out only at an unchecked close.
TEST_F(FakeSysfs, ATimerWriteTheDriverRefusesIsAFailure) {
    ASSERT_TRUE(root.isValid());
    makeTty("1-1", "0403", "6001", "ttyUSB2", nullptr, "/dev/full");
    platform::SysfsCableStore sysfs(root.path());
    ASSERT_TRUE(sysfs.canSetLatency("VID_0403+PID_6001+ttyUSB2"));
    EXPECT_FALSE(sysfs.setLatency("VID_0403+PID_6001+ttyUSB2", 2));
}

} // namespace
