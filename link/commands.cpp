#include "link/commands.h"

#include <QDate>
#include <cmath>

#include "core/cp1252.h"
#include "core/numfmt.h"
#include "link/datetime.h"
#include "link/modcomm.h"

namespace zb::link {

namespace {

void flush(Device& d) { CommFlush(d.link.comPort); }

// Writes the pieces in order, each followed by its pause.
void send(Device& d, const QByteArray& piece, double pauseMs) {
    writePiece(d.link, piece);
    if (pauseMs > 0) d.link.wait(pauseMs);
}

void busyCaption(Device& d, Btn b) {
    d.view.button(b).offText = dict(100);
    d.view.changed(What::Button, int(b));
}

// Command, a pause, the confirmation byte, an optional pause, then "OK".
bool confirmed(Device& d, const char* cmd, double pause1, const char* arg, double pause2) {
    flush(d);
    send(d, cmd, pause1);
    send(d, arg, pause2);
    return d.link.getOK();
}

// How long a command the unit does not answer looks at the line before its
// turn ends (stretched as the reply limits are).
constexpr double kUnansweredLookMs = 300;

// A command without a reply still ends by looking at the line: a hang-up
// right after it (the cable pulled as the unit erases) is found here and
// said as any other, not left behind for the next press to stumble on.
// Whatever arrives meanwhile is dropped. False when the line is gone.
bool lineStillThere(Device& d) {
    d.link.wait(kUnansweredLookMs * ReplyWatchdog::stretch());
    QByteArray dropped;
    return CommRead(d.link.comPort, dropped, kCommReadMax) >= 0 && !commReadFailed(d.link.comPort);
}

uint8_t bcd(int v) { return uint8_t((v / 10) * 16 + v % 10); }

struct DigitRow { int digit; int v240; int v120; };

std::optional<int> digitOf(const DigitRow (&rows)[5], double value) {
    for (const DigitRow& r : rows)
        if (value == r.v240 || value == r.v120) return r.digit;
    return std::nullopt;
}

const DigitRow kOvShutdown[5] = {{0, 260, 150}, {1, 270, 135}, {2, 280, 140}, {4, 290, 145}, {8, 300, 160}};
const DigitRow kUvShutdown[5] = {{0, 140, 80}, {1, 0, 0}, {2, 150, 85}, {4, 160, 90}, {8, 170, 95}};
const DigitRow kOvRecord[5] = {{0, 260, 135}, {1, 270, 140}, {2, 280, 145}, {4, 290, 150}, {8, 300, 160}};
const DigitRow kUvRecord[5] = {{0, 180, 100}, {1, 170, 95}, {2, 160, 90}, {4, 150, 85}, {8, 140, 80}};

std::optional<uint8_t> codeByte(std::optional<int> p, std::optional<int> q) {
    if (!p || !q) return std::nullopt;
    return uint8_t(0x30 + 16 * *p + *q);
}

} // namespace

int thresholdToWire(double volts, int rating) {
    return int(core::roundHalfEven(volts * 120.0 / rating));
}

std::optional<uint8_t> nuShutdownCode(double ov, double uv) {
    return codeByte(digitOf(kOvShutdown, ov), digitOf(kUvShutdown, uv));
}

std::optional<uint8_t> nuRecordCode(double ov, double uv) {
    return codeByte(digitOf(kOvRecord, ov), digitOf(kUvRecord, uv));
}

QByteArray clockBytes(double serial) {
    const qint64 total = qint64(std::llround(serial * 86400.0));
    const qint64 days = total >= 0 ? total / 86400 : (total - 86399) / 86400;
    const qint64 secs = total - days * 86400;
    const QDate date = QDate(1899, 12, 30).addDays(days);
    QByteArray b;
    b += char(bcd(int(secs / 3600)));
    b += char(bcd(int(secs / 60 % 60)));
    b += char(bcd(int(secs % 60)));
    b += char(bcd(date.month()));
    b += char(bcd(date.day()));
    b += char(bcd(date.year() % 100));
    b += char(int(((days + 6) % 7 + 7) % 7)); // 30 December 1899 was a Saturday
    return b;
}

bool unitClockHolds(double utcSerial) {
    if (!std::isfinite(utcSerial)) return false;
    const QDate dayZero(1899, 12, 30);
    const double first = double(dayZero.daysTo(QDate(2000, 1, 1))) * 86400.0;
    const double end = double(dayZero.daysTo(QDate(2100, 1, 1))) * 86400.0;
    const double secs = std::round(utcSerial * 86400.0);
    return secs >= first && secs < end;
}

bool setThresholds(Device& d) {
    DeviceView& v = d.view;
    UnitState& u = d.unit;
    if (u.deviceModel == 1) {
        const auto a = nuShutdownCode(v.editor(Edit::OVco).value, v.editor(Edit::UVco).value);
        const auto b = nuRecordCode(v.editor(Edit::OVre).value, v.editor(Edit::UVre).value);
        if (!a || !b) return false; // a value outside the unit's tables: nothing is sent
        send(d, "a", 20);
        send(d, QByteArray(1, char(*a)), 0);
        if (!d.link.getEcho(QByteArray(1, char(*a)))) return false;
        send(d, "b", 20);
        send(d, QByteArray(1, char(*b)), 0);
        return d.link.getEcho(QByteArray(1, char(*b)));
    }
    if (u.voltageRating <= 0) return false;
    const int rating = u.voltageRating;
    int ovCo = thresholdToWire(v.editor(Edit::OVco).value, rating);
    int ovRe = thresholdToWire(v.editor(Edit::OVre).value, rating);
    int ovRs = thresholdToWire(v.editor(Edit::OVrs).value, rating);
    int uvCo = thresholdToWire(v.editor(Edit::UVco).value, rating);
    int uvRe = thresholdToWire(v.editor(Edit::UVre).value, rating);
    int uvRs = thresholdToWire(v.editor(Edit::UVrs).value, rating);
    const int ol = int(core::roundHalfEven(v.editor(Edit::OLre).value));
    const QString fw = u.firmwareVersion;
    const int ovRestoreFloor = (fw == QLatin1String("1.JD1") || !versionAtOrAbove(fw, QStringLiteral("1.JB3"))) ? 130 : 110;
    if (ovRs < ovRestoreFloor) ovRs = ovRestoreFloor;
    if (uvRs > 110) uvRs = 110;
    const std::pair<const char*, int> steps[] = {
        {"s7", ovCo}, {"s8", ovRe}, {"s9", ovRs}, {"s4", uvCo}, {"s5", uvRe}, {"s6", uvRs}, {"sB", ol},
    };
    for (const auto& s : steps)
        if (s.second < 0 || s.second > 255) return false; // does not fit in a byte: nothing is sent
    busyCaption(d, Btn::updateLimsBtn);
    flush(d);
    bool first = true;
    for (const auto& s : steps) {
        if (!first) d.link.wait(50);
        first = false;
        send(d, s.first, 50);
        send(d, QByteArray(1, char(s.second)), 0);
        if (!d.link.getOK()) return false;
    }
    return true;
}

bool setUserID(Device& d) {
    // Only what the unit keeps as it stands: ten characters of its code page.
    const QString& text = d.view.userIdText;
    if (text.size() > 10 || !core::inCp1252(text)) return false;
    if (d.unit.deviceModel == 1) {
        d.unit.userId = text;
        return true;
    }
    busyCaption(d, Btn::updateIDBtn);
    QByteArray id = core::toCp1252(text);
    while (id.size() < 10) id += ' ';
    flush(d);
    send(d, "s:", 50);
    for (char c : id) {
        d.link.wait(20);
        send(d, QByteArray(1, c), 0);
    }
    return d.link.getOK();
}

bool setEnableAutoTX(Device& d, bool on) {
    if (d.unit.deviceModel == 1) {
        flush(d);
        send(d, on ? "k" : "l", 100);
        return true;
    }
    return confirmed(d, on ? "sC" : "sD", 100, "Y", 0);
}

bool setYorCT(Device& d, bool wye) {
    flush(d);
    if (d.unit.deviceModel == 1) send(d, wye ? "n1" : "n2", 100);
    else d.link.wait(100);
    return true;
}

bool setStartInternalCM(Device& d) { return confirmed(d, "sE", 100, "Y", 0); }

bool setEnableGndDetect(Device& d, bool on) {
    flush(d);
    send(d, "sF", 20);
    send(d, on ? "Y" : "N", 0);
    return true;
}

bool setEnableOLshutdown(Device& d, bool on) { return confirmed(d, on ? "sH" : "sI", 20, "Y", 0); }

bool setEnablePowerFailHold(Device& d, bool on) { return confirmed(d, "sJ", 20, on ? "Y" : "N", 0); }

bool setTime(Device& d) {
    // A copy goes to UTC; the editor keeps showing local time.
    const double utc = d.view.timeValue + utcOffset();
    if (!unitClockHolds(utc)) return false;
    busyCaption(d, Btn::setTimeBtn);
    busyCaption(d, Btn::setTimeAutoBtn);
    const QByteArray bytes = clockBytes(utc);
    flush(d);
    send(d, "s;", 100);
    for (int i = 0; i < 6; ++i) send(d, bytes.mid(i, 1), 10);
    send(d, bytes.mid(6, 1), 0);
    return d.link.getOK();
}

bool setOutletsOn(Device& d) {
    flush(d);
    if (d.unit.deviceModel == 1) {
        send(d, "O", 0);
        return true;
    }
    send(d, "s2", 200);
    return d.link.getOK();
}

bool setOutletsOff(Device& d) {
    flush(d);
    if (d.unit.deviceModel == 1) {
        send(d, "o", 20);
        send(d, "o", 20);
        return true;
    }
    send(d, "s1", 200);
    return d.link.getOK();
}

bool setOutletsCyc(Device& d) {
    flush(d);
    if (d.unit.deviceModel == 1) {
        send(d, "c", 20);
        send(d, "c", 20);
        return true;
    }
    send(d, "s3", 200);
    return d.link.getOK();
}

bool setClrPDCounts(Device& d) {
    if (d.unit.deviceModel == 1) {
        flush(d);
        send(d, "z", 0);
        return true;
    }
    return confirmed(d, "s=", 50, "Y", 100);
}

bool setClrEU(Device& d) { return confirmed(d, "s?", 50, "Y", 100); }

bool setClrTSdata(Device& d) {
    if (d.unit.deviceModel == 1) {
        flush(d);
        send(d, "z", 0);
        // No confirmation comes: the erase is taken as done unless the line
        // is found gone.
        return lineStillThere(d);
    }
    return confirmed(d, "s>", 50, "Y", 100);
}

bool setClrHistData(Device& d) { return confirmed(d, "s@", 50, "Y", 100); }

} // namespace zb::link
