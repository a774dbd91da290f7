#pragma once
// The reply watchdog's time scale in the tests that talk to a port. A busy
// machine may pause a test process for longer than a reply limit of 100 ms,
// and the watchdog would then flush a reply that came in time. Every program
// that includes this runs with the limits stretched threefold; a test about
// the limits themselves sets its own scale for its span (ScopedStretch) and
// judges the time against ReplyWatchdog::stretch().
#include <gtest/gtest.h>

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

} // namespace testfix
