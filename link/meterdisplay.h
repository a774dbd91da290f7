#pragma once
// How a reading shows itself on its meter: the value label, whether the
// needle moves, the pointer colour and the scale. Pure functions, so the
// multimeter view and the readings share one set of rules.
#include <QLocale>
#include <QString>
#include <cstdint>

#include "core/numfmt.h"
#include "link/deviceview.h"
#include "link/unitstate.h"

namespace zb::link {

// What the colour rules compare against.
struct MeterContext {
    bool secondModel = false;
    int voltageRating = 120;
    int uvCutoff = 0, uvRecord = 0, ovRecord = 0, ovCutoff = 0;
};

// The decisions for one reading on one meter, given the meter's state.
struct MeterDecision {
    bool writeLabel = true;
    QString label;
    bool moveNeedle = false;     // the change is larger than the meter's step
    double needle = 0;
    bool setColor = false;       // written only when it differs from the present one
    uint32_t color = kGreen;
    bool setScale = false;
    double axisMin = 0, axisMax = 0, majorTick = 0, minorTick = 0;
    bool refresh = false;
};

// The unit text a meter's label shows while its reading is off.
QString meterUnit(Meter m);

// Nominal frequency for a reading: 60 when it differs from 50 by 4 or more.
double nominalFrequency(double hz);

MeterDecision meterDisplay(Meter m, double value, const MeterContext& ctx, const MeterModel& now,
                           const core::NumLocale& loc = core::numLocale());

// Applies the decisions to the model (label, needle, colour, scale, repaint).
void applyMeterDecision(MeterModel& meter, const MeterDecision& d);

// Empties the meters: bare units on the labels, needles and event-slide
// pointers at 0, the seven counts zeroed. Colours, count box texts, the
// energy group and the reading states stay.
void resetMeters(DeviceView& view, UnitState& unit);

// The currency symbol of a locale for the energy cost, and the character set
// its label needs: zero formatted as currency with every ".", "0" and ","
// removed. "$" and 0 when the locale gives nothing usable.
struct CurrencySymbol {
    QString symbol;
    int charset = 0;
};
CurrencySymbol currencySymbol(const QLocale& locale = QLocale());

// The rate the rate box holds when the window opens; shown in the PC's
// number form like every other number (0.17 or 0,17).
inline constexpr double kStartEnergyRate = 0.17;

// The energy rate typed into the rate box: the number at its start, with "."
// or the locale's decimal separator as the decimal point; 0 when the text
// does not start with a number.
double energyRate(const QString& text, const core::NumLocale& loc = core::numLocale());

} // namespace zb::link

using namespace zb;
