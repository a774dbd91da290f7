// The window's program (zbdt-window), which zbdt starts for an empty command
// line: the window runs the event loop until closed. Started by hand with a
// command line it decides as zbdt does, on a window that is never shown.
#include "app/commandline.h"
#include "app/config.h"
#include "app/mainwindow.h"
#include "platform/uiport.h"
#include "platform/uiport_qt.h"

#include <QApplication>
#include <QFontDatabase>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <future>
#include <thread>

int main(int argc, char** argv) {
    // Decided before the application object exists: without a window (the
    // "expert" switch, the export) the program must also run where no
    // display exists, e.g. from a scheduled job. load() takes the same
    // decision for the window.
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const bool window = app::decideStart(app::commandLineText(args)) == app::StartDecision::Window;
    if (!window) {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Without a window, stderr carries the export's one line and nothing
        // of Qt's own notes (such as the offscreen platform's runtime folder).
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
        });
    }
    // The font configuration (many small files the font library parses) is
    // read on a helper thread while the application object connects to the
    // display, and the application's font database is filled from it as soon
    // as that object exists; the helper is joined before the window is
    // shown, so the window's first text finds both.
    std::promise<void> promise;
    std::future<void> built = promise.get_future();
    std::jthread fonts;
    if (window)
        fonts = std::jthread([built = std::move(built)]() mutable {
            FcInit();
            try {
                built.get();
            } catch (const std::future_error&) {
                return; // the application object was never built
            }
            QFontDatabase::families();
        });
    // Declared after the thread, so it is given up before the thread is
    // joined should anything leave main() early.
    std::promise<void> appBuilt = std::move(promise);
    QApplication app(argc, argv);
    appBuilt.set_value();
    // Joined before the application object goes, whatever leaves main().
    std::jthread fontHelper = std::move(fonts);
    QApplication::setApplicationName(QStringLiteral("Zarn Brontil Diagnostic Tool"));
    // Message boxes in the window; on the command line (export or "expert")
    // messages go to stderr and nothing waits for a user.
    platform::QtUi qtUi;
    if (window) platform::setUi(&qtUi);

    // The window wires its device layer itself (the settings reads, the
    // cable driver check, the COM setup view). It builds the start screen's
    // controls now and the others once it has been drawn on screen.
    app::Main w(nullptr, window ? app::Main::Build::StartScreenFirst : app::Main::Build::Whole);
    if (const auto code = w.load(app::commandLineText(app.arguments()))) {
        platform::setUi(nullptr);
        return *code;
    }
    qtUi.setParent(&w);
    if (fontHelper.joinable()) fontHelper.join();
    w.show();
    const int rc = app.exec();
    w.shutDown();
    platform::setUi(nullptr);
    return rc;
}
