#pragma once
// The live readings of both model families and the multimeter's polling
// cycle. Each reading queries the unit, decodes and scales the reply, stores
// the value in its field of UnitState and shows it on its meter by the
// display rules (also while the multimeter view is hidden). A reading that
// fails changes neither its field nor its meter unless said otherwise.
#include "link/device.h"

namespace zb::link {

// One polling cycle of the multimeter. True when it completed, and also when
// a step failed after the multimeter view had been left. A person's input
// waiting for the cycle (commInputWaiting) ends it at its next command
// boundary, once it has made one command: the readings it took are shown,
// the result is true, and the next cycle goes on with the rest (the step in
// UnitState::cycleStep, a second-family average with the samples taken).
bool getMeasurements(Device& d);

// First family readings.
bool getVLNrms(Device& d);
bool getIrms(Device& d);
bool getPavg(Device& d);
bool getVNGrms(Device& d);
bool getFrequency(Device& d);
bool getPF(Device& d);
bool getCF(Device& d);
// The seven event counters ("g_" only from firmware 1.GB0 on).
bool getPDevents(Device& d);
// Energy count with its start time and cost.
bool getEU(Device& d);

// Second family voltages: 50 one-character samples, averaged and calibrated.
// A person's input waiting ends the sampling at its next request: the result
// is true with nothing shown, the samples taken stay in UnitState
// (nuSampling) and the next reading of the same quantity goes on with them.
bool getVLGnu(Device& d);
bool getVNGnu(Device& d);

// The calibrations of the second family's averaged samples (pure).
// `average` is the mean of the "v" codes minus 48, or of the "p" codes.
double vlgCalibration(double average, int voltageRating, bool centerTap, bool fault20, bool faultRP);
double vngCalibration(double average, bool fault20, bool faultRP, double vlnRms);

// Shows a reading on its meter by the display rules.
void showReading(Device& d, Meter m, double value);
// Running percentages of the event-count slide (pointers 1..7 at [0..6]) and
// the count box texts, from the counts held in the unit state.
void showEventCounts(Device& d);

} // namespace zb::link

using namespace zb;
