/*
 * Holds the user-interface port the whole program talks through. ui() returns the installed port,
 * or else a console port created on first use. setUi swaps the pointer, and nullptr brings back
 * the console.
 */
#include "platform/uiport.h"

#include "platform/uiport_console.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {
UiPort& consolePort() {
    static ConsoleUi port;
    return port;
}
UiPort*& current() {
    static UiPort* port = nullptr;
    return port;
}
} // namespace

UiPort& ui() {
    UiPort* p = current();
    return p ? *p : consolePort();
}

void setUi(UiPort* port) { current() = port; }

QString notShownText(const QString& path) {
    return QStringLiteral("The file was written to:\n%1\n\nNo program could be started to show it.")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

QString desktopOrHome() {
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // An empty location or one that is not a folder falls back to home.
    if (!d.isEmpty() && QFileInfo(d).isDir()) return d;
    return QDir::homePath();
}

} // namespace platform
