#pragma once
// Shared helpers of the link tests: a bare pseudo-terminal peer that answers
// as a script says, the simulated unit behind a COM number, a test double of
// the window (LinkHost) and a numbered dictionary.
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

// A dictionary whose entry k reads "E<k>".
inline void installNumberedDictionary() {
    QStringList e;
    for (int k = 0; k < core::Dictionary::kCompleteSize; ++k) e << QStringLiteral("E%1").arg(k);
    core::setDictionary(core::Dictionary(e));
}

// Points COM<port> at a device path.
inline void mapCom(int port, const std::string& path) {
    setenv(("ZBDT_COM" + std::to_string(port)).c_str(), path.c_str(), 1);
}

// The master side of a pseudo-terminal, answering on its own thread: each
// piece of input is handed to the responder, whose pieces go out in order,
// each after its delay.
class PtyPeer {
public:
    struct Piece {
        int delayMs = 0;
        std::string bytes;
    };
    using Responder = std::function<std::vector<Piece>(const std::string& received)>;

    PtyPeer() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        path_ = name;
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        thread_ = std::thread([this] { run(); });
    }
    ~PtyPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const std::string& path() const { return path_; }
    bool ok() const { return !path_.empty(); }
    void setResponder(Responder r) {
        std::lock_guard<std::mutex> lk(mu_);
        responder_ = std::move(r);
    }
    // Writes from the peer now.
    void send(const std::string& bytes) { [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size()); }
    std::string received() const {
        std::lock_guard<std::mutex> lk(mu_);
        return received_;
    }

private:
    void run() {
        char buf[4096];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN)) continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            std::vector<Piece> pieces;
            {
                std::lock_guard<std::mutex> lk(mu_);
                received_.append(buf, size_t(n));
                if (responder_) pieces = responder_(std::string(buf, size_t(n)));
            }
            for (const Piece& piece : pieces) {
                if (piece.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(piece.delayMs));
                send(piece.bytes);
            }
        }
    }
    int master_ = -1, slave_ = -1;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    Responder responder_;
    std::string received_;
};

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
