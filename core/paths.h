#pragma once
// Where the program finds its files: the program folder (the executable's
// folder, holding the dictionaries and the Fonts folder) and, where that
// folder cannot be written, the user's configuration folder for config.txt.
#include <QString>

namespace core {

QString programFolder();
// Tests point the program folder elsewhere; an empty path restores the default.
void setProgramFolder(const QString& path);

// The user's configuration folder for this program (created on demand).
QString userConfigFolder();
void setUserConfigFolder(const QString& path);

bool isFolderWritable(const QString& folder);

// config.txt: read from the user's folder first when a copy is there,
// otherwise from the program folder.
QString configReadPath();
// config.txt is written to the program folder when it is writable, else to
// the user's configuration folder.
QString configWritePath();

} // namespace core
