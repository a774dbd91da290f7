/*
 * Exercises dictionary loading and language handling against temporary program folders that the
 * ShellFolders fixture sets up. startupDictionary, readDictionary and languageList read the
 * "<code>.dictionary" files. changeLanguage swaps the global table and writes config.txt, while
 * settleLanguage checks a parsed config's language against the installed files. The scripted UI
 * port records every message, so each test can assert exactly what the user would have been told.
 * The fixture puts the global dictionary back after each test.
 */
#include "app/language.h"
#include "shell_fixture.h"

#include <QFileInfo>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace app;
using shelltest::dictionaryBytes;
using shelltest::readBytes;
using shelltest::writeBytes;

using Dictionary = shelltest::ShellFolders;

// A file loads only with at least 271 lines, and LF-only endings are accepted as well as CRLF. A
// file of 270 lines, an empty one or one unending line must be refused.
TEST_F(Dictionary, StartupLoadsCompleteFileOnly) {
    const struct { const char* name; QByteArray bytes; bool ok; } cases[] = {
        {"271 lines", dictionaryBytes(271, "EN"), true},
        {"300 lines, LF only", dictionaryBytes(300, "EN").replace("\r\n", "\n"), true},
        {"270 lines", dictionaryBytes(270, "EN"), false},
        {"empty", QByteArray(), false},
        {"one 10 MB line without an end", QByteArray(10 * 1024 * 1024, 'q'), false},
        {"binary bytes", QByteArray("\x00\xff\x81\r\x8d\n", 6).repeated(100), false},
    };
    // Each case starts from an empty call log and a one-entry "old" table, so a failed load can be
    // seen to leave that table in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        core::setDictionary(core::Dictionary({"old"}));
        ASSERT_TRUE(writeBytes(prog("EN.dictionary"), c.bytes));
        ExpertTexts expert;
        LanguageList list;
        // The language list is filled only through the optional third argument, and the return
        // value is the load result.
        EXPECT_EQ(startupDictionary("EN", expert, &list), c.ok);
        if (c.ok) {
            EXPECT_TRUE(ui.calls.isEmpty());
            EXPECT_EQ(core::dictionary().text(0), QStringLiteral("EN 0"));
            EXPECT_EQ(core::dictionary().text(270), QStringLiteral("EN 270"));
            // The expert texts are entries 215 through 270 inclusive, which is 270 - 215 + 1 = 56
            // texts, and none of them starts out applied.
            ASSERT_EQ(expert.texts.size(), 56);
            EXPECT_EQ(expert.texts.front(), QStringLiteral("EN 215"));
            EXPECT_EQ(expert.texts.back(), QStringLiteral("EN 270"));
            EXPECT_EQ(expert.applies, QList<bool>(56, false));
            EXPECT_EQ(list.items, QStringList{"EN"});
            EXPECT_EQ(list.selected, 0);
        } else {
            // The fatal message, exactly, OK only and no title; the old table stays.
            ASSERT_EQ(ui.calls.size(), 1);
            EXPECT_EQ(ui.calls[0].kind, platform::ScriptedUi::Kind::Message);
            EXPECT_EQ(ui.calls[0].text,
                      QStringLiteral("Unable to locate or read dictionary file. Please reinstall "
                                     "software. Terminating program."));
            EXPECT_TRUE(ui.calls[0].title.isEmpty());
            EXPECT_EQ(core::dictionary().entries(), QStringList{"old"});
        }
    }
}

// Each call that fails here shows the fatal message, so five failing startupDictionary calls give
// five messages.
TEST_F(Dictionary, StartupFailsForMissingOrUnusableFiles) {
    ExpertTexts expert;
    EXPECT_FALSE(startupDictionary("EN", expert));  // no file
    EXPECT_FALSE(startupDictionary("", expert));    // empty code from a short config.txt
    ASSERT_TRUE(QDir().mkpath(prog("DE.dictionary")));
    EXPECT_FALSE(startupDictionary("DE", expert));  // a folder
    ASSERT_TRUE(writeBytes(prog(".FR.dictionary"), dictionaryBytes(271, "FR")));
    EXPECT_FALSE(startupDictionary(".FR", expert)); // hidden
    // The link points at itself, so opening it cannot reach a file, and it counts as Unreadable
    // rather than Missing.
    ASSERT_TRUE(QFile::link(prog("IT.dictionary"), prog("IT.dictionary")));
    EXPECT_EQ(readDictionary(program, "IT").status, DictStatus::Unreadable);
    EXPECT_FALSE(startupDictionary("IT", expert));
    // A code that climbs out of the program folder names no file.
    ASSERT_TRUE(writeBytes(tmp.filePath("ES.dictionary"), dictionaryBytes(271, "ES")));
    // The ES file exists one folder above the program folder, but a code containing "../" is still
    // reported as Missing.
    EXPECT_EQ(readDictionary(program, "../ES").status, DictStatus::Missing);
    // Only the five startupDictionary calls show a message, because readDictionary reports its
    // status without telling the user.
    EXPECT_EQ(ui.messages().size(), 5);
    EXPECT_EQ(ui.messages().filter(app::fatalDictionaryMessage()).size(), 5);
}

// Looking up the file ignores case, but the list selection matches the code exactly and otherwise
// falls back to the first item.
TEST_F(Dictionary, CodeFindsFileWithoutRegardToCase) {
    ASSERT_TRUE(writeBytes(prog("EN.dictionary"), dictionaryBytes(271, "EN")));
    ExpertTexts expert;
    LanguageList list;
    ASSERT_TRUE(startupDictionary("en", expert, &list));
    EXPECT_EQ(core::dictionary().text(5), QStringLiteral("EN 5"));
    EXPECT_EQ(list.items, QStringList{"EN"});
    EXPECT_EQ(list.selected, 0);  // no item equals "en" exactly
}

// Entry 3 keeps its leading blanks, trailing blanks and tab, and only the line ending is removed.
// Bytes that are not valid UTF-8 are read in a single-byte code page, where 0xE9 is é and 0x80 is
// €.
TEST_F(Dictionary, EntriesKeepTheirBytes) {
    QByteArray b = dictionaryBytes(271, "X");
    b.replace("X 3\r\n", "  caf\xE9 \x80 \t \r\n");
    ASSERT_TRUE(writeBytes(prog("EN.dictionary"), b));
    const DictRead r = readDictionary(program, "EN");
    ASSERT_EQ(r.status, DictStatus::Loaded);
    EXPECT_EQ(r.table.text(3), QString::fromUtf8("  caf\u00E9 \u20AC \t "));
    EXPECT_EQ(r.table.size(), 271);
}

// Only names ending in exactly ".dictionary" count, so ".Dictionary" and ".bak" are dropped, as
// are hidden names, folders and a name containing a newline. The codes are listed sorted.
TEST_F(Dictionary, LanguageListKeepsOnlyDictionaryFiles) {
    for (const char* n : {"EN.dictionary", "DE.dictionary", "EN.dictionary.bak", "notes.txt",
                          "fr.dictionary", "FR.Dictionary", ".hidden.dictionary"})
        ASSERT_TRUE(writeBytes(prog(n), "x\r\n"));
    ASSERT_TRUE(QDir().mkpath(prog("X.dictionary")));
    ASSERT_TRUE(writeBytes(prog("a\nb.dictionary"), "x\r\n"));

    // Selection is the index of the item that equals the code exactly. "FR" matches nothing and
    // gives 0, and a folder with no dictionaries gives an empty list and -1.
    LanguageList l = languageList(program, "EN");
    EXPECT_EQ(l.items, (QStringList{"DE", "EN", "fr"}));
    EXPECT_EQ(l.selected, 1);
    EXPECT_EQ(languageList(program, "fr").selected, 2);
    EXPECT_EQ(languageList(program, "FR").selected, 0);
    EXPECT_EQ(languageList(tmp.filePath("none"), "EN").selected, -1);
}

// A successful change loads DE (280 lines, more than the minimum is fine), returns the old table
// in previous, reloads the expert texts with every apply flag cleared, and writes all four config
// values.
TEST_F(Dictionary, ChangeOfLanguageSwapsTextsAndWritesConfig) {
    ASSERT_TRUE(writeBytes(prog("EN.dictionary"), dictionaryBytes(271, "EN")));
    ASSERT_TRUE(writeBytes(prog("DE.dictionary"), dictionaryBytes(280, "DE")));
    Config config{"3", false, true, "EN"};
    ExpertTexts expert;
    ASSERT_TRUE(startupDictionary(config.languageCode, expert));
    expert.applies[4] = true;

    const LanguageChange c = changeLanguage("DE", config, expert);
    EXPECT_TRUE(c.changed);
    EXPECT_TRUE(ui.calls.isEmpty());
    EXPECT_EQ(config.languageCode, QStringLiteral("DE"));
    EXPECT_EQ(core::dictionary().text(270), QStringLiteral("DE 270"));
    EXPECT_EQ(core::dictionary().size(), 280);
    EXPECT_EQ(c.previous.text(270), QStringLiteral("EN 270"));
    EXPECT_EQ(expert.texts[0], QStringLiteral("DE 215"));
    EXPECT_EQ(expert.applies, QList<bool>(56, false));
    EXPECT_EQ(c.list.items, (QStringList{"DE", "EN"}));
    EXPECT_EQ(c.list.selected, 0);
    // config.txt is written one value per line, each followed by a tab, a comment and CRLF, with
    // booleans as "True" or "False".
    EXPECT_EQ(readBytes(prog("config.txt")),
              QByteArray("3\t;COM Port\r\nFalse\t;Banner Display Toggle\r\n"
                         "True\t;Perform COM Port Settings Check\r\nDE\t;Language\r\n"));
}

TEST_F(Dictionary, FailedChangeKeepsTheOldLanguageAndSaysSo) {
    ASSERT_TRUE(writeBytes(prog("EN.dictionary"), dictionaryBytes(271, "EN")));
    ASSERT_TRUE(writeBytes(prog("DE.dictionary"), dictionaryBytes(150, "DE")));
    Config config{"3", true, true, "EN"};
    ExpertTexts expert;
    ASSERT_TRUE(startupDictionary(config.languageCode, expert));
    expert.applies[7] = true;

    for (const char* code : {"DE", "XX"}) {
        SCOPED_TRACE(code);
        ui.clear();
        const LanguageChange c = changeLanguage(code, config, expert);
        EXPECT_FALSE(c.changed);
        EXPECT_EQ(config.languageCode, QStringLiteral("EN"));
        EXPECT_EQ(core::dictionary().text(100), QStringLiteral("EN 100"));
        EXPECT_EQ(core::dictionary().size(), 271);
        EXPECT_TRUE(expert.applies[7]);  // nothing reloaded
        EXPECT_EQ(c.list.items, (QStringList{"DE", "EN"}));
        EXPECT_EQ(c.list.selected, 1);
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages()[0], c.message);
        EXPECT_TRUE(c.message.contains(QStringLiteral("%1.dictionary").arg(code)));
        EXPECT_TRUE(c.message.contains(QStringLiteral("stays EN")));
        EXPECT_FALSE(QFileInfo::exists(prog("config.txt")));
    }
    // The call log is cleared on each pass, so this message comes from the last pass, XX, whose
    // file does not exist.
    EXPECT_TRUE(ui.messages()[0].contains("not found"));
}

// Each control's caption size steps down once its dictionary entry is longer than a limit. For
// example, clrEUbtn with entry 127 gets 12 at 5 characters and 10 at 6. A control not in the table
// gives 0.
TEST(CaptionFonts, SizesByEntryLength) {
    const struct { const char* control; int entry; int len; double size; } cases[] = {
        {"clrEUbtn", 127, 5, 12},        {"clrEUbtn", 127, 6, 10},
        {"euChartBtn", 131, 12, 12},     {"euChartBtn", 131, 13, 10},
        {"oneShotAbtn", 184, 8, 10},     {"oneShotVbtn", 184, 9, 7},
        {"PavgHistBtn", 188, 19, 10},    {"PavgHistBtn", 188, 20, 8},
        {"setTimeAutoBtn", 35, 14, 12},  {"setTimeAutoBtn", 35, 15, 7},
        {"tsDataBtn", 36, 24, 10},       {"tsDataBtn", 36, 25, 7},
        {"VavgHistBtn", 195, 21, 10},    {"VavgHistBtn", 195, 22, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.len));
        // 271 empty entries make every index used below valid.
        QStringList e(271);
        // The length is counted in characters, so a character that takes several bytes in UTF-8
        // still counts once.
        e[c.entry] = QString(c.len, QChar(0x20AC));  // one character each, whatever its bytes
        EXPECT_EQ(captionFontSize(c.control, core::Dictionary(e)), c.size);
    }
    EXPECT_EQ(captionFontSize("measBtn", core::Dictionary()), 0);
}

// The text before the first colon is compared with the old entries 90 and 91 and replaced with the
// new entry at the same index. Text without a colon is returned unchanged.
TEST(EnergyLabel, RelabelAfterChangeOfLanguage) {
    QStringList oldE(271), newE(271);
    oldE[90] = "Since";
    oldE[91] = "Battery";
    newE[90] = "Seit";
    newE[91] = "Batterie";
    const core::Dictionary o(oldE), n(newE);
    const struct { const char* in; const char* out; } cases[] = {
        {"", ""},
        {"Battery: 97%, 2.91V", "Batterie: 97%, 2.91V"},
        {"Since: 14:05:09 03/02/2025", "Seit: 14:05:09 03/02/2025"},
        {"Other: a: b", "Batterie: a"},
        {"no colon", "no colon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(relabelEnergyLabel(QString::fromLatin1(c.in), o, n), QString::fromLatin1(c.out));
    }
}

// The dictionary shipped in the assets folder must load, and EN must appear in its language list
// and be selected.
TEST(ShippedDictionary, EnglishIsCompleteAndListed) {
    const QString assets = QStringLiteral(ZB_TEST_DATA_DIR "/../assets");
    const DictRead r = readDictionary(assets, QStringLiteral("EN"));
    ASSERT_EQ(r.status, DictStatus::Loaded) << r.error.toStdString();
    const LanguageList l = languageList(assets, QStringLiteral("EN"));
    ASSERT_GE(l.selected, 0);
    EXPECT_EQ(l.items[l.selected], QStringLiteral("EN"));
}

// A language whose dictionary is not installed, or is there but cannot be
// used (empty, one line, cut short, random bytes, unreadable), takes the
// language the program ships, noted once as a value that took its default,
// with the file and why; an installed complete one stays, in any letter case.
TEST_F(Dictionary, ALanguageWhoseDictionaryIsMissingOrBrokenTakesTheShippedOne) {
    // The shipped language EN is installed complete, so every fallback here has a dictionary to
    // land on.
    ASSERT_TRUE(writeBytes(prog("EN.dictionary"), dictionaryBytes(271, "EN")));
    QByteArray noise(3000, '\0');
    // Fills the buffer with a fixed byte pattern. After every LF is turned into a vertical tab,
    // the single LF set at index 100 splits it into exactly 2 lines.
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    noise.replace('\n', '\v');
    noise[100] = '\n';
    const struct { const char* name; std::optional<QByteArray> bytes; const char* what; } cases[] = {
        {"missing", std::nullopt, "whose dictionary is not installed"},
        {"empty", QByteArray(), "whose dictionary DE.dictionary cannot be used (the file is empty)"},
        {"one line", QByteArray("one\r\n"), "whose dictionary DE.dictionary cannot be used (the file has 1 line, 271 are needed)"},
        {"cut short", dictionaryBytes(150, "DE"), "whose dictionary DE.dictionary cannot be used (the file has 150 lines, 271 are needed)"},
        {"random bytes", noise, "whose dictionary DE.dictionary cannot be used (the file has 2 lines, 271 are needed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(prog("DE.dictionary"));
        if (c.bytes) ASSERT_TRUE(writeBytes(prog("DE.dictionary"), *c.bytes));
        // Each case parses a fresh config whose fourth line names DE. "T" is accepted as a
        // boolean, since parsing reports Complete.
        ConfigRead r = parseConfig("3\r\nT\r\nT\r\nDE\r\n");
        ASSERT_EQ(r.status, ConfigStatus::Complete);
        // settleLanguage changes the parsed result in place: the code becomes EN, the status drops
        // to Partial, and one default and one note are recorded.
        settleLanguage(r);
        EXPECT_EQ(r.config.languageCode, QStringLiteral("EN"));
        EXPECT_EQ(r.status, ConfigStatus::Partial);
        EXPECT_EQ(r.defaulted, QStringList{"the language"});
        EXPECT_EQ(r.notes, QStringList{QStringLiteral("line 4 of config.txt (\"DE\") names a language %1: language EN taken")
                                           .arg(QLatin1String(c.what))});
        // The text shown for defaulted values carries the same reason.
        EXPECT_TRUE(configDefaultsText(r, prog("config.txt")).contains(QLatin1String(c.what)))
            << configDefaultsText(r, prog("config.txt"));
    }
    // Unreadable (root reads any file, so only as a user).
    if (::geteuid() != 0) {
        ASSERT_TRUE(writeBytes(prog("DE.dictionary"), dictionaryBytes(271, "DE")));
        ASSERT_EQ(::chmod(QFile::encodeName(prog("DE.dictionary")).constData(), 0), 0);
        ConfigRead r = parseConfig("3\r\nT\r\nT\r\nDE\r\n");
        settleLanguage(r);
        EXPECT_EQ(r.config.languageCode, QStringLiteral("EN"));
        ASSERT_EQ(r.notes.size(), 1);
        // For an unreadable file the note carries the system's error text instead of a line count.
        EXPECT_TRUE(r.notes[0].contains(QLatin1String("DE.dictionary cannot be used (Permission denied)"))) << r.notes[0];
        QFile::remove(prog("DE.dictionary"));
    }
    ASSERT_TRUE(writeBytes(prog("DE.dictionary"), dictionaryBytes(271, "DE")));
    // A complete installed file keeps the configured code as written, "de" included, with no note
    // and the status still Complete.
    for (const char* code : {"EN", "de", "DE"}) {
        SCOPED_TRACE(code);
        ConfigRead r = parseConfig(QByteArray("3\r\nT\r\nT\r\n") + code + "\r\n");
        settleLanguage(r);
        EXPECT_EQ(r.config.languageCode, QLatin1String(code));
        EXPECT_EQ(r.status, ConfigStatus::Complete);
        EXPECT_TRUE(r.notes.isEmpty());
    }
}

// A dictionary up to its size limit is loaded; one byte more is refused (a
// sparse file: its holes read as one last entry of NULs).
TEST_F(Dictionary, ReadUpToItsSizeLimit) {
    // The limit is 64 MiB.
    constexpr qint64 kLimit = 64LL * 1024 * 1024;
    for (const qint64 size : {kLimit, kLimit + 1}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(writeBytes(prog("EN.dictionary"), dictionaryBytes(271, "EN")));
        // Extending the file with truncate leaves a hole that reads as NULs after the real 271
        // lines. That hole becomes one last entry, so entry 270 is unchanged at the limit.
        ASSERT_EQ(::truncate(QFile::encodeName(prog("EN.dictionary")).constData(), off_t(size)), 0);
        const DictRead r = readDictionary(program, "EN");
        EXPECT_EQ(r.status, size == kLimit ? DictStatus::Loaded : DictStatus::Unreadable);
        if (size == kLimit) EXPECT_EQ(r.table.text(270), QStringLiteral("EN 270"));
    }
}
