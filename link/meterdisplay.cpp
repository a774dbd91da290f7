/*
 * Turns a reading into what its meter should show, and applies it. meterDisplay changes nothing
 * itself: from the value, the unit's limits in MeterContext and the meter's present state it
 * returns a MeterDecision naming which of label, needle, colour and scale to change.
 * applyMeterDecision then writes only those parts. Also holds the bare unit labels, the reset of
 * meters and event counts, and the currency symbol and energy rate behind the cost text.
 */
#include "link/meterdisplay.h"

#include <cmath>

namespace zb::link {

QString meterUnit(Meter m) {
    switch (m) {
    case Meter::Vln: return QStringLiteral("V");
    case Meter::I: return QStringLiteral("A");
    case Meter::P: return QStringLiteral("W");
    case Meter::Vng: return QStringLiteral("V");
    case Meter::F: return QStringLiteral("Hz");
    case Meter::Pf: return QStringLiteral("PF");
    case Meter::Cf: return QStringLiteral("CF");
    }
    return {};
}

// Within 4 Hz of 50 counts as 50 Hz, anything else as 60: 49.8 gives 50, while 54.0 and 59.9 give
// 60.
double nominalFrequency(double hz) { return std::fabs(hz - 50.0) >= 4.0 ? 60.0 : 50.0; }

// Cut-off limits are checked before record limits, so a voltage past ovCutoff is red although it
// also passes ovRecord.
static uint32_t vlnColor(double v, const MeterContext& c) {
    if (v > c.ovCutoff || v < c.uvCutoff) return kRed;
    if (v > c.ovRecord || v < c.uvRecord) return kYellow;
    return kGreen;
}

MeterDecision meterDisplay(Meter m, double v, const MeterContext& c, const MeterModel& now,
                           const core::NumLocale& loc) {
    MeterDecision d;
    // step is the needle's dead band: it moves only when the reading differs from the shown value
    // by more than this. With colourRule off the pointer colour is left as it is.
    double step = 0.1;
    bool colourRule = true;
    auto fmt = [&](const char* pattern, const char* unit) {
        return core::formatNumber(v, QString::fromLatin1(pattern), loc) + QString::fromLatin1(unit);
    };
    switch (m) {
    case Meter::Vln:
        // The line voltage label is written only while its readout is on; needle and colour still
        // update.
        d.writeLabel = now.readoutOn;
        d.label = c.secondModel ? fmt("0", " V") : fmt("00.00", " V");
        step = 1;
        d.color = vlnColor(v, c);
        d.refresh = true;
        break;
    case Meter::I:
        // Two decimals from 10 A up, three below (the same at 100 V for
        // the first family's neutral-ground meter).
        d.label = v >= 10 ? fmt("0.00", " A") : fmt("0.000", " A");
        d.color = v > 20 ? kRed : v > 15 ? kYellow : kGreen;
        d.refresh = true;
        break;
    case Meter::P:
        d.label = fmt("0.0", " W");
        step = 10;
        // Power limits scale with the rating: at 120 V, red above 2400 W and yellow above 1800 W.
        d.color = v > c.voltageRating * 20.0 ? kRed : v > c.voltageRating * 15.0 ? kYellow : kGreen;
        d.refresh = true;
        break;
    case Meter::Vng:
        if (c.secondModel) {
            d.label = v >= 3 ? fmt("0", " V") : QStringLiteral("0-3 V");
            step = 0.5;
        } else {
            d.label = v >= 100 ? fmt("0.00", " V") : fmt("0.000", " V");
        }
        // The colour is computed for every rating but applied only on 120 V units.
        colourRule = c.voltageRating == 120;
        d.color = v > 5 ? kRed : v >= 3 ? kYellow : kGreen;
        d.setScale = true;
        // The scale switches at 20 V between an axis up to 280 and one up to 10; the lower end is
        // kept as it is.
        if (v > 20) {
            d.axisMin = now.axisMin; d.axisMax = 280; d.majorTick = 40; d.minorTick = 20;
        } else {
            d.axisMin = now.axisMin; d.axisMax = 10; d.majorTick = 1; d.minorTick = 1;
        }
        d.refresh = true;
        break;
    case Meter::F: {
        d.label = fmt("00.00", " Hz");
        step = 0.5;
        const double n = nominalFrequency(v);
        // Example at 60 Hz nominal: 60.7 is yellow, 61.2 red; the axis becomes 55..65 with the
        // ticks unchanged.
        d.color = (v > n + 1 || v < n - 1) ? kRed : (v > n + 0.5 || v < n - 0.5) ? kYellow : kGreen;
        d.setScale = true;
        d.axisMin = n - 5; d.axisMax = n + 5; d.majorTick = now.majorTick; d.minorTick = now.minorTick;
        break;
    }
    case Meter::Pf:
        d.label = fmt("0.000", " PF");
        d.color = v < 0.4 ? kRed : v < 0.6 ? kYellow : kGreen;
        break;
    case Meter::Cf:
        d.label = fmt("0.000", " CF");
        d.color = (v > 1.6 || v < 1.2) ? kRed : (v > 1.45 || v < 1.35) ? kYellow : kGreen;
        break;
    }
    d.needle = v;
    // Example: a line voltage of 120.6 against a shown 120 leaves the needle (step 1); 121.5 moves
    // it.
    d.moveNeedle = std::fabs(v - now.value) > step;
    d.setColor = colourRule && d.color != now.pointerColor;
    return d;
}

void applyMeterDecision(MeterModel& meter, const MeterDecision& d) {
    if (d.writeLabel) meter.label = d.label;
    if (d.moveNeedle) meter.value = d.needle;
    if (d.setColor) meter.pointerColor = d.color;
    if (d.setScale) {
        meter.axisMin = d.axisMin;
        meter.axisMax = d.axisMax;
        meter.majorTick = d.majorTick;
        meter.minorTick = d.minorTick;
    }
    if (d.refresh) ++meter.refreshes;
}

void resetMeters(DeviceView& view, UnitState& unit) {
    for (int i = 0; i < kMeterCount; ++i) {
        view.meters[i].label = meterUnit(Meter(i));
        view.meters[i].value = 0;
        view.changed(What::Meter, i);
    }
    view.recPointers.fill(0);
    view.changed(What::EventSlide);
    unit.surgeCount = unit.ovCutoffCount = unit.ovRecordCount = unit.uvRecordCount = 0;
    unit.uvCutoffCount = unit.powerOffCount = unit.overloadCount = 0;
}

CurrencySymbol currencySymbol(const QLocale& locale) {
    CurrencySymbol r;
    // Formatting zero as currency and removing '.', '0' and ',' leaves the symbol with any blanks;
    // a locale that leaves nothing gets "$" with charset 0.
    QString s = locale.toCurrencyString(0.0);
    s.remove(QLatin1Char('.')).remove(QLatin1Char('0')).remove(QLatin1Char(','));
    if (s.isEmpty()) return {QStringLiteral("$"), 0};
    QString codes;
    // Each character's code is appended in decimal, and the charset is chosen by searching that
    // digit string: "$" gives "36", a euro sign "128". Only a string containing 122 without 36,
    // 163 or 128 gets charset 238.
    for (QChar ch : s) {
        // Character codes as the window's ANSI text gives them.
        int code = ch.unicode();
        if (code == 0x20AC) code = 128;      // euro sign
        else if (code == 0x00A0) code = 32;  // no-break blank
        codes += QString::number(code);
    }
    r.symbol = s;
    if (codes.contains(QLatin1String("36"))) r.charset = 0;
    else if (codes.contains(QLatin1String("163")) || codes.contains(QLatin1String("128"))) r.charset = 0;
    else if (codes.contains(QLatin1String("122"))) r.charset = 238;
    else r.charset = 0;
    return r;
}

double energyRate(const QString& text, const core::NumLocale& loc) {
    // The rate may be typed with "." or with the PC's decimal separator.
    QString t = text;
    // Example with a comma decimal locale: "0,25" becomes "0.25", read as the rate 0.25.
    if (loc.decimal != QLatin1Char('.')) t.replace(loc.decimal, QLatin1Char('.'));
    return core::leadingNumber(t, QLatin1Char('.'));
}

} // namespace zb::link
