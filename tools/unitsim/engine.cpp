// The unit's protocol engine: parses the received byte stream the way the unit
// does and encodes replies from the physical values of UnitState.
#include "tools/unitsim/unitsim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace unitsim {

namespace {

// Packs 0..99 into one BCD byte with the tens in the high nibble. Values out of range are clamped
// first, so bcd(47) gives 0x47, bcd(123) gives 0x99 and bcd(-3) gives 0x00.
uint8_t bcd(int v) {
    v = std::clamp(v, 0, 99);
    return static_cast<uint8_t>((v / 10) * 16 + v % 10);
}

// Inverse of bcd for a well-formed byte: 0x47 gives 47. Nibbles above 9 are not rejected, so 0x4F
// gives 55.
int unbcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Rounds with rhe, then clamps into [lo, hi]. NaN and infinities yield lo, so a non-finite
// physical value encodes as the field's minimum.
long clampRound(double v, long lo, long hi) {
    if (!std::isfinite(v)) return lo;
    double r = rhe(v);
    if (r < lo) return lo;
    if (r > hi) return hi;
    return static_cast<long>(r);
}

// Writes the low n bytes of v, most significant first, so be(0x1B010, 3) gives 0x01 0xB0 0x10.
// Callers here pass n from 1 to 4.
std::string be(uint32_t v, int n) {
    std::string out;
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// A signed fixed-point value of `n` bytes, negative values as ones' complement.
std::string signedOnes(double raw, int n) {
    // The magnitude is rounded and clamped to the positive range of n bytes (32767 for two). A
    // negative value is then bit-inverted within n bytes, so signedOnes(-5, 2) gives 0xFF 0xFA. A
    // negative input that rounds to 0 stays 0x0000 rather than all ones.
    const long max = (1L << (8 * n - 1)) - 1;
    long mag = clampRound(std::fabs(raw), 0, max);
    uint32_t v = static_cast<uint32_t>(mag);
    if (raw < 0 && mag != 0) v = ~v & static_cast<uint32_t>((1UL << (8 * n)) - 1);
    return be(v, n);
}

// Formats UTC as hh:mm:ss MM/DD/YYYY. Exactly 19 characters are kept, so the reply width stays
// fixed even if a field grows wider.
std::string timeText(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %02d/%02d/%04d", tm.tm_hour, tm.tm_min,
                  tm.tm_sec, tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    return std::string(buf, 19);
}

std::string yn(bool b) { return b ? "Y" : "N"; }

// TQ set commands are the two-byte names starting with 's'. argCount decides which of them exist.
bool isTqSet(const std::string& c) { return c.size() == 2 && c[0] == 's'; }

// Argument bytes each command takes; -1 when the command is unknown.
int argCount(Family f, const std::string& c) {
    // TQ names are two bytes: 'g' queries take no argument except the page read, and 's' commands
    // take 0, 1, 7 or 10 bytes. NU names are one byte, and only 'n', 'a' and 'b' take an argument
    // byte. feed uses this count to know when a command is complete.
    if (f == Family::TQ) {
        if (c.size() != 2) return -1;
        if (c[0] == 'g') {
            // The query letters that take no argument bytes. Only membership is tested.
            static const std::string q = "NOPV4658;:7>@?ABC_9RHIJMLKZY^abghQSTUED";
            if (q.find(c[1]) != std::string::npos) return 0;
            if (c[1] == '`') return 2;  // chart memory page address
            return -1;
        }
        if (c[0] == 's') {
            switch (c[1]) {
            case '7': case '8': case '9': case '4': case '5': case '6': case 'B':
            case 'C': case 'D': case 'E': case 'H': case 'I': case '=': case '?':
            case '>': case '@': case 'F': case 'J':
                return 1;
            case ':': return 10;
            case ';': return 7;
            case '1': case '2': case '3': return 0;
            default: return -1;
            }
        }
        return -1;
    }
    if (c.size() != 1) return -1;
    switch (c[0]) {
    case 'r': case 'i': case 'g': case 's': case 'v': case 'p': case 'j': case '+': case 't':
    case 'k': case 'l': case 'O': case 'o': case 'c': case 'z':
        return 0;
    case 'n': case 'a': case 'b':
        return 1;
    default:
        return -1;
    }
}

// Ratings as the tool sees them: NU units are 240 V when the firmware text holds '*'.
int effectiveRating(Family f, const UnitState& s) {
    // For NU, s.rating is ignored: the firmware text alone selects 240 or 120. That is why
    // defaultState swaps the NU firmware string for 240 V units.
    if (f == Family::NU) return s.firmware.find('*') != std::string::npos ? 240 : 120;
    return s.rating;
}

// The tool's reading of an averaged NU "v" code (code - 48), used to pick the code to send.
double nuLineReading(double avg, int rating, bool centerTap) {
    // Here a is code - 53, since avg is already code - 48. For 120 V, code 173 gives a = 120 and v
    // = 120. Code 53 gives a = 0 and v = 20; that is under 30, so v = 20 - 4 = 16, and 16 is under
    // the floor, so the reading is 0.
    double a = avg - 5;
    double v;
    if (rating == 240) {
        double b = 1.65 * a;
        v = b + (240 - b) / 10;
        // Band corrections keyed on the first-pass value. Each chain applies only its first
        // matching band, and the low-band chain runs on the already-adjusted v.
        if (v > 280) v -= 4; else if (v > 250) v -= 3; else if (v > 240) v -= 2; else if (v > 228) v -= 1;
        if (v < 105) v -= 6; else if (v < 120) v -= 5; else if (v < 123) v -= 4;
        else if (v < 130) v -= 3; else if (v < 145) v -= 2; else if (v < 160) v -= 1;
        if (centerTap) v += 10;
    } else {
        v = a + (120 - a) / 6;
    }
    // A very low result falls back to the 120 V formula minus 4, whatever the rating. On 240 V
    // units, results between 30 and 95 are pulled further down the lower they are.
    if (v < 30) v = a + (120 - a) / 6 - 4;
    else if (rating == 240 && v < 65) v += (v - 100) / 3.2;
    else if (rating == 240 && v < 95) v += (v - 100) / 4;
    v = rhe(v);
    // Readings under the floor (40 V at 240 V, 20 V at 120 V) show as 0, so many low codes share
    // the reading 0.
    if (v < (rating == 240 ? 40 : 20)) v = 0;
    return v;
}

// Takes the code itself. Values above 3 read one higher before rounding, and anything under 3
// reads 0: code 5 reads 6, code 3 reads 3, code 2 reads 0.
double nuNeutralReading(double avg) {
    double m = avg;
    if (m > 3) m += 1;
    m = rhe(m);
    if (m < 3) m = 0;
    return m;
}

// The one-byte code whose reading by `read` comes closest to `target` (lowest code on ties).
template <class F>
char bestCode(double target, int lo, int hi, F read) {
    // Tries every code in [lo, hi]. The strict < keeps the lowest code among equal errors, so a
    // target of 0 maps to the lowest code that reads 0.
    int best = lo;
    double bestErr = 1e300;
    for (int c = lo; c <= hi; ++c) {
        double err = std::fabs(read(c) - target);
        if (err < bestErr) { bestErr = err; best = c; }
    }
    return static_cast<char>(best);
}

// Each outlet state has its own letter. The trailing return only covers a value outside the enum.
char tqOutletChar(Outlets o) {
    switch (o) {
    case Outlets::Off: return '0';
    case Outlets::On: return '1';
    case Outlets::Cycling: return 'C';
    case Outlets::FaultG: return 'G';
    case Outlets::FaultR: return 'R';
    case Outlets::FaultS: return 'S';
    case Outlets::FaultT: return 'T';
    case Outlets::FaultV: return 'V';
    }
    return '0';
}

// Only five distinct texts exist: FaultG, FaultT and FaultV all read "NG".
std::string nuOutletText(Outlets o) {
    switch (o) {
    case Outlets::Off: return "Of";
    case Outlets::On: return "On";
    case Outlets::Cycling: return "Cy";
    case Outlets::FaultR: return "RP";
    case Outlets::FaultS: return "20";
    default: return "NG";
    }
}

// NU threshold tables: index 0..4 for digits 0, 1, 2, 4, 8.
const int kDigits[5] = {0, 1, 2, 4, 8};
// Indexed [which][digit index][column], with column 0 for 240 V and column 1 for 120 V. The
// digit-0 entry of each row is what a nibble with no known bit decodes to.
const int kNuTable[4][5][2] = {
    // {240 V, 120 V}
    {{260, 150}, {270, 135}, {280, 140}, {290, 145}, {300, 160}},  // OV cut-off
    {{140, 80}, {0, 0}, {150, 85}, {160, 90}, {170, 95}},           // UV cut-off
    {{260, 135}, {270, 140}, {280, 145}, {290, 150}, {300, 160}},  // OV record
    {{180, 100}, {170, 95}, {160, 90}, {150, 85}, {140, 80}},       // UV record
};

}  // namespace

int familyBaud(Family f) { return f == Family::TQ ? 115200 : 9600; }

// Rounds half to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. Every encoder
// here rounds through it, so exact halves land on even raw counts.
double rhe(double v) { return std::nearbyint(v); }

std::time_t UnitState::clockNow() const {
    // A nonzero frozen time pins the clock. Otherwise the clock follows the host time, shifted by
    // clockOffsetSec.
    return frozenClockUtc != 0 ? frozenClockUtc : std::time(nullptr) + static_cast<std::time_t>(clockOffsetSec);
}

void UnitState::setClock(std::time_t utc) {
    // Setting the clock keeps its mode. A frozen clock just moves to utc; a running one stores the
    // offset, so clockNow returns utc now and advances from there.
    if (frozenClockUtc != 0) frozenClockUtc = utc;
    else clockOffsetSec = static_cast<int64_t>(utc) - static_cast<int64_t>(std::time(nullptr));
}

int64_t UnitState::newestEventAge() const {
    // With an absolute newest-event time, the age grows with the unit's clock. Without one, the
    // fixed newestEventAgeSec is returned.
    return newestEventUtc != 0 ? static_cast<int64_t>(clockNow() - newestEventUtc) : newestEventAgeSec;
}

void UnitState::recordEvent(EventType type, std::time_t utc) {
    // The gap is measured from the previous newest event, or from clockNow minus the fixed age
    // when only that is known. The first event gets 0, and an event dated before its predecessor
    // also gets 0 rather than a negative gap.
    int64_t interval = 0;
    if (!events.empty()) {
        const std::time_t previous = newestEventUtc != 0 ? newestEventUtc : clockNow() - newestEventAgeSec;
        interval = std::max<int64_t>(0, static_cast<int64_t>(utc - previous));
    }
    addEvent(type, interval);
    // addEvent only advances a newest time that is already nonzero, so the absolute time is set
    // here. This also switches newestEventAge from the fixed age to the clock.
    newestEventUtc = utc;
}

void UnitState::addEvent(EventType type, int64_t intervalSec) {
    // Each event keeps only its gap to the one before. Only the four ring types raise a counter,
    // and the counters are not capped here.
    events.push_back(RingEvent{type, intervalSec});
    if (newestEventUtc != 0) newestEventUtc += static_cast<std::time_t>(intervalSec);
    switch (type) {
    case EventType::UvRecord: ++uvRecordCount; break;
    case EventType::OvRecord: ++ovRecordCount; break;
    case EventType::Outage: ++powerOutCount; break;
    case EventType::Surge: ++surgeCount; break;
    }
}

UnitState defaultState(Family f, int rating) {
    // TQ receives its thresholds and counters directly. NU receives its thresholds as two code
    // bytes, plus three ring events whose counters addEvent raises. A 240 V rating then overrides
    // the line values, doubles the TQ threshold set, and swaps the NU firmware for a text holding
    // '*'.
    UnitState s;
    if (f == Family::TQ) {
        s.firmware = "1KD1";
        s.rating = 120;
        s.powerOutCount = 3; s.uvCutoffCount = 1; s.uvRecordCount = 4; s.ovRecordCount = 2;
        s.ovCutoffCount = 0; s.surgeCount = 5; s.overloadCount = 1;
        s.uvCutoff = 90; s.uvRecord = 100; s.uvRestore = 105;
        s.ovRestore = 130; s.ovRecord = 135; s.ovCutoff = 140;
        s.overloadRecord = 15;
    } else {
        s.firmware = "2.00";
        s.rating = 120;
        s.userId.clear();
        s.nuCutoffCode = 0x00;  // OV cut-off 150 V, UV cut-off 80 V
        s.nuRecordCode = 0x00;  // OV record 135 V, UV record 100 V
        // buildImage encodes these gaps as 3 d 01:00:00, 0 d 02:30:00 and 0 d 00:00:45.
        s.addEvent(EventType::Outage, 3 * 86400 + 3600);
        s.addEvent(EventType::UvRecord, 2 * 3600 + 30 * 60);
        s.addEvent(EventType::Surge, 45);
        s.newestEventAgeSec = 3600;
    }
    if (rating == 240) {
        s.rating = 240;
        s.lineVolts = 240.0;
        s.peakVolts = 339.4;
        s.amps = 0.75;
        if (f == Family::TQ) {
            s.uvCutoff = 180; s.uvRecord = 200; s.uvRestore = 210;
            s.ovRestore = 260; s.ovRecord = 270; s.ovCutoff = 280;
        } else {
            s.firmware = "1*14";
        }
    }
    return s;
}

Config makeConfig(Family f, int rating) {
    Config c;
    c.family = f;
    c.state = defaultState(f, rating);
    return c;
}

int nuThresholdDigit(int which, int rating, int volts) {
    // Reverse lookup: returns the digit whose table voltage equals volts exactly, or -1. For OV
    // cut-off (0) at 120 V, 145 V gives digit 4. The UV cut-off row holds 0 under digit 1, so
    // volts 0 maps to digit 1 there.
    if (which < 0 || which > 3) return -1;
    int col = rating == 240 ? 0 : 1;
    for (int i = 0; i < 5; ++i)
        if (kNuTable[which][i][col] == volts) return kDigits[i];
    return -1;
}

int nuThresholdVolts(int which, int rating, int nibble) {
    if (which < 0 || which > 3) return -1;
    int col = rating == 240 ? 0 : 1;
    // Only the low four bits count. The first set bit in the test order wins, and a nibble with
    // none of them set decodes to the digit-0 entry.
    nibble &= 0x0F;
    // Record nibbles are tested from bit 8 down, cut-off nibbles from bit 1 up.
    static const int down[4] = {8, 4, 2, 1}, up[4] = {1, 2, 4, 8};
    // For nibble 0x6 at 120 V, OV record (2) tests 8 and then 4, giving 150. OV cut-off (0) tests
    // 1 and then 2, giving 140.
    const int* order = which >= 2 ? down : up;
    for (int k = 0; k < 4; ++k) {
        if (nibble & order[k]) {
            for (int i = 0; i < 5; ++i)
                if (kDigits[i] == order[k]) return kNuTable[which][i][col];
        }
    }
    return kNuTable[which][0][col];
}

std::array<uint8_t, 256> buildImage(const UnitState& s) {
    // Layout of the 256-byte NU image: 60 four-byte event slots at bytes 1..240, four three-byte
    // BCD counters at 241..252, the write position at 253, and the two threshold codes at 254 and
    // 255. Byte 0 stays 0.
    std::array<uint8_t, 256> img{};
    const size_t total = s.events.size();
    // Only the newest 60 events are written. Each goes to slot i % 60, so an event's slot follows
    // its overall index, as in a ring that overwrites its oldest entries.
    const size_t first = total > 60 ? total - 60 : 0;
    for (size_t i = first; i < total; ++i) {
        const RingEvent& e = s.events[i];
        int64_t t = std::max<int64_t>(0, e.intervalSec);
        // Days stop at 99 to keep the BCD byte valid. Hours stay below 24, so bcd(hours) is at
        // most 0x23 and the top two bits of byte 3 stay free for the event type.
        int days = static_cast<int>(std::min<int64_t>(t / 86400, 99));
        int hours = static_cast<int>((t / 3600) % 24);
        int mins = static_cast<int>((t / 60) % 60);
        int secs = static_cast<int>(t % 60);
        size_t r = i % 60;
        img[4 * r + 1] = bcd(secs);
        img[4 * r + 2] = bcd(mins);
        img[4 * r + 3] = static_cast<uint8_t>((static_cast<int>(e.type) << 6) | bcd(hours));
        img[4 * r + 4] = bcd(days);
    }
    // Writes three BCD bytes, lowest pair first, capped at 999999: 12345 gives 0x45 0x23 0x01.
    auto count = [&img](int low, uint32_t v) {
        v = std::min<uint32_t>(v, 999999);
        img[low] = bcd(static_cast<int>(v % 100));
        img[low + 1] = bcd(static_cast<int>(v / 100 % 100));
        img[low + 2] = bcd(static_cast<int>(v / 10000));
    };
    count(241, s.uvRecordCount);
    count(244, s.ovRecordCount);
    count(247, s.powerOutCount);
    count(250, s.surgeCount);
    // Four times the slot the next event would take: after 62 events this is 8. The largest value,
    // 4 * 59 = 236, fits the byte.
    img[253] = static_cast<uint8_t>(4 * (total % 60));
    img[254] = s.nuRecordCode;
    img[255] = s.nuCutoffCode;
    return img;
}

std::string encodeImage(const std::array<uint8_t, 256>& img) {
    std::string out;
    out.reserve(512);
    // Sends bytes 255 down to 0, each offset by 48 modulo 256 and followed by '.', 512 characters
    // in all. A 0x00 byte goes out as '0', and 0xD0 wraps to 0x00.
    for (int k = 255; k >= 0; --k) {
        out.push_back(static_cast<char>((img[k] + 48) & 0xFF));
        out.push_back('.');
    }
    return out;
}

std::string encodeAge(int64_t ageSec) {
    ageSec = std::max<int64_t>(0, ageSec);
    int days = static_cast<int>(std::min<int64_t>(ageSec / 86400, 99));
    int parts[4] = {days, static_cast<int>(ageSec / 3600 % 24), static_cast<int>(ageSec / 60 % 60),
                    static_cast<int>(ageSec % 60)};
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (i) out.push_back('.');
        out.push_back(static_cast<char>((bcd(parts[i]) + 48) & 0xFF));
    }
    return out;
}

namespace {

std::string padFF(std::string raw, size_t n) {
    // Cuts to n bytes or pads with 0xFF, the same fill the blank log areas use. A raw log of any
    // length therefore comes out at the fixed image size.
    raw.resize(n, static_cast<char>(0xFF));
    return raw;
}

// hh mm ss MM DD YY of a UTC time as BCD, in the order given by `order` (indices into
// {year, day, month, second, minute, hour}).
std::array<uint8_t, 6> bcdTime(std::time_t t) {
    // Returns year, day, month, second, minute, hour as BCD. Only the last two digits of the year
    // are kept.
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {bcd(tm.tm_year % 100), bcd(tm.tm_mday), bcd(tm.tm_mon + 1), bcd(tm.tm_sec),
            bcd(tm.tm_min), bcd(tm.tm_hour)};
}

}  // namespace

std::string buildTsImage(const UnitState& s) {
    // The area has 1024 slots; the unit's ring uses the first 512 of them.
    const size_t kLen = 8196, kAreaSlots = 1024, kSlots = 512;
    // A raw tsLog replaces everything once sized. Otherwise each record takes 8 bytes: the code,
    // six BCD time bytes and the value. Records past 512 overwrite from slot 0, while slots
    // 512..1023 stay 0xFF.
    if (!s.tsLog.empty()) return padFF(s.tsLog, kLen);
    std::string area(kAreaSlots * 8, static_cast<char>(0xFF));
    const size_t n = s.tsRecords.size();
    for (size_t i = 0; i < n; ++i) {
        const TsRecord& r = s.tsRecords[i];
        auto t = bcdTime(r.utc);  // year, day, month, second, minute, hour
        const uint8_t rec[8] = {r.code, t[0], t[1], t[2], t[3], t[4], t[5], r.value};
        std::memcpy(&area[(i % kSlots) * 8], rec, 8);
    }
    const bool wrapped = n >= kSlots;
    std::string out(1, wrapped ? '1' : '0');
    // The header is a wrap flag plus a 3-byte address of 0x1B000 + 8 × the next slot. Three
    // records give 0x1B018; at 512 records the flag turns '1' and the address returns to 0x1B000.
    // The total is 1 + 3 + 8192 = 8196 bytes, matching kLen.
    out += be(static_cast<uint32_t>(0x1B000 + 8 * (n % kSlots)), 3);
    return out + area;
}

std::string buildHistImage(const UnitState& s, std::time_t unitUtc) {
    const size_t kLen = 110599, kSlots = 6911;
    // A raw historyLog wins. Otherwise the image is 19 characters of unit time, a wrap flag, a
    // 3-byte offset of 16 + 16 × the next slot, and 6911 sixteen-byte slots: 110599 bytes.
    if (!s.historyLog.empty()) return padFF(s.historyLog, kLen);
    std::string area(kSlots * 16, static_cast<char>(0xFF));
    // Voltages are stored on a 120 V basis, so on a 240 V unit a 250 V maximum is stored as 125.
    const double scale = s.rating > 0 ? 120.0 / s.rating : 1.0;
    const size_t n = s.histRecords.size();
    for (size_t i = 0; i < n; ++i) {
        const HistRecord& r = s.histRecords[i];
        auto t = bcdTime(r.startUtc);
        uint8_t rec[16];
        for (int k = 0; k < 6; ++k) rec[k] = t[k];
        // Amps are kept in 1/256 A, low byte first, within 16 bits.
        const long amps = clampRound(r.maxAmps * 256, 0, 0xFFFF);
        rec[6] = static_cast<uint8_t>(amps & 0xFF);
        rec[7] = static_cast<uint8_t>(amps >> 8);
        rec[8] = static_cast<uint8_t>(clampRound(r.minVolts * scale, 0, 255));
        rec[9] = static_cast<uint8_t>(clampRound(r.maxVolts * scale, 0, 255));
        // Average volts are scaled by 36000/512 and stored low byte first. For 120 V this gives
        // 8437.5, which rounds half to even to 8438 = 0x20F6 and is sent as 0xF6 0x20.
        const long sum = clampRound(r.avgVolts * 36000 / 512, 0, 0xFFFF);
        rec[10] = static_cast<uint8_t>(sum & 0xFF);
        rec[11] = static_cast<uint8_t>(sum >> 8);
        // signedOnes gives the high byte first. The bytes are swapped so this field matches the
        // record's other little-endian 16-bit fields. Watts are kept in steps of 4.
        const std::string p = signedOnes(r.maxWatts / 4, 2);  // high byte first
        rec[12] = static_cast<uint8_t>(p[1]);
        rec[13] = static_cast<uint8_t>(p[0]);
        // Average watts are scaled by 36000/262144, so 1000 W gives 137.33, stored as 137.
        const long avg = clampRound(r.avgWatts * 36000 / 262144, 0, 0xFFFF);
        rec[14] = static_cast<uint8_t>(avg & 0xFF);
        rec[15] = static_cast<uint8_t>(avg >> 8);
        std::memcpy(&area[(i % kSlots) * 16], rec, 16);
    }
    std::string out = timeText(unitUtc);
    out.push_back(n >= kSlots ? '1' : '0');
    out += be(static_cast<uint32_t>(16 + 16 * (n % kSlots)), 3);
    return out + area;
}

std::string buildChartStream(const UnitState& s) {
    // A raw chartMemory replaces the whole stream. Otherwise each block is a three-character tag
    // (padded with spaces or cut), six BCD time bytes in the order hour, minute, second, month,
    // day, year, and then 20-byte samples. The stream ends with "END".
    if (!s.chartMemory.empty()) return s.chartMemory;
    std::string out;
    for (const ChartBlock& b : s.chartBlocks) {
        std::string tag = b.tag;
        tag.resize(3, ' ');
        out += tag;
        auto t = bcdTime(b.utc);  // year, day, month, second, minute, hour
        const uint8_t hdr[6] = {t[5], t[4], t[3], t[2], t[1], t[0]};
        out.append(reinterpret_cast<const char*>(hdr), 6);
        // Each sample holds: volts in 1/128 V and amps in 1/256 A (2 bytes each); watts/4 signed
        // (2); neutral-ground volts in 1/256 V and frequency in 8000/2^24 Hz units (3 each); power
        // factor ×128 signed (1); a zero byte; crest factor (2); and energy (4).
        for (const ChartSample& c : b.samples) {
            out += be(static_cast<uint32_t>(clampRound(c.volts * 128, 0, 0xFFFF)), 2);
            out += be(static_cast<uint32_t>(clampRound(c.amps * 256, 0, 0xFFFF)), 2);
            out += signedOnes(c.watts / 4, 2);
            out += be(static_cast<uint32_t>(clampRound(c.ngVolts * 256, 0, 0xFFFFFF)), 3);
            out += be(static_cast<uint32_t>(clampRound(c.hertz * 16777216.0 / 8000, 0, 0xFFFFFF)), 3);
            out += signedOnes(c.pf * 128, 1);
            out.push_back('\0');
            // Crest factor is sent as its integer part in BCD and its fraction in 1/256. For
            // example, 1.41 gives 361, sent as 0x01 then 105. The clamp keeps the integer part
            // within two BCD digits.
            long cf = clampRound(c.cf * 256, 0, 99 * 256 + 255);
            out.push_back(static_cast<char>(bcd(static_cast<int>(cf / 256))));
            out.push_back(static_cast<char>(cf % 256));
            // Energy uses units of 232/2^24 kWh over 32 bits, the same scale as the TQ '9' query.
            out += be(static_cast<uint32_t>(clampRound(c.kwh / 232.0 * 16777216.0, 0, 0xFFFFFFFFL)), 4);
        }
    }
    return out + "END";
}

const std::string& Engine::chartStream() {
    // Rebuilds when chartMemory or chartBlocks differ from the copies kept at the last build, so
    // every call compares them by value. The returned reference stays valid until the next
    // rebuild.
    if (!chartCached_ || chartCacheMemory_ != state.chartMemory || chartCacheBlocks_ != state.chartBlocks) {
        chartCache_ = buildChartStream(state);
        chartCacheMemory_ = state.chartMemory;
        chartCacheBlocks_ = state.chartBlocks;
        chartCached_ = true;
    }
    return chartCache_;
}

Engine::Engine(Family f, UnitState s) : family(f), state(std::move(s)) {}

void Engine::resetParser() {
    pending_.clear();
    argsWanted_ = 0;
}

void Engine::tick(Clock::time_point now) {
    // Runs the live motion when it is on, then ends a finished cycle. Outlets return to On only if
    // they are still Cycling, so any other outlet state set meanwhile is kept.
    if (live.on) live.apply(state, now);
    if (cycling_ && now >= cycleEnds_) {
        cycling_ = false;
        if (state.outlets == Outlets::Cycling) state.outlets = Outlets::On;
    }
}

std::vector<Engine::Reply> Engine::poll(Clock::time_point now) {
    // Only advances time. It never produces replies, so the returned vector is always empty.
    std::vector<Reply> out;
    tick(now);
    return out;
}

Clock::time_point Engine::nextDue() const {
    // Cycle end is the only timed work. With no cycle running, the maximum time point is returned.
    Clock::time_point t = Clock::time_point::max();
    if (cycling_) t = std::min(t, cycleEnds_);
    return t;
}

std::vector<Engine::Reply> Engine::feed(const std::string& bytes, Clock::time_point now) {
    std::vector<Reply> out;
    // A partial command older than argTimeoutMs is dropped before new bytes are read, so a lost
    // byte cannot shift every later command.
    if (!pending_.empty() && now - pendingSince_ > std::chrono::milliseconds(argTimeoutMs))
        resetParser();
    const size_t nameLen = family == Family::TQ ? 2 : 1;
    for (char c : bytes) {
        // While a scope request is open, an 'a' arriving between commands within scopeSettleMs is
        // a time-base step rather than a command. A later 'a' ends scope mode and is parsed
        // normally.
        if (scopeMode_ && pending_.empty() && c == 'a') {
            // A time-base step: the scope frame being sent grows.
            if (now - scopeLast_ <= std::chrono::milliseconds(scopeSettleMs)) {
                out.push_back(scopeStep(now));
                continue;
            }
            scopeMode_ = 0;
        }
        if (pending_.size() < nameLen) {
            // Still reading the command name.
            if (family == Family::TQ && pending_.empty() && c != 'g' && c != 's') {
                unknown.push_back(c);
                continue;
            }
            if (pending_.empty()) pendingSince_ = now;
            pending_.push_back(c);
            if (pending_.size() < nameLen) continue;
            // A zero-argument command completes on its last name byte, because the size check
            // below then already matches.
            int n = argCount(family, pending_);
            if (n < 0) {
                // Unknown: drop it, but a 'g' or 's' may start the next command.
                bool restart = family == Family::TQ && (c == 'g' || c == 's');
                unknown += restart ? pending_.substr(0, pending_.size() - 1) : pending_;
                resetParser();
                if (restart) { pending_.push_back(c); pendingSince_ = now; }
                continue;
            }
            argsWanted_ = static_cast<size_t>(n);
        } else {
            pending_.push_back(c);
        }
        if (pending_.size() == nameLen + argsWanted_) {
            std::string cmd = pending_.substr(0, nameLen), args = pending_.substr(nameLen);
            // The parser is reset before complete runs, so a command handled there starts from an
            // empty parser.
            resetParser();
            out.push_back(complete(cmd, args, now));
        }
    }
    // The tick comes after the whole batch, so live motion and cycle expiry see the state left by
    // these commands at the same time point.
    tick(now);
    return out;
}

std::string Engine::reply(const std::string& command) {
    UnitState& s = state;
    // Answers queries only and changes nothing. Unknown or malformed names give an empty string.
    const int rating = effectiveRating(family, s);
    if (family == Family::TQ) {
        if (command.size() != 2 || command[0] != 'g') return {};
        const double scale = rating > 0 ? 120.0 / rating : 1.0;
        // Thresholds are sent on a 120 V basis: with rating 240, an ovCutoff of 280 goes out as
        // byte 140.
        auto thr = [&](double v) { return std::string(1, static_cast<char>(clampRound(v * scale, 0, 255))); };
        switch (command[1]) {
        case 'N': { std::string f = s.firmware; f.resize(4, ' '); return f; }
        case 'O': return std::string(s.chipId.begin(), s.chipId.end());
        case 'P': { std::string u = s.userId; u.resize(10, ' '); return u; }
        case 'V': return std::string(1, static_cast<char>(std::clamp(s.rating, 0, 255)));
        // Line volts are sent in 1/128 V, so 120 V gives 15360 = 0x3C00.
        case '4': return be(static_cast<uint32_t>(clampRound(s.lineVolts * 128, 0, 0xFFFF)), 2);
        case '6': return be(static_cast<uint32_t>(clampRound(s.amps * 256, 0, 0xFFFF)), 2);
        case '8': return signedOnes(s.watts / 4, 2);
        case '5': return be(static_cast<uint32_t>(clampRound(s.neutralGroundVolts * 256, 0, 0xFFFFFF)), 3);
        // Frequency is sent in 8000/2^24 Hz units, so 60 Hz gives 125829.12, sent as 125829.
        case ';': return be(static_cast<uint32_t>(clampRound(s.frequency * 16777216.0 / 8000, 0, 0xFFFFFF)), 3);
        case ':': return signedOnes(s.powerFactor * 128, 1) + std::string(1, s.pfLetter);
        // Peak volts are sent in 1/64 V as a signed 16-bit value, so 339.4 V gives 21722. The
        // field tops out near 512 V.
        case '7': return signedOnes(s.peakVolts * 64, 2);
        // Counters above 0xFFFF are sent as 0xFFFF.
        case '>': return be(std::min<uint32_t>(s.powerOutCount, 0xFFFF), 2);
        case '@': return be(std::min<uint32_t>(s.uvCutoffCount, 0xFFFF), 2);
        case '?': return be(std::min<uint32_t>(s.uvRecordCount, 0xFFFF), 2);
        case 'A': return be(std::min<uint32_t>(s.ovRecordCount, 0xFFFF), 2);
        case 'B': return be(std::min<uint32_t>(s.ovCutoffCount, 0xFFFF), 2);
        case 'C': return be(std::min<uint32_t>(s.surgeCount, 0xFFFF), 2);
        case '_': return be(std::min<uint32_t>(s.overloadCount, 0xFFFF), 2);
        case '9': {
            // Energy of 59392 kWh or more saturates at 0xFFFFFFFF. The 19-character start time of
            // the count follows the four energy bytes.
            double v = s.energyKwh / 232.0 * 16777216.0;
            uint32_t raw = static_cast<uint32_t>(clampRound(v, 0, 0xFFFFFFFFL));
            return be(raw, 4) + timeText(s.energyStartUtc);
        }
        case 'R': return timeText(s.clockNow());
        case 'H': return thr(s.uvCutoff);
        case 'I': return thr(s.uvRecord);
        case 'J': return thr(s.uvRestore);
        case 'M': return thr(s.ovRestore);
        case 'L': return thr(s.ovRecord);
        case 'K': return thr(s.ovCutoff);
        case 'Z': return std::string(1, static_cast<char>(std::clamp(s.overloadRecord, 0, 255)));
        // Battery volts are sent in 3/256 V steps in one byte, so 3 V or more reads 255.
        case 'Y': return std::string(1, static_cast<char>(clampRound(s.batteryVolts / 3 * 256, 0, 255)));
        case '^': return yn(s.autoTx);
        case 'a': return std::string(1, s.chartLogging);
        case 'b': return yn(s.gndDetect);
        case 'g': return yn(s.olShutdown);
        case 'h': return yn(s.powerFailHold);
        case 'Q': return std::string(1, tqOutletChar(s.outlets));
        case 'E': return buildTsImage(s);
        case 'D': return buildHistImage(s, s.clockNow());
        default: return {};
        }
    }
    if (command.size() != 1) return {};
    switch (command[0]) {
    case 'r': { std::string f = s.firmware; f.resize(4, ' '); return f; }
    case 'i': return std::string(s.chipId.begin(), s.chipId.end());
    case 'g': return s.centerTap ? "180" : "120";
    case 's': return nuOutletText(s.outlets);
    case 'v': {
        // A code fixed in state (0..255) is sent as is. Otherwise bestCode picks the code whose
        // reading, under the effective rating and center tap, is nearest lineVolts.
        if (s.nuLineCode >= 0 && s.nuLineCode <= 255) return std::string(1, static_cast<char>(s.nuLineCode));
        bool ct = s.centerTap;
        return std::string(1, bestCode(s.lineVolts, 0, 255, [&](int c) {
            return nuLineReading(c - 48, rating, ct);
        }));
    }
    case 'p':
        if (s.nuNeutralCode >= 0 && s.nuNeutralCode <= 255)
            return std::string(1, static_cast<char>(s.nuNeutralCode));
        // Unlike 'v', the neutral reading takes the raw code without the 48 offset.
        return std::string(1, bestCode(s.neutralGroundVolts, 0, 255,
                                       [](int c) { return nuNeutralReading(c); }));
    case 'j': return yn(s.autoTx);
    case '+': return encodeImage(s.useRawImage ? s.rawImage : buildImage(s));
    case 't': return encodeAge(s.newestEventAge());
    default: return {};
    }
}

Engine::Reply Engine::complete(const std::string& cmd, const std::string& args,
                               Clock::time_point now) {
    Reply r;
    r.command = cmd;
    r.args = args;
    r.fault = faultHook ? faultHook(cmd) : FaultKind::None;
    UnitState& s = state;
    const int rating = effectiveRating(family, s);
    const bool refuse = r.fault == FaultKind::NoOk;
    auto ok = [&]() {
        r.ack = true;
        r.bytes = r.fault == FaultKind::LowerOk ? "ok" : "OK";
    };
    auto startCycle = [&]() {
        // A running cycle keeps its end time. A new end is set only when no cycle runs or the
        // outlets have left Cycling, so repeating the command does not extend a cycle.
        if (!cycling_ || s.outlets != Outlets::Cycling) {
            cycling_ = true;
            cycleEnds_ = now + std::chrono::milliseconds(s.cycleMs);
        }
        s.outlets = Outlets::Cycling;
    };

    if (family == Family::TQ) {
        scopeMode_ = 0;  // any command ends a scope request still waiting for its steps
        if (cmd == "gS" || cmd == "gT" || cmd == "gU") return scopeBegin(cmd, std::move(r), now);
        if (cmd == "g`") {
            // Two argument bytes form a big-endian address. Pages start at 0x200 and are 0x80
            // apart, each sending 32768 bytes of the chart stream: address 0x0280 is page 1,
            // starting at byte 32768. An address off that grid, or at or beyond chartPages, sends
            // an all-0xFF page.
            const int addr = (static_cast<uint8_t>(args[0]) << 8) | static_cast<uint8_t>(args[1]);
            const int page = (addr - 0x200) / 0x80;
            std::string data;
            if (addr >= 0x200 && (addr - 0x200) % 0x80 == 0 && page < s.chartPages) {
                const std::string& stream = chartStream();
                const size_t from = static_cast<size_t>(page) * 32768;
                if (from < stream.size()) data = stream.substr(from, 32768);
            }
            // The reply is always 32770 bytes: a zero byte, '2' when chartPages is 4 and '4'
            // otherwise, then the data padded with 0xFF.
            r.bytes = std::string(1, '\0') + (s.chartPages == 4 ? '2' : '4') + padFF(data, 32768);
            return r;
        }
        // Queries answer through reply even under NoOk. Only the set commands below honour refuse.
        if (!isTqSet(cmd)) {
            r.bytes = reply(cmd);
            return r;
        }
        if (refuse) return r;
        const uint8_t b0 = args.empty() ? 0 : static_cast<uint8_t>(args[0]);
        const bool confirmed = !args.empty() && args[0] == 'Y';
        // Thresholds arrive on a 120 V basis and are scaled back by the effective rating, so on a
        // 240 V unit byte 140 stores 280 V.
        const double volts = b0 * (rating > 0 ? rating : 120) / 120.0;
        switch (cmd[1]) {
        case '7': s.ovCutoff = volts; ok(); break;
        case '8': s.ovRecord = volts; ok(); break;
        case '9': s.ovRestore = volts; ok(); break;
        case '4': s.uvCutoff = volts; ok(); break;
        case '5': s.uvRecord = volts; ok(); break;
        case '6': s.uvRestore = volts; ok(); break;
        case 'B': s.overloadRecord = b0; ok(); break;
        case ':': s.userId = args; ok(); break;
        case ';': {
            std::tm tm{};
            // The seven bytes are BCD hour, minute, second, month, day and two-digit year (taken
            // as 20xx), then a weekday byte kept as sent. The time is read as UTC.
            tm.tm_hour = unbcd(static_cast<uint8_t>(args[0]));
            tm.tm_min = unbcd(static_cast<uint8_t>(args[1]));
            tm.tm_sec = unbcd(static_cast<uint8_t>(args[2]));
            tm.tm_mon = unbcd(static_cast<uint8_t>(args[3])) - 1;
            tm.tm_mday = unbcd(static_cast<uint8_t>(args[4]));
            tm.tm_year = 100 + unbcd(static_cast<uint8_t>(args[5]));
            s.setClock(timegm(&tm));
            s.weekday = static_cast<uint8_t>(args[6]);
            ok();
            break;
        }
        // These commands act only on a 'Y' argument. Any other byte leaves state unchanged and
        // sends nothing.
        case 'C': if (confirmed) { s.autoTx = true; ok(); } break;
        case 'D': if (confirmed) { s.autoTx = false; ok(); } break;
        case 'E': if (confirmed) { s.chartLogging = 'Y'; ok(); } break;
        case 'H': if (confirmed) { s.olShutdown = true; ok(); } break;
        case 'I': if (confirmed) { s.olShutdown = false; ok(); } break;
        case 'F':  // no acknowledgement
            if (args[0] == 'Y' || args[0] == 'N') s.gndDetect = args[0] == 'Y';
            break;
        case 'J':
            if (args[0] == 'Y' || args[0] == 'N') { s.powerFailHold = args[0] == 'Y'; ok(); }
            break;
        case '=':
            if (confirmed) {
                s.powerOutCount = s.uvCutoffCount = s.uvRecordCount = s.ovRecordCount = 0;
                s.ovCutoffCount = s.surgeCount = s.overloadCount = 0;
                ok();
            }
            break;
        case '?':
            if (confirmed) {
                s.energyKwh = 0;
                s.energyStartUtc = s.clockNow();
                ok();
            }
            break;
        case '>': if (confirmed) { s.tsLog.clear(); s.tsRecords.clear(); ok(); } break;
        case '@': if (confirmed) { s.historyLog.clear(); s.histRecords.clear(); ok(); } break;
        // Setting the outlets on or off cancels a pending cycle, so tick cannot later switch them
        // back to On.
        case '1': cycling_ = false; s.outlets = Outlets::Off; ok(); break;
        case '2': cycling_ = false; s.outlets = Outlets::On; ok(); break;
        case '3': startCycle(); ok(); break;
        default: break;
        }
        return r;
    }

    // Second family.
    switch (cmd[0]) {
    case 'a':
    case 'b': {
        if (refuse) return r;
        // The argument is a threshold code offset by 0x30, and code - 0x30 is stored: '5' (0x35)
        // stores 0x05. The argument byte is echoed back. Under WrongEcho, bit 0 of the echo is
        // flipped and nothing is stored.
        uint8_t code = static_cast<uint8_t>(args[0]);
        r.ack = true;
        if (r.fault == FaultKind::WrongEcho) {
            r.bytes = std::string(1, static_cast<char>(code ^ 0x01));
            return r;
        }
        uint8_t stored = static_cast<uint8_t>(code - 0x30);
        if (cmd[0] == 'a') s.nuCutoffCode = stored; else s.nuRecordCode = stored;
        r.bytes = std::string(1, static_cast<char>(code));
        return r;
    }
    // These NU set commands send no bytes and no acknowledgement, whether or not they are refused.
    case 'k': if (!refuse) s.autoTx = true; return r;
    case 'l': if (!refuse) s.autoTx = false; return r;
    case 'n':
        // Only '1' or '2' is taken, and '2' turns center tap on.
        if (!refuse && (args[0] == '1' || args[0] == '2')) s.centerTap = args[0] == '2';
        return r;
    case 'O': if (!refuse) { cycling_ = false; s.outlets = Outlets::On; } return r;
    case 'o': if (!refuse) { cycling_ = false; s.outlets = Outlets::Off; } return r;
    case 'c': if (!refuse) startCycle(); return r;
    case 'z':
        if (!refuse) {
            // Clears the counters, the event ring and the raw tsLog.
            s.powerOutCount = s.uvCutoffCount = s.uvRecordCount = s.ovRecordCount = 0;
            s.ovCutoffCount = s.surgeCount = s.overloadCount = 0;
            s.events.clear();
            s.tsLog.clear();
        }
        return r;
    default:
        // Any other NU command is answered as a query.
        r.bytes = reply(cmd);
        return r;
    }
}

}  // namespace unitsim
