#pragma once
// What the program knows of the connected unit: identity, wiring, readings,
// counters and settings. Owned by the main window; written by the link's
// queries and commands. (Fields are added as the queries that fill them are built.)
#include <QByteArray>
#include <QString>
#include <cstdint>

// POSIX declares a function ::link (unistd.h, which the standard library and
// Qt pull in), so a namespace of that name cannot live at global scope. The
// link layer is zb::link; the using-directive below lets callers write link::X.
// Open it in other files as `namespace zb::link {`.
namespace zb::link {

struct UnitState {
    // Identity
    bool connected = false;
    int deviceModel = 0;          // 0 first family (TQ, 115200), 1 second (NU, 9600)
    int voltageRating = 120;      // 120 or 240
    QString firmwareVersion;
    QString chipId;
    QString userId;
    bool centerTap = false;       // second family wiring: true center tap, false Wye

    // Second family outlet fault flags
    bool outletFault20 = false;
    bool outletFaultRP = false;

    // Readings (single precision, last value of each quantity)
    float vlnRms = 0, iRms = 0, pAvg = 0, vngRms = 0, lineFrequency = 0;
    float powerFactor = 0, crestFactor = 0, energyKwh = 0;

    // Event counts
    int32_t powerOffCount = 0, uvCutoffCount = 0, uvRecordCount = 0, ovRecordCount = 0,
            ovCutoffCount = 0, surgeCount = 0, overloadCount = 0;
};

} // namespace zb::link

using namespace zb;
