// The window's program (zbdt-window), which zbdt starts for an empty command
// line: the window runs the event loop until closed. Started by hand with a
// command line it decides as zbdt does, on a window that is never shown.
#include "app/commandline.h"
#include "app/config.h"
#include "app/mainwindow.h"
#include "platform/uiport.h"
#include "platform/uiport_qt.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Without a window (the "expert" switch, the export) the program must
    // also run where no display exists, e.g. from a scheduled job.
    {
        QStringList args;
        for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        if (app::decideStart(app::commandLineText(args)) != app::StartDecision::Window &&
            !std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Without a window, stderr carries the export's one line and nothing
        // of Qt's own notes (such as the offscreen platform's runtime folder).
        if (app::decideStart(app::commandLineText(args)) != app::StartDecision::Window)
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
                if (type == QtCriticalMsg || type == QtFatalMsg)
                    std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
            });
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarn Brontil Diagnostic Tool"));
    const QString line = app::commandLineText(app.arguments());
    // Message boxes in the window; on the command line (export or "expert")
    // messages go to stderr and nothing waits for a user.
    platform::QtUi qtUi;
    if (app::decideStart(line) == app::StartDecision::Window) platform::setUi(&qtUi);

    // The window wires its device layer itself (the settings reads, the
    // cable driver check, the COM setup view).
    app::Main w;
    if (const auto code = w.load(line)) {
        platform::setUi(nullptr);
        return *code;
    }
    qtUi.setParent(&w);
    w.show();
    const int rc = app.exec();
    w.shutDown();
    platform::setUi(nullptr);
    return rc;
}
