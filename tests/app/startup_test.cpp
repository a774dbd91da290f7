// Start-up from the window's side: the command-line decision, the fatal
// dictionary message, the window height by the banner setting, shut-down.
#include "appfixture.h"

#include "app/language.h"
#include "link/modcomm.h"

#include <QComboBox>
#include <QLabel>

using apptest::AppFixture;

TEST_F(AppFixture, MissingDictionaryShowsTheFatalMessageAndNoWindow) {
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/EN.dictionary")));
    const auto code = start();
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral(
        "Unable to locate or read dictionary file. Please reinstall software. Terminating program.")});
    EXPECT_TRUE(win->isHidden());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/config.txt")));
}

TEST_F(AppFixture, ShortDictionaryIsFatalToo) {
    QFile f(folder + QStringLiteral("/EN.dictionary"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (int k = 0; k < 270; ++k) f.write("line\r\n");
    f.close();
    const auto code = start();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(ui.messages(), QStringList{app::fatalDictionaryMessage()});
}

TEST_F(AppFixture, CommandLineDecidesBeforeAnyWindow) {
    struct Case { const char* line; int code; bool exporterCalled; };
    const Case cases[] = {
        {"EXPERT", 0, false},      // any letter case, as a whole: ends at once
        {"expert x", 7, true},     // anything else: the export runs, its code is the exit code
        {"/o out.csv -t", 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        bool called = false;
        win = std::make_unique<app::Main>();
        win->hooks.commandLineExport = [&](const QString& line) {
            called = true;
            EXPECT_EQ(line, QString::fromLatin1(c.line));
            return 7;
        };
        const auto code = win->load(QString::fromLatin1(c.line));
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, c.code);
        EXPECT_EQ(called, c.exporterCalled);
        EXPECT_TRUE(win->isHidden());
        EXPECT_TRUE(ui.messages().isEmpty());
    }
}

TEST_F(AppFixture, EmptyCommandLineOpensTheTallWindowWithDefaults) {
    ASSERT_FALSE(start().has_value());
    EXPECT_EQ(win->windowTitle(), QStringLiteral("Zarn Brontil Diagnostic Tool"));
    EXPECT_NEAR(win->innerSizeUnits().height(), 7864.74, 1.0);
    EXPECT_NEAR(win->innerSizeUnits().width(), 10005.0, 1.0);
    EXPECT_FALSE(win->adBanner999->isHidden());
    EXPECT_FALSE(win->adBanner998->isHidden());
    EXPECT_FALSE(win->comBtn->isHidden());
    EXPECT_EQ(win->COMlbl->text(), QStringLiteral("1"));
    EXPECT_TRUE(win->config.performComCheck);
    EXPECT_EQ(win->activeView(), app::View::None);
    EXPECT_FALSE(win->measurementTimer.isActive());
    EXPECT_EQ(win->VlnLbl->text(), QStringLiteral("V"));
    EXPECT_EQ(win->cfLbl->text(), QStringLiteral("CF"));
    EXPECT_EQ(win->expert.texts.size(), 56);
    EXPECT_EQ(win->langCombo->currentText(), QStringLiteral("EN"));
    // Nothing was written and no port was opened.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/config.txt")));
    EXPECT_FALSE(link::commIsOpen(1));
    EXPECT_EQ(win->unit.voltageRating, 0);
    EXPECT_EQ(win->voltsPerDiv, 100.0f);
    EXPECT_EQ(win->scopeChannelOn, (std::array<bool, 3>{true, false, false}));
}

TEST_F(AppFixture, BannerOffGivesTheShortWindowWithoutTheRightBanner) {
    writeConfig("3\t;COM Port\r\nfalse\t;Banner Display Toggle\r\nTrue\t;Perform COM Port Settings Check\r\n"
                "EN\t;Language\r\n");
    ASSERT_FALSE(start().has_value());
    EXPECT_EQ(win->COMlbl->text(), QStringLiteral("3"));
    EXPECT_TRUE(win->adBanner999->isHidden());
    EXPECT_FALSE(win->adBanner998->isHidden());
    EXPECT_NEAR(win->innerSizeUnits().height(), 6783.962, 1.0);
    // Declaring the short height moved no control: the view buttons keep their
    // place on screen, and the smaller window still holds them.
    EXPECT_EQ(win->measBtn->geometry().top(), qRound(5400 * 7095.0 / 7864.74 / 15));
    EXPECT_LE(win->adBanner998->geometry().bottom(), win->inner()->height());
}

TEST_F(AppFixture, ShutDownWithoutAnOpenPortEndsQuietly) {
    ASSERT_FALSE(start().has_value());
    win->show();
    win->scopeRunningFlag = true;
    win->close();
    EXPECT_FALSE(win->scopeRunningFlag);
    EXPECT_TRUE(win->link.shuttingDown);
    EXPECT_TRUE(ui.messages().isEmpty());
}
