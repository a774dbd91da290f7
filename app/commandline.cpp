/*
 * Joins the arguments into one command-line text and picks the start mode from it: empty opens the
 * window, "expert" in any letter case ends at once, and anything else exports. runWithoutWindow
 * turns that choice into an exit code.
 */
#include "app/commandline.h"

#include <cstdio>

namespace app {

QString commandLineText(const QStringList& argumentsWithProgram) {
    return argumentsWithProgram.mid(1).join(QLatin1Char(' '));
}

StartDecision decideStart(const QString& commandLine) {
    if (commandLine.isEmpty()) return StartDecision::Window;
    if (commandLine.compare(QLatin1String("expert"), Qt::CaseInsensitive) == 0)
        return StartDecision::EndNow;
    return StartDecision::Export;
}

int runWithoutWindow(StartDecision decision, const QString& commandLine,
                     const ExportRunner& exporter) {
    switch (decision) {
    case StartDecision::Window:
    case StartDecision::EndNow:
        return 0;
    case StartDecision::Export:
        if (exporter) return exporter(commandLine);
        std::fputs("zbdt: export failed: it could not be started; nothing was written.\n", stderr);
        return 2;
    }
    // Reached only by a value outside the three enumerators, which gets the failed-export code.
    return 2;
}

} // namespace app
