// Live quantities of the simulated unit (LiveMotion in unitsim.h).
#include "unitsim.h"

#include <algorithm>
#include <cmath>

namespace unitsim {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double wave(double t, double period) { return std::sin(kTwoPi * t / period); }

} // namespace

void LiveMotion::apply(UnitState& s, Clock::time_point now) {
    if (!started_) {
        started_ = true;
        start_ = last_ = now;
        baseVolts_ = s.lineVolts;
        baseAmps_ = s.amps;
        baseHertz_ = s.frequency;
        baseNg_ = s.neutralGroundVolts;
        basePf_ = s.powerFactor;
        startUtc_ = s.clockNow();
    }
    const double t = std::chrono::duration<double>(now - start_).count();
    const double dt = std::max(0.0, std::chrono::duration<double>(now - last_).count());
    last_ = now;

    // The line: a slow wander of one percent, and a sag to 72 % of the
    // nominal value for a few seconds of every period.
    const double phase = std::fmod(t, kSagPeriod);
    const bool sagging = phase >= kSagStart && phase < kSagStart + kSagLength;
    s.lineVolts = baseVolts_ * (1.0 + 0.01 * wave(t, 11)) * (sagging ? 0.72 : 1.0);

    // The load: a slow swing with a faster ripple on it; the power follows.
    s.amps = std::max(0.0, baseAmps_ * (1.0 + 0.6 * wave(t, 24) + 0.15 * wave(t, 7)));
    s.powerFactor = std::clamp(basePf_ + 0.03 * wave(t, 17), 0.0, 1.0);
    s.watts = s.lineVolts * s.amps * s.powerFactor;
    s.peakVolts = s.lineVolts * 1.4142 * (1.0 + 0.02 * wave(t, 5));
    s.frequency = baseHertz_ + 0.04 * wave(t, 13);
    s.neutralGroundVolts = std::max(0.0, baseNg_ + 0.3 * (1.0 + wave(t, 9)));

    // The events in the order they happen, each at its time on the unit's
    // clock: an under-voltage record as every sag begins, and the surges.
    for (;;) {
        const double sagAt = kSagStart + double(sags_) * kSagPeriod;
        const double surgeAt = double(surges_ + 1) * kSurgePeriod;
        if (std::min(sagAt, surgeAt) > t) break;
        if (sagAt < surgeAt) {
            ++sags_;
            s.recordEvent(EventType::UvRecord, startUtc_ + std::time_t(sagAt));
        } else {
            ++surges_;
            s.recordEvent(EventType::Surge, startUtc_ + std::time_t(surgeAt));
        }
    }

    // Energy drawn since the last apply.
    s.energyKwh += std::max(0.0, s.watts) * dt / 3.6e6;
}

} // namespace unitsim
