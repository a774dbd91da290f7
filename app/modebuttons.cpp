#include "app/modebuttons.h"

#include "app/devicebridge.h"
#include "app/mainwindow.h"
#include "app/viewlayout.h"
#include "core/dictionary.h"
#include "core/numfmt.h"
#include "link/modcomm.h"

#include <QLabel>
#include <exception>
#include <initializer_list>

namespace app {

namespace {

QString entry(int k) { return core::dictionary().text(k); }

// Start of every run of a latching button's handler: the scope loop tells a
// window move from a failed frame by these.
void noteWindow(Main& m) {
    m.uiInterrupted = false;
    m.savedFormTop = qRound(m.y() / Main::kPixelsPerTwip);
    m.savedFormLeft = qRound(m.x() / Main::kPixelsPerTwip);
}

void release(std::initializer_list<CWButton*> buttons) {
    for (CWButton* b : buttons) b->setValue(false);
}

bool anyPressed(std::initializer_list<CWButton*> buttons) {
    for (CWButton* b : buttons)
        if (b->value()) return true;
    return false;
}

// Release step 2: the link closes when the last view that needs it is left.
void disconnectUnlessPressed(Main& m, std::initializer_list<CWButton*> others) {
    if (!anyPressed(others)) m.conn.disconnectSub();
}

bool ensureConnected(Main& m) {
    if (m.link.shuttingDown) return false;  // closed during the pause
    return m.unit.connected || m.conn.connectSub();
}

// The communication-error path; skipped while the window is closing, whose
// shut-down has already closed the port (no message box at exit).
void giveUp(Main& m) {
    if (!m.link.shuttingDown) m.conn.errorSub();
}

// A press that finds no unit ends in errorSub's one message with every view
// button released, and leaves no view on screen: the start screen shows (the
// offline data view's tree or graph, Expert and Save go), unless the press
// came from the COM setup view, which stays.
bool connectOrGiveUp(Main& m) {
    if (ensureConnected(m)) return true;
    if (m.link.shuttingDown) return false;
    const bool fromComSetup = m.comSetupMode;
    giveUp(m);
    if (!fromComSetup) showStartScreen(m);
    return false;
}

void stopScopeLoop(Main& m, bool pause) {
    if (!m.scopeRunningFlag) return;
    m.scopeRunningFlag = false;
    if (pause) m.link.wait(10);
}

void setOnlyMode(Main& m, bool Main::*flag) {
    m.meterMode = m.chartMode = m.scopeRunningFlag = false;
    m.outletsMode = m.settingsMode = m.dataMode = false;
    m.*flag = true;
}

bool call(const std::function<bool()>& f) { return f ? f() : true; }

void drainPort(Main& m, int size) {
    if (!link::commIsOpen(m.link.comPort)) return;
    QByteArray discard;
    link::CommRead(m.link.comPort, discard, size);
}

// The settings reads after the view is shown; false at the first failure.
bool settingsReads(Main& m) {
    for (QWidget* w : {m.setTimeBtn, m.setTimeAutoBtn, m.updateIDBtn, m.updateLimsBtn,
                       m.enableAutoTXbtn, m.startInternalCMbtn})
        w->setEnabled(true);
    if (!call(m.hooks.getThresholds)) return false;
    if (m.unit.deviceModel == 1) {
        m.OVrsNumEdit->setEnabled(false);
        m.UVrsNumEdit->setEnabled(false);
    } else {
        if (!call(m.hooks.getTime)) return false;
        if (!call(m.hooks.getBattery)) return false;
        if (!m.startInternalCMbtn->isHidden() && !call(m.hooks.getInternalChartState)) return false;
        if (!m.enableGndBtn->isHidden() && !call(m.hooks.getGndDetectState)) return false;
        if (!m.enableOLcoBtn->isHidden() && !call(m.hooks.getOLcoState)) return false;
        if (!m.enablePowerFailHoldBtn->isHidden() && !call(m.hooks.getPowerFailHold)) return false;
    }
    if (!m.enableAutoTXbtn->isHidden() && !call(m.hooks.getAutoTXstate)) return false;
    return true;
}

void setDataButtonFont(CWButton* b, double points) {
    QFont f = b->font();
    f.setPointSizeF(points);
    b->setFont(f);
}

} // namespace

// ---------------------------------------------------------------------

void wireModeButtons(Main& m) {
    // A view button's handler is a turn of the window's exchanges
    // (link/turns.h): it opens the link, reads what its view shows or ends
    // a view that talks to the unit. The scope's own turn ends before its
    // capture loop, whose frames are turns of their own.
    const auto inTurn = [&m](void (*handler)(Main&, bool)) {
        return [&m, handler](bool v) {
            const link::ExchangeTurns::Turn turn(m.link.turns);
            handler(m, v);
        };
    };
    QObject::connect(m.measBtn, &CWButton::valueChanged, &m, inTurn(onMeasBtn));
    QObject::connect(m.ScopeBtn, &CWButton::valueChanged, &m, [&m](bool v) { onScopeBtn(m, v); });
    QObject::connect(m.ChartBtn, &CWButton::valueChanged, &m, inTurn(onChartBtn));
    QObject::connect(m.outletsBtn, &CWButton::valueChanged, &m, inTurn(onOutletsBtn));
    QObject::connect(m.dataBtn, &CWButton::valueChanged, &m, inTurn(onDataBtn));
    QObject::connect(m.setupBtn, &CWButton::valueChanged, &m, inTurn(onSetupBtn));
    QObject::connect(m.comBtn, &CWButton::valueChanged, &m, inTurn(onComBtn));
    // A click on any button made during an exchange stays in the window
    // system's queue while the exchange runs (its turn holds the user's
    // input) and reaches the button whole once it has ended.
}

void onSetupBtn(Main& m, bool value) {
    noteWindow(m);
    if (!value) {
        for (CWButton* w : {m.setTimeBtn, m.setTimeAutoBtn, m.updateIDBtn, m.updateLimsBtn,
                           m.enableAutoTXbtn, m.startInternalCMbtn, m.YorCTbutton})
            w->setEnabled(false);
        disconnectUnlessPressed(m, {m.ScopeBtn, m.measBtn, m.ChartBtn, m.outletsBtn, m.dataBtn});
        m.settingsMode = false;
        return;
    }
    release({m.ScopeBtn, m.measBtn, m.ChartBtn, m.outletsBtn, m.dataBtn});
    m.settingsMode = true;
    m.link.wait(100);
    const auto fail = [&m] {
        if (m.settingsMode) giveUp(m);
    };
    if (!connectOrGiveUp(m)) return;
    stopScopeLoop(m, true);
    setOnlyMode(m, &Main::settingsMode);
    showActiveView(m);
    if (!settingsReads(m)) fail();
}

void onOutletsBtn(Main& m, bool value) {
    noteWindow(m);
    if (!value) {
        m.outletsMode = false;
        m.outletTimer.stop();
        m.oOnBtn->setEnabled(false);
        m.oCycBtn->setEnabled(false);
        for (CWButton* b : {m.oOnBtn, m.oCycBtn, m.oFltBtn}) {
            b->setValue(false);
            b->setOffText(QString());
        }
        disconnectUnlessPressed(m, {m.ScopeBtn, m.measBtn, m.ChartBtn, m.setupBtn, m.dataBtn});
        return;
    }
    release({m.ScopeBtn, m.measBtn, m.ChartBtn, m.setupBtn, m.dataBtn});
    m.link.wait(100);
    if (!connectOrGiveUp(m)) return;
    stopScopeLoop(m, true);
    setOnlyMode(m, &Main::outletsMode);
    showActiveView(m);
    m.outletTimer.setInterval(1000);
    m.outletTimer.start();
}

void onDataBtn(Main& m, bool value) {
    noteWindow(m);
    CWButton* const dataButtons[] = {m.tsDataBtn, m.clrTsDataBtn, m.histDataBtn, m.clrHistDataBtn, m.cmDataBtn};
    if (!value) {
        for (CWButton* b : dataButtons) b->setEnabled(false);
        disconnectUnlessPressed(m, {m.ScopeBtn, m.measBtn, m.ChartBtn, m.setupBtn, m.outletsBtn});
        return;
    }
    release({m.ScopeBtn, m.measBtn, m.ChartBtn, m.setupBtn, m.outletsBtn});
    // Disabled first, so that setting their texts runs none of their handlers.
    for (CWButton* b : dataButtons) b->setEnabled(false);
    m.tsDataBtn->setOffText(entry(36));
    m.tsData.clear();
    m.histDataBtn->setOffText(entry(37));
    m.histData.clear();
    m.cmDataBtn->setOffText(entry(38));
    m.link.wait(100);

    if (ensureConnected(m)) {
        setDataButtonFont(m.tsDataBtn, 10);
        m.tsDataBtn->setTexts(entry(36), entry(36));
        if (entry(36).size() > 24) setDataButtonFont(m.tsDataBtn, 7);
        setDataButtonFont(m.histDataBtn, 10);
        m.histDataBtn->setTexts(entry(37), entry(37));
        m.cmDataBtn->hide();
        m.cmDataBtn->setEnabled(false);
        setDataButtonFont(m.cmDataBtn, 10);
        m.cmDataBtn->setTexts(entry(38), entry(38));
    } else {
        // Offline: the download buttons open saved files (their OnText
        // carries the offline marker, entry 132).
        m.conn.disconnectSub();
        hideDataView(m);
        m.unit.deviceModel = 0;
        const QString marker = QStringLiteral(" ") + entry(132);
        setDataButtonFont(m.tsDataBtn, 7);
        m.tsDataBtn->setTexts(entry(36) + marker, entry(36) + marker);
        if (entry(36).size() > 24) setDataButtonFont(m.tsDataBtn, 6);
        setDataButtonFont(m.histDataBtn, 7);
        m.histDataBtn->setTexts(entry(37) + marker, entry(37) + marker);
        m.cmDataBtn->show();
        m.cmDataBtn->setEnabled(true);
        setDataButtonFont(m.cmDataBtn, 7);
        m.cmDataBtn->setTexts(entry(38) + marker, entry(38) + marker);
    }
    stopScopeLoop(m, true);
    setOnlyMode(m, &Main::dataMode);
    showActiveView(m);
    for (CWButton* b : {m.tsDataBtn, m.clrTsDataBtn, m.histDataBtn, m.clrHistDataBtn}) b->setEnabled(true);
    if (!m.cmDataBtn->isHidden() && m.unit.connected) {
        if (call(m.hooks.getInternalChartState)) m.cmDataBtn->setEnabled(true);
        else giveUp(m);
    }
}

void onChartBtn(Main& m, bool value) {
    noteWindow(m);
    if (!value) {
        m.chartTimer.stop();
        m.chartData.closeLiveSample();
        m.chartIntervalSlide->hide();
        m.link.wait(10);
        disconnectUnlessPressed(m, {m.ScopeBtn, m.measBtn, m.setupBtn, m.outletsBtn, m.dataBtn});
        return;
    }
    try {
        release({m.ScopeBtn, m.measBtn, m.setupBtn, m.outletsBtn, m.dataBtn});
        // The open sample that the first tick fills, after any samples the
        // table holds.
        m.chartData.openLiveSample();
        m.link.wait(100);
        if (!connectOrGiveUp(m)) return;
        m.scopeRunningFlag = false;
        m.unit.restartCycle();
        setOnlyMode(m, &Main::chartMode);
        showActiveView(m);
        if (m.hooks.applyChartInterval) m.hooks.applyChartInterval();
    } catch (const std::exception&) {
        giveUp(m);
    }
}

void onMeasBtn(Main& m, bool value) {
    noteWindow(m);
    if (!value) {
        m.meterMode = false;
        m.measurementTimer.stop();
        m.clrCountBtn->setEnabled(false);
        m.clrEUbtn->setEnabled(false);
        m.link.wait(10);
        disconnectUnlessPressed(m, {m.dataBtn, m.outletsBtn, m.ChartBtn, m.setupBtn, m.ScopeBtn});
        return;
    }
    release({m.ScopeBtn, m.setupBtn, m.ChartBtn, m.outletsBtn, m.dataBtn});
    m.link.wait(200);
    drainPort(m, 8192);
    if (!connectOrGiveUp(m)) return;
    stopScopeLoop(m, true);
    if (m.hooks.getThresholds) {
        if (!m.hooks.getThresholds()) return giveUp(m);
        if (m.unit.ovCutoff < 20) {
            m.link.wait(20);
            drainPort(m, 4096);
            if (!m.hooks.getThresholds()) return giveUp(m);
        }
    }
    setOnlyMode(m, &Main::meterMode);
    showActiveView(m);
    m.clrCountBtn->setEnabled(true);
    m.clrEUbtn->setEnabled(true);
    m.unit.restartCycle();
    m.measurementTimer.setInterval(200);
    m.measurementTimer.start();
}

namespace {

// The scope button's handler up to its capture loop; true when the loop is to run.
bool scopeButtonTurn(Main& m, bool value) {
    const link::ExchangeTurns::Turn turn(m.link.turns);
    noteWindow(m);
    if (!value) {
        if (m.hooks.scopeRelease) m.hooks.scopeRelease();
        else m.scopeRunningFlag = false;
        m.link.wait(10);
        disconnectUnlessPressed(m, {m.measBtn, m.setupBtn, m.ChartBtn, m.outletsBtn, m.dataBtn});
        return false;
    }
    release({m.measBtn, m.setupBtn, m.ChartBtn, m.outletsBtn, m.dataBtn});
    m.saveBtn->hide();
    m.link.wait(100);
    if (!connectOrGiveUp(m)) return false;
    if (m.unit.deviceModel == 1) {
        // The second family has no scope.
        m.ScopeBtn->setValue(false);
        m.ScopeBtn->hide();
        return false;
    }
    setOnlyMode(m, &Main::scopeRunningFlag);
    showActiveView(m);
    return true;
}

} // namespace

void onScopeBtn(Main& m, bool value) {
    // The loop runs outside the button's turn: it ends when another view's
    // button (or its own) is pressed, and each frame is a turn.
    if (scopeButtonTurn(m, value) && m.hooks.runScopeLoop) m.hooks.runScopeLoop();
}

void onComBtn(Main& m, bool value) {
    if (!value) return;
    m.comSetupMode = true;
    m.dataMode = m.outletsMode = m.scopeRunningFlag = false;
    m.settingsMode = m.chartMode = m.meterMode = false;
    m.comNumEdit->setValue(core::leadingNumber(m.COMlbl->text()));
    m.detectComBtn->setOffText(entry(39));
    m.configComBtn->setOffText(entry(40));
    showComDevice(m);
    showActiveView(m);
}

} // namespace app
