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
    // Command, pause, argument bytes one write each with pauses, then the acknowledgement.
    std::string send(const std::string& cmd, const std::string& args, int gapMs, size_t want,
                     int timeoutMs = 300) {
        port->flush();
        port->write(cmd);
        for (char c : args) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            port->write(std::string(1, c));
        }
        return port->read(want, timeoutMs);
    }
    unitsim::Simulator sim;
    std::unique_ptr<Port> port;
};

}  // namespace unitsim_test
