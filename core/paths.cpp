/*
 * Resolves the program folder and the user configuration folder, each replaceable through a static
 * override where an empty string restores the default, and picks the config.txt paths from them.
 * Reading prefers an existing user copy; writing prefers the program folder whenever it can be
 * written.
 */
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace core {

namespace {
QString& programOverride() { static QString s; return s; }
QString& userOverride() { static QString s; return s; }
const char* kConfigName = "config.txt";
} // namespace

QString programFolder() {
    if (!programOverride().isEmpty()) return programOverride();
    // Without a QCoreApplication, applicationDirPath is not available, so the current directory
    // stands in.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setProgramFolder(const QString& path) { programOverride() = path; }

QString userConfigFolder() {
    QString f = userOverride();
    if (f.isEmpty()) {
        f = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // Fallback when the system reports no configuration location.
        if (f.isEmpty()) f = QDir::homePath() + QStringLiteral("/.config");
        f += QStringLiteral("/zarn-brontil-diagnostic-tool");
    }
    return f;
}

void setUserConfigFolder(const QString& path) { userOverride() = path; }

bool isFolderWritable(const QString& folder) {
    const QByteArray p = QFile::encodeName(folder);
    // access checks write permission on the name's system bytes; a path that is not a folder gives
    // false.
    return QFileInfo(folder).isDir() && ::access(p.constData(), W_OK) == 0;
}

QString configReadPath() {
    const QString user = userConfigFolder() + QLatin1Char('/') + QLatin1String(kConfigName);
    if (QFileInfo(user).isFile()) return user;
    return programFolder() + QLatin1Char('/') + QLatin1String(kConfigName);
}

QString configWritePath() {
    if (isFolderWritable(programFolder()))
        return programFolder() + QLatin1Char('/') + QLatin1String(kConfigName);
    // Created here so the folder of the returned path exists when the file is written.
    QDir().mkpath(userConfigFolder());
    return userConfigFolder() + QLatin1Char('/') + QLatin1String(kConfigName);
}

} // namespace core
