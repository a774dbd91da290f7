#pragma once
// The setting commands of both model families. Each returns true when the
// unit acknowledged (or at once for commands that read no acknowledgement)
// and shows nothing: the caller decides what a failure means.
#include <optional>

#include "link/device.h"

namespace zb::link {

// Reads the seven threshold editors of the view.
bool setThresholds(Device& d);
// Reads the view's user ID text; one the unit cannot keep as it stands (more
// than ten characters, or one outside its code page) is not sent (false).
bool setUserID(Device& d);
bool setEnableAutoTX(Device& d, bool on);
// true = Wye, false = center tap (second family only; the first sends nothing).
bool setYorCT(Device& d, bool wye);
bool setStartInternalCM(Device& d);
bool setEnableGndDetect(Device& d, bool on);
bool setEnableOLshutdown(Device& d, bool on);
bool setEnablePowerFailHold(Device& d, bool on);
// Reads the view's clock editor (local time) and sends it as UTC; the editor
// itself stays in local time. A time the unit's clock cannot keep is not sent
// (false).
bool setTime(Device& d);
bool setOutletsOn(Device& d);
bool setOutletsOff(Device& d);
bool setOutletsCyc(Device& d);
bool setClrPDCounts(Device& d);
bool setClrEU(Device& d);
bool setClrTSdata(Device& d);
bool setClrHistData(Device& d);

// Wire encodings (pure).
// First family threshold byte: volts on a 120 V scale, halves to even.
int thresholdToWire(double volts, int voltageRating);
// Second family code bytes A (over-/under-voltage shutdown) and B (record
// points); nullopt for a value the unit's tables do not list.
std::optional<uint8_t> nuShutdownCode(double ovShutdown, double uvShutdown);
std::optional<uint8_t> nuRecordCode(double ovRecord, double uvRecord);
// The seven clock bytes (hour, minute, second, month, day, year as packed BCD,
// then the weekday 0 = Sunday) for a serial day number in UTC.
QByteArray clockBytes(double utcSerial);
// Whether the unit's clock, which keeps a two-digit year, holds a serial day
// number in UTC (to the second): 2000-01-01 00:00:00 to 2099-12-31 23:59:59.
bool unitClockHolds(double utcSerial);

} // namespace zb::link

using namespace zb;
