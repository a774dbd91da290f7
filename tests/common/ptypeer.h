#pragma once
// Pieces shared by the tests that talk to a port: a numbered dictionary, the
// COM-number mapping and a bare pseudo-terminal peer that answers as a script
// says (for replies the simulated unit never gives).
#include "core/dictionary.h"

#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <cerrno>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testfix {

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
    // Hangs the terminal up the way a pulled USB adapter does (every open
    // descriptor of the slave side then fails). 0, or the errno (EPERM
    // without the right to do it).
    int hangUp() { return ::ioctl(slave_, TIOCVHANGUP) == 0 ? 0 : errno; }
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

} // namespace testfix
