#pragma once
// "The tool wrote nothing to the unit", checked on the simulated unit's own
// logs without waiting on the clock: a marker byte that begins no command of
// either family is written through the tool's port after the action, and the
// unit is waited for until it has read it. The line keeps its order, so every
// byte the tool wrote before has been read by then; the check fails when any
// of them made a command or was a stray byte.
// Needs zb_link and zb_unitsim.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "link/modcomm.h"
#include "tools/unitsim/unitsim.h"

namespace testutil {

inline constexpr char kLineMarker = '\x01';

inline std::string hexBytes(const std::string& bytes) {
    std::string out;
    char num[4];
    for (unsigned char b : bytes) {
        std::snprintf(num, sizeof num, "%02X ", b);
        out += num;
    }
    return out;
}

// `port` is the tool's port to the unit. When the tool does not hold it open,
// it is opened for the marker at the unit's rate and closed again. The unit's
// logs count from its last clearLog().
inline ::testing::AssertionResult wroteNothing(unitsim::Simulator& sim, int port) {
    const bool opened = !link::commIsOpen(port);
    if (opened) {
        const char* rate = sim.family() == unitsim::Family::NU ? "9600" : "115200";
        const QString settings = QStringLiteral("baud=%1 parity=N data=8 stop=1").arg(QLatin1String(rate));
        if (link::CommOpen(port, QStringLiteral("COM%1").arg(port), settings) != 0) {
            link::CommClose(port);
            return ::testing::AssertionFailure() << "COM" << port << " cannot be opened for the marker";
        }
    }
    const bool written = link::CommWrite(port, QByteArray(1, kLineMarker)) == 1;
    if (opened) link::CommClose(port);
    if (!written) return ::testing::AssertionFailure() << "the marker could not be written";
    const bool seen = sim.waitForUnknownTail(std::string(1, kLineMarker), 10000);
    std::string commands;
    for (const unitsim::CommandRecord& c : sim.commands()) commands += "[" + c.command + hexBytes(c.args) + "]";
    const std::string stray = sim.unknownBytes();
    if (seen && commands.empty() && stray == std::string(1, kLineMarker)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (seen ? "" : "the marker never arrived; ") << "commands: " << commands
                                         << " unknown bytes: " << hexBytes(stray);
}

} // namespace testutil
