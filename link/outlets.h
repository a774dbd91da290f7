#pragma once
// The outlet state of both model families, shown on the outlets view's three
// buttons (on/off, power cycle, fault), and the second family's fault flags.
#include "link/device.h"

namespace zb::link {

// First family: "gQ", the last reply character decides. False only when the
// command could not be written, no reply came in time, or a fault occurred.
bool getOutlets(Device& d);
// Second family: "s" after a 50 ms pause; the whole reply is searched.
bool getOutletsNU(Device& d);

} // namespace zb::link

using namespace zb;
