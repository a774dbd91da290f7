#pragma once
// The scope's data files: the table of the last frame (time, voltage,
// current, power) and, in Raw mode, the frame as the unit sent it in a raw
// image file whose header records the frame's mode, time base and scales.
// Neither file is read back by the program.
#include <QByteArray>
#include <QVector>
#include <optional>

#include "reports/savecommon.h"

namespace reports {

// The scope's last capture as the scope view keeps it.
struct ScopeCapture {
    QVector<double> volts, amps, watts;  // same length; empty: no frame yet
    int mode = 0;                        // the mode the frame was taken in
    float timeBase = 1;                  // the time-base factor it was taken with
    float voltsPerDiv = 100, ampsPerDiv = 4, wattsPerDiv = 400;
    QByteArray rawData;                  // the frame as received; empty when none
};

// Seconds between samples: 1/4020, 1/3540 or 1/2400 for modes 1, 2, 3
// (whatever the time base); 0 for any other mode.
double scopeTimeStep(int mode);

// The table: fileHeader, the title line (entries 121 and 124), the column
// line (entries 56, 139, 140, 141), then one row per sample: the time, the
// voltage, the current and the power in the general form with the dot rule.
QByteArray scopeCsvFile(const ScopeCapture& cap, const Identity& id, const link::SystemTime& now,
                        const core::NumLocale& loc = core::numLocale(),
                        const core::Dictionary& dict = core::dictionary());

// The five lines of the raw file after its kind line.
QStringList scopeKindLines(const ScopeCapture& cap, const core::NumLocale& loc = core::numLocale());

// The raw file: kind "Scope" with the lines "Mode: ", "X Scale: ",
// "CH1 Scale: ", "CH2 Scale: ", "CH3 Scale: " (scales in the PC's own
// number form), then the frame.
std::optional<QByteArray> scopeRawFile(const ScopeCapture& cap, const Identity& id,
                                       const link::SystemTime& now,
                                       const core::NumLocale& loc = core::numLocale(),
                                       QString* error = nullptr);

// saveScopeData: the save sequence with the scope's names and contents.
SaveResult saveScopeData(const ScopeCapture& cap, const Identity& id, bool raw);

} // namespace reports
