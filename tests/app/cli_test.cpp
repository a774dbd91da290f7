// The program started without a window: "expert" and the export run where no
// display exists and end with their exit codes, showing nothing.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct Outcome { int code; QByteArray err; };

Outcome runProgram(const QStringList& args) {
    // A copy of the program folder, so config.txt is never written beside the build.
    QTemporaryDir dir;
    const QString bin = QStringLiteral(ZB_BIN_DIR);
    for (const char* program : {"zbdt", "zbdt-cli"}) {
        QFile::copy(bin + "/" + program, dir.path() + "/" + program);
        QFile::setPermissions(dir.path() + "/" + program, QFile::permissions(bin + "/" + program));
    }
    QFile::copy(bin + "/EN.dictionary", dir.path() + "/EN.dictionary");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_CONFIG_HOME", dir.path() + "/cfg");
    p.setProcessEnvironment(env);
    p.start(dir.path() + "/zbdt", args);
    EXPECT_TRUE(p.waitForFinished(20000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

} // namespace

TEST(CommandLine, RunsWithoutADisplay) {
    const Outcome expert = runProgram({"EXPERT"});
    EXPECT_EQ(expert.code, 0);

    const Outcome exportRun = runProgram({"/o", "out.csv", "-t"});
    EXPECT_NE(exportRun.code, 0);  // no unit on COM1: a clear refusal
    EXPECT_NE(exportRun.code, -1); // and never a crash
    EXPECT_TRUE(exportRun.err.contains("export")) << exportRun.err.constData();
}

// zbdt decides before anything of a window is loaded: the export and
// "expert" run in zbdt-cli beside it (above); the window is the program
// zbdt-window beside it, and without that program zbdt says so and fails.
// An empty command line (no argument, or one empty argument) is the window's.
TEST(CommandLine, TheWindowIsItsOwnProgram) {
    for (const QStringList& args : {QStringList{}, QStringList{QString()}}) {
        const Outcome window = runProgram(args);
        EXPECT_EQ(window.code, 127) << args.size();
        EXPECT_TRUE(window.err.contains("cannot start the window program")) << window.err.constData();
        EXPECT_TRUE(window.err.contains("zbdt-window")) << window.err.constData();
    }
}
