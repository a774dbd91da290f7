#pragma once
// The command-line export: `zbdt /o FILE [-t] [-m] [-c] [-a]` connects to the
// unit, downloads its event log, takes one measurement cycle, writes (or
// appends to) the text file and releases the link, without a window. The
// file name is the whole argument after "/o"; options are the later
// arguments, each a whole word in any letter case, up to a second "/o".
// Other words after the file name are ignored, with one warning line on
// stderr naming them. Without -t, -m or -c all three sections are written.
// Exit status 0 on success; otherwise one line on stderr (after the warning,
// if any) and nothing written: 2 no "/o" or no file name, 3 a file that cannot be written, 4 no
// unit (a port missing or busy), 5 the unit failed during the export (the
// event-log download or the measurement cycle). An existing file never
// loses its content. Exports, appends and the window's saves of one file
// take turns (core::AtomicFile's lock, held from the read of an appended
// file to the rename): one that finds the file's lock held too long fails
// with 3, naming the file and the holder.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/datatables.h"
#include "link/unitstate.h"

namespace reports {

struct ExportOptions {
    QString file;
    bool events = false, append = false, measurements = false, counts = false;
    QStringList ignored;  // words after the file name that are no option
};

// The arguments after the program's name. nullopt with *error when there is
// no "/o" or no file name after it.
std::optional<ExportOptions> parseExportArguments(const QStringList& args, QString* error = nullptr);

// The identification lines every data file begins with.
QStringList exportHeaderLines(const link::UnitState& unit, const QDateTime& now);

// The text the export writes: header, sections and rows; when appending,
// the data rows alone.
QByteArray exportText(const ExportOptions& o, const link::UnitState& unit, const core::DataTable& ts,
                      const QDateTime& now, bool appending);

// What the export does on the unit; the program's window state fills these.
struct ExportServices {
    std::function<bool()> connect;                      // connectSub: true when identified
    std::function<void()> disconnect;                   // disconnectSub
    std::function<bool(core::DataTable& ts)> download;  // the event log into ts
    std::function<bool()> measure;                      // one measurement cycle
    std::function<QDateTime()> now;                     // empty: the PC's clock
    std::function<QString()> device;                    // the port's device, for messages
    std::function<QString()> linkError;                 // why the line failed, or empty
    std::function<QString()> noAnswer;                  // after a failed connect: where and how
                                                        // the unit was asked, or empty
};

struct ExportResult {
    int exitCode = 0;
    QString warning; // one line for stderr naming ignored words, or empty
    QString message; // the one line for stderr on failure
};

// The warning line for words that are no option.
QString ignoredWordsWarning(const QStringList& words);

ExportResult commandLineExport(const QStringList& args, link::UnitState& unit, const ExportServices& s);

} // namespace reports
