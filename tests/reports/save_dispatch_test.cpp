// The Save dispatch and what every writer shares: the dispatch matrix, the
// identity header and raw image file byte for byte, default names with their
// date stamp, the dot rule, and the save sequence (dialog, overwrite prompt,
// cancel, failure) on real files.
#include "savetest.h"

#include "reports/dispatch.h"
#include "reports/scopefiles.h"

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace reports;
using savetest::SaveFixture;

namespace {

// Messages and prompts are compared against dictionary entries by index, so the tests do not
// hard-code their wording.
QString entry(int k) { return core::dictionary().text(k); }

} // namespace

// Every case runs twice, with raw mode off and on; a SaveChoice pairs the writer with whether the
// raw image is written instead.
TEST(SaveDispatch, Matrix) {
    using S = core::ChartSource;
    using W = Writer;
    struct Case {
        const char* what;
        DispatchInput in;
        SaveChoice normal;  // Raw mode off
        SaveChoice raw;     // Raw mode on
    };
    // Scope and chart both shown: the expected Scope choice shows that the scope view takes
    // precedence over the chart.
    const auto scope = [] { DispatchInput i; i.scopeShown = true; i.chartShown = true; return i; };
    // Live and File charts never offer a raw file, whatever rawDataLength says; only a chart read
    // from the unit does.
    const auto chart = [](S source, qsizetype raw) {
        DispatchInput i;
        i.chartShown = true;
        i.chartSource = source;
        i.rawDataLength = raw;
        return i;
    };
    // Both data-view buttons are shown, so the choice rests on the raw length and on whether
    // history or event data is present.
    const auto dataView = [](qsizetype raw, bool hist, int histRows, bool ts) {
        DispatchInput i;
        i.histButtonShown = true;
        i.tsButtonShown = true;
        i.rawDataLength = raw;
        i.histPresent = hist;
        i.histRows = histRows;
        i.tsPresent = ts;
        return i;
    };
    // Model 1 with a 512-byte image gives the event report and allows the raw file.
    DispatchInput nuData;
    nuData.tsButtonShown = true;
    nuData.deviceModel = 1;
    nuData.rawDataLength = 512;
    DispatchInput settings;
    settings.settingsMode = true;
    DispatchInput nothing;
    // The cases place the bounds: 9999 characters give the event report, 10000 and 100000 give
    // None (the latter even with five history rows), and 100001 gives History; with no image, two
    // history rows give History but the end row alone gives None even with events present.
    const Case cases[] = {
        {"scope view", scope(), {W::Scope, false}, {W::Scope, true}},
        {"live chart", chart(S::Live, 0), {W::Chart, false}, {W::Chart, false}},
        {"live chart after a long image", chart(S::Live, 130001), {W::Chart, false}, {W::Chart, false}},
        {"chart memory", chart(S::Unit, 393216), {W::ChartMemory, false}, {W::ChartMemory, true}},
        {"short chart memory", chart(S::Unit, 65536), {W::ChartMemory, false}, {W::ChartMemory, true}},
        {"chart opened from a file", chart(S::File, 0), {W::Chart, false}, {W::Chart, false}},
        {"second family data view", nuData, {W::EventReport, false}, {W::EventReport, true}},
        {"settings view", settings, {W::SettingsSummary, false}, {W::SettingsSummary, false}},
        {"no view", nothing, {W::None, false}, {W::None, false}},
        {"event image", dataView(8196, false, 0, true), {W::EventReport, false}, {W::EventReport, true}},
        {"9999 characters", dataView(9999, false, 0, false), {W::EventReport, false}, {W::EventReport, true}},
        {"10000 characters", dataView(10000, false, 0, false), {W::None, false}, {W::None, false}},
        {"100000 characters", dataView(100000, true, 5, false), {W::None, false}, {W::None, false}},
        {"100001 characters", dataView(100001, false, 0, false), {W::History, false}, {W::History, true}},
        {"history file: a record and its end row", dataView(0, true, 2, false), {W::History, false},
         {W::History, true}},
        {"history file: the end row only", dataView(0, true, 1, true), {W::None, false}, {W::None, false}},
        {"event file of one event", dataView(0, false, 0, true), {W::EventReport, false},
         {W::EventReport, true}},
        {"nothing loaded", dataView(0, false, 0, false), {W::None, false}, {W::None, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, so rawMode can be set for both passes without touching the const case.
        DispatchInput in = c.in;
        in.rawMode = false;
        EXPECT_EQ(chooseWriter(in), c.normal);
        in.rawMode = true;
        EXPECT_EQ(chooseWriter(in), c.raw);
    }
}

// dateStamp uses dashes and dots, which a file name can hold; dateTimeText uses slashes and
// colons; both are month-day-year with zero-padded fields, as in 09.05.04.
TEST(SaveNames, DateStampAndDefaultNames) {
    link::SystemTime t = savetest::pinnedTime();
    EXPECT_EQ(dateStamp(t), QStringLiteral("03-07-2026 09.05.04"));
    EXPECT_EQ(dateTimeText(t), QStringLiteral("03/07/2026 09:05:04"));
    t.month = 12;
    t.day = 31;
    t.hour = 23;
    t.minute = 59;
    t.second = 58;
    EXPECT_EQ(dateStamp(t), QStringLiteral("12-31-2026 23.59.58"));

    // Words are joined by single blanks before the stamp, so "SIMULATED " gains no second blank
    // and an empty word adds none; / : * ? < > " | tab and backslash are dropped while dots stay,
    // so "../a/b:c*?" becomes "..abc".
    struct Case { QStringList words; const char* ext; const char* name; };
    const Case cases[] = {
        {{"Scope", "Data"}, ".csv", "Scope Data 03-07-2026 09.05.04.csv"},
        {{"Raw", "Internal Chart Data"}, ".dat", "Raw Internal Chart Data 03-07-2026 09.05.04.dat"},
        {{"SIMULATED ", "Settings Summary"}, ".txt", "SIMULATED Settings Summary 03-07-2026 09.05.04.txt"},
        // A user ID is the unit's text: characters a file name cannot hold go.
        {{"../a/b:c*?", "Settings Summary"}, ".txt", "..abc Settings Summary 03-07-2026 09.05.04.txt"},
        {{"<\"x|y\">\t\\", "Settings Summary"}, ".txt", "xy Settings Summary 03-07-2026 09.05.04.txt"},
        {{"", "Settings Summary"}, ".txt", "Settings Summary 03-07-2026 09.05.04.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultFileName(c.words, savetest::pinnedTime(), QLatin1String(c.ext)),
                  QLatin1String(c.name));
}

// Under a comma locale the result still uses a dot: each pattern sets the decimals, so 1234.5 with
// four zeros is padded to 1234.5000 and 60.004 becomes 60.00.
TEST(SaveNumbers, DotRuleInACommaLocale) {
    const core::NumLocale comma = core::NumLocale::comma();
    struct Case { double v; const char* pattern; const char* text; };
    const Case cases[] = {
        {121.456, "##0.00", "121.46"}, {0.0625, "0.000", "0.062"}, {-3.5, "##0", "-4"},
        {60.004, "00.00", "60.00"},   {1234.5, "###0.0000", "1234.5000"},
    };
    for (const Case& c : cases) EXPECT_EQ(dotPattern(c.v, QString::fromLatin1(c.pattern), comma), QLatin1String(c.text));
    EXPECT_EQ(dotGeneral(1.5, comma), QStringLiteral("1.5"));
    // 255/4020 prints with 15 significant digits, 0.0634328358208955.
    EXPECT_EQ(dotGeneral(255.0 / 4020, comma), QStringLiteral("0.0634328358208955"));
    EXPECT_EQ(dotGeneral(-0.0078125, comma), QStringLiteral("-0.0078125"));
}

TEST_F(SaveFixture, FileHeaderBytes) {
    // The header is compared line by line after ANSI encoding, against the fixture's expected
    // bytes.
    EXPECT_EQ(ansiLines(fileHeader(savetest::unitIdentity(), clock.t)), savetest::kFileHeader);
    // A user ID's control characters (C0, DEL, C1) are shown as blanks, in
    // the table header and the raw file alike.
    reports::Identity id = savetest::unitIdentity();
    // CR, LF, tab, DEL, 0x81 and 0x9F each become one blank, so "A\r\nB\t\x7f" plus the two C1
    // characters gives "A  B    "; the euro sign stays and is written as 0x80 in the Windows-1252
    // raw file.
    id.userId = QStringLiteral("A\r\nB\t\x7f") + QChar(0x81) + QChar(0x9F) + QStringLiteral("\u20ac");
    EXPECT_EQ(fileHeader(id, clock.t)[1], QStringLiteral("ID: A  B    \u20ac"));
    const auto raw = rawDataFile(RawKind::Scope, id, clock.t, {}, "x");
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->contains("\r\nID: A  B    \x80\r\n")) << raw->constData();
}

TEST_F(SaveFixture, RawDataFileBytes) {
    // Every byte value of the image survives, CR LF inside it included.
    QByteArray image("VA");
    // The length argument keeps the NUL and the bytes after it in the image.
    image += QByteArray("\x00\x80\xFF\r\n\x7F", 6);
    const std::optional<QByteArray> file =
        rawDataFile(RawKind::Scope, savetest::unitIdentity(), clock.t, {"Mode: 3", "X Scale: 0,125"}, image);
    ASSERT_TRUE(file);
    // The expected layout: the raw header, the kind name, each extra line, a blank line, the image
    // verbatim and a closing CR LF; "0,125" passes through untouched.
    EXPECT_EQ(*file, savetest::kRawHeader + "Scope\r\nMode: 3\r\nX Scale: 0,125\r\n\r\n" + image + "\r\n");
}

TEST_F(SaveFixture, RawFilesThatWouldNotReadBackAreRefused) {
    struct Case {
        const char* what;
        RawKind kind;
        QString userId;
        qsizetype imageSize;
        bool accepted;
    };
    const Case cases[] = {
        {"scope frame", RawKind::Scope, "SIMULATED ", 770, true},
        {"empty scope frame", RawKind::Scope, "SIMULATED ", 0, true},
        {"event image", RawKind::TimeStamp, "SIMULATED ", 8196, true},
        {"second family image as an event log", RawKind::TimeStamp, "SIMULATED ", 512, false},
        {"history image", RawKind::History, "SIMULATED ", 110599, true},
        {"cut history image", RawKind::History, "SIMULATED ", 110598, false},
        // Shown with blanks, on its line.
        {"user ID with a line break", RawKind::ChartMemory, "AB\r\nCD", 10, true},
        {"user ID that reads as the chip ID label", RawKind::Scope, "Chip ID: 9", 10, false},
    };
    // why is empty exactly when the file is accepted: a 512-byte event log, a history image one
    // byte short of 110599, and an ID that reads as the chip ID label are refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports::Identity id = savetest::unitIdentity();
        id.userId = c.userId;
        QString why;
        const auto file = rawDataFile(c.kind, id, clock.t, {}, QByteArray(c.imageSize, 'x'), &why);
        EXPECT_EQ(file.has_value(), c.accepted) << why.toStdString();
        EXPECT_EQ(why.isEmpty(), c.accepted);
    }

    // Through the save sequence: a message, no dialog, no file.
    reports::Identity id = savetest::unitIdentity();
    // A line break in the firmware version makes the raw file refuse, so the save fails before any
    // dialog and leaves the folder empty; hidden files are listed too.
    id.firmwareVersion = QStringLiteral("1.K\nD");
    ScopeCapture cap;
    cap.mode = 1;
    EXPECT_EQ(saveScopeData(cap, id, true), SaveResult::Failed);
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(ui.messages()[0].contains(QStringLiteral("could not open it again")));
    EXPECT_TRUE(ui.callsOf(platform::ScriptedUi::Kind::SaveFile).isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(SaveFixture, DialogStartsOnTheDesktopWithTheDefaultName) {
    ScopeCapture cap;
    // No file name is queued for the dialog here, and both saves come back Cancelled.
    EXPECT_EQ(saveScopeData(cap, savetest::unitIdentity(), false), SaveResult::Cancelled);
    EXPECT_EQ(saveScopeData(cap, savetest::unitIdentity(), true), SaveResult::Cancelled);
    const auto dialogs = ui.callsOf(platform::ScriptedUi::Kind::SaveFile);
    ASSERT_EQ(dialogs.size(), 2);
    // The dialog starts at the fixture folder with the default name; the raw name has one more
    // leading word and ends in .dat.
    EXPECT_EQ(dialogs[0].extra, path(QStringLiteral("E121 E124 03-07-2026 09.05.04.csv")));
    EXPECT_EQ(dialogs[0].filter, QStringLiteral("Comma-Separated (*.csv)"));
    EXPECT_EQ(dialogs[1].extra, path(QStringLiteral("E30 E121 E124 03-07-2026 09.05.04.dat")));
    EXPECT_EQ(dialogs[1].filter, QStringLiteral("Data (*.dat)"));
    // A cancelled dialog writes nothing and says nothing.
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(SaveFixture, OverwritePromptGuardsAnyExistingFile) {
    ScopeCapture cap;
    const QByteArray old("old contents\r\n");
    struct Case { const char* name; bool okAtPrompt; bool prompted; bool replaced; };
    const Case cases[] = {
        {"scope.csv", false, true, false},
        {".hidden.csv", false, true, false},   // hidden files count
        {"scope2.csv", true, true, true},
        {"scope.dat", false, false, true},     // raw images are replaced without a prompt
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the UI record makes each case's prompt count its own.
        ui.clear();
        const QString name = QLatin1String(c.name);
        savetest::writeBytes(path(name), old);
        answer(name);
        ui.okCancelAnswers.push_back(c.okAtPrompt);
        // The extension picks the writer: the .dat case goes through the raw path, which replaces
        // the file without a prompt.
        const bool raw = name.endsWith(QLatin1String(".dat"));
        const SaveResult r = saveScopeData(cap, savetest::unitIdentity(), raw);
        const auto prompts = ui.callsOf(platform::ScriptedUi::Kind::OkCancel);
        EXPECT_EQ(prompts.size(), c.prompted ? 1 : 0);
        if (!prompts.isEmpty()) {
            EXPECT_EQ(prompts[0].text, entry(48));
            EXPECT_EQ(prompts[0].title, entry(49));
        }
        EXPECT_EQ(r, c.replaced ? SaveResult::Saved : SaveResult::Cancelled);
        // The file keeps its old bytes exactly when the case expects no replacement.
        EXPECT_EQ(savetest::readAll(path(name)) == old, !c.replaced);
        EXPECT_TRUE(ui.messages().isEmpty());
        ui.okCancelAnswers.clear();
    }

    // A link whose file is gone is something at the path too: Cancel leaves
    // it as it was, OK writes the file it names.
    const QString gone = path(QStringLiteral("gone.csv")), dangling = path(QStringLiteral("dangling.csv"));
    // dangling.csv links to gone.csv, which does not exist; with OK the write follows the link and
    // creates gone.csv, while the link itself stays a link.
    ASSERT_TRUE(QFile::link(gone, dangling));
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        ui.clear();
        answer(QStringLiteral("dangling.csv"));
        ui.okCancelAnswers.push_back(ok);
        EXPECT_EQ(saveScopeData(cap, savetest::unitIdentity(), false), ok ? SaveResult::Saved : SaveResult::Cancelled);
        EXPECT_EQ(ui.callsOf(platform::ScriptedUi::Kind::OkCancel).size(), 1);
        EXPECT_TRUE(QFileInfo(dangling).isSymLink());
        EXPECT_EQ(QFile::exists(gone), ok);
        ui.okCancelAnswers.clear();
    }
}

// Only a path where nothing is counts as free: a path that cannot be
// examined fails the save before anything is built, with the reason and the
// path, instead of being taken for a new file.
TEST_F(SaveFixture, APathThatCannotBeExaminedFailsWithItsReason) {
    savetest::writeBytes(path(QStringLiteral("plain.txt")), "old\r\n");
    // A link to itself, so resolving loop fails.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("loop")), path(QStringLiteral("loop"))));
    // Each path fails a different way: a plain file used as a folder, the self-linked loop, and a
    // 300-character name; the reasons are the system's error texts.
    const struct { QString path; const char* reason; } cases[] = {
        {path(QStringLiteral("plain.txt/scope.csv")), "Not a directory"},
        {path(QStringLiteral("loop/scope.csv")), "Too many levels of symbolic links"},
        {path(QString(300, QLatin1Char('n')) + QStringLiteral(".csv")), "File name too long"},
    };
    const SaveTarget target{{QStringLiteral("Scope")}, QStringLiteral(".csv"), QStringLiteral("Comma-Separated (*.csv)")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ui.clear();
        ui.saveFileAnswers.push_back(c.path);
        // An OK answer is queued so a path wrongly taken as an existing file would get past the
        // prompt; the test then asserts that no prompt appears.
        ui.okCancelAnswers.push_back(true);
        int built = 0;
        // The builder counts its calls; built must stay 0 because the path is examined before the
        // contents are built.
        EXPECT_EQ(saveWith(target, clock.t, [&built]() -> std::optional<QByteArray> { ++built; return QByteArray("x"); }),
                  SaveResult::Failed);
        EXPECT_EQ(built, 0);
        EXPECT_TRUE(ui.callsOf(platform::ScriptedUi::Kind::OkCancel).isEmpty());
        ASSERT_EQ(ui.messages().size(), 1);
        // The message is entry 47, a blank line, then "Cannot examine", the path, the reason and a
        // full stop.
        EXPECT_EQ(ui.messages()[0], entry(47) + QStringLiteral("\n\nCannot examine ") + c.path + QStringLiteral(": ") +
                                        QLatin1String(c.reason) + QLatin1Char('.'));
        ui.okCancelAnswers.clear();
    }
    EXPECT_EQ(savetest::readAll(path(QStringLiteral("plain.txt"))), "old\r\n");
}

TEST_F(SaveFixture, FailedWriteShowsTheMessageAndKeepsTheOldFile) {
    const QByteArray old("old contents\r\n");
    ScopeCapture cap;
    cap.mode = 1;
    // 1024 samples per channel, so the file grows well past the 4000-byte limit set below.
    cap.volts = QVector<double>(1024, 120.5);
    cap.amps = cap.watts = QVector<double>(1024, 0.0);

    // A disk that fills part-way: the file size limit stops the write.
    savetest::writeBytes(path(QStringLiteral("full.csv")), old);
    answer(QStringLiteral("full.csv"));
    ui.okCancelAnswers.push_back(true);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // With SIGXFSZ ignored, going over RLIMIT_FSIZE makes the write fail with "File too large"
    // instead of killing the process; both the limit and the handler are restored straight after
    // the save.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4000;
    setrlimit(RLIMIT_FSIZE, &small);
    const SaveResult r = saveScopeData(cap, savetest::unitIdentity(), false);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r, SaveResult::Failed);
    EXPECT_EQ(ui.messages(), QStringList{entry(47) + QStringLiteral("\n\nCannot write ") + path(QStringLiteral("full.csv")) +
                                         QStringLiteral(": File too large.")});
    EXPECT_EQ(savetest::readAll(path(QStringLiteral("full.csv"))), old);
    // Only full.csv remains, so a failed write leaves no temporary file behind, hidden ones
    // included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.csv"});

    // A folder that cannot be written to.
    ui.clear();
    const QString locked = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    savetest::writeBytes(locked + QStringLiteral("/scope.csv"), old);
    bool lockedOk = false;
    int fd = -1;
    // Without root, removing the write bits locks the folder; root ignores those bits, so the
    // immutable flag is tried instead, which some file systems refuse.
    if (geteuid() != 0) {
        lockedOk = ::chmod(QFile::encodeName(locked).constData(), 0555) == 0;
    } else {
        // Root writes anywhere; an immutable folder stops it where the file system allows.
        fd = ::open(QFile::encodeName(locked).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            lockedOk = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    if (lockedOk) {
        ui.saveFileAnswers.push_back(locked + QStringLiteral("/scope.csv"));
        ui.okCancelAnswers.push_back(true);
        EXPECT_EQ(saveScopeData(cap, savetest::unitIdentity(), false), SaveResult::Failed);
        ASSERT_EQ(ui.messages().size(), 1);
        // Only the prefix and the folder are checked, because the reason differs between the
        // permission and immutable-flag cases.
        EXPECT_TRUE(ui.messages()[0].startsWith(entry(47) + QStringLiteral("\n\n"))) << ui.messages()[0];
        EXPECT_TRUE(ui.messages()[0].contains(locked)) << ui.messages()[0];
        EXPECT_EQ(savetest::readAll(locked + QStringLiteral("/scope.csv")), old);
    }
    // Undo the lock so the temporary folder can be removed: clear the flag through the same
    // descriptor, or otherwise restore 0755.
    if (fd >= 0) {
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    } else {
        ::chmod(QFile::encodeName(locked).constData(), 0755);
    }
    // The skip comes after the cleanup, so the first half's results stand and the folder is
    // restored either way.
    if (!lockedOk) GTEST_SKIP() << "cannot make a folder unwritable here";
}
