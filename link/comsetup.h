#pragma once
// The COM setup view's work: finding the port of the unit, preparing the
// USB-serial cable's driver settings and storing the port number.
#include "link/connection.h"
#include "link/deviceview.h"
#include "platform/cablestore.h"

namespace zb::link {

// Press of saveComBtn: COMlbl takes the port number of comNumEdit and
// config.txt is rewritten. comPort itself is not changed.
void saveComBtn(DeviceView& view);

// Release of detectComBtn: tries ports 1..lastPort, each at 115200 baud with
// the first family's probe and then at 9600 baud with the second's. True when
// a unit answered: comNumEdit shows its port, the link's comPort and the unit's
// deviceModel are the port and family found, and the port is closed again.
// Each port that opens is first let fall quiet (Connection::waitForQuietLine);
// one still sending is passed over and named in the message that no unit was
// found. Does nothing (false) while the link is open.
bool detectComPort(Connection& c, DeviceView& view, int lastPort = 256);

// Release of configComBtn: writes the latency timer (2) and configuration
// bytes 2 and 3 (63) of every cable device and checks that they read back.
// True when every cable device took them; otherwise dictionary entry 44 is
// shown. Any failure on the way is a failure, also after a device passed.
bool configureCable(platform::CableStore& store, DeviceView& view);

// True when at least one cable device exists and every one has both
// settings. A port that is not such a cable passes. Changes nothing.
bool checkCOMsettings(platform::CableStore& store, const QString& portDevicePath);

// The udev rule that sets the cable's latency timer (and its group) when the
// cable is plugged in; README.md, "Serial ports on Linux", says how to install it.
inline constexpr const char* kCableRule = "packaging/60-zbdt-usb-serial.rules";

// What to do when a cable's latency timer is wrong and this user may not
// change it: a paragraph that names each such device and the udev rule, to go
// below the failed check's message. Empty when every cable's timer is right or
// can be set here (Configure Cable then does it), or nothing can be read.
QString cableCheckAdvice(platform::CableStore& store);

} // namespace zb::link

using namespace zb;
