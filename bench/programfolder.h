#pragma once
// A program folder as an installation has it, for benchmarks that build the
// window: the dictionary and the pictures the window reads from Fonts/ (the
// banners), copied from the build's bin folder.
#include <QDir>
#include <QFile>
#include <QString>

#include "core/paths.h"

namespace benchfix {

inline void fillProgramFolder(const QString& dir) {
    QDir().mkpath(dir + QStringLiteral("/Fonts"));
    const QString bin = QStringLiteral(ZB_BIN_DIR);
    QFile::copy(bin + QStringLiteral("/EN.dictionary"), dir + QStringLiteral("/EN.dictionary"));
    for (const char* f : {"LowerTQ.gif", "LowerNU.gif", "Banner.gif"})
        QFile::copy(bin + QStringLiteral("/Fonts/") + QLatin1String(f), dir + QStringLiteral("/Fonts/") + QLatin1String(f));
}

// The program folder above with a config.txt for COM port 1 and no cable
// check (the simulated unit is a pseudo-terminal), made the program's and
// the user's configuration folder.
inline void useProgramFolderOnCom1(const QString& dir) {
    fillProgramFolder(dir);
    QFile c(dir + QStringLiteral("/config.txt"));
    if (c.open(QIODevice::WriteOnly)) c.write("1\r\nTrue\r\nFalse\r\nEN\r\n");
    c.close();
    core::setProgramFolder(dir);
    core::setUserConfigFolder(dir);
}

} // namespace benchfix
