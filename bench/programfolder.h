#pragma once
// A program folder as an installation has it, for benchmarks that build the
// window: the dictionary and the pictures the window reads from Fonts/ (the
// banners), copied from the build's bin folder.
#include <QDir>
#include <QFile>
#include <QString>

namespace benchfix {

inline void fillProgramFolder(const QString& dir) {
    QDir().mkpath(dir + QStringLiteral("/Fonts"));
    const QString bin = QStringLiteral(ZB_BIN_DIR);
    QFile::copy(bin + QStringLiteral("/EN.dictionary"), dir + QStringLiteral("/EN.dictionary"));
    for (const char* f : {"LowerTQ.gif", "LowerNU.gif", "Banner.gif"})
        QFile::copy(bin + QStringLiteral("/Fonts/") + QLatin1String(f), dir + QStringLiteral("/Fonts/") + QLatin1String(f));
}

} // namespace benchfix
