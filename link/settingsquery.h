#pragma once
// Reading the unit's settings into the settings view: clock, thresholds,
// clock battery and the feature switches.
#include "link/device.h"

namespace zb::link {

// "gR": the clock in local time into the clock editor, then Timer3 runs.
bool getTime(Device& d);
// First family: "gH" "gI" "gJ" "gM" "gL" "gK" and "gZ"; second: importPIC.
bool getThresholds(Device& d);
// "gY": battery percent and volts into EUlbl.
bool getBattery(Device& d);
bool getAutoTXstate(Device& d);
bool getInternalChartState(Device& d);
bool getGndDetectState(Device& d);
bool getOLcoState(Device& d);
bool getPowerFailHold(Device& d);

// Threshold byte on a 120 V scale to volts for a rating (halves to even).
int thresholdFromWire(int byte, int voltageRating);

} // namespace zb::link

using namespace zb;
