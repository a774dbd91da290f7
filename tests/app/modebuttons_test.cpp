// The view buttons against the simulated unit, through the serial code a
// user runs: press, release, the link kept between views and closed with
// the last one, the failure path, and the data view without a unit.
#include "common/entry.h"
#include "simfixture.h"

#include "controls/cwgraph.h"
#include "common/wrotenothing.h"
#include "link/modcomm.h"
#include "tools/unitsim/unitsim.h"

#include <QLabel>
#include <cstdlib>

using apptest::SimAppFixture;

namespace {

using testfix::entry;

// An empty subclass, so these tests run under their own suite name while using the simulated-unit
// fixture's startUnit, noUnit, start, win, ui and sim.
class ModeButtons : public SimAppFixture {};

} // namespace

TEST_F(ModeButtons, LinkStaysOpenAcrossViewsAndClosesWithTheLastOne) {
    startUnit(unitsim::Family::TQ);
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;

    // Pressing settings connects to the TQ unit. On failure the assertion prints every collected
    // message joined with " | ", so the reason for a failed connect shows in the test output.
    m.setupBtn->setValue(true);
    ASSERT_TRUE(m.unit.connected) << ui.messages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(m.settingsMode);
    EXPECT_EQ(m.activeView(), app::View::Settings);
    EXPECT_EQ(m.unit.firmwareVersion, QStringLiteral("1.KD1"));
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Zarn Brontil Diagnostic Tool:    SIMULATED "));
    EXPECT_EQ(m.userIDtxt->text(), QStringLiteral("SIMULATED "));
    EXPECT_TRUE(m.comBtn->isHidden());
    EXPECT_FALSE(m.enablePowerFailHoldBtn->isHidden());
    // This unit shows banner 998 and leaves 999 empty; the second-family test below expects the
    // reverse.
    EXPECT_FALSE(m.adBanner998->pixmap().isNull());
    EXPECT_TRUE(m.adBanner999->pixmap().isNull());

    // Another view: the settings button is released by the program and its
    // release finds the chart pressed, so the link stays.
    m.ChartBtn->setValue(true);
    EXPECT_FALSE(m.setupBtn->value());
    EXPECT_FALSE(m.settingsMode);
    EXPECT_FALSE(m.updateLimsBtn->isEnabled());
    EXPECT_TRUE(m.unit.connected);
    EXPECT_TRUE(m.chartMode);
    EXPECT_FALSE(m.chartIntervalSlide->isHidden());
    // Right after the chart opens, the table has nine rows and the first holds one value. The
    // sample is open, but samples() still counts zero.
    ASSERT_EQ(m.chartData.table.size(), 9);
    EXPECT_EQ(m.chartData.table[0].size(), 1);
    EXPECT_TRUE(m.chartData.openSample);
    EXPECT_EQ(m.chartData.samples(), 0);

    // The chart's release path runs when the multimeter takes over.
    m.chartTimer.start(1000);
    m.measBtn->setValue(true);
    EXPECT_FALSE(m.ChartBtn->value());
    EXPECT_FALSE(m.chartTimer.isActive());
    EXPECT_TRUE(m.chartIntervalSlide->isHidden());
    EXPECT_TRUE(m.unit.connected);
    EXPECT_TRUE(m.meterMode);
    EXPECT_TRUE(m.measurementTimer.isActive());
    EXPECT_TRUE(m.clrCountBtn->isEnabled());

    // Releasing the only pressed button closes the link; the view stays.
    m.measurementTimer.stop();
    m.measBtn->setValue(false);
    EXPECT_FALSE(m.unit.connected);
    // unit.connected is only a flag. commIsOpen(1) checks the port itself, so this confirms the
    // port really closed.
    EXPECT_FALSE(link::commIsOpen(1));
    EXPECT_FALSE(m.comBtn->isHidden());
    EXPECT_FALSE(m.meterMode);
    EXPECT_FALSE(m.VlnSlide->isHidden());
    EXPECT_FALSE(m.clrCountBtn->isEnabled());
    // No message box appears at any step of the whole press, switch and release sequence.
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(ModeButtons, NoUnitEndsInTheCommunicationErrorWithEveryButtonReleased) {
    noUnit();
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    // The connect fails because there is no unit. Afterwards every view button must be released,
    // including the one just pressed, and outlet polling must not run.
    m.outletsBtn->setValue(true);
    // One message: entry 46 with the port's error below it.
    const QStringList msgs = ui.messages();
    ASSERT_EQ(msgs.size(), 1) << msgs.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(msgs[0].startsWith(entry(46) + QStringLiteral("\n\nCOM Error: "))) << msgs[0].toStdString();
    // Data and settings are checked as well, so the failure path must not leave any button
    // pressed.
    for (CWButton* b : {m.measBtn, m.ScopeBtn, m.ChartBtn, m.outletsBtn, m.dataBtn, m.setupBtn})
        EXPECT_FALSE(b->value()) << b->objectName().toStdString();
    EXPECT_FALSE(m.unit.connected);
    EXPECT_FALSE(m.outletsMode);
    EXPECT_FALSE(m.outletTimer.isActive());
    EXPECT_FALSE(m.comBtn->isHidden());
}

// A view button pressed in the offline data view with no unit: one message,
// every button released and the start screen, not the data view's controls
// left on screen with no view button pressed.
TEST_F(ModeButtons, AFailedConnectFromTheOfflineDataViewShowsTheStartScreen) {
    noUnit();
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    // Collects the names of the visible controls. The screen after a failure can then be compared
    // with the screen captured before any press.
    const auto shown = [&m] {
        QStringList names;
        for (QWidget* w : m.controlList())
            if (!w->isHidden()) names << w->objectName();
        return names;
    };
    const QStringList startScreen = shown();
    // Every view button except data is tried from a freshly opened data view. Data is reopened on
    // each pass because each failure releases it.
    for (CWButton* b : {m.measBtn, m.ScopeBtn, m.ChartBtn, m.outletsBtn, m.setupBtn}) {
        SCOPED_TRACE(b->objectName().toStdString());
        m.dataBtn->setValue(true);
        ASSERT_TRUE(m.dataMode);
        ASSERT_FALSE(m.tsDataBtn->isHidden());
        ASSERT_TRUE(ui.messages().isEmpty());
        b->setValue(true);
        const QStringList msgs = ui.messages();
        ASSERT_EQ(msgs.size(), 1) << msgs.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(msgs[0].startsWith(entry(46) + QStringLiteral("\n\nCOM Error: "))) << msgs[0].toStdString();
        // The start screen must come back exactly. The data view's controls must not remain
        // without a pressed button.
        EXPECT_EQ(shown(), startScreen);
        EXPECT_EQ(m.activeView(), app::View::None);
        for (CWButton* v : {m.measBtn, m.ScopeBtn, m.ChartBtn, m.outletsBtn, m.dataBtn, m.setupBtn})
            EXPECT_FALSE(v->value()) << v->objectName().toStdString();
        EXPECT_FALSE(link::commIsOpen(1));
        // Clears the recorded messages, so each pass's check for exactly one message counts only
        // its own.
        ui.clear();
    }
}

TEST_F(ModeButtons, DataViewOpensOfflineWithoutAMessage) {
    noUnit();
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.unit.deviceModel = 1;  // left from a second-family file or unit
    // An eight-row table is preloaded, so the later isEmpty check shows that opening the offline
    // view clears it.
    m.tsData = app::DataTable(8, QVector<double>(2, 1.0));
    m.dataBtn->setValue(true);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(m.dataMode);
    // Opening offline resets the model to 0, even though 1 was set above.
    EXPECT_EQ(m.unit.deviceModel, 0);
    EXPECT_TRUE(m.tsData.isEmpty());
    // Offline, each data button's label is its entry followed by a space and entry 132.
    const QString marker = QStringLiteral(" ") + entry(132);
    EXPECT_EQ(m.tsDataBtn->onText(), entry(36) + marker);
    EXPECT_EQ(m.tsDataBtn->offText(), entry(36) + marker);
    EXPECT_EQ(m.histDataBtn->onText(), entry(37) + marker);
    EXPECT_EQ(m.cmDataBtn->onText(), entry(38) + marker);
    // The font shrinks for long labels. If entry 36 has 30 characters, 30 > 24 gives 6.0 pt; a
    // 20-character entry gives 7.0 pt.
    EXPECT_DOUBLE_EQ(m.tsDataBtn->font().pointSizeF(), entry(36).size() > 24 ? 6.0 : 7.0);
    for (CWButton* b : {m.tsDataBtn, m.clrTsDataBtn, m.histDataBtn, m.clrHistDataBtn, m.cmDataBtn}) {
        EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    }
    EXPECT_TRUE(m.comBtn->isHidden());
    EXPECT_FALSE(link::commIsOpen(1));

    // Releasing data keeps the view on screen, but it disables the data buttons and brings the COM
    // button back.
    m.dataBtn->setValue(false);
    EXPECT_TRUE(m.dataMode);  // the view stays on screen
    EXPECT_FALSE(m.tsDataBtn->isEnabled());
    EXPECT_FALSE(m.comBtn->isHidden());
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(ModeButtons, DataViewWithASecondFamilyUnit) {
    startUnit(unitsim::Family::NU);
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.dataBtn->setValue(true);
    ASSERT_TRUE(m.unit.connected) << ui.messages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(m.unit.deviceModel, 1);
    // A connected unit gets no offline marker, so the label is entry 36 alone.
    EXPECT_EQ(m.tsDataBtn->onText(), entry(36));
    EXPECT_FALSE(m.tsDataBtn->isHidden());
    EXPECT_TRUE(m.tsDataBtn->isEnabled());
    EXPECT_FALSE(m.clrTsDataBtn->isHidden());
    // For this family the data view keeps only the time-series buttons; history, cm data and scope
    // are hidden.
    EXPECT_TRUE(m.histDataBtn->isHidden());
    EXPECT_TRUE(m.cmDataBtn->isHidden());
    EXPECT_TRUE(m.ScopeBtn->isHidden());
    EXPECT_FALSE(m.adBanner999->pixmap().isNull());
    EXPECT_TRUE(m.adBanner998->pixmap().isNull());
    // Releasing the only pressed button closes the link, as it does for the other views.
    m.dataBtn->setValue(false);
    EXPECT_FALSE(m.unit.connected);
}

TEST_F(ModeButtons, SilentUnitReleasesTheChart) {
    startUnit(unitsim::Family::TQ);
    // With a Silence fault the simulated unit never answers, so the connect tries both rates named
    // in the message and then gives up.
    unitsim::Fault silent;
    silent.kind = unitsim::FaultKind::Silence;
    sim->setFault(silent);
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.ChartBtn->setValue(true);
    // Entry 46, with the device and the rates the unit was asked at.
    EXPECT_EQ(ui.messages(), QStringList{entry(46) + QStringLiteral("\n\nNo unit answered on %1 at 115200 or 9600 baud.")
                                                         .arg(QString::fromStdString(sim->slavePath()))});
    // After the failure the chart button is released, the port is closed and the chart timer is
    // never left running.
    EXPECT_FALSE(m.ChartBtn->value());
    EXPECT_FALSE(m.unit.connected);
    EXPECT_FALSE(link::commIsOpen(1));
    EXPECT_FALSE(m.chartTimer.isActive());
}

TEST_F(ModeButtons, SettingsReadsFollowTheFirmwareGates) {
    // Each case pairs a firmware string with the read hooks the settings press must call, in call
    // order. "1GA9" stops after battery.
    struct Case { const char* firmware; QStringList reads; };
    const Case cases[] = {
        {"1KD1", {"thresholds", "time", "battery", "chart", "gnd", "olco", "pfhold", "autotx"}},
        {"1GA9", {"thresholds", "time", "battery"}},
    };
    // Each case starts its own unit and window and tears both down at the end, so the next
    // startUnit begins fresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        startUnit(unitsim::Family::TQ, c.firmware);
        ASSERT_FALSE(start().has_value());
        app::Main& m = *win;
        QStringList reads;
        // rec returns a hook that appends its name and reports success, so reads records which
        // hooks ran and in what order.
        auto rec = [&reads](const char* name) {
            return [&reads, name] { reads << QString::fromLatin1(name); return true; };
        };
        m.hooks.getThresholds = rec("thresholds");
        m.hooks.getTime = rec("time");
        m.hooks.getBattery = rec("battery");
        m.hooks.getInternalChartState = rec("chart");
        m.hooks.getGndDetectState = rec("gnd");
        m.hooks.getOLcoState = rec("olco");
        m.hooks.getPowerFailHold = rec("pfhold");
        m.hooks.getAutoTXstate = rec("autotx");
        m.setupBtn->setValue(true);
        EXPECT_EQ(reads, c.reads);
        EXPECT_TRUE(m.setTimeBtn->isEnabled());
        m.setupBtn->setValue(false);
        EXPECT_FALSE(m.unit.connected);
        // The window is shut down before it is destroyed, and only then is the simulator stopped.
        // This leaves nothing open for the next case.
        win->shutDown();
        win.reset();
        sim->stop();
    }
}

TEST_F(ModeButtons, FailedSettingsReadEndsInTheErrorPath) {
    startUnit(unitsim::Family::TQ);
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    int later = 0;
    // getTime fails, and getBattery counts its calls. later staying 0 proves that the settings
    // reads stop at the first failed read.
    m.hooks.getTime = [] { return false; };
    m.hooks.getBattery = [&later] { ++later; return true; };
    m.setupBtn->setValue(true);
    EXPECT_EQ(later, 0);
    // The error is entry 46 alone, without the "COM Error" text that a failed connect adds.
    EXPECT_EQ(ui.messages(), QStringList{entry(46)});
    EXPECT_FALSE(m.setupBtn->value());
    EXPECT_FALSE(m.settingsMode);
    EXPECT_FALSE(m.unit.connected);
}

TEST_F(ModeButtons, ComButtonShowsTheSetupViewWithoutConnecting) {
    startUnit(unitsim::Family::TQ);
    // Saved settings are COM port 3, banners on, port check on, and language EN.
    writeConfig("3\t;COM Port\r\nTrue\t;Banner Display Toggle\r\nTrue\t;Perform COM Port Settings Check\r\n"
                "EN\t;Language\r\n");
    // COM3 is mapped to the simulator's slave device, so any byte sent to port 3 would reach the
    // simulator and be caught below.
    setenv("ZBDT_COM3", sim->slavePath().c_str(), 1);  // the saved port is the unit's
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    // A full press and release. The setup view is checked only after the release.
    m.comBtn->setValue(true);
    m.comBtn->setValue(false);
    EXPECT_TRUE(m.comSetupMode);
    EXPECT_EQ(m.activeView(), app::View::ComSetup);
    EXPECT_DOUBLE_EQ(m.comNumEdit->value(), 3.0);
    EXPECT_EQ(m.detectComBtn->offText(), entry(39));
    EXPECT_EQ(m.configComBtn->offText(), entry(40));
    EXPECT_FALSE(m.langCombo->isHidden());
    EXPECT_FALSE(m.comBtn->isHidden());
    EXPECT_FALSE(m.unit.connected);
    // Confirms that opening the setup view sent nothing to the unit on port 3.
    EXPECT_TRUE(testutil::wroteNothing(*sim, 3));
    // Removed so that later tests do not resolve COM3 to this simulator.
    unsetenv("ZBDT_COM3");
}

TEST_F(ModeButtons, ClosingTheWindowDuringAPressEndsQuietly) {
    startUnit(unitsim::Family::TQ);
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.show();
    // The close arrives while the press pauses before connecting: it waits
    // for the press to end (nothing is cut off under it), then the window
    // closes without a word.
    bool closedInside = false;
    // Fires 20 ms in, while the press is still waiting before it connects. The callback records
    // whether the window was already hidden when close() returned.
    QTimer::singleShot(20, &m, [&m, &closedInside] {
        m.close();
        closedInside = m.isHidden();
    });
    m.outletsBtn->setValue(true);
    // The window was still visible when close() returned inside the press, so the close waited for
    // the press to end.
    EXPECT_FALSE(closedInside);
    // The link was told to stop, and the checks below show that the port closed and no message was
    // shown.
    EXPECT_TRUE(m.link.shuttingDown);
    EXPECT_TRUE(m.isHidden());
    EXPECT_FALSE(link::commIsOpen(1));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
}
