#include "app/config.h"

#include "core/cp1252.h"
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

// The text before the first TAB (the whole line when it has none).
QString valueOf(const QByteArray& line) {
    const qsizetype tab = line.indexOf('\t');
    return core::fromCp1252(tab < 0 ? line : line.left(tab));
}

// Lines 2 and 3: T/t true, F/f false, anything else leaves the setting as it was.
void readFlag(const QByteArray& line, bool& flag) {
    if (line.isEmpty()) return;
    const char c = line.at(0);
    if (c == 'T' || c == 't') flag = true;
    else if (c == 'F' || c == 'f') flag = false;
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
    r.config = emptyConfig();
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

    auto stop = [&](const char* why) {
        r.status = ConfigStatus::Partial;
        r.error = QString::fromLatin1(why);
    };

    // Reading stops at the first line that is missing, and at an empty
    // line 1 or line 4 (they yield no value); what was read stays.
    if (lines.size() < 1 || lines[0].isEmpty()) {
        stop(lines.size() < 1 ? "config.txt is empty" : "line 1 of config.txt is empty");
    } else {
        r.config.comPortText = valueOf(lines[0]);
        if (lines.size() < 2) {
            stop("config.txt has fewer than four lines");
        } else {
            readFlag(lines[1], r.config.bannerShown);
            if (lines.size() < 3) {
                stop("config.txt has fewer than four lines");
            } else {
                readFlag(lines[2], r.config.performComCheck);
                if (lines.size() < 4) stop("config.txt has fewer than four lines");
                else if (lines[3].isEmpty()) stop("line 4 of config.txt is empty");
                else {
                    r.config.languageCode = valueOf(lines[3]);
                    // The optional device path; one that is not a valid
                    // device path is dropped.
                    if (lines.size() >= 5) {
                        const QString path = valueOf(lines[4]);
                        if (platform::isValidComDevicePath(path)) r.config.comDevicePath = path;
                    }
                }
            }
        }
    }
    r.config.comPortText = checkedComPortText(r.config.comPortText);
    return r;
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
        u.config = emptyConfig();
        u.status = ConfigStatus::Unreadable;
        u.error = file.tooLarge ? QStringLiteral("config.txt is too large")
                                : QStringLiteral("config.txt cannot be read: ") + file.error;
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
