#pragma once
// A disk that fills part-way, without root: while the object lives no file
// of this process may grow past `bytes` (RLIMIT_FSIZE, with SIGXFSZ
// ignored). A write that crosses the limit writes what fits and the next one
// fails with EFBIG, as a full disk gives ENOSPC. applyWriteLimit() does the
// same in a child process between fork and exec (QProcess's child modifier),
// so the program a test starts meets the limit and the test does not.
#include <csignal>
#include <sys/resource.h>

namespace testfix {

inline bool applyWriteLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit l{};
    if (getrlimit(RLIMIT_FSIZE, &l) != 0) return false;
    l.rlim_cur = bytes;
    return setrlimit(RLIMIT_FSIZE, &l) == 0;
}

class WriteLimit {
public:
    explicit WriteLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        active_ = applyWriteLimit(bytes);
    }
    ~WriteLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    WriteLimit(const WriteLimit&) = delete;
    WriteLimit& operator=(const WriteLimit&) = delete;
    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*handler_)(int) = SIG_DFL;
    bool active_ = false;
};

} // namespace testfix
