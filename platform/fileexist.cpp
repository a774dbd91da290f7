#include "platform/fileexist.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform {

FileCheck checkFile(const QString& path, QString* error) {
    if (path.isEmpty()) return FileCheck::Absent;
    const QByteArray native = QFile::encodeName(path);
    if (native.contains('\0')) {
        if (error) *error = QStringLiteral("The path holds a NUL character.");
        return FileCheck::Error;
    }
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        const int e = errno;
        // Nothing there, or a part of the path that is not a folder: absent.
        if (e == ENOENT || e == ENOTDIR) return FileCheck::Absent;
        if (error) *error = QString::fromLocal8Bit(std::strerror(e));
        return FileCheck::Error;
    }
    if (!S_ISREG(st.st_mode)) return FileCheck::Absent;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.'))) return FileCheck::Absent;
    return FileCheck::Present;
}

bool fileExist(const QString& path, bool* ok, QString* error) {
    const FileCheck c = checkFile(path, error);
    if (ok) *ok = c != FileCheck::Error;
    return c == FileCheck::Present;
}

} // namespace platform
