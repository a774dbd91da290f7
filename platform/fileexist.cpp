/*
 * Decides whether a path names an ordinary file that is not hidden, and reads such a file whole.
 * checkFile classifies the path with stat, which follows links. fileExist turns that three-way
 * answer into a bool plus an ok flag. readRegularFile opens the file first and checks its type on
 * the open descriptor, so the file it classifies is the one it reads, and it reads no more than a
 * byte limit.
 */
#include "platform/fileexist.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileCheck checkFile(const QString& path, QString* error) {
    if (path.isEmpty()) return FileCheck::Absent;
    const QByteArray native = QFile::encodeName(path);
    // The system call takes a C string, which would end at the first NUL and examine a shorter
    // path than the one given.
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
    // Folders, pipes, devices and sockets count as absent. A link counts as whatever it points to,
    // since stat follows it.
    if (!S_ISREG(st.st_mode)) return FileCheck::Absent;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.'))) return FileCheck::Absent;
    return FileCheck::Present;
}

bool fileExist(const QString& path, bool* ok, QString* error) {
    const FileCheck c = checkFile(path, error);
    // Absent is not a failure: ok stays true and only the result is false.
    if (ok) *ok = c != FileCheck::Error;
    return c == FileCheck::Present;
}

FileRead readRegularFile(const QString& path, qint64 maxBytes) {
    FileRead r;
    if (path.isEmpty() || QFileInfo(path).fileName().startsWith(QLatin1Char('.'))) return r;
    const QByteArray native = QFile::encodeName(path);
    const auto fail = [&](int e) {
        r.check = FileCheck::Error;
        r.error = QString::fromLocal8Bit(std::strerror(e));
        return r;
    };
    if (native.contains('\0')) {
        r.check = FileCheck::Error;
        r.error = QStringLiteral("The path holds a NUL character.");
        return r;
    }
    // Without blocking: opening a pipe for reading would wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        // Nothing there, a link to nothing, or a part of the path that is
        // not a folder: absent.
        if (e == ENOENT || e == ENOTDIR) return r;
        return fail(e);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return r;
    }
    r.check = FileCheck::Present;
    if (st.st_size > maxBytes) {
        ::close(fd);
        r.check = FileCheck::Error;
        r.tooLarge = true;
        return r;
    }
    // Example with maxBytes 10 and a 10-byte file: the buffer starts at 10 and is filled, then
    // grows to 11, and the next read returns 0, so 10 bytes are kept. An 11th byte would show that
    // the file grew, and the result would be too large. A reported size of 0 makes the buffer grow
    // in 4096-byte steps.
    r.bytes.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    for (;;) {
        // One byte more than allowed shows a file that grew while read.
        if (got == r.bytes.size()) r.bytes.resize(qMin<qint64>(maxBytes + 1, got + 4096));
        if (got == r.bytes.size()) break;
        const ssize_t n = ::read(fd, r.bytes.data() + got, size_t(r.bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            r.bytes.clear();
            return fail(e);
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    // The file may have shrunk since fstat, so only the bytes actually read are kept.
    r.bytes.truncate(got);
    if (got > maxBytes) {
        r.bytes.clear();
        r.check = FileCheck::Error;
        r.tooLarge = true;
    }
    return r;
}

} // namespace platform
