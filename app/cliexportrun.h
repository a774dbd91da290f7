#pragma once
// The command-line export as the program runs it (reports/cliexport.h says
// what it writes and its exit codes). main() runs it before any widget
// exists, on a QCoreApplication: no window, no fonts, no display.
#include <QStringList>
#include <functional>

#include "core/datatables.h"
#include "link/connection.h"

namespace app {

// Reads config.txt and the dictionary, then connects over a link of its own
// whose window side shows nothing, downloads the event log of either
// family, takes one measurement cycle, writes the file and releases the
// link. The exit code; a failure prints one line on stderr.
int runHeadlessExport(const QStringList& args);

// The export over a connection that is not open yet: `checkCable` is the
// cable driver check the first family's download runs first; `download`,
// when given, replaces the event-log download. The exit code; a failure
// prints one line on stderr.
int exportOver(const QStringList& args, link::Link& link, link::UnitState& unit, link::Connection& conn,
               const std::function<bool()>& checkCable,
               const std::function<bool(core::DataTable&)>& download);

} // namespace app
