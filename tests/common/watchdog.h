#pragma once
// The reply watchdog's time scale in the tests that talk to a port. A busy
// machine may pause a test process for longer than a reply limit of 100 ms,
// and the watchdog would then flush a reply that came in time. Every program
// that includes this runs with the limits stretched threefold; a test about
// the limits themselves sets its own scale for its span (ScopedStretch) and
// judges the time against ReplyWatchdog::stretch().
// A read loop that outlives its watchdog would hang its test instead of
// failing it: a test that talks to a port holds a ReadLoopDeadline.
#include <gtest/gtest.h>

#include <QTimer>

#include "link/link.h"

namespace testfix {

inline constexpr double kWatchdogStretch = 3;

class ScopedStretch {
public:
    explicit ScopedStretch(double factor) : old_(link::ReplyWatchdog::stretch()) {
        link::ReplyWatchdog::setStretch(factor);
    }
    ~ScopedStretch() { link::ReplyWatchdog::setStretch(old_); }
    ScopedStretch(const ScopedStretch&) = delete;
    ScopedStretch& operator=(const ScopedStretch&) = delete;

private:
    double old_;
};

struct WatchdogStretchEnvironment : ::testing::Environment {
    void SetUp() override { link::ReplyWatchdog::setStretch(kWatchdogStretch); }
};
inline ::testing::Environment* const watchdogStretchEnvironment =
    ::testing::AddGlobalTestEnvironment(new WatchdogStretchEnvironment);

// Ends what a reply watchdog failed to end. Held by a test (declared after
// its link), it waits far beyond any reply limit, however stretched; if the
// test still runs then, it records a failure that names the fault and asks
// the link to shut down, so a read loop that never stopped ends at its next
// turn and the test ends. It runs from the events the read loops pump.
class ReadLoopDeadline {
public:
    static constexpr int kLimitMs = 60000;
    explicit ReadLoopDeadline(link::Link& lk, int limitMs = kLimitMs) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [&lk, limitMs] {
            ADD_FAILURE() << "still reading after " << limitMs / 1000
                          << " s: the reply watchdog did not end the read loop";
            lk.shuttingDown = true;
        });
        timer_.start(limitMs);
    }
    ReadLoopDeadline(const ReadLoopDeadline&) = delete;
    ReadLoopDeadline& operator=(const ReadLoopDeadline&) = delete;

private:
    QTimer timer_;
};

} // namespace testfix
