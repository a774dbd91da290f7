#pragma once
// Shared pieces of the device tests: the simulated unit behind a COM number
// opened through the serial module, the window model, a numbered dictionary,
// a pinned PC clock and helpers over the simulator's byte log.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

#include "common/ptypeer.h"
#include "common/watchdog.h"
#include "core/dictionary.h"
#include "link/connection.h"
#include "link/datetime.h"
#include "link/device.h"
#include "link/modcomm.h"
#include "tools/unitsim/unitsim.h"

namespace devtest {

using testfix::installNumberedDictionary;
using testfix::mapCom;

inline QString E(int k) { return QStringLiteral("E%1").arg(k); }

// A PC clock pinned at one local time, `westHours` behind UTC.
class FixedClock : public link::WallClock {
public:
    link::SystemTime local;
    int westHours = 5;
    link::SystemTime utcNow() const override {
        QDateTime t(QDate(local.year, local.month, local.day),
                    QTime(local.hour, local.minute, local.second), Qt::UTC);
        t = t.addSecs(qint64(westHours) * 3600);
        link::SystemTime u;
        u.year = t.date().year(); u.month = t.date().month(); u.day = t.date().day();
        u.hour = t.time().hour(); u.minute = t.time().minute(); u.second = t.time().second();
        return u;
    }
    link::SystemTime localNow() const override { return local; }
};

inline link::SystemTime at(int y, int mo, int d, int h, int mi, int s) {
    link::SystemTime t;
    t.year = y; t.month = mo; t.day = d; t.hour = h; t.minute = mi; t.second = s;
    return t;
}

// A pseudo-terminal peer that answers each command with a fixed reply, for
// replies the simulated unit never gives. What arrives is cut into the known
// commands (the longest that fits first), however the reads split or join the
// writes: two commands read as one chunk get both their replies, and a command
// split over two reads is answered once whole. A byte that starts no known
// command is dropped.
class ScriptedPeer {
public:
    ScriptedPeer() {
        peer_.setResponder([this](const std::string& received) {
            std::lock_guard<std::mutex> lk(mu_);
            std::vector<testfix::PtyPeer::Piece> out;
            pending_ += received;
            while (!pending_.empty()) {
                const std::string* best = nullptr;
                bool partial = false;
                for (const auto& [command, reply] : replies_) {
                    if (command.empty()) continue;
                    if (pending_.compare(0, command.size(), command) == 0) {
                        if (!best || command.size() > best->size()) best = &command;
                    } else if (command.size() > pending_.size() && command.compare(0, pending_.size(), pending_) == 0) {
                        partial = true;
                    }
                }
                if (best) {
                    const std::string& reply = replies_[*best];
                    if (!reply.empty()) out.push_back({0, reply});
                    pending_.erase(0, best->size());
                } else if (partial) {
                    break;
                } else {
                    pending_.erase(0, 1);
                }
            }
            return out;
        });
    }
    const std::string& path() const { return peer_.path(); }
    // Sends bytes nobody asked for.
    void push(const std::string& bytes) { peer_.send(bytes); }
    void set(const std::string& command, const std::string& reply) {
        std::lock_guard<std::mutex> lk(mu_);
        replies_[command] = reply;
    }

private:
    std::mutex mu_;
    std::map<std::string, std::string> replies_; // command -> reply
    std::string pending_;                        // received, not yet a whole command
    testfix::PtyPeer peer_;                      // last: its thread stops first
};

// The simulated unit on COM<kPort>, opened at its family's rate.
class SimUnit : public ::testing::Test {
protected:
    static constexpr int kPort = 9;
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ);
    std::unique_ptr<unitsim::Simulator> sim;
    link::Link lnk;
    testfix::ReadLoopDeadline deadline{lnk};
    link::UnitState unit;
    link::DeviceView view;
    link::Device dev{lnk, unit, view};
    mutable std::mutex writesMu_;
    std::vector<link::CommWriteRecord> writes_;

    void SetUp() override {
        installNumberedDictionary();
        link::setCommWriteObserver([this](const link::CommWriteRecord& r) {
            std::lock_guard<std::mutex> lk(writesMu_);
            writes_.push_back(r);
        });
    }
    void TearDown() override {
        link::setCommWriteObserver({});
        link::CommClose(kPort);
        if (sim) sim->stop();
        link::setWallClock(nullptr);
    }

    // Starts the simulator with `cfg` and opens the port at the family's rate.
    void start() {
        sim = std::make_unique<unitsim::Simulator>(cfg);
        std::string err;
        ASSERT_TRUE(sim->start(&err)) << err;
        mapCom(kPort, sim->slavePath());
        unit.deviceModel = cfg.family == unitsim::Family::NU ? 1 : 0;
        lnk.comPort = kPort;
        ASSERT_EQ(link::CommOpen(kPort, QStringLiteral("COM%1").arg(kPort),
                                 link::Connection::portSettings(unit.deviceModel)), 0);
        if (cfg.family == unitsim::Family::NU) {
            unit.firmwareVersion = QString::fromStdString(cfg.state.firmware);
            unit.voltageRating = cfg.state.firmware.find('*') != std::string::npos ? 240 : 120;
        } else {
            const std::string& f = cfg.state.firmware;
            unit.firmwareVersion = QString::fromStdString(f.substr(0, 1) + "." + f.substr(1));
            unit.voltageRating = cfg.state.rating;
        }
    }
    void startNU() {
        cfg = unitsim::makeConfig(unitsim::Family::NU);
        start();
    }

    // Everything the tool wrote, and the chunks with their arrival times.
    std::string wire() const {
        std::string all;
        for (const auto& c : sim->byteLog()) all += c.bytes;
        return all;
    }
    std::vector<std::string> commandNames() const {
        std::vector<std::string> v;
        for (const auto& c : sim->commands()) v.push_back(c.command);
        return v;
    }
    // Milliseconds from the end of the tool's first write that starts with
    // `a` to the start of its next write that starts with `b`; -1 when absent.
    // Taken from the tool's own record of its writes: a pause the tool makes
    // is never shorter there, however late the simulator reads.
    double gapMs(const std::string& a, const std::string& b) const {
        const auto w = writes();
        for (size_t i = 0; i < w.size(); ++i) {
            if (!w[i].data.startsWith(QByteArray::fromStdString(a))) continue;
            for (size_t j = i + 1; j < w.size(); ++j)
                if (w[j].data.startsWith(QByteArray::fromStdString(b)))
                    return std::chrono::duration<double, std::milli>(w[j].start - w[i].end).count();
            return -1;
        }
        return -1;
    }
    // The tool's writes, one entry per write call.
    std::vector<std::string> chunks() const {
        std::vector<std::string> v;
        for (const auto& c : writes()) v.push_back(c.data.toStdString());
        return v;
    }
    std::vector<link::CommWriteRecord> writes() const {
        std::lock_guard<std::mutex> lk(writesMu_);
        return writes_;
    }
    // Forgets what was sent so far, on both sides.
    void clearLogs() {
        sim->clearLog();
        std::lock_guard<std::mutex> lk(writesMu_);
        writes_.clear();
    }
    void fault(unitsim::FaultKind kind, const std::string& command = {}, int skip = 0, int count = -1) {
        unitsim::Fault f;
        f.kind = kind;
        f.command = command;
        f.skip = skip;
        f.count = count;
        sim->setFault(f);
    }
};

} // namespace devtest
