#pragma once
// A minimal raw serial port on the simulator's slave, used by the tests to talk
// to it the way the tool does (raw 8N1, non-blocking reads, flush before a query).
#include "tools/unitsim/unitsim.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace unitsim_test {

class Port {
public:
    Port(const std::string& path, speed_t baud) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        cfsetspeed(&t, baud);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~Port() { if (fd_ >= 0) ::close(fd_); }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void flush() { tcflush(fd_, TCIOFLUSH); }
    bool write(const std::string& b) {
        return ::write(fd_, b.data(), b.size()) == static_cast<ssize_t>(b.size());
    }
    // Reads until at least n bytes arrived or timeoutMs passed; returns all that came.
    // lastErrno is set when a read fails with anything but EAGAIN. The wait is
    // stretched threefold: a busy machine may pause either side, and a reply
    // that is complete ends the wait at once anyway.
    std::string read(size_t n, int timeoutMs) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs * 3);
        char buf[1024];
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            ssize_t r = ::read(fd_, buf, sizeof buf);
            if (r > 0) { got.append(buf, static_cast<size_t>(r)); continue; }
            if (r < 0 && errno != EAGAIN) { lastErrno = errno; break; }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return got;
    }
    // What has arrived by now, without waiting.
    std::string readAvailable() {
        std::string got;
        char buf[4096];
        for (;;) {
            const ssize_t r = ::read(fd_, buf, sizeof buf);
            if (r > 0) { got.append(buf, static_cast<size_t>(r)); continue; }
            if (r < 0 && errno != EAGAIN) lastErrno = errno;
            return got;
        }
    }
    // Flush, write the command, collect the reply (at least n bytes).
    std::string ask(const std::string& cmd, size_t n, int timeoutMs = 1000) {
        flush();
        write(cmd);
        return read(n, timeoutMs);
    }
    // Sends pieces with pauses between them, as the tool's setting commands do.
    void sendPaced(std::initializer_list<std::string> pieces, int gapMs) {
        bool first = true;
        for (const std::string& p : pieces) {
            if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            write(p);
            first = false;
        }
    }
    int lastErrno = 0;
    // True when the other end of the line has gone away.
    bool hungUp() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
    }

private:
    int fd_ = -1;
};

inline std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

// The simulator started with a port opened on it at its family's rate.
struct Rig {
    explicit Rig(unitsim::Config cfg) : sim(std::move(cfg)) {
        EXPECT_TRUE(sim.start());
        port = std::make_unique<Port>(sim.slavePath(),
                                      sim.family() == unitsim::Family::TQ ? B115200 : B9600);
        EXPECT_TRUE(port->ok());
    }
    // Everything the unit sent since the logs were last cleared, once it has taken
    // `commands` commands and has nothing left to send: nothing can follow it. Read
    // through the port too, so it is what the tool's side receives.
    // The port is read all along, so a reply larger than the pty's buffer flows.
    std::string settled(size_t commands) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(sim.commands().size() >= commands && sim.waitIdle(0))) {
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "the unit took " << sim.commands().size() << " commands of " << commands
                              << " or did not finish sending";
                break;
            }
            const std::string more = port->readAvailable();
            if (more.empty()) std::this_thread::sleep_for(std::chrono::microseconds(300));
            got += more;
        }
        std::string sent;
        for (const unitsim::ByteChunk& c : sim.sentLog()) sent += c.bytes;
        if (got.size() < sent.size()) got += port->read(sent.size() - got.size(), 5000);
        EXPECT_EQ(got, sent) << "the port lost bytes the unit sent";
        return sent;
    }
    // Starts an exchange afresh: the unit idle, its logs and the port's queues empty.
    void fresh() {
        EXPECT_TRUE(sim.waitIdle(10000));
        sim.clearLog();
        port->flush();
    }
    // The whole answer to one query or command written at once.
    std::string answer(const std::string& cmd) {
        fresh();
        port->write(cmd);
        return settled(1);
    }
    // Command, pause, argument bytes one write each with pauses (as the tool sends a
    // setting command), then the whole answer.
    std::string send(const std::string& cmd, const std::string& args, int gapMs) {
        fresh();
        port->write(cmd);
        for (char c : args) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            port->write(std::string(1, c));
        }
        return settled(1);
    }
    unitsim::Simulator sim;
    std::unique_ptr<Port> port;
};

}  // namespace unitsim_test
