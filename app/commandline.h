#pragma once
// The start-up decision on the command line. It is taken after config.txt
// and the dictionary are loaded:
//   "expert" (any letter case, as a whole)  -> EndNow: exit 0, no window
//   any other non-empty command line        -> Export: run the command-line
//                                              export, exit with its code, no window
//   empty                                    -> Window
//
// main() in short:
//   QApplication app(argc, argv);
//   const QString line = app::commandLineText(app.arguments());
//   const auto decision = app::decideStart(line);
//   if (decision == Window) platform::setUi(&qtUi);   // else the console port stays
//   ... loadConfig, then app::startupDictionary(...) (exit 1 on failure) ...
//   if (decision != Window) return app::runWithoutWindow(decision, line, exporter);
//   ... build and show Main ...
#include <QString>
#include <QStringList>
#include <functional>

namespace app {

enum class StartDecision { Window, EndNow, Export };

// The command line as one text: the arguments after the program's name,
// joined by single blanks.
QString commandLineText(const QStringList& argumentsWithProgram);

StartDecision decideStart(const QString& commandLine);

// The command-line export: takes the command line, returns the process exit
// code (0 on success, non-zero with a message on stderr on failure).
using ExportRunner = std::function<int(const QString& commandLine)>;

// What main() does for EndNow and Export: EndNow gives 0; Export runs the
// exporter (the window's load gives reports::commandLineExport) and gives its
// code, or, without one, prints one line on stderr and gives 2. Never shows a
// window.
int runWithoutWindow(StartDecision decision, const QString& commandLine,
                     const ExportRunner& exporter = {});

} // namespace app
