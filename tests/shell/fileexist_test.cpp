/*
 * Checks checkFile and fileExist against one temporary folder. The folder holds ordinary, hidden,
 * empty and linked files, a folder, a pipe, dangling and looping links, and a path with a too-long
 * name.
 */
#include "platform/fileexist.h"
#include "shell_fixture.h"

#include <sys/stat.h>

using platform::FileCheck;

TEST(FileExist, OrdinaryFilesOnly) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    ASSERT_TRUE(shelltest::writeBytes(d + "/a.csv", "x"));
    ASSERT_TRUE(shelltest::writeBytes(d + "/.hidden.csv", "x"));
    ASSERT_TRUE(shelltest::writeBytes(d + "/empty.txt", ""));
    ASSERT_TRUE(QDir().mkpath(d + "/folder.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(d + "/a.csv", d + "/link.csv"));
    ASSERT_TRUE(QFile::link(d + "/gone.csv", d + "/dangling.csv"));
    ASSERT_TRUE(QFile::link(d + "/loop", d + "/loop"));

    // Present covers ordinary files only, including an empty one and one reached through a link.
    // Hidden names, folders, pipes, dangling links, a path under a file and the empty path are
    // Absent. A link loop and a 5000-character name are Error.
    const struct { QString path; FileCheck expected; } cases[] = {
        {d + "/a.csv", FileCheck::Present},
        {d + "/empty.txt", FileCheck::Present},
        {d + "/link.csv", FileCheck::Present},
        {d + "/missing.csv", FileCheck::Absent},
        {d + "/.hidden.csv", FileCheck::Absent},
        {d + "/folder.csv", FileCheck::Absent},
        {d, FileCheck::Absent},
        {d + "/pipe", FileCheck::Absent},
        {d + "/dangling.csv", FileCheck::Absent},
        {d + "/a.csv/inside", FileCheck::Absent},
        {QString(), FileCheck::Absent},
        {d + "/loop", FileCheck::Error},
        {d + "/" + QString(5000, QLatin1Char('n')), FileCheck::Error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.left(120).toStdString());
        QString error;
        EXPECT_EQ(platform::checkFile(c.path, &error), c.expected);
        // The error text is filled only for Error. fileExist is true only for Present, and ok is
        // false only for Error.
        EXPECT_EQ(error.isEmpty(), c.expected != FileCheck::Error);
        bool ok = false;
        EXPECT_EQ(platform::fileExist(c.path, &ok), c.expected == FileCheck::Present);
        EXPECT_EQ(ok, c.expected != FileCheck::Error);
    }
}
