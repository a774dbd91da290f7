/*
 * Turns a scope mode and time-base factor into the request bytes, the reply length, decoded
 * samples, axis spans and labels, and also holds the per-division ladders, the channel buttons'
 * mode choice and the one-shot test. None of the functions keeps state. A reply decodes only when
 * scopeRequest, scopeAwaited, scopeHeader and decodeScopeFrame are given the same mode, with n
 * taken from scopeSampleCount of the same factor.
 */
#include "views/scopeframe.h"

namespace views {

int scopeSampleCount(float timeBase) {
    // int() truncates, so factor 0.5 or 1 gives 256 samples and factor 4 gives 1024.
    const int k = timeBase > 1 ? int(timeBase) : 1;
    return 256 * k;
}

int scopeBytesPerSample(int mode) {
    // A mode's number is also its bytes per sample, so the mode itself is returned.
    return mode >= kScopeVolts && mode <= kScopeBoth ? mode : 0;
}

int scopeAwaited(int mode, float timeBase) {
    const int bps = scopeBytesPerSample(mode);
    // For example, mode 3 at factor 2 awaits 2 + 512 x 3 = 1538 characters.
    return bps ? 2 + scopeSampleCount(timeBase) * bps : 0;
}

QByteArray scopeRequest(int mode) {
    switch (mode) {
    case kScopeVolts: return QByteArrayLiteral("gS");
    case kScopeAmps: return QByteArrayLiteral("gT");
    case kScopeBoth: return QByteArrayLiteral("gU");
    default: return {};
    }
}

QByteArray scopeHeader(int mode) {
    switch (mode) {
    case kScopeVolts: return QByteArrayLiteral("VV");
    case kScopeAmps: return QByteArrayLiteral("AA");
    case kScopeBoth: return QByteArrayLiteral("VA");
    default: return {};
    }
}

int scopeTimeBaseSteps(float timeBase) {
    // Exact float compares work here because the time-base ladder only holds powers of two times
    // 1; every factor of 1 or below needs no step.
    if (timeBase == 2.0f) return 1;
    if (timeBase == 4.0f) return 3;
    return 0;
}

FrameError decodeScopeFrame(const QByteArray& reply, int mode, int n, ScopeSamples& out) {
    const int bps = scopeBytesPerSample(mode);
    // A zero or negative n is treated like an unknown mode, so no empty frame is ever produced.
    if (!bps || n <= 0) return FrameError::BadMode;
    const qsizetype at = reply.indexOf(scopeHeader(mode));
    if (at < 0) return FrameError::NoHeader;
    const qsizetype start = at + 2;
    // For example, mode 2 with n = 256 needs 512 bytes after the header; bytes before the header
    // are skipped by indexOf.
    if (reply.size() - start < qsizetype(n) * bps) return FrameError::Short;

    // The bytes are read as unsigned so the shifts in scopeAmpsOf see no sign extension; the
    // scopeVoltsOf and scopeAmpsOf helpers apply the sign afterwards.
    const auto* d = reinterpret_cast<const unsigned char*>(reply.constData()) + start;
    ScopeSamples s;
    s.volts = QVector<double>(n, 0.0);
    s.amps = QVector<double>(n, 0.0);
    s.watts = QVector<double>(n, 0.0);
    for (int i = 0; i < n; ++i) {
        switch (mode) {
        case kScopeVolts: s.volts[i] = scopeVoltsOf(d[i]); break;
        case kScopeAmps: s.amps[i] = scopeAmpsOf(d[2 * i], d[2 * i + 1]); break;
        default:
            s.volts[i] = scopeVoltsOf(d[3 * i]);
            s.amps[i] = scopeAmpsOf(d[3 * i + 1], d[3 * i + 2]);
            s.watts[i] = s.amps[i] * s.volts[i];
            break;
        }
    }
    // `out` is assigned only here, so every early return leaves the caller's previous samples in
    // place.
    out = std::move(s);
    return FrameError::None;
}

double scopeXSpan(int mode, float timeBase) {
    switch (mode) {
    case kScopeVolts: return double(timeBase) * 256;
    case kScopeAmps: return double(timeBase) * 225;
    case kScopeBoth: return double(timeBase) * 155;
    default: return 0;
    }
}

QString scopeTimeLabel(float timeBase, const core::NumLocale& loc) {
    return core::formatGeneral(double(timeBase) * 6, loc) + QStringLiteral(" ms/Div");
}

// For example, mode 1 at factor 1 spans 256 x 1000/4020 ≈ 63.7 ms and mode 3 spans 155 x 1000/2400
// ≈ 64.6 ms.
double scopeSampleStepMs(int mode) {
    switch (mode) {
    case kScopeVolts: return 1000.0 / 4020;
    case kScopeAmps: return 1000.0 / 3540;
    case kScopeBoth: return 1000.0 / 2400;
    default: return 0;
    }
}

double scopeDivisionMs(float timeBase) { return double(timeBase) * 6; }

double scopeXSpanMs(int mode, float timeBase) { return scopeXSpan(mode, timeBase) * scopeSampleStepMs(mode); }

float scaleMinimum(ScopeScale s) {
    switch (s) {
    case ScopeScale::Volts: return 6.25f;
    case ScopeScale::Amps: return 0.0625f;
    case ScopeScale::Watts: return 6.25f;
    case ScopeScale::TimeBase: return 0.125f;
    }
    return 1;
}

float scaleMaximum(ScopeScale s) {
    switch (s) {
    case ScopeScale::Volts: return 1600;
    case ScopeScale::Amps: return 32;
    case ScopeScale::Watts: return 6400;
    case ScopeScale::TimeBase: return 4;
    }
    return 1;
}

float scaleStep(ScopeScale s, float value, bool up) {
    // Every value is its start value times a power of two, so the ends are
    // met exactly.
    if (up) return value == scaleMaximum(s) ? value : value * 2;
    return value == scaleMinimum(s) ? value : value / 2;
}

QString channelText(int channel, float perDiv, const core::NumLocale& loc) {
    static const char* const units[] = {"V/Div", "A/Div", "W/Div"};
    // The range check also guards the units index below.
    if (channel < 1 || channel > 3) return {};
    return QStringLiteral("Ch%1: ").arg(channel) + core::formatGeneral(double(perDiv), loc) +
           QLatin1String(units[channel - 1]);
}

std::optional<int> modeOnChannelPress(int channel, const bool ch[3]) {
    switch (channel) {
    case 1:
        // Pressing channel 1 while channel 3 is on but channel 2 is off asks for nothing, because
        // channel 3 already runs mode 3.
        if (ch[1]) return kScopeBoth;
        if (!ch[2]) return kScopeVolts;
        return std::nullopt;
    case 2:
        if (ch[0]) return kScopeBoth;
        if (!ch[2]) return kScopeAmps;
        return std::nullopt;
    case 3: return kScopeBoth;
    default: return std::nullopt;
    }
}

std::optional<int> modeOnChannelRelease(int channel, const bool ch[3]) {
    switch (channel) {
    case 1:
        if (ch[2]) return std::nullopt;
        return ch[1] ? kScopeAmps : kScopeOff;
    case 2:
        if (ch[2]) return std::nullopt;
        return ch[0] ? kScopeVolts : kScopeOff;
    case 3:
        // Releasing channel 3 with both other channels on leaves mode 3 running, so nothing is
        // asked.
        if (ch[0] && ch[1]) return std::nullopt;
        if (ch[0]) return kScopeVolts;
        if (ch[1]) return kScopeAmps;
        return kScopeOff;
    default: return std::nullopt;
    }
}

bool oneShotFires(const QVector<double>& samples, double level) {
    const qsizetype n = samples.size();
    // For n = 256, half is 127.5, so a positive level is tested on indices 0 to 127 only; an empty
    // table gives no passes and returns false.
    const double half = double(n - 1) / 2;
    for (qsizetype i = 0; i < n; ++i) {
        if (double(i) < half && level > 0) {
            if (samples[i] > level) return true;
        } else if (level < 0) {
            if (samples[i] < level) return true;
        }
    }
    return false;
}

} // namespace views
