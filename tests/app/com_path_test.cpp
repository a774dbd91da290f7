// A device path typed in the COM setup view: the port-to-device table it
// fills, its line in config.txt, and a connection through it to the
// simulated unit over the serial code a user runs.
#include "appfixture.h"

#include "app/config.h"
#include "link/modcomm.h"
#include "platform/serialport.h"
#include "tools/unitsim/unitsim.h"

#include <QFile>
#include <QLabel>
#include <cstdlib>

using apptest::AppFixture;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(ComDevicePath, TheEnvironmentComesBeforeTheTableWhichRefusesBadPaths) {
    const int port = 201;
    unsetenv("ZBDT_COM201");
    EXPECT_EQ(platform::comDevicePath(port), QStringLiteral("/dev/ttyUSB200"));
    ASSERT_TRUE(platform::setComDevicePath(port, QStringLiteral("/dev/serial/by-id/usb cable")));
    EXPECT_EQ(platform::comDevicePath(port), QStringLiteral("/dev/serial/by-id/usb cable"));
    setenv("ZBDT_COM201", "/tmp/from-env", 1);
    EXPECT_EQ(platform::comDevicePath(port), QStringLiteral("/tmp/from-env"));
    EXPECT_EQ(platform::comDeviceSource(port), platform::ComDeviceSource::Environment);
    unsetenv("ZBDT_COM201");
    EXPECT_EQ(platform::comDevicePath(port), QStringLiteral("/dev/serial/by-id/usb cable"));
    EXPECT_EQ(platform::comDevicePath(port + 1), QStringLiteral("/dev/ttyUSB201"));  // only its port

    // Refused paths change nothing.
    const char16_t del[] = {u'/', u'd', u'e', u'v', u'/', 0x7F, 0};
    const char16_t c1[] = {u'/', u'd', u'e', u'v', u'/', 0x85, 0};
    const QString refused[] = {QStringLiteral("dev/ttyUSB0"), QStringLiteral("ttyUSB0"),
                               QStringLiteral(" /dev/ttyUSB0"), QStringLiteral("/dev/tty\tUSB0"),
                               QStringLiteral("/dev/tty\nUSB0"), QString::fromUtf16(del),
                               QString::fromUtf16(c1)};
    for (const QString& p : refused) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_FALSE(platform::isValidComDevicePath(p));
        EXPECT_FALSE(platform::setComDevicePath(port, p));
        EXPECT_EQ(platform::comDevicePath(port), QStringLiteral("/dev/serial/by-id/usb cable"));
    }

    // An empty path clears the entry: the usual device holds again.
    EXPECT_TRUE(platform::setComDevicePath(port, QString()));
    EXPECT_EQ(platform::comDevicePath(port), QStringLiteral("/dev/ttyUSB200"));
}

namespace {

class ComPathTest : public AppFixture {
protected:
    void TearDown() override {
        if (win) win->shutDown();
        win.reset();
        if (sim) sim->stop();
        for (int p = 1; p <= 8; ++p) {
            platform::setComDevicePath(p, QString());
            unsetenv(("ZBDT_COM" + std::to_string(p)).c_str());
        }
        AppFixture::TearDown();
    }

    void openComView() {
        win->comBtn->setValue(true);
        win->comBtn->setValue(false);
    }
    void save() {
        win->saveComBtn->setValue(true);
        win->saveComBtn->setValue(false);
    }
    QString config() const { return folder + QStringLiteral("/config.txt"); }
    QString shown() const { return ui.messages().join(QStringLiteral(" | ")); }

    std::unique_ptr<unitsim::Simulator> sim;
};

} // namespace

TEST_F(ComPathTest, TypedPathIsSavedUsedForTheConnectionAndRestored) {
    sim = std::make_unique<unitsim::Simulator>(unitsim::makeConfig(unitsim::Family::TQ, 120));
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    const QString pty = QString::fromStdString(sim->slavePath());
    unsetenv("ZBDT_COM7");

    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    ASSERT_TRUE(m.controlList().contains(m.comPathTxt));  // rescaled with the others
    EXPECT_TRUE(m.comPathTxt->isHidden());
    openComView();
    EXPECT_FALSE(m.comPathTxt->isHidden());
    EXPECT_FALSE(m.comPathTxt->placeholderText().isEmpty());
    EXPECT_FALSE(m.comPathTxt->toolTip().isEmpty());

    m.comNumEdit->setValue(7);
    m.comPathTxt->setText(pty);
    save();
    EXPECT_TRUE(ui.messages().isEmpty()) << shown().toStdString();
    EXPECT_EQ(m.COMlbl->text(), QStringLiteral("7"));
    EXPECT_EQ(platform::comDevicePath(7), pty);
    EXPECT_EQ(fileBytes(config()), "7\t;COM Port\r\n"
                                   "True\t;Banner Display Toggle\r\n"
                                   "True\t;Perform COM Port Settings Check\r\n"
                                   "EN\t;Language\r\n" +
                                       pty.toLocal8Bit() + "\t;COM Device Path\r\n");

    // The settings button leaves the COM view and connects through the path.
    m.setupBtn->setValue(true);
    EXPECT_TRUE(m.comPathTxt->isHidden());
    EXPECT_TRUE(m.unit.connected) << shown().toStdString();
    EXPECT_EQ(m.link.comPort, 7);
    EXPECT_FALSE(sim->commands().empty());
    m.setupBtn->setValue(false);
    EXPECT_FALSE(link::commIsOpen(7));

    // A new start applies the saved path to the saved port and shows it.
    win->shutDown();
    win.reset();
    platform::setComDevicePath(7, QString());
    ASSERT_FALSE(start().has_value());
    EXPECT_EQ(win->comPathTxt->text(), pty);
    EXPECT_EQ(platform::comDevicePath(7), pty);

    // An empty box brings back the usual device and drops the line.
    openComView();
    win->comPathTxt->clear();
    save();
    EXPECT_EQ(platform::comDevicePath(7), QStringLiteral("/dev/ttyUSB6"));
    EXPECT_EQ(fileBytes(config()), "7\t;COM Port\r\n"
                                   "True\t;Banner Display Toggle\r\n"
                                   "True\t;Perform COM Port Settings Check\r\n"
                                   "EN\t;Language\r\n");
}

TEST_F(ComPathTest, SavingAnotherPortMovesThePathAndABadPathSavesNothing) {
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    openComView();
    m.comNumEdit->setValue(2);
    m.comPathTxt->setText(QStringLiteral("/dev/ttyACM0"));
    save();
    ASSERT_EQ(platform::comDevicePath(2), QStringLiteral("/dev/ttyACM0"));

    // config.txt keeps one path: saving it for port 4 frees port 2.
    m.comNumEdit->setValue(4);
    m.comPathTxt->setText(QStringLiteral("  /dev/ttyACM1  "));  // blanks around it are dropped
    save();
    EXPECT_EQ(platform::comDevicePath(2), QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(platform::comDevicePath(4), QStringLiteral("/dev/ttyACM1"));
    const QByteArray before = fileBytes(config());
    EXPECT_TRUE(before.endsWith("EN\t;Language\r\n/dev/ttyACM1\t;COM Device Path\r\n"));

    // A relative path, or one config.txt cannot hold, is refused with a
    // message: port, table and file stay as they were.
    for (const QString& bad : {QStringLiteral("ttyUSB3"), QString::fromUtf8("/dev/\u4E32\u53E3")}) {
        SCOPED_TRACE(bad.toStdString());
        ui.clear();
        m.comNumEdit->setValue(5);
        m.comPathTxt->setText(bad);
        save();
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_TRUE(ui.messages().first().contains(bad));
        EXPECT_EQ(m.COMlbl->text(), QStringLiteral("4"));
        EXPECT_EQ(platform::comDevicePath(5), QStringLiteral("/dev/ttyUSB4"));
        EXPECT_EQ(platform::comDevicePath(4), QStringLiteral("/dev/ttyACM1"));
        EXPECT_EQ(fileBytes(config()), before);
    }
}

TEST_F(ComPathTest, InvalidSavedPathIsIgnoredAtStart) {
    writeConfig("3\t;COM Port\r\nTrue\t;B\r\nFalse\t;C\r\nEN\t;Language\r\nttyUSB9\t;COM Device Path\r\n");
    ASSERT_FALSE(start().has_value());
    EXPECT_TRUE(ui.messages().isEmpty()) << shown().toStdString();
    EXPECT_EQ(win->config.comPortText, QStringLiteral("3"));
    EXPECT_TRUE(win->config.comDevicePath.isEmpty());
    EXPECT_TRUE(win->comPathTxt->text().isEmpty());
    EXPECT_EQ(platform::comDevicePath(3), QStringLiteral("/dev/ttyUSB2"));
}

// The box's hint is the device the chosen port uses now, and the label below
// it says where that comes from, whichever of the three that is.
TEST_F(ComPathTest, HintShowsTheDeviceInUseAndWhereItComesFrom) {
    setenv("ZBDT_COM1", "/dev/pts/77", 1);
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    EXPECT_TRUE(m.comDeviceLbl->isHidden());
    openComView();  // COMlbl names port 1
    EXPECT_FALSE(m.comDeviceLbl->isHidden());
    const struct {
        int port;
        const char* typed;  // saved for the port first; null: nothing saved
        const char* device;
        const char* from;
    } cases[] = {
        {1, nullptr, "/dev/pts/77", "the environment variable ZBDT_COM1"},
        {2, nullptr, "/dev/ttyUSB1", "the usual device of COM2"},
        {1, "/dev/ttyACM2", "/dev/pts/77", "the environment variable ZBDT_COM1"},   // the environment wins
        {3, "/dev/ttyACM3", "/dev/ttyACM3", "the path saved in config.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        m.comNumEdit->setValue(c.port);
        if (c.typed) {
            m.comPathTxt->setText(QLatin1String(c.typed));
            save();
        }
        EXPECT_EQ(m.comPathTxt->placeholderText(), QLatin1String(c.device));
        EXPECT_EQ(m.comDeviceLbl->text(),
                  QStringLiteral("COM%1 uses\n%2, from %3.").arg(c.port).arg(QLatin1String(c.device), QLatin1String(c.from)));
    }
    // Reopening the view shows the saved port's device again.
    m.comNumEdit->setValue(2);
    openComView();
    EXPECT_EQ(m.comDeviceLbl->text(), QStringLiteral("COM3 uses\n/dev/ttyACM3, from the path saved in config.txt."));
}

// A path an earlier run saved (here a pseudo-terminal that is gone) does not
// hide the unit ZBDT_COM1 names: the window connects through the variable.
TEST_F(ComPathTest, TheEnvironmentWinsOverASavedPath) {
    sim = std::make_unique<unitsim::Simulator>(unitsim::makeConfig(unitsim::Family::TQ, 120));
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    writeConfig("1\t;COM Port\r\nTrue\t;B\r\nFalse\t;C\r\nEN\t;Language\r\n/dev/pts/9999\t;COM Device Path\r\n");
    setenv("ZBDT_COM1", sim->slavePath().c_str(), 1);
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    EXPECT_EQ(m.config.comDevicePath, QStringLiteral("/dev/pts/9999"));   // kept for when the variable is unset
    m.setupBtn->setValue(true);
    EXPECT_TRUE(m.unit.connected) << shown().toStdString();
    EXPECT_TRUE(ui.messages().isEmpty()) << shown().toStdString();
    EXPECT_FALSE(sim->commands().empty());
    m.setupBtn->setValue(false);
}
