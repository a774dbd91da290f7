// The unit's scope: frames computed from waveforms. The voltage is a sine of
// the line frequency; the load current lags it by acos(powerFactor) and
// carries a third harmonic; a surge (on demand) rings on the voltage near the
// start of the frame. Samples are taken at the mode's rate from a rising zero
// crossing of the voltage, so frames line up on screen.
//
// The request answers at once with the header and 256 samples; each "a"
// that follows adds the next 256 samples, up to 1024 (so one "a" gives a
// frame of 512 samples and three give 1024).
#include "tools/unitsim/unitsim.h"

#include <algorithm>
#include <cmath>

namespace unitsim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kChunk = 256;
constexpr int kMaxSteps = 3;

char voltsByte(double v) {
    const double r = std::isfinite(v) ? std::clamp(rhe(v / 4), -128.0, 127.0) : 0.0;
    return static_cast<char>(static_cast<int8_t>(r));
}

void putAmps(std::string& out, double a) {
    const double r = std::isfinite(a) ? std::clamp(rhe(a * 128), -32768.0, 32767.0) : 0.0;
    const auto raw = static_cast<uint16_t>(static_cast<int16_t>(r));
    out.push_back(static_cast<char>(raw >> 8));
    out.push_back(static_cast<char>(raw & 0xFF));
}

// The surge near the frame's start: a ringing spike that dies out within a
// few dozen samples, so it is in view at every time base.
constexpr int kSurgeAt = 18;
double surgeVolts(const UnitState& s, int i) {
    if (i < kSurgeAt) return 0;
    const double k = i - kSurgeAt;
    return s.scopeSurgeVolts * std::exp(-k / 5.0) * std::cos(2 * kPi * k / 7.0);
}

}  // namespace

double scopeSampleRate(int mode) {
    switch (mode) {
    case 1: return 4020;
    case 2: return 3540;
    case 3: return 2400;
    default: return 0;
    }
}

std::string scopeSamples(const UnitState& s, int mode, int first, int count, bool surge) {
    std::string out;
    const double rate = scopeSampleRate(mode);
    if (rate <= 0 || count <= 0) return out;
    out.reserve(static_cast<size_t>(count) * static_cast<size_t>(mode));
    const double w = 2 * kPi * (s.frequency > 0 ? s.frequency : 60) / rate;
    const double vPeak = s.scopeVoltsPeak > 0 ? s.scopeVoltsPeak : s.lineVolts * std::sqrt(2.0);
    const double aPeak = s.scopeAmpsPeak > 0 ? s.scopeAmpsPeak : s.amps * std::sqrt(2.0);
    const double lag = std::acos(std::clamp(s.powerFactor, -1.0, 1.0));
    const double d = s.scopeDistortion;
    for (int i = first; i < first + count; ++i) {
        const size_t at = static_cast<size_t>(i);
        double v = s.scopeVolts.empty() ? vPeak * std::sin(w * i) : s.scopeVolts[at % s.scopeVolts.size()];
        double a;
        if (s.scopeAmps.empty()) {
            const double ph = w * i - lag;
            a = aPeak * (std::sin(ph) + d * std::sin(3 * ph)) / (1 + d * 0.5);
        } else {
            a = s.scopeAmps[at % s.scopeAmps.size()];
        }
        if (surge) v += surgeVolts(s, i);
        if (mode != 2) out.push_back(voltsByte(v));
        if (mode != 1) putAmps(out, a);
    }
    return out;
}

std::string buildScopeFrame(const UnitState& s, int mode, int n) {
    static const char* const headers[] = {"", "VV", "AA", "VA"};
    if (mode < 1 || mode > 3 || n <= 0) return {};
    return headers[mode] + scopeSamples(s, mode, 0, n);
}

Engine::Reply Engine::scopeBegin(const std::string& cmd, Reply r, Clock::time_point now) {
    scopeMode_ = cmd == "gS" ? 1 : cmd == "gT" ? 2 : 3;
    scopeSteps_ = 0;
    scopeLast_ = now;
    scopeFault_ = r.fault;
    scopeSurge_ = state.scopeSurges > 0;
    if (scopeSurge_) --state.scopeSurges;
    static const char* const headers[] = {"", "VV", "AA", "VA"};
    r.bytes = headers[scopeMode_] + scopeSamples(state, scopeMode_, 0, kChunk, scopeSurge_);
    return r;
}

Engine::Reply Engine::scopeStep(Clock::time_point now) {
    Reply r;
    r.command = "a";
    r.fault = scopeFault_;
    scopeLast_ = now;
    if (scopeSteps_ >= kMaxSteps) return r;  // the longest frame is already out
    ++scopeSteps_;
    r.bytes = scopeSamples(state, scopeMode_, kChunk * scopeSteps_, kChunk, scopeSurge_);
    return r;
}

}  // namespace unitsim
