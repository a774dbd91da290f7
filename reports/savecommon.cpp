/*
 * Builds the texts and bytes that the data file writers share, and runs the save sequence. The
 * text helpers depend only on their inputs and a SystemTime, so one clock reading gives one
 * header, stamp and default name. rawDataFile puts the raw image file together, then reads its own
 * identity lines back as the raw readers do, and refuses any file whose values would not come
 * back. The save sequence picks the path, runs the caller's builder, then writes atomically.
 * Failures reach the user through saveFailedSub, while cancellations stay silent.
 */
#include "reports/savecommon.h"

#include "core/cp1252.h"
#include "core/paths.h"
#include "link/connection.h"
#include "platform/uiport.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace reports {

namespace {

// Zero-padded fields: two(7) gives "07" and four(987) gives "0987". Wider values are not cut, so
// two(123) gives "123".
QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
QString four(int v) { return QStringLiteral("%1").arg(v, 4, 10, QLatin1Char('0')); }

const QString kCrLf = QStringLiteral("\r\n");

// The fixed labels of the raw file, and the widths the raw readers take
// after them.
struct RawLabel {
    const char* label;
    int width;
};
// The width is how many characters readBack keeps after each label: a 12-character user ID reads
// back as its first 10.
constexpr RawLabel kIdLabel{"ID: ", 10};
constexpr RawLabel kFirmwareLabel{"Firmware Version: ", 5};
constexpr RawLabel kChipLabel{"Chip ID: ", 8};
constexpr RawLabel kRatingLabel{"Voltage Rating: ", 3};

// The text after a label up to the line end, as a reader finds it: the
// first occurrence at or after `from`, as written, capped at the label's width.
QString readBack(const QByteArray& file, const RawLabel& l, qsizetype from, qsizetype* at) {
    // The label is searched without its trailing blank, and one blank after it is skipped below,
    // so a value's further leading blanks are kept.
    const QByteArray label = QByteArray(l.label).trimmed();   // "ID:", "Chip ID:" ...
    // indexOf takes the first match anywhere at or after from, even inside an earlier line's
    // value.
    const qsizetype p = file.indexOf(label, from);
    if (at) *at = p;
    if (p < 0) return {};
    qsizetype start = p + label.size();
    if (start < file.size() && file[start] == ' ') ++start;
    qsizetype end = start;
    while (end < file.size() && file[end] != '\r' && file[end] != '\n') ++end;
    // Decoded from Windows-1252 first, then capped at the label's width.
    return core::fromCp1252(file.mid(start, end - start)).left(l.width);
}

bool hasLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

} // namespace

link::SystemTime localNow() { return link::wallClock().localNow(); }

QString dateTimeText(const link::SystemTime& t) {
    return two(t.month) + QLatin1Char('/') + two(t.day) + QLatin1Char('/') + four(t.year) +
           QLatin1Char(' ') + two(t.hour) + QLatin1Char(':') + two(t.minute) + QLatin1Char(':') +
           two(t.second);
}

// Uses "-" and "." because fileNameSafe would strip "/" and ":" from a name.
QString dateStamp(const link::SystemTime& t) {
    return two(t.month) + QLatin1Char('-') + two(t.day) + QLatin1Char('-') + four(t.year) +
           QLatin1Char(' ') + two(t.hour) + QLatin1Char('.') + two(t.minute) + QLatin1Char('.') +
           two(t.second);
}

// Drops code points below 32, 127 and the nine listed characters, then trims. For example, "  a/b
// " gives "ab".
QString fileNameSafe(const QString& part) {
    static const QString kBad = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(part.size());
    for (QChar c : part)
        if (c.unicode() >= 32 && c.unicode() != 127 && !kBad.contains(c)) out += c;
    return out.trimmed();
}

// Each word is made safe and empty ones are dropped: {"Scope", "", "x:"} gives "Scope x", then a
// blank, the stamp and ext.
QString defaultFileName(const QStringList& words, const link::SystemTime& t, const QString& ext) {
    QStringList parts;
    for (const QString& w : words) {
        const QString safe = fileNameSafe(w);
        if (!safe.isEmpty()) parts << safe;
    }
    parts << dateStamp(t);
    return parts.join(QLatin1Char(' ')) + ext;
}

QString dotGeneral(double v, const core::NumLocale& loc) {
    return core::dotRule(core::formatGeneral(v, loc));
}

QString dotPattern(double v, QStringView pattern, const core::NumLocale& loc) {
    return core::dotRule(core::formatNumber(v, pattern, loc));
}

// Apart from "ID: ", the labels come from the dictionary here, and the texts are not checked for
// line breaks.
QStringList fileHeader(const Identity& id, const link::SystemTime& now, const core::Dictionary& dict) {
    const QString sep = QStringLiteral(": ");
    return {dateTimeText(now),
            QStringLiteral("ID: ") + core::controlsBlanked(id.userId),
            dict.text(22) + sep + id.firmwareVersion,
            dict.text(199) + sep + QLatin1String(kSoftwareVersion),
            dict.text(23) + sep + id.chipId,
            dict.text(136) + sep + QString::number(id.voltageRating)};
}

// An enum value outside the four cases gives an empty kind line.
QString rawKindLine(RawKind kind) {
    switch (kind) {
    case RawKind::Scope: return QStringLiteral("Scope");
    case RawKind::TimeStamp: return QStringLiteral("Time Stamp");
    case RawKind::History: return QStringLiteral("History");
    case RawKind::ChartMemory: return QStringLiteral("Internal Chart Data");
    }
    return {};
}

std::optional<QByteArray> rawDataFile(RawKind kind, const Identity& id, const link::SystemTime& now,
                                      const QStringList& kindLines, const QByteArray& image,
                                      QString* error) {
    // Sets *error when one was given and yields nullopt, so each refusal below is a single return.
    const auto refuse = [error](const QString& why) -> std::optional<QByteArray> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Texts that would break the header's line structure. The user ID shows
    // its control characters as blanks, as the table headers do.
    const QString userId = core::controlsBlanked(id.userId);
    for (const QString* s : {&id.firmwareVersion, &id.chipId})
        if (hasLineBreak(*s)) return refuse(QStringLiteral("an identity text holds a line break"));
    for (const QString& l : kindLines)
        if (hasLineBreak(l)) return refuse(QStringLiteral("a header line holds a line break"));

    // The labels are the same constants readBack searches for, so the check below looks for
    // exactly what was written.
    QStringList lines{dateTimeText(now),
                      QLatin1String(kIdLabel.label) + userId,
                      QLatin1String(kFirmwareLabel.label) + id.firmwareVersion,
                      QStringLiteral("Software Version: ") + QLatin1String(kSoftwareVersion),
                      QLatin1String(kChipLabel.label) + id.chipId,
                      QLatin1String(kRatingLabel.label) + QString::number(id.voltageRating),
                      rawKindLine(kind)};
    // ansiLines ends every line, the empty one included, with CR LF, so the image starts right
    // after the blank line.
    lines << kindLines << QString();
    QByteArray file = ansiLines(lines);
    // The image is appended as raw bytes, with no encoding or line-end handling.
    file += image;
    file += "\r\n";

    // Read it back the way the raw readers do.
    qsizetype idAt = -1, chipAt = -1;
    // The chip search starts at the ID label. A user ID holding "Chip ID: y" is found first, reads
    // back "y" in place of the chip ID, and the file is refused.
    const QString userBack = readBack(file, kIdLabel, 0, &idAt);
    const QString chipBack = readBack(file, kChipLabel, idAt < 0 ? 0 : idAt, &chipAt);
    const QString fwBack = readBack(file, kFirmwareLabel, 0, nullptr);
    const QString ratingBack = readBack(file, kRatingLabel, 0, nullptr);
    // Each value is compared capped at its width, so a firmware text longer than 5 characters
    // passes when its first 5 come back.
    if (userBack != userId.left(kIdLabel.width) || chipBack != id.chipId.left(kChipLabel.width) ||
        fwBack != id.firmwareVersion.left(kFirmwareLabel.width) ||
        ratingBack != QString::number(id.voltageRating).left(kRatingLabel.width))
        return refuse(QStringLiteral("the identity lines would not read back as written"));

    switch (kind) {
    case RawKind::TimeStamp:
        // The event log reader takes an 8196-byte image in a file of 8000 to 9000 bytes.
        if (image.size() != 8196 || file.size() < 8000 || file.size() > 9000)
            return refuse(QStringLiteral("the event log image is %1 bytes, not 8196").arg(image.size()));
        break;
    case RawKind::History:
        if (image.size() != 110599)
            return refuse(QStringLiteral("the history image is %1 bytes, not 110599").arg(image.size()));
        break;
    case RawKind::Scope:
    // These kinds take an image of any size.
    case RawKind::ChartMemory:
        break;
    }
    return file;
}

QString rawRefusedText(const QString& why) {
    return QStringLiteral("The raw data file was not saved: the program could not open it again (") +
           why + QStringLiteral(").");
}

QByteArray ansiLines(const QStringList& lines) { return core::joinAnsiLines(lines); }

// ---------------------------------------------------------------------
// The save sequence
// ---------------------------------------------------------------------

std::optional<QString> chooseSavePath(const SaveTarget& target, const link::SystemTime& now,
                                      bool* failed) {
    // Cleared first, so every nullopt without a failure means the user cancelled.
    if (failed) *failed = false;
    platform::UiPort& ui = platform::ui();
    QString folder = ui.desktopFolder();
    // With no desktop folder, the dialog opens in the program folder.
    if (folder.isEmpty()) folder = core::programFolder();
    const QString name = defaultFileName(target.nameWords, now, target.extension);
    const QString path = ui.saveFileDialog(core::dictionary().text(189), QDir(folder).filePath(name),
                                           target.filter);
    if (path.isEmpty()) return std::nullopt;   // cancelled: silent
    // Files saved with overwritePrompt off skip the existence check and the prompt.
    if (!target.overwritePrompt) return path;

    // Anything at the path counts, hidden files and dangling links included.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        const int err = errno;
        // Only ENOENT means nothing is there. Any other error, for example a folder that cannot be
        // searched, shows the failure message and sets *failed.
        if (err == ENOENT) return path;
        link::saveErrorSub(QStringLiteral("Cannot examine %1: %2").arg(path, qt_error_string(err)));
        if (failed) *failed = true;
        return std::nullopt;
    }
    const core::Dictionary& dict = core::dictionary();
    // Declining the prompt leaves *failed false, so saveWith reports Cancelled.
    if (!ui.askOkCancel(dict.text(48), dict.text(49))) return std::nullopt;
    return path;
}

QString lockHeldText(const core::LockHolder& held) {
    return QStringLiteral("The file was not saved: %1 is being written by %2. Try again once it has finished.")
        .arg(held.file, held.holder);
}

void saveFailedSub(const QString& reason) {
    // A reason from which lockHolderIn gets a holder gives the lock message; any other reason
    // gives the general failure message.
    if (const std::optional<core::LockHolder> held = core::lockHolderIn(reason))
        platform::ui().message(lockHeldText(*held));
    else
        link::saveErrorSub(reason);
}

bool writeSavedFile(const QString& path, const QByteArray& bytes) {
    QString error;
    if (core::writeFileAtomic(path, bytes, &error)) return true;
    saveFailedSub(error);
    return false;
}

SaveResult saveWith(const SaveTarget& target, const link::SystemTime& now,
                    const std::function<std::optional<QByteArray>()>& build) {
    bool failed = false;
    const std::optional<QString> path = chooseSavePath(target, now, &failed);
    // The failed flag tells a path that could not be examined (Failed) from a dialog or prompt the
    // user cancelled (Cancelled).
    if (!path) return failed ? SaveResult::Failed : SaveResult::Cancelled;
    // The builder runs only after a path is chosen, so a cancelled save builds nothing.
    const std::optional<QByteArray> bytes = build();
    if (!bytes) return SaveResult::Failed;
    return writeSavedFile(*path, *bytes) ? SaveResult::Saved : SaveResult::Failed;
}

SaveResult saveRawDataFile(RawKind kind, const QStringList& nameWords, const Identity& id,
                           const QStringList& kindLines, const QByteArray& image) {
    const link::SystemTime now = localNow();
    QString why;
    // The raw file is built and checked before any dialog, so a refused file never asks the user
    // for a path.
    const std::optional<QByteArray> bytes = rawDataFile(kind, id, now, kindLines, image, &why);
    if (!bytes) {
        platform::ui().message(rawRefusedText(why));
        return SaveResult::Failed;
    }
    // The default name starts with entry 30 before the caller's words. overwritePrompt is false.
    const SaveTarget target{QStringList{core::dictionary().text(30)} + nameWords, QStringLiteral(".dat"),
                            QStringLiteral("Data (*.dat)"), false};
    // The builder hands back the bytes already built, which are never nullopt here because of the
    // check above.
    return saveWith(target, now, [&bytes]() { return bytes; });
}

} // namespace reports
