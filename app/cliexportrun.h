#pragma once
// The command-line export as the program runs it (reports/cliexport.h says
// what it writes and its exit codes). main() runs it before any widget
// exists, on a QCoreApplication: no window, no fonts, no display.
#include <QStringList>

namespace app {

// Reads config.txt and the dictionary, then connects over a link of its own
// whose window side shows nothing, downloads the event log of either
// family, takes one measurement cycle, writes the file and releases the
// link. The exit code; a failure prints one line on stderr.
int runHeadlessExport(const QStringList& args);

} // namespace app
