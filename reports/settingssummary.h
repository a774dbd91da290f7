#pragma once
// The settings summary (.txt): the unit's identity, its voltage thresholds
// and, for the first family, the overload record point and the feature
// switches, as the settings view shows them.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "reports/savecommon.h"

namespace reports {

struct SettingsSummaryInput {
    int deviceModel = 0;
    Identity id;
    // Thresholds in volts.
    int16_t ovCutoff = 0, ovRecord = 0, ovRestore = 0, uvRestore = 0, uvRecord = 0, uvCutoff = 0;
    // First family: the settings view's controls.
    double overloadRecord = 0;        // OLreNumEdit's value (amperes)
    bool autoTx = false;              // enableAutoTXbtn pressed
    QString internalChartOnText;      // startInternalCMbtn's pressed caption
    bool gndDetect = false;           // enableGndBtn
    bool olShutdown = false;          // enableOLcoBtn
    bool powerFailHold = false;       // enablePowerFailHoldBtn
    // Second family: the wiring button.
    bool wiringShown = false;         // YorCTbutton visible
    bool wiringWye = false;           // YorCTbutton pressed
};

// The file's lines (19 for the first family, 14 or 15 for the second).
QStringList settingsSummaryLines(const SettingsSummaryInput& in, const link::SystemTime& now,
                                 const core::NumLocale& loc = core::numLocale(),
                                 const core::Dictionary& dict = core::dictionary());

// saveSettingsSummary: "<userId> <156> <stamp>.txt"; the name chosen is
// taken as it is.
SaveResult saveSettingsSummary(const SettingsSummaryInput& in);

} // namespace reports
