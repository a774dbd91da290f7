// The program without a window (zbdt-cli), which zbdt starts for any
// non-empty command line: start-up decides between ending at once ("expert")
// and the command-line export. It links Qt's core alone, so the export and
// the "expert" switch load no widget, GUI or display library at all. Started
// by hand with an empty command line, it hands over to the window program
// zbdt-window beside it, as zbdt does.
#include "app/cliexportrun.h"
#include "app/commandline.h"
#include "app/config.h"
#include "app/language.h"
#include "core/filenames.h"
#include "link/link.h"

#include <QCoreApplication>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The window's program in this program's folder; empty when this program's
// own path cannot be read (never a name looked up in the working folder or
// the search path, where any file of that name could be started).
std::string windowProgram() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, size_t(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1) + "zbdt-window";
}

} // namespace

int main(int argc, char** argv) {
    // The arguments as given: a file name that is not UTF-8 keeps its bytes
    // (QCoreApplication::arguments() would put U+FFFD in their place).
    QStringList args;
    for (int i = 0; i < argc; ++i) args << core::decodePath(QByteArray(argv[i]));
    const app::StartDecision decision = app::decideStart(app::commandLineText(args));
    if (decision == app::StartDecision::Window) {
        const std::string window = windowProgram();
        if (window.empty()) {
            std::fprintf(stderr, "zbdt: cannot find this program's own folder to start the window program\n");
            return 127;
        }
        argv[0] = const_cast<char*>(window.c_str());
        execv(window.c_str(), argv);
        std::fprintf(stderr, "zbdt: cannot start the window program %s: %s\n", window.c_str(), std::strerror(errno));
        return 127;
    }

    // Without a window the program runs where no display exists, e.g. from a
    // scheduled job; stderr carries the export's one line and none of Qt's
    // own notes.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    });
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Brontil Diagnostic Tool"));
    zb::link::ReplyWatchdog::stretchFromEnvironment();
    if (decision == app::StartDecision::Export) return app::runHeadlessExport(args.mid(1));

    // "expert": the settings and the dictionary are read as at any start
    // (a missing dictionary is fatal), then the program ends.
    app::ConfigRead read = app::loadConfig();
    app::settleLanguage(read);
    const app::Config config = read.config;
    app::ExpertTexts expert;
    if (!app::startupDictionary(config.languageCode, expert)) return 1;
    return app::runWithoutWindow(decision, app::commandLineText(args));
}
