#pragma once
// The command-line export: `zbdt /o FILE [-t] [-m] [-c] [-a]` connects to the
// unit, downloads its event log, takes one measurement cycle, writes (or
// appends to) the text file and releases the link, without a window. The
// file name is the whole argument after "/o"; options are the later
// arguments, each a whole word in any letter case. Without -t, -m or -c all
// three sections are written. Exit status 0 on success; otherwise one line
// on stderr and nothing written: no unit, a port missing or busy, a file
// that cannot be written. An existing file never loses its content.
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
};

// The arguments after the program's name. nullopt with *error when there is
// no "/o", no file name after it, or a later argument that is no option.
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
};

struct ExportResult {
    int exitCode = 0;
    QString message; // the one line for stderr on failure
};

ExportResult commandLineExport(const QStringList& args, link::UnitState& unit, const ExportServices& s);

} // namespace reports
