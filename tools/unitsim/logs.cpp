// Logs that fill from simulated time: the time-stamped event ring, the
// half-hour history and the chart memory of a unit that has been running for
// a while. Every value lies on the grid its encoding can hold, so an image
// built from these records decodes back to exactly these values.
#include "unitsim.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace unitsim {

namespace {

constexpr std::time_t kHalfHour = 1800;

double snap(double v, double step) { return std::round(v / step) * step; }

// Load over the day (hours since midnight of the unit's clock, UTC): a base
// load, a morning and an evening hump, and a sharp peak at 22:00 every day.
double loadWatts(double hour) {
    const auto bump = [hour](double at, double width) {
        double d = std::fabs(hour - at);
        d = std::min(d, 24 - d);
        return std::exp(-d * d / (2 * width * width));
    };
    return 180 + 420 * bump(13, 2.5) + 650 * bump(18.5, 2) + 900 * bump(22, 0.35);
}

// Line voltage on a 120 V system over the day: sags at 11:00 every day.
double lineVolts(double hour) {
    const double sag = std::fabs(hour - 11) < 0.6 ? 9 : 0;
    return 121 - 1.5 * std::sin(hour / 24 * 2 * 3.14159265358979) - sag;
}

double hourOf(std::time_t t) { return double(t % 86400) / 3600.0; }

struct Outage {
    std::time_t start, end;
};

// Outages at fixed places in the span: one every 9 days, 20 minutes long.
std::vector<Outage> outagesIn(std::time_t from, std::time_t to) {
    std::vector<Outage> out;
    for (std::time_t t = from + 3 * 86400 + 7 * 3600 + 1234; t < to; t += 9 * 86400 + 5 * 3600)
        out.push_back({t, t + 1200});
    return out;
}

void addEvents(UnitState& s, std::time_t from, std::time_t to, size_t count, std::mt19937& rng) {
    static const uint8_t kCodes[] = {1, 2, 4, 8, 16, 32, 64, 129, 130, 132, 136, 144, 160, 192};
    const double scale = s.rating > 0 ? 120.0 / s.rating : 1.0;
    const std::time_t step = std::max<std::time_t>(1, (to - from) / std::time_t(std::max<size_t>(count, 1)));
    std::uniform_int_distribution<int> jitter(0, int(std::min<std::time_t>(step / 2, 3600)));
    for (size_t i = 0; i < count; ++i) {
        TsRecord r;
        r.code = kCodes[i % 14];
        r.utc = from + std::time_t(i) * step + jitter(rng);
        const int kind = r.code & 0x7F;
        switch (kind) {
        case 2: r.value = uint8_t(std::lround(s.uvCutoff * scale)); break;
        case 4: r.value = uint8_t(std::lround(s.uvRecord * scale) - int(rng() % 5)); break;
        case 8: r.value = uint8_t(std::lround(s.ovRecord * scale) + int(rng() % 5)); break;
        case 16: r.value = uint8_t(std::lround(s.ovCutoff * scale) + 1); break;
        case 64: r.value = uint8_t(s.overloadRecord + int(rng() % 6)); break;
        default: r.value = 0; break;
        }
        s.tsRecords.push_back(r);
        switch (kind) {
        case 1: ++s.powerOutCount; break;
        case 2: ++s.uvCutoffCount; break;
        case 4: ++s.uvRecordCount; break;
        case 8: ++s.ovRecordCount; break;
        case 16: ++s.ovCutoffCount; break;
        case 32: ++s.surgeCount; break;
        case 64: ++s.overloadCount; break;
        }
    }
}

// The second family's ring holds the same month: every event of the four
// kinds it knows (with or without bit 7, as the counters count them), in time
// order, each with the time since the one before it; the newest one's time
// answers "t".
void addRing(UnitState& s) {
    for (const TsRecord& r : s.tsRecords) {
        EventType type;
        switch (r.code & 0x7F) {
        case 1: type = EventType::Outage; break;
        case 4: type = EventType::UvRecord; break;
        case 8: type = EventType::OvRecord; break;
        case 32: type = EventType::Surge; break;
        default: continue;
        }
        const int64_t interval = s.events.empty() ? 0 : int64_t(r.utc - s.newestEventUtc);
        s.events.push_back(RingEvent{type, interval});
        s.newestEventUtc = r.utc;
    }
}

void addHistory(UnitState& s, std::time_t from, size_t count, const std::vector<Outage>& outages,
                std::mt19937& rng) {
    std::normal_distribution<double> noise(0, 1);
    const double r = s.rating > 0 ? s.rating / 120.0 : 1.0;
    for (size_t i = 0; i < count; ++i) {
        HistRecord h;
        h.startUtc = from + std::time_t(i) * kHalfHour;
        const double hour = hourOf(h.startUtc);
        bool dark = false;
        for (const Outage& o : outages)
            if (o.start < h.startUtc + kHalfHour && o.end > h.startUtc) dark = true;
        const double w = std::max(0.0, loadWatts(hour) + 25 * noise(rng));
        const double v = lineVolts(hour) + 0.3 * noise(rng);
        h.avgWatts = dark ? w * 0.4 : w;
        h.maxWatts = w * 1.35 + 40;
        h.avgVolts = v * r;
        h.maxVolts = (v + 2.5) * r;
        h.minVolts = dark ? 0 : (v - (std::fabs(hour - 11) < 0.6 ? 6 : 3)) * r;
        h.maxAmps = h.maxWatts / (v * r) * 1.05;
        s.histRecords.push_back(onHistGrid(h, s.rating));
    }
}

ChartSample chartSample(std::time_t t, double kwh, std::mt19937& rng, int rating) {
    std::normal_distribution<double> noise(0, 1);
    const double hour = hourOf(t);
    const double r = rating > 0 ? rating / 120.0 : 1.0;
    ChartSample c;
    c.volts = (lineVolts(hour) + 0.2 * noise(rng)) * r;
    c.watts = std::max(0.0, loadWatts(hour) + 15 * noise(rng));
    c.pf = 0.93 + 0.02 * noise(rng);
    c.amps = c.watts / c.volts / std::max(0.5, c.pf);
    c.ngVolts = 0.4 + 0.05 * noise(rng);
    c.hertz = 60 + 0.01 * noise(rng);
    c.cf = 1.41 + 0.01 * noise(rng);
    c.kwh = kwh;
    return onChartGrid(c);
}

// Chart memory: 10-second samples from `from` for `samples` samples, a "PWR"
// block after every outage, "CDF" when logging was switched on again.
void addChart(UnitState& s, std::time_t from, size_t samples, const std::vector<Outage>& outages,
              std::mt19937& rng) {
    double kwh = std::floor(s.energyKwh);
    ChartBlock blk;
    blk.tag = "STR";
    blk.utc = from;
    std::time_t t = from;
    size_t n = 0;
    while (n < samples) {
        const std::time_t next = t + 10;
        const Outage* hit = nullptr;
        for (const Outage& o : outages)
            if (o.start <= next && o.end > next) hit = &o;
        if (hit) {
            s.chartBlocks.push_back(blk);
            blk = ChartBlock{};
            blk.tag = "PWR";
            blk.utc = hit->end;
            t = hit->end;
            continue;
        }
        if (n % 2500 == 0 && !blk.samples.empty()) { // logging switched off and on again
            s.chartBlocks.push_back(blk);
            blk = ChartBlock{};
            blk.tag = "CDF";
            blk.utc = next + 300;
            t = blk.utc;
            continue;
        }
        ChartSample c = chartSample(next, kwh, rng, s.rating);
        kwh += c.watts * 10 / 3600000.0;
        blk.samples.push_back(c);
        t = next;
        ++n;
    }
    s.chartBlocks.push_back(blk);
}

} // namespace

HistRecord onHistGrid(HistRecord h, int rating) {
    const double r = rating > 0 ? rating / 120.0 : 1.0;
    h.startUtc -= h.startUtc % 60;
    h.maxAmps = std::clamp(snap(h.maxAmps, 0.125), 0.0, 255.875);
    h.minVolts = std::clamp(std::round(h.minVolts / r), 0.0, 255.0) * r;
    h.maxVolts = std::clamp(std::round(h.maxVolts / r), 0.0, 255.0) * r;
    h.avgVolts = std::clamp(std::round(h.avgVolts * 36000 / 512), 0.0, 65535.0) * 512 / 36000;
    h.avgVolts = std::round(h.avgVolts * 100) / 100;
    h.maxWatts = std::clamp(std::round(h.maxWatts / 4), -32767.0, 32767.0) * 4;
    h.avgWatts = std::clamp(std::round(h.avgWatts * 36000 / 262144), 0.0, 65535.0) * 262144 / 36000;
    h.avgWatts = std::round(h.avgWatts * 100) / 100;
    return h;
}

ChartSample onChartGrid(ChartSample c) {
    // Steps that survive both the field's resolution and the decimals kept.
    c.volts = std::clamp(snap(c.volts, 0.25), 0.0, 511.75);
    c.amps = std::clamp(snap(c.amps, 0.125), 0.0, 255.875);
    c.watts = std::clamp(std::round(c.watts / 4), -32767.0, 32767.0) * 4;
    c.ngVolts = std::clamp(snap(c.ngVolts, 0.125), 0.0, 65535.0);
    c.hertz = std::clamp(snap(c.hertz, 0.25), 0.0, 7999.75);
    c.pf = std::clamp(snap(c.pf, 0.125), -0.875, 0.875);
    c.cf = std::clamp(snap(c.cf, 0.125), 0.0, 99.875);
    c.kwh = std::clamp(snap(c.kwh, 0.0625), 0.0, 59000.0);
    return c;
}

bool parseLogPreset(const std::string& name, LogPreset* out) {
    if (name == "month") *out = LogPreset::Month;
    else if (name == "wrapped") *out = LogPreset::Wrapped;
    else if (name == "full") *out = LogPreset::Full;
    else if (name == "none") *out = LogPreset::None;
    else return false;
    return true;
}

void fillLogs(UnitState& s, LogPreset preset, std::time_t nowUtc) {
    s.tsRecords.clear();
    s.histRecords.clear();
    s.chartBlocks.clear();
    s.tsLog.clear();
    s.historyLog.clear();
    s.chartMemory.clear();
    s.powerOutCount = s.uvCutoffCount = s.uvRecordCount = s.ovRecordCount = s.ovCutoffCount =
        s.surgeCount = s.overloadCount = 0;
    s.events.clear();
    s.newestEventUtc = 0;
    if (preset == LogPreset::None) return;
    std::mt19937 rng(20240615u);
    // The newest history interval began at the last half hour before now.
    const std::time_t lastStart = nowUtc - nowUtc % kHalfHour - kHalfHour;
    size_t records = 0, events = 0, samples = 0;
    switch (preset) {
    case LogPreset::Month: records = 31 * 48; events = 90; samples = 3 * 1600; s.chartPages = 12; break;
    case LogPreset::Wrapped: records = 7000; events = 700; samples = 4 * 1630; s.chartPages = 4; break;
    case LogPreset::Full: records = 6911; events = 512; samples = 20000; s.chartPages = 12; break;
    case LogPreset::None: break;
    }
    const std::time_t from = lastStart - std::time_t(records - 1) * kHalfHour;
    // The chart memory covers the last `samples` ten-second steps; two outages
    // (15 and 5 minutes) fall inside it, besides the one every 9 days.
    const std::time_t span = std::time_t(samples) * 10 + 2100;
    const std::time_t chartFrom = nowUtc - span - 1800;
    std::vector<Outage> outages = outagesIn(from, chartFrom);
    outages.push_back({chartFrom + span / 3, chartFrom + span / 3 + 900});
    outages.push_back({chartFrom + 2 * span / 3, chartFrom + 2 * span / 3 + 300});
    addHistory(s, from, records, outages, rng);
    addEvents(s, from, nowUtc, events, rng);
    for (const Outage& o : outages) { // the ring also records each outage
        s.tsRecords.push_back({1, o.start, 0});
        ++s.powerOutCount;
    }
    std::stable_sort(s.tsRecords.begin(), s.tsRecords.end(),
                     [](const TsRecord& a, const TsRecord& b) { return a.utc < b.utc; });
    addRing(s);
    addChart(s, chartFrom, samples, outages, rng);
}

} // namespace unitsim
