#pragma once
// FileExist: whether a path names an existing ordinary file. Folders, hidden
// files (a name starting with ".") and special files (devices, pipes,
// sockets) count as absent. A path the system cannot examine at all (no
// permission to search a folder on the way, an I/O error, a loop of links,
// a name too long) is an error for the caller, not "absent".
#include <QByteArray>
#include <QString>

namespace platform {

enum class FileCheck { Absent, Present, Error };

// The three-way answer; *error gets the system's text on Error.
FileCheck checkFile(const QString& path, QString* error = nullptr);

// Convenience for callers that treat an unexaminable path as their own
// failure: true when present; *ok is false on Error (and the result false).
bool fileExist(const QString& path, bool* ok = nullptr, QString* error = nullptr);

// A file read whole, as the program reads the files it needs at start: the
// file is opened without blocking and read only when it is an ordinary file
// of at most `maxBytes` bytes. Anything else named so (nothing, a folder, a
// link to nothing, a pipe, a device, a socket, a hidden file) is Absent: a
// pipe or a device can never hold the caller. Error when the path cannot be
// examined, the file cannot be opened or read (`error` says why), or is
// larger (`tooLarge`).
struct FileRead {
    FileCheck check = FileCheck::Absent;
    QByteArray bytes;
    QString error;
    bool tooLarge = false;
};
FileRead readRegularFile(const QString& path, qint64 maxBytes);

} // namespace platform
