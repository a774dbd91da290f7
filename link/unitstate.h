#pragma once
// What the program knows of the connected unit: identity, wiring, readings,
// counters and settings. Owned by the main window; written by the link's
// queries and commands. (Fields are added as the queries that fill them are built.)
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// POSIX declares a function ::link (unistd.h, which the standard library and
// Qt pull in), so a namespace of that name cannot live at global scope. The
// link layer is zb::link; the using-directive below lets callers write link::X.
// Open it in other files as `namespace zb::link {`.
namespace zb::link {

// One row of the second family's event table.
struct NuEventRow {
    int number = 0;        // row number 1..60
    QString text;          // event text (dictionary name of the event code)
    int code = 0;          // event code (1, 4, 8 or 32)
    int days = 0, hours = 0, minutes = 0, seconds = 0; // interval since the previous event
    QString time;          // local "MM/DD/YY hh:mm:ss"; empty until first set
};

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

    // Thresholds in volts (getThresholds, importPIC); overload record point
    // as the unit gives it (0 on the second family).
    int16_t uvCutoff = 0, uvRecord = 0, uvRestore = 0, ovRestore = 0, ovRecord = 0, ovCutoff = 0;
    int overloadRecord = 0;

    // Polling state of the multimeter cycle.
    int nuPollCount = 0;             // 0..4, second family: memory image on 0
    bool clearCountsRequest = false; // set by the "Clear?" confirmations,
    bool clearEnergyRequest = false; // cleared once the clear command succeeded
    // A cycle that a person's waiting input ended at a command boundary
    // leaves the rest to the next one (measurements.h): the step that one
    // begins with, and the second family's average in progress (the command
    // sampled, 'v' or 'p', or 0; the samples taken and their sum), which the
    // next reading of that command goes on with.
    // The second family's memory image may be left so once (its reply left
    // on the line); the next read of it is made whole, so the counts come.
    int cycleStep = 0;
    char nuSampling = 0;
    int nuSamplesTaken = 0;
    double nuSampleSum = 0;
    bool nuImageLeft = false;
    void restartCycle() {
        nuPollCount = 0;
        cycleStep = 0;
        nuImageLeft = false;
        nuSampling = 0;
        nuSamplesTaken = 0;
        nuSampleSum = 0;
    }

    // Second family memory image (importPIC): image byte k as two upper-case
    // hexadecimal digits; empty entries until the first read.
    QStringList nuMemoryBytes;
    // nuEventTable: 60 rows, oldest event first; only the first nuEventRows
    // rows belong to the last read, the others keep what an earlier read left.
    std::array<NuEventRow, 60> nuEventTable{};
    int nuEventRows = 0;             // rows decoded by the last importPIC
    // The last device image as received (one byte per character).
    QByteArray rawData;
};

} // namespace zb::link

using namespace zb;
