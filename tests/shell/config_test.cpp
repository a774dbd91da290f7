/*
 * Covers reading and writing config.txt. parseConfig turns bytes into a Config plus a status, an
 * error text and per-value notes. loadConfig finds and reads the file through the fixture's
 * program and user folders, and saveConfig writes it back. A value that cannot be read takes its
 * default while the rest is still read, and the status becomes Partial. The file-level cases cover
 * folders, link loops, pipes, the size limit, Windows-1252 text, which copy is used, and refused
 * saves.
 */
#include "app/config.h"
#include "shell_fixture.h"

#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace app;
using shelltest::readBytes;
using shelltest::writeBytes;

namespace {

struct ParseCase {
    const char* name;
    QByteArray bytes;
    Config expected;
    ConfigStatus status;
};

} // namespace

// A value ends at its TAB and loses its surrounding blanks, and CRLF and LF both end a line. Flags
// go by their first letter: T or t is true, F or f is false, and anything else takes True. A
// language line that is empty, holds a control character or holds a folder separator falls back to
// EN.
TEST(ConfigParse, LinesAsTheFileHolds) {
    const ParseCase cases[] = {
        {"complete", "3\t;COM Port\r\nFalse\t;B\r\ntrue\t;C\r\nDE\t;Language\r\n",
         {"3", false, true, "DE"}, ConfigStatus::Complete},
        {"LF only and no final line end", "7\nf\nT\nFR",
         {"7", false, true, "FR"}, ConfigStatus::Complete},
        {"values without TAB, lines after the fourth ignored",
         "12\r\nTrue\r\nFalse\r\nEN\r\ngarbage\r\n", {"12", true, false, "EN"}, ConfigStatus::Complete},
        {"blanks around a value dropped", " 4 \t;x\r\n True\r\nT\r\n en \t;y\r\n",
         {"4", true, true, "en"}, ConfigStatus::Complete},
        // What cannot be read takes its default; the rest is read all the same.
        {"other first letters take the defaults", "2\r\nFalse\r\n1\r\nEN\r\n",
         {"2", false, true, "EN"}, ConfigStatus::Partial},
        {"empty flag lines take the defaults", "2\r\n\r\n\r\nDE\r\n",
         {"2", true, true, "DE"}, ConfigStatus::Partial},
        {"three lines: the shipped language", "3\r\nF\r\nF\r\n", {"3", false, false, "EN"}, ConfigStatus::Partial},
        {"one line", "5\r\n", {"5", true, true, "EN"}, ConfigStatus::Partial},
        {"empty file", "", {"1", true, true, "EN"}, ConfigStatus::Partial},
        {"empty line 1", "\r\nF\r\nF\r\nDE\r\n", {"1", false, false, "DE"}, ConfigStatus::Partial},
        {"a COM port out of range", "300\r\nF\r\nF\r\nDE\r\n", {"1", false, false, "DE"}, ConfigStatus::Partial},
        {"empty line 4", "9\r\nF\r\nF\r\n\r\n", {"9", false, false, "EN"}, ConfigStatus::Partial},
        {"nothing before the TAB of line 4", "9\r\nF\r\nT\r\n\t;Language\r\n", {"9", false, true, "EN"},
         ConfigStatus::Partial},
        {"a control character in line 4", "9\r\nF\r\nT\r\nE\x01N\r\n", {"9", false, true, "EN"},
         ConfigStatus::Partial},
        {"a folder separator in line 4", "9\r\nF\r\nT\r\n../EN\r\n", {"9", false, true, "EN"},
         ConfigStatus::Partial},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigRead r = parseConfig(c.bytes);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.config.comPortText, c.expected.comPortText);
        EXPECT_EQ(r.config.bannerShown, c.expected.bannerShown);
        EXPECT_EQ(r.config.performComCheck, c.expected.performComCheck);
        EXPECT_EQ(r.config.languageCode, c.expected.languageCode);
        // The error text and the defaults message are both empty exactly when the status is
        // Complete.
        EXPECT_EQ(r.error.isEmpty(), c.status == ConfigStatus::Complete) << r.error;
        EXPECT_EQ(configDefaultsText(r, "/p/config.txt").isEmpty(), c.status == ConfigStatus::Complete);
    }
    // The message names the file, why, and what took its default.
    EXPECT_EQ(configDefaultsText(parseConfig("0\r\nF\r\nx\r\nEN\r\n"), "/p/config.txt"),
              "The settings file config.txt (/p/config.txt) could not be read in full: line 1 of config.txt is "
              "no COM port from 1 to 256. The program starts with the default for the COM port and the COM "
              "settings check; config.txt will be rewritten when a setting is next changed.");
}

// The command line's notes: each value not read as written, quoted (on one
// line), with the default taken; a COM port with words after its number is
// read as that number, and said.
TEST(ConfigParse, NotesNameTheValuesNotReadAndTheDefaultsTaken) {
    // 3.5 is in range and gives no note. 3x is read as 3 and noted, while COM3 has no leading
    // number and gives port 1. An empty flag line is noted without a quote, missing lines are
    // counted, and control characters are quoted as escapes so each note stays on one line.
    const struct { QByteArray bytes; QStringList notes; } cases[] = {
        {"3\r\nT\r\nF\r\nEN\r\n", {}},
        {"3.5\r\nT\r\nF\r\nEN\r\n", {}},
        {"3x\r\nMaybe\r\nF\r\nEN\r\n",
         {"line 1 of config.txt (\"3x\") is read as COM port 3",
          "line 2 of config.txt (\"Maybe\") is neither True nor False: banner display True taken"}},
        {"COM3\r\nT\r\n\r\n",
         {"line 1 of config.txt (\"COM3\") is no COM port from 1 to 256: COM port 1 taken",
          "line 3 of config.txt is neither True nor False: COM settings check True taken",
          "config.txt has 3 of its four lines: language EN taken"}},
        {"2\r\nT\r\nT\r\nE\x1b[2JN\r\n", {"line 4 of config.txt (\"E\\x1b[2JN\") names no language: language EN taken"}},
        {"", {"config.txt is empty: COM port 1, banner display True, COM settings check True and language EN taken"}},
        {"4\r\nF", {"config.txt has 2 of its four lines: COM settings check True and language EN taken"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.constData());
        const ConfigRead r = parseConfig(c.bytes);
        EXPECT_EQ(r.notes, c.notes);
        // The line break in the path is written as \n, so the warning stays on one line. It starts
        // with the program name and "warning:".
        EXPECT_EQ(configNotesLine(r, "/p/a\nb/config.txt").isEmpty(), c.notes.isEmpty());
    }
    EXPECT_EQ(configNotesLine(parseConfig("4\r\nF"), "/p/a\nb/config.txt"),
              "zbdt: warning: config.txt (/p/a\\nb/config.txt): config.txt has 2 of its four lines: COM settings "
              "check True and language EN taken");
}

// The range is 1 to 256 by value, inclusive. 3.5 and 8x (read as 8) pass and keep their text as
// given. 0.9, 256.5, negatives, text without a leading number and a 23-digit number all become 1.
TEST(ConfigParse, ComPortTextOutsideOneTo256BecomesOne) {
    const struct { const char* in; const char* out; } cases[] = {
        {"0", "1"},      {"300", "1"},   {"COM3", "1"},     {"", "1"},        {"-4", "1"},
        {"256.5", "1"},  {"0.9", "1"},   {"1", "1"},        {"256", "256"},   {"3.5", "3.5"},
        {"  17", "  17"}, {"8x", "8x"},  {"99999999999999999999999", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(checkedComPortText(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
        const QByteArray file = QByteArray(c.in) + "\t;COM Port\r\nT\r\nT\r\nEN\r\n";
        // Inside a file the value is trimmed first, so "  17" reads as "17".
        EXPECT_EQ(parseConfig(file).config.comPortText, QString::fromLatin1(c.out).trimmed());
    }
    // comPortValue reads a leading number after blanks and ignores what follows; text with no
    // leading digits gives 0.
    EXPECT_EQ(comPortValue(QStringLiteral(" 12abc")), 12.0);
    EXPECT_EQ(comPortValue(QStringLiteral("abc12")), 0.0);
}

TEST(ConfigParse, GarbageNeverBreaksTheRead) {
    // Binary bytes, a NUL, Windows-1252 text and a very long line without ends.
    QByteArray binary;
    for (int i = 0; i < 256; ++i) binary += char(i);
    ConfigRead r = parseConfig(binary);
    EXPECT_EQ(r.config.comPortText, QStringLiteral("1"));

    const QByteArray longLine(10 * 1024 * 1024, 'x');
    r = parseConfig(longLine);
    EXPECT_EQ(r.status, ConfigStatus::Partial);
    EXPECT_EQ(r.config.comPortText, QStringLiteral("1"));

    // Language bytes are read as Windows-1252, so C4 80 is Ä€. Followed by 10 MiB of x, the line
    // is refused and EN is taken. On its own, the line is kept.
    r = parseConfig("4\r\nT\r\nT\r\n\xC4\x80" + longLine);
    EXPECT_EQ(r.status, ConfigStatus::Partial);
    EXPECT_EQ(r.config.languageCode, QStringLiteral("EN"));   // no file has such a name
    EXPECT_EQ(parseConfig("4\r\nT\r\nT\r\n\xC4\x80\r\n").config.languageCode, QString::fromUtf8("\u00C4\u20AC"));

    // Millions of empty lines: only the first four are looked at.
    r = parseConfig(QByteArray(20 * 1024 * 1024, '\n'));
    EXPECT_EQ(r.status, ConfigStatus::Partial);
}

using ConfigFile = shelltest::ShellFolders;

// With config.txt in neither folder, the defaults come back as Missing, and no file is created in
// either folder.
TEST_F(ConfigFile, MissingFileGivesDefaultsAndIsNotCreated) {
    const ConfigRead r = loadConfig();
    EXPECT_EQ(r.status, ConfigStatus::Missing);
    EXPECT_EQ(r.config, defaultConfig());
    EXPECT_EQ(r.config, (Config{"1", true, true, "EN"}));
    EXPECT_FALSE(QFileInfo::exists(prog("config.txt")));
    EXPECT_FALSE(QFileInfo::exists(user + "/config.txt"));
}

TEST_F(ConfigFile, FolderOrHiddenOrLoopCountAsTheyShould) {
    // A folder named config.txt is no file: the defaults.
    ASSERT_TRUE(QDir().mkpath(prog("config.txt")));
    EXPECT_EQ(loadConfig().status, ConfigStatus::Missing);
    ASSERT_TRUE(QDir().rmdir(prog("config.txt")));
    // A path that cannot be examined (a loop of links) is unreadable: the defaults.
    ASSERT_TRUE(QFile::link(prog("config.txt"), prog("config.txt")));
    const ConfigRead r = loadConfig();
    EXPECT_EQ(r.status, ConfigStatus::Unreadable);
    EXPECT_EQ(r.config, defaultConfig());
    EXPECT_TRUE(configDefaultsText(r, prog("config.txt")).contains("every setting"));
    EXPECT_FALSE(r.error.isEmpty());
}

TEST_F(ConfigFile, SaveWritesExactBytesAndReadsBack) {
    // Each line is the value, a TAB, a semicolon and the setting's name, then CRLF. Flags are
    // written as True or False.
    const Config c{"3", false, true, "DE"};
    ASSERT_TRUE(saveConfig(c));
    const QByteArray expected =
        "3\t;COM Port\r\n"
        "False\t;Banner Display Toggle\r\n"
        "True\t;Perform COM Port Settings Check\r\n"
        "DE\t;Language\r\n";
    EXPECT_EQ(readBytes(prog("config.txt")), expected);
    EXPECT_EQ(configBytes(c), expected);
    // Reading the written bytes back gives the same Config with status Complete.
    const ConfigRead r = loadConfig();
    EXPECT_EQ(r.status, ConfigStatus::Complete);
    EXPECT_EQ(r.config, c);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(program).entryList(QDir::Files | QDir::Hidden), QStringList{"config.txt"});
}

TEST_F(ConfigFile, SaveWritesWindows1252AndOverwrites) {
    // The old contents are longer than the new file, so the ends-with check also shows the old
    // tail is gone. é and € are stored as the single Windows-1252 bytes E9 and 80.
    ASSERT_TRUE(writeBytes(prog("config.txt"), "old contents that are longer than the new ones\r\n"));
    ASSERT_TRUE(saveConfig(Config{"2", true, false, QString::fromUtf8("\u00E9s\u20AC")}));
    const QByteArray b = readBytes(prog("config.txt"));
    EXPECT_TRUE(b.endsWith("\xE9s\x80\t;Language\r\n"));
    EXPECT_EQ(loadConfig().config.languageCode, QString::fromUtf8("\u00E9s\u20AC"));
}

TEST_F(ConfigFile, UserCopyIsReadFirst) {
    // When both folders hold config.txt, the user folder's copy is read. Saving writes to that
    // copy and leaves the program folder's bytes as they were.
    ASSERT_TRUE(writeBytes(prog("config.txt"), "2\r\nT\r\nT\r\nEN\r\n"));
    ASSERT_TRUE(writeBytes(user + "/config.txt", "5\r\nF\r\nF\r\nDE\r\n"));
    EXPECT_EQ(loadConfig().config, (Config{"5", false, false, "DE"}));
    // A save updates the copy that is read, never one that it shadows.
    ASSERT_TRUE(saveConfig(Config{"6", true, false, "FR"}));
    EXPECT_EQ(loadConfig().config, (Config{"6", true, false, "FR"}));
    EXPECT_EQ(readBytes(prog("config.txt")), QByteArray("2\r\nT\r\nT\r\nEN\r\n"));
}

TEST_F(ConfigFile, SaveFailureReportsAndKeepsTheOldFile) {
    // A value with a line break would shift the lines of the file.
    ASSERT_TRUE(saveConfig(Config{"4", true, true, "EN"}));
    const QByteArray before = readBytes(prog("config.txt"));
    QString error;
    // A value with a line break is refused with an error before anything is written, so the
    // earlier bytes stay.
    EXPECT_FALSE(saveConfig(Config{"4\r\n7", true, true, "EN"}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(prog("config.txt")), before);
    // A folder that does not exist.
    EXPECT_FALSE(saveConfigTo(tmp.filePath("nowhere/config.txt"), Config{}, &error));
}

TEST_F(ConfigFile, DevicePathIsAnOptionalFifthLine) {
    // The four lines shared by every case. A device path adds a fifth line of the form "path TAB
    // ;COM Device Path", and an empty path writes none.
    const QByteArray four =
        "3\t;COM Port\r\n"
        "False\t;Banner Display Toggle\r\n"
        "True\t;Perform COM Port Settings Check\r\n"
        "DE\t;Language\r\n";
    struct Case { const char* name; QString path; QByteArray bytes; };
    const Case cases[] = {
        {"no path: the four lines as ever", QString(), four},
        {"a path: a fifth line", QStringLiteral("/dev/serial/by-id/usb-A1"),
         four + "/dev/serial/by-id/usb-A1\t;COM Device Path\r\n"},
        {"Windows-1252 path", QString::fromUtf8("/dev/caf\u00E9"), four + "/dev/caf\xE9\t;COM Device Path\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config cfg{"3", false, true, "DE", c.path};
        ASSERT_TRUE(saveConfig(cfg));
        EXPECT_EQ(readBytes(prog("config.txt")), c.bytes);
        const ConfigRead r = loadConfig();
        EXPECT_EQ(r.status, ConfigStatus::Complete);
        EXPECT_EQ(r.config, cfg);
    }

    // A fifth line that is no device path is dropped; the rest still reads.
    const QByteArray ignored[] = {four + "garbage\t;COM Device Path\r\n", four + "\t;COM Device Path\r\n",
                                  four + "/dev/tty\x01x\t;x\r\n", four + "\r\n/dev/ttyS0\r\n"};
    // Each of these fifth lines is dropped: one not starting with /, an empty one, one holding a
    // control character, and an empty fifth line with the path only on the sixth. The four lines
    // still read as Complete.
    for (const QByteArray& bytes : ignored) {
        SCOPED_TRACE(bytes.toStdString());
        const ConfigRead r = parseConfig(bytes);
        EXPECT_EQ(r.status, ConfigStatus::Complete);
        EXPECT_EQ(r.config, (Config{"3", false, true, "DE"}));
    }
    // No line end after it, LF only.
    EXPECT_EQ(parseConfig("3\nF\nT\nDE\n/dev/ttyS0").config.comDevicePath, QStringLiteral("/dev/ttyS0"));

    // A path the file cannot hold is not written; the old file stays.
    const QByteArray before = readBytes(prog("config.txt"));
    // Refused paths are one not starting with /, one with a TAB, and one with a character
    // Windows-1252 cannot hold. The file from the last good save stays byte for byte.
    for (const QString& bad : {QStringLiteral("ttyS0"), QStringLiteral("/dev/a\tb"), QString::fromUtf8("/dev/\u4E32")}) {
        QString error;
        EXPECT_FALSE(saveConfig(Config{"3", false, true, "DE", bad}, &error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(readBytes(prog("config.txt")), before);
}

// A pipe named config.txt counts as missing, even with a whole config.txt
// waiting in it: the defaults, read without waiting on it.
TEST_F(ConfigFile, APipeCountsAsMissing) {
    const QByteArray path = QFile::encodeName(prog("config.txt"));
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    // Held open for reading and writing, so the bytes stay in the pipe.
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const QByteArray whole = "7\r\nFalse\r\nFalse\r\nEN\r\n";
    ASSERT_EQ(::write(fd, whole.constData(), size_t(whole.size())), whole.size());
    const ConfigRead r = loadConfig();
    ::close(fd);
    // The pipe is reported as Missing with the defaults and no notes; its queued contents are not
    // used.
    EXPECT_EQ(r.status, ConfigStatus::Missing);
    EXPECT_EQ(r.config, defaultConfig());
    EXPECT_TRUE(r.notes.isEmpty());
}

// config.txt up to its size limit is read; one byte more is refused whole
// (a sparse file: its holes read as NULs after the four lines).
TEST_F(ConfigFile, ReadUpToItsSizeLimit) {
    // The limit is 64 MiB. truncate pads the four-line file with NULs as a sparse file of the
    // given size.
    constexpr qint64 kLimit = 64LL * 1024 * 1024;
    for (const qint64 size : {kLimit, kLimit + 1}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(writeBytes(prog("config.txt"), "7\r\nFalse\r\nFalse\r\nEN\r\n"));
        ASSERT_EQ(::truncate(QFile::encodeName(prog("config.txt")).constData(), off_t(size)), 0);
        const ConfigRead r = loadConfig();
        if (size == kLimit) {
            EXPECT_EQ(r.status, ConfigStatus::Complete) << r.error;
            EXPECT_EQ(r.config, (Config{"7", false, false, "EN"}));
        } else {
            EXPECT_EQ(r.status, ConfigStatus::Unreadable);
            EXPECT_EQ(r.error, QStringLiteral("config.txt is too large"));
            EXPECT_EQ(r.config, defaultConfig());
        }
    }
}
