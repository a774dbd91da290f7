#pragma once
// What every device query and setting command works on: the link's exchange,
// the unit's state and the window side. Plus the small helpers they share.
#include <QByteArray>
#include <QString>

#include "link/deviceview.h"
#include "link/link.h"
#include "link/unitstate.h"

namespace zb::link {

struct Device {
    Link& link;
    UnitState& unit;
    DeviceView& view;
};

// Firmware versions compare as plain text by character code; "at or above"
// a threshold is equal or greater in that order.
bool versionAtOrAbove(const QString& version, const QString& threshold);

// Dictionary entry k.
QString dict(int k);

// One write through the link's buffer; true when every byte went out.
bool writePiece(Link& link, const QByteArray& bytes);

// The query framing that keeps the whole reply: clear timedOut, flush, write
// the command (a short write fails), arm Timer1 for intervalMs, then collect
// (Link::collect) until at least n characters have arrived. Fails on a read
// error or hang-up, a time-out, a watchdog found disarmed or when the program
// is closing. Timer1 is off on every way out.
bool exchangeAll(Link& link, const QByteArray& command, int n, int intervalMs, QByteArray& reply);

} // namespace zb::link

using namespace zb;
