#include "app/config.h"

#include "core/cp1252.h"
#include "core/filenames.h"
#include "core/numfmt.h"
#include "core/paths.h"
#include "platform/fileexist.h"
#include "platform/serialport.h"
#include "platform/uiport.h"

#include <QFile>
#include <QList>

namespace app {

namespace {

// A config.txt is a few dozen bytes; anything past this is not one.
constexpr qint64 kMaxConfigBytes = 64LL * 1024 * 1024;

// The text before the first TAB (the whole line when it has none), without
// the blanks around it.
QString valueOf(const QByteArray& line) {
    const qsizetype tab = line.indexOf('\t');
    return core::fromCp1252(tab < 0 ? line : line.left(tab)).trimmed();
}

// A value as a note quotes it: on one line, whatever it holds.
QString quoted(const QString& value) { return QLatin1Char('"') + core::escapedName(value) + QLatin1Char('"'); }

// Lines 2 and 3: T/t true, F/f false; false for anything else (the flag
// then keeps its default).
bool readFlag(const QString& value, bool& flag) {
    if (value.isEmpty()) return false;
    const QChar c = value.at(0);
    if (c == 'T' || c == 't') flag = true;
    else if (c == 'F' || c == 'f') flag = false;
    else return false;
    return true;
}

// A language code is the stem of a dictionary file's name: not empty, of a
// length a file name can have, without control characters or folder
// separators. (A code that is well formed but names no dictionary is no
// fault of config.txt: the dictionary load says so.)
bool readableLanguageCode(const QString& code) {
    if (code.isEmpty() || code.size() > 100 || code == QLatin1String(".") || code == QLatin1String(".."))
        return false;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == u'/' || u == u'\\' || u == 0xFFFD)
            return false;
    }
    return true;
}

// "a", "a and b", "a, b and c".
QString joinedAnd(QStringList items) {
    if (items.size() < 2) return items.join(QString());
    const QString last = items.takeLast();
    return items.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

const char* const kComments[4] = {";COM Port", ";Banner Display Toggle",
                                  ";Perform COM Port Settings Check", ";Language"};

} // namespace

double comPortValue(const QString& text) {
    return core::leadingNumber(text, QLatin1Char('.'));
}

QString checkedComPortText(const QString& text) {
    const double v = comPortValue(text);
    if (!(v >= 1.0 && v <= 256.0)) return QStringLiteral("1");
    return text;
}

ConfigRead parseConfig(const QByteArray& bytes) {
    ConfigRead r;
    r.config = defaultConfig();
    r.status = ConfigStatus::Complete;

    // Only the first five lines matter; later ones are never split out.
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (lines.size() < 5 && start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        const bool last = nl < 0;
        if (last) nl = bytes.size();
        qsizetype end = nl;
        if (end > start && bytes[end - 1] == '\r') --end;
        lines.append(bytes.mid(start, end - start));
        start = nl + 1;
    }

    // Each value is read on its own; one that cannot be read keeps its
    // default and is noted, with the first reason.
    const Config defaults = defaultConfig();
    // The command line's notes quote each value it could not read and name
    // the defaults taken; one reason for several values is said once.
    QList<std::pair<QString, QStringList>> taken;
    auto notRead = [&](const char* setting, int n, const QString& value, const char* what, const QString& value0) {
        const QString where = QStringLiteral("line %1 of config.txt").arg(n);
        QString why, note;
        if (lines.isEmpty()) why = note = QStringLiteral("config.txt is empty");
        else if (n > lines.size()) why = note = QStringLiteral("config.txt has %1 of its four lines").arg(lines.size());
        else {
            why = where + QLatin1Char(' ') + QLatin1String(what);
            note = value.isEmpty() ? why : where + QStringLiteral(" (") + quoted(value) + QStringLiteral(") ") + QLatin1String(what);
        }
        r.status = ConfigStatus::Partial;
        if (r.error.isEmpty()) r.error = why;
        r.defaulted << QString::fromLatin1(setting);
        if (taken.isEmpty() || taken.last().first != note) taken.append({note, {}});
        taken.last().second << value0;
    };
    auto flagText = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };

    const QString com = lines.size() >= 1 ? valueOf(lines[0]) : QString();
    if (com.isEmpty()) {
        notRead("the COM port", 1, com, "is empty", QStringLiteral("COM port ") + defaults.comPortText);
    } else if (checkedComPortText(com) != com) {
        notRead("the COM port", 1, com, "is no COM port from 1 to 256", QStringLiteral("COM port ") + defaults.comPortText);
    } else {
        r.config.comPortText = com;
        // The number at its start is the port; anything after it is not
        // read, which the command line says.
        bool number = false;
        com.toDouble(&number);
        if (!number)
            r.notes << QStringLiteral("line 1 of config.txt (%1) is read as COM port %2")
                           .arg(quoted(com))
                           .arg(core::roundHalfEvenToInt(comPortValue(com)));
    }
    const QString banner = lines.size() >= 2 ? valueOf(lines[1]) : QString();
    if (!readFlag(banner, r.config.bannerShown))
        notRead("the banner setting", 2, banner, "is neither True nor False",
                QStringLiteral("banner display ") + flagText(defaults.bannerShown));
    const QString check = lines.size() >= 3 ? valueOf(lines[2]) : QString();
    if (!readFlag(check, r.config.performComCheck))
        notRead("the COM settings check", 3, check, "is neither True nor False",
                QStringLiteral("COM settings check ") + flagText(defaults.performComCheck));
    const QString language = lines.size() >= 4 ? valueOf(lines[3]) : QString();
    if (!readableLanguageCode(language))
        notRead("the language", 4, language, "names no language", QStringLiteral("language ") + defaults.languageCode);
    else
        r.config.languageCode = language;
    for (const auto& [note, values] : taken) r.notes << note + QStringLiteral(": ") + joinedAnd(values) + QStringLiteral(" taken");
    // The optional device path; one that is not a valid device path is
    // dropped.
    if (lines.size() >= 5) {
        const QString path = valueOf(lines[4]);
        if (platform::isValidComDevicePath(path)) r.config.comDevicePath = path;
    }
    return r;
}

QString configDefaultsText(const ConfigRead& r, const QString& path) {
    if (r.status != ConfigStatus::Partial && r.status != ConfigStatus::Unreadable) return {};
    QString what = QStringLiteral("every setting");
    if (r.status == ConfigStatus::Partial && !r.defaulted.isEmpty()) {
        what = joinedAnd(r.defaulted);
    }
    QString why = r.error;
    if (why.endsWith(QLatin1Char('.'))) why.chop(1);
    return QStringLiteral("The settings file config.txt (%1) could not be read in full: %2. The program "
                          "starts with the default for %3; config.txt will be rewritten when a setting "
                          "is next changed.")
        .arg(path, why, what);
}

QString configNotesLine(const ConfigRead& r, const QString& path) {
    if (r.notes.isEmpty()) return {};
    return QStringLiteral("zbdt: warning: config.txt (%1): %2")
        .arg(core::escapedName(path), r.notes.join(QStringLiteral("; ")));
}

ConfigRead loadConfigFrom(const QString& path) {
    ConfigRead r;
    const platform::FileRead file = platform::readRegularFile(path, kMaxConfigBytes);
    if (file.check == platform::FileCheck::Absent) {
        r.config = defaultConfig();
        r.status = ConfigStatus::Missing;
        return r;
    }
    if (file.check == platform::FileCheck::Error) {
        ConfigRead u;
        u.config = defaultConfig();
        u.status = ConfigStatus::Unreadable;
        u.error = file.tooLarge ? QStringLiteral("config.txt is too large")
                                : QStringLiteral("config.txt cannot be read: ") + file.error;
        const Config& d = u.config;
        u.notes << u.error + QStringLiteral(": COM port %1, banner display %2, COM settings check %3 and "
                                            "language %4 taken")
                                 .arg(d.comPortText, QLatin1String(d.bannerShown ? "True" : "False"),
                                      QLatin1String(d.performComCheck ? "True" : "False"), d.languageCode);
        return u;
    }
    return parseConfig(file.bytes);
}

ConfigRead loadConfig() { return loadConfigFrom(core::configReadPath()); }

bool storableComDevicePath(const QString& path) {
    return platform::isValidComDevicePath(path) && core::fromCp1252(core::toCp1252(path)) == path;
}

QByteArray configBytes(const Config& c) {
    const QString values[4] = {
        c.comPortText,
        c.bannerShown ? QStringLiteral("True") : QStringLiteral("False"),
        c.performComCheck ? QStringLiteral("True") : QStringLiteral("False"),
        c.languageCode};
    QStringList lines;
    for (int i = 0; i < 4; ++i)
        lines.append(values[i] + QLatin1Char('\t') + QLatin1String(kComments[i]));
    if (!c.comDevicePath.isEmpty())
        lines.append(c.comDevicePath + QStringLiteral("\t;COM Device Path"));
    return core::joinAnsiLines(lines);
}

bool saveConfigTo(const QString& path, const Config& c, QString* error) {
    if (!c.comDevicePath.isEmpty() && !storableComDevicePath(c.comDevicePath)) {
        if (error) *error = QStringLiteral("the COM device path is not a valid device path");
        return false;
    }
    for (const QString& v : {c.comPortText, c.languageCode}) {
        if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')) ||
            v.contains(QLatin1Char('\t'))) {
            // Such a value would shift the lines of the file on the next read.
            if (error) *error = QStringLiteral("a setting holds a line break or a TAB");
            return false;
        }
    }
    return core::writeFileAtomic(path, configBytes(c), error);
}

bool saveConfig(const Config& c, QString* error) {
    // Once a copy lives in the user's folder it is the one start-up reads,
    // so it is the one to update; otherwise a save into a (now) writable
    // program folder would be shadowed by the stale copy.
    const QString userCopy = core::userConfigFolder() + QStringLiteral("/config.txt");
    const QString path =
        platform::checkFile(userCopy) == platform::FileCheck::Present ? userCopy
                                                                      : core::configWritePath();
    return saveConfigTo(path, c, error);
}

QString configNotSavedText(const QString& why) {
    return QStringLiteral("The settings could not be saved to config.txt (%1). They stay in use "
                          "until the program ends; config.txt keeps its previous settings.")
        .arg(why);
}

bool saveConfigOrSay(const Config& c) {
    QString why;
    if (saveConfig(c, &why)) return true;
    platform::ui().message(configNotSavedText(why), QString(), platform::MsgIcon::Warning);
    return false;
}

} // namespace app
