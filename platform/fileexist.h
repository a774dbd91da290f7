#pragma once
// FileExist: whether a path names an existing ordinary file. Folders, hidden
// files (a name starting with ".") and special files (devices, pipes,
// sockets) count as absent. A path the system cannot examine at all (no
// permission to search a folder on the way, an I/O error, a loop of links,
// a name too long) is an error for the caller, not "absent".
#include <QString>

namespace platform {

enum class FileCheck { Absent, Present, Error };

// The three-way answer; *error gets the system's text on Error.
FileCheck checkFile(const QString& path, QString* error = nullptr);

// Convenience for callers that treat an unexaminable path as their own
// failure: true when present; *ok is false on Error (and the result false).
bool fileExist(const QString& path, bool* ok = nullptr, QString* error = nullptr);

} // namespace platform
