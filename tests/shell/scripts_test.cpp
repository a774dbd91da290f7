// The project's scripts where they take a build folder: one given as an
// absolute path is used as it is.
#include "shell_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>

// startup-bench.sh with --no-build looks for its programs in
// $ZB_BUILD_DIR/bin: four of the five there are found, the fifth is named
// missing at its absolute path (no run starts).
TEST(Scripts, StartupBenchTakesAnAbsoluteBuildFolder) {
    QTemporaryDir build;
    ASSERT_TRUE(build.isValid());
    ASSERT_TRUE(QDir().mkpath(build.filePath(QStringLiteral("bin"))));
    for (const char* program : {"zbdt", "zbdt-cli", "zbdt-window", "startup_bare_window"}) {
        const QString path = build.filePath(QStringLiteral("bin/") + QLatin1String(program));
        ASSERT_TRUE(shelltest::writeBytes(path, "#!/bin/sh\nexit 0\n"));
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZB_BUILD_DIR"), build.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(build.path());
    p.start(QStringLiteral("bash"), {QStringLiteral(ZB_TEST_DATA_DIR "/../scripts/startup-bench.sh"),
                                     QStringLiteral("--no-build"), QStringLiteral("--runs"), QStringLiteral("1")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(p.readAllStandardError(), "startup-bench: " + QFile::encodeName(build.path()) +
                                            "/bin/startup_framewait is missing (build with -DZB_BUILD_BENCH=ON)\n");
}
