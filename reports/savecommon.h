#pragma once
// What every data file writer shares: the identity header of the table files
// (fileHeader), the raw image file (rawDataFile), the date-and-time texts,
// default file names with their date stamp, the dot rule for numbers, and
// the save sequence (dialog on the Desktop, overwrite prompt, atomic write,
// the failure message).
//
// The texts and bytes are functions of plain data and of a clock reading
// passed in, so tests pin the clock and compare bytes. The save sequence
// talks to the user only through the UI port (platform::ui()).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/atomicfile.h"
#include "core/dictionary.h"
#include "core/numfmt.h"
#include "link/datetime.h"

namespace reports {

// The unit's identity as the files name it.
struct Identity {
    QString userId;
    QString firmwareVersion;
    QString chipId;
    int voltageRating = 0;
};

// The software version the files state.
inline constexpr const char* kSoftwareVersion = "4.4";

// The local date and time now (the link's clock, so tests pin it).
link::SystemTime localNow();

// "MM/dd/yyyy HH:mm:ss" with "/" and ":" whatever the locale, so the
// program reads back what it writes.
QString dateTimeText(const link::SystemTime& t);
// The date stamp of default names: "MM-dd-yyyy HH.mm.ss".
QString dateStamp(const link::SystemTime& t);

// A name part with the characters removed that cannot stand in a file name
// on the systems the files travel to (/ \ : * ? " < > | and control codes).
QString fileNameSafe(const QString& part);
// Default file name: the words (each made safe, empty ones left out) joined
// by single blanks, a blank, the date stamp, then the extension (".csv").
QString defaultFileName(const QStringList& words, const link::SystemTime& t, const QString& ext);

// A number in the PC's general form with every "," made "." (the dot rule
// of the table files).
QString dotGeneral(double v, const core::NumLocale& loc = core::numLocale());
// A number by a digit pattern, then the dot rule.
QString dotPattern(double v, QStringView pattern, const core::NumLocale& loc = core::numLocale());

// The six identification lines that begin every table file: date and time,
// "ID: " and the user ID (each control character shown as a blank), then entries 22, 199, 23 and 136 each followed by
// ": " and the firmware version, "4.4", the chip ID and the rating.
QStringList fileHeader(const Identity& id, const link::SystemTime& now,
                       const core::Dictionary& dict = core::dictionary());

// The kinds of raw image file and their kind lines.
enum class RawKind { Scope, TimeStamp, History, ChartMemory };
QString rawKindLine(RawKind kind);

// The raw image file: six identity lines with fixed English labels, the
// kind line, the kind's own lines, an empty line, then the image bytes
// unchanged and one CR LF; the user ID as in fileHeader. Refused (nullopt,
// reason in *error) when the file would not read back as written: a firmware
// or chip text that would break the header's lines, an identity text found
// in place of a later label, or an image that the kind's reader would not
// take.
std::optional<QByteArray> rawDataFile(RawKind kind, const Identity& id, const link::SystemTime& now,
                                      const QStringList& kindLines, const QByteArray& image,
                                      QString* error = nullptr);

// The message shown when a raw file is refused.
QString rawRefusedText(const QString& why);

// Lines as Windows-1252 text, each ended by CR LF.
QByteArray ansiLines(const QStringList& lines);

// ---------------------------------------------------------------------
// The save sequence
// ---------------------------------------------------------------------

// What a writer asks of the save dialog.
struct SaveTarget {
    QStringList nameWords;     // default name words (before the date stamp)
    QString extension;         // ".csv", ".dat", ".txt", ".pdf"
    QString filter;            // the dialog's filter, Qt form: "Comma-Separated (*.csv)"
    bool overwritePrompt = true;  // false for raw .dat files
};

enum class SaveResult { Saved, Cancelled, Failed };

// The save dialog on the Desktop (the program folder when there is none)
// with the default name, then the overwrite prompt (entries 48 and 49) when
// asked for and anything exists at the chosen path, hidden files included.
// nullopt when the user cancelled either. A path that cannot be examined
// shows the failure message and gives nullopt with *failed set.
std::optional<QString> chooseSavePath(const SaveTarget& target, const link::SystemTime& now,
                                      bool* failed = nullptr);

// Writes the bytes atomically (a temporary file renamed over the target, so
// a failed write leaves any file there as it was); on failure shows the
// failure message (saveFailedSub) and returns false.
bool writeSavedFile(const QString& path, const QByteArray& bytes);

// The one message of a save that failed, with the writer's reason: entry 47
// and the reason; a file that another writer (an export) held for longer
// than the wait is said as such instead (lockHeldText), since neither the
// folder nor the disk is at fault.
void saveFailedSub(const QString& reason);
QString lockHeldText(const core::LockHolder& held);

// The whole sequence for writers whose content does not depend on the path:
// choose the path, build the bytes, write. A builder that gives nullopt
// refuses the save (its message already shown).
SaveResult saveWith(const SaveTarget& target, const link::SystemTime& now,
                    const std::function<std::optional<QByteArray>()>& build);

// The raw branch of a writer: the raw file is built first (a file that would
// not read back is refused with rawRefusedText before any dialog), then the
// save sequence with the name "<entry 30> <words> <stamp>.dat", the filter
// "Data (*.dat)" and no overwrite prompt.
SaveResult saveRawDataFile(RawKind kind, const QStringList& nameWords, const Identity& id,
                           const QStringList& kindLines, const QByteArray& image);

} // namespace reports
