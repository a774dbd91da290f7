/*
 * Reads the unit's settings into the unit state and the settings view: the clock, six voltage
 * thresholds with the overload record point, the clock battery and several feature switches. Each
 * query talks through d.link and returns false when the exchange fails or a reply is unusable.
 * Otherwise it writes the view's models and announces them with changed. The switch queries share
 * switchQuery and applySwitch, which take the reply's last character and, for Y or N, set the
 * button's caption and tooltip from four dictionary entries.
 */
#include "link/settingsquery.h"

#include "core/numfmt.h"
#include "link/datetime.h"
#include "link/decode.h"
#include "link/importpic.h"

namespace zb::link {

// This scales a byte from the 120 V scale to the rating, rounding halves to even. For example,
// byte 110 at rating 240 gives 240/120*110 = 220, and at rating 120 the byte is returned
// unchanged.
int thresholdFromWire(int byte, int rating) {
    return int(core::roundHalfEven(double(rating) / 120.0 * byte));
}

bool getTime(Device& d) {
    QByteArray reply;
    if (!exchangeAll(d.link, "gR", 19, 800, reply)) return false;
    // Only the last 19 characters are kept, so anything before the clock text in the reply is
    // dropped.
    reply = reply.right(19);
    const QByteArray local = localTimeString(QString::fromLatin1(reply)).toLatin1();
    bool ok = true;
    // Positions are 1-based, so the fields read from the local text at 1, 4, 7, 10, 13 and 16 are
    // hour, minute, second, month, day and year. One bad field makes ok false, though every field
    // is still read.
    auto field = [&](int from, int len) {
        bool good = false;
        const int v = QString::fromLatin1(local.mid(from - 1, len)).toInt(&good);
        ok = ok && good;
        return v;
    };
    const int year = field(16, 4), month = field(10, 2), day = field(13, 2);
    const int hour = field(1, 2), minute = field(4, 2), second = field(7, 2);
    if (ok) {
        SystemTime t;
        t.year = year; t.month = month; t.day = day;
        t.hour = hour; t.minute = minute; t.second = second;
        d.view.timeValue = serialDate(t);
        d.view.timer3Running = true;
    } else {
        // An unreadable time still returns true: the clock shows 0, and Timer3 is neither started
        // nor announced.
        d.view.timeValue = 0;
    }
    d.view.changed(What::Clock);
    if (ok) d.view.changed(What::Timer3);
    return true;
}

bool getThresholds(Device& d) {
    UnitState& u = d.unit;
    DeviceView& v = d.view;
    // deviceModel 1 is the second family: its thresholds come from importPIC, and its overload
    // record point is stored as 0.
    if (u.deviceModel == 1) {
        if (!importPIC(d)) return false;
        u.overloadRecord = 0;
    } else {
        const char* cmds[] = {"gH", "gI", "gJ", "gM", "gL", "gK"};
        int raw[6];
        for (int i = 0; i < 6; ++i) {
            raw[i] = d.link.getDecimal(cmds[i], 1);
            // A negative result aborts before any field is written, so a failed read leaves the
            // earlier thresholds in place.
            if (raw[i] < 0) return false;
        }
        // Each pointer pairs with the command at the same index: gH fills uvCutoff and gK fills
        // ovCutoff.
        int16_t UnitState::*fields[] = {&UnitState::uvCutoff, &UnitState::uvRecord,
                                        &UnitState::uvRestore, &UnitState::ovRestore,
                                        &UnitState::ovRecord, &UnitState::ovCutoff};
        for (int i = 0; i < 6; ++i) u.*fields[i] = int16_t(thresholdFromWire(raw[i], u.voltageRating));
        const int ol = d.link.getDecimal("gZ", 1);
        if (ol < 0) return false;
        u.overloadRecord = ol;
    }
    // The editors' ranges follow the rating and are set before the values are placed in them.
    v.setThresholdRanges(u.voltageRating);
    // Editor i takes values[i]: over-voltage cutoff down to under-voltage cutoff, then overload.
    // This is the reverse of the command order above.
    const double values[7] = {double(u.ovCutoff), double(u.ovRecord), double(u.ovRestore),
                              double(u.uvRestore), double(u.uvRecord), double(u.uvCutoff),
                              double(u.overloadRecord)};
    for (int i = 0; i < 7; ++i) {
        v.editors[i].value = values[i];
        v.editors[i].enabled = true;
    }
    // On the second family, the two restore editors that the loop enabled are disabled again.
    if (u.deviceModel == 1) {
        v.editor(Edit::OVrs).enabled = false;
        v.editor(Edit::UVrs).enabled = false;
    }
    v.changed(What::Editors);
    return true;
}

bool getBattery(Device& d) {
    QByteArray reply;
    if (!d.link.commandExchange("gY", 1, 200, reply)) return false;
    const double f = unscaledFraction(reply.right(1), false);
    // The error value of unscaledFraction is compared in single precision.
    if (float(f) == kFractionErrorF) return false;
    // Volts are the fraction of 3 V to two places, and the percent is their share of 3 V. For
    // example, fraction 0.9 gives 2.7 V and 90%.
    const double volts = core::roundHalfEvenTo(f * 3.0, 2);
    const double percent = core::roundHalfEven(volts / 3.0 * 100.0);
    d.view.euLabel = dict(91) + QStringLiteral(": ") + core::formatGeneral(percent) +
                     QStringLiteral("%, ") + core::formatGeneral(volts) + QStringLiteral("V");
    d.view.changed(What::Battery);
    return true;
}

namespace {

struct SwitchTexts { int yesText, yesTip, noText, noTip; };

// Applies a "Y" or "N" reply to a switch button. `setValue` false leaves the
// Value as it is; `show` makes the button visible.
void applySwitch(Device& d, Btn b, bool yes, const SwitchTexts& t, bool setValue, bool show) {
    ButtonModel& m = d.view.button(b);
    m.enabled = false;
    if (setValue) m.value = yes;
    // Both captions get the same text, so the label does not depend on the button's value.
    m.onText = m.offText = dict(yes ? t.yesText : t.noText);
    m.toolTip = dict(yes ? t.yesTip : t.noTip);
    m.enabled = true;
    if (show) m.visible = true;
    d.view.changed(What::Button, int(b));
}

// A one-character switch query. The reply is applied only while the settings
// view is active when `settingsOnly`.
bool switchQuery(Device& d, const char* cmd, int intervalMs, Btn b, const SwitchTexts& t,
                 bool settingsOnly, bool setValue) {
    QByteArray reply;
    if (!d.link.commandExchange(cmd, 1, intervalMs, reply)) return false;
    const char c = reply.isEmpty() ? '\0' : reply.back();
    // Any other character fails the query, unlike getOutlets, which ignores unknown replies.
    if (c != 'Y' && c != 'N') return false;
    // Outside the settings view a valid reply succeeds without touching the button; settingsOnly
    // also decides whether the button is made visible.
    if (settingsOnly && !d.view.settingsMode()) return true;
    applySwitch(d, b, c == 'Y', t, setValue, settingsOnly);
    return true;
}

} // namespace

bool getAutoTXstate(Device& d) {
    // The second family sends "j" and the first "g^". The reply is applied in any view, and the
    // button's visibility is left as it is.
    return switchQuery(d, d.unit.deviceModel == 1 ? "j" : "g^", 200, Btn::enableAutoTXbtn,
                       {92, 93, 94, 95}, false, true);
}

bool getInternalChartState(Device& d) {
    QByteArray reply;
    if (!d.link.commandExchange("ga", 1, 200, reply)) return false;
    const char c = reply.isEmpty() ? '\0' : reply.back();
    // A '1' hides the chart button of whichever view is active, settings or data, and counts as
    // success.
    if (c == '1') {
        if (d.view.settingsMode()) {
            d.view.button(Btn::startInternalCMbtn).visible = false;
            d.view.changed(What::Button, int(Btn::startInternalCMbtn));
        } else if (d.view.dataMode()) {
            d.view.button(Btn::cmDataBtn).visible = false;
            d.view.changed(What::Button, int(Btn::cmDataBtn));
        }
        return true;
    }
    if (c != 'Y' && c != 'N') return false;
    // A Y or N reply is applied only in the settings view; the value is left unchanged and the
    // button is shown.
    if (!d.view.settingsMode()) return true;
    applySwitch(d, Btn::startInternalCMbtn, c == 'Y', {96, 97, 98, 99}, false, true);
    return true;
}

bool getGndDetectState(Device& d) {
    return switchQuery(d, "gb", 400, Btn::enableGndBtn, {165, 170, 171, 172}, true, true);
}

bool getOLcoState(Device& d) {
    return switchQuery(d, "gg", 400, Btn::enableOLcoBtn, {204, 206, 205, 207}, true, true);
}

bool getPowerFailHold(Device& d) {
    return switchQuery(d, "gh", 400, Btn::enablePowerFailHoldBtn, {209, 212, 210, 211}, true, true);
}

} // namespace zb::link
