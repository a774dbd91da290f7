#pragma once
// Shared helpers of the link tests: a bare pseudo-terminal peer that answers
// as a script says, the simulated unit behind a COM number, a test double of
// the window (LinkHost) and a numbered dictionary.
#include "common/ptypeer.h"
#include "common/watchdog.h"
#include "core/dictionary.h"
#include "link/connection.h"
#include "link/modcomm.h"
#include "platform/uiport_scripted.h"
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace linktest {

// The serial module's report of its last error.
inline QString report() {
    QString r;
    link::commErrorReport(r);
    return r;
}

using testfix::installNumberedDictionary;
using testfix::mapCom;
using testfix::PtyPeer;

// The window side, recording what the connection did to it.
class FakeHost : public link::LinkHost {
public:
    // Inputs
    bool performCheck = false;
    bool cableOk = true;
    QString comLabel = QStringLiteral("1");
    bool dataPressed = false;
    bool scopeRun = false;
    bool bannerLoads = true;
    std::function<void(link::ViewButton)> onRelease; // a button's release path

    // Outputs
    QStringList log;
    bool comVisible = true;
    QString caption, userIdText;
    bool yorctValue = false, yorctEnabled = true;
    double nominal = 0;
    QString banner998 = QStringLiteral("?"), banner999 = QStringLiteral("?");

    void resetMeters() override { log << QStringLiteral("resetMeters"); }
    bool performComCheck() const override { return performCheck; }
    bool checkCOMsettings() override {
        log << QStringLiteral("checkCOMsettings");
        return cableOk;
    }
    QString comLabelCaption() const override { return comLabel; }
    bool dataButtonPressed() const override { return dataPressed; }
    void setViewButtonValue(link::ViewButton b, bool value) override {
        static const char* names[] = {"meas", "scope", "chart", "outlets", "data", "setup"};
        log << QStringLiteral("%1=%2").arg(QLatin1String(names[int(b)])).arg(value);
        if (!value && onRelease) onRelease(b);
    }
    void setComButtonVisible(bool v) override { comVisible = v; }
    bool setBannerPicture(int slot, const QString& path) override {
        (slot == link::kBannerLeft ? banner998 : banner999) = path;
        return path.isEmpty() || bannerLoads;
    }
    void setWindowCaption(const QString& c) override { caption = c; }
    void setUserIdText(const QString& t) override { userIdText = t; }
    void setYorCTbuttonValue(bool v) override {
        log << QStringLiteral("YorCT.Value=%1 (enabled %2)").arg(v).arg(yorctEnabled);
        yorctValue = v;
    }
    void setYorCTbuttonEnabled(bool e) override { yorctEnabled = e; }
    bool scopeRunning() const override { return scopeRun; }
    void setScopeRunning(bool r) override { scopeRun = r; }
    void setNominalVoltage(double v) override { nominal = v; }
};

// Installs a scripted UI port for the life of a test.
struct ScopedUi {
    platform::ScriptedUi ui;
    ScopedUi() { platform::setUi(&ui); }
    ~ScopedUi() { platform::setUi(nullptr); }
};

} // namespace linktest
