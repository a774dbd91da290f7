// Start-up from the window's side: the command-line decision, the fatal
// dictionary message, the window height by the banner setting, shut-down.
#include "appfixture.h"

#include "app/config.h"
#include "app/language.h"
#include "link/modcomm.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// A config.txt that cannot be read in full never stops the program: what
// cannot be read takes its default (the language the program ships), the
// window starts, one message names the file and says it will be rewritten,
// and the file is left for the next change to rewrite. An extra language's
// dictionary that is broken counts as not installed. Only a shipped
// dictionary that is missing ends the program, with its own message alone.
TEST_F(AppFixture, ABrokenConfigStartsWithDefaultsAndSaysSo) {
    QByteArray binary;
    for (int i = 0; i < 512; ++i) binary += char((i * 37 + 11) % 256);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* com;
        bool banner;
        const char* reason;
    } cases[] = {
        {"cut short", "3\t;COM Port\r\nFal", "3", false, "config.txt has 2 of its four lines"},
        {"empty", "", "1", true, "config.txt is empty"},
        {"binary", binary, "1", true, "line 1 of config.txt"},
        {"a flag that is no flag", "3\r\nYes\r\nT\r\nEN\r\n", "3", true, "line 2 of config.txt is neither True nor False"},
        {"a language code no file can have", "3\r\nF\r\nT\r\n\x01\x02/x\r\n", "3", false,
         "line 4 of config.txt names no language"},
        {"no language", "3\r\nF\r\nT\r\n\t;Language\r\n", "3", false, "line 4 of config.txt names no language"},
        {"a language that is not installed", "3\r\nF\r\nT\r\nXX\r\n", "3", false,
         "line 4 of config.txt names a language whose dictionary is not installed"},
        {"a language whose dictionary is broken", "3\r\nF\r\nT\r\nDE\r\n", "3", false,
         "line 4 of config.txt names a language whose dictionary DE.dictionary cannot be used (the file has 1 "
         "line, 271 are needed)"},
    };
    {
        QFile de(folder + QStringLiteral("/DE.dictionary"));
        ASSERT_TRUE(de.open(QIODevice::WriteOnly));
        de.write("Sprache\r\n");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        writeConfig(c.bytes);
        ASSERT_FALSE(start().has_value()) << ui.messages().join(" | ").toStdString();
        EXPECT_EQ(win->config.languageCode, QStringLiteral("EN"));
        EXPECT_EQ(win->langCombo->currentText(), QStringLiteral("EN"));
        EXPECT_EQ(win->VlnLbl->text(), QStringLiteral("V"));   // captions from the dictionary
        EXPECT_EQ(win->COMlbl->text(), QLatin1String(c.com));
        EXPECT_EQ(win->config.bannerShown, c.banner);
        ASSERT_EQ(ui.messages().size(), 1);
        const QString shown = ui.messages()[0];
        EXPECT_TRUE(shown.contains(folder + QStringLiteral("/config.txt"))) << shown;
        EXPECT_TRUE(shown.contains(QLatin1String(c.reason))) << shown;
        EXPECT_TRUE(shown.contains(QStringLiteral("rewritten"))) << shown;
        QFile f(folder + QStringLiteral("/config.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes);   // nothing written at start
        win->shutDown();
        win.reset();
    }

    // Blanks around a value are dropped: no message.
    ui.clear();
    writeConfig(" 3 \r\n False\t;Banner\r\nT\r\nEN \r\n");
    ASSERT_FALSE(start().has_value()) << ui.messages().join(" | ").toStdString();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(" | ").toStdString();
    EXPECT_EQ(win->config.languageCode, QStringLiteral("EN"));
    EXPECT_EQ(win->COMlbl->text(), QStringLiteral("3"));
    EXPECT_FALSE(win->config.bannerShown);
    win->shutDown();
    win.reset();

    // The next change rewrites it whole.
    writeConfig("3\r\nYes\r\nT\r\nEN\r\n");
    ASSERT_FALSE(start().has_value());
    win->comBtn->setValue(true);
    win->comBtn->setValue(false);
    win->saveComBtn->setValue(true);
    win->saveComBtn->setValue(false);
    EXPECT_EQ(app::loadConfig().status, app::ConfigStatus::Complete);
    win->shutDown();
    win.reset();

    // A missing shipped dictionary is still the end, with its message alone,
    // whatever language config.txt names.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/EN.dictionary")));
    for (const QByteArray& bytes : {QByteArray("3\r\nFal"), QByteArray("3\r\nF\r\nT\r\nXX\r\n")}) {
        SCOPED_TRACE(bytes.constData());
        ui.clear();
        writeConfig(bytes);
        const auto code = start();
        ASSERT_TRUE(code.has_value());
        EXPECT_NE(*code, 0);
        EXPECT_EQ(ui.messages(), QStringList{app::fatalDictionaryMessage()});
    }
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

// The first size fits the screen's free area: a small desktop, or a
// 1280 x 800 one at twice the scale (640 x 400 logical), gets the window in
// the design's proportions, whole on the screen with a frame around it and
// every control inside it; a large desktop gets the design size.
TEST_F(AppFixture, FirstSizeFitsTheScreensFreeAreaInTheDesignsProportions) {
    struct Case { QRect area; bool banner; bool shrinks; };
    const Case cases[] = {
        {QRect(0, 0, 1280, 800), true, false},
        {QRect(0, 0, 640, 400), true, true},
        {QRect(0, 28, 640, 372), false, true},  // a panel along the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area.height());
        writeConfig(QByteArray("1\t;COM Port\r\n") + (c.banner ? "True" : "False") +
                    "\t;Banner Display Toggle\r\nTrue\t;Perform COM Port Settings Check\r\nEN\t;Language\r\n");
        win = std::make_unique<app::Main>();
        win->hooks.availableScreenArea = [&] { return c.area; };
        ASSERT_FALSE(win->load(QString()).has_value());
        const QSize design(659, c.banner ? 473 : 419);
        const QSize inner = win->inner()->size();
        if (!c.shrinks) {
            EXPECT_EQ(inner, design);
        } else {
            EXPECT_LE(inner.width() + app::Main::kFrameAllowance.width(), c.area.width());
            EXPECT_LE(inner.height() + app::Main::kFrameAllowance.height(), c.area.height());
            EXPECT_NEAR(double(inner.width()) / inner.height(), double(design.width()) / design.height(), 0.01);
            EXPECT_GT(inner.height(), c.area.height() - app::Main::kFrameAllowance.height() - 2);  // no smaller than needed
        }
        // The controls were laid out on the design and rescaled with it.
        const QSizeF units = win->innerSizeUnits();
        EXPECT_NEAR(units.width() / units.height(), 10005.0 / (c.banner ? 7864.74 : 6783.962), 0.01);
        EXPECT_NEAR(win->measBtn->width(), 800.0 / 10005 * inner.width(), 1.0);
        const QRect window(QPoint(0, 0), inner);
        for (QWidget* w : std::initializer_list<QWidget*>{win->helpBtn, win->measBtn, win->comBtn})
            EXPECT_TRUE(window.contains(w->geometry())) << w->objectName().toStdString();
        // The banner pictures move but keep their size: most of each shows.
        for (QWidget* w : std::initializer_list<QWidget*>{win->adBanner998, win->adBanner999}) {
            if (w->isHidden()) continue;
            const QRect shown = window.intersected(w->geometry());
            EXPECT_EQ(shown.width(), w->width());
            EXPECT_GE(shown.height(), w->height() * 8 / 10) << w->geometry().y();
        }
        win.reset();
    }
}

// A file the window reads at start that is no ordinary file (a pipe, a
// folder, a link to nothing) counts as missing: the window starts as it
// does without it and never waits on it. A pipe that a reader waits on is
// opened for writing after a while (which lets that reader go), so a fault
// fails the test instead of holding it.
TEST_F(AppFixture, StartFilesThatAreNoOrdinaryFileCountAsMissing) {
    const char* files[] = {"Fonts/Banner.gif", "Fonts/LowerTQ.gif", "config.txt", "EN.dictionary"};
    enum class Kind { Missing, Pipe, Folder, DanglingLink };
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::Missing, "missing"}, {Kind::Pipe, "pipe"}, {Kind::Folder, "folder"}, {Kind::DanglingLink, "link"}};
    writeConfig("3\t;COM Port\r\nTrue\t;Banner Display Toggle\r\nTrue\t;Perform COM Port Settings Check\r\n"
                "EN\t;Language\r\n");
    const QString keep = folder + QStringLiteral("/kept");
    for (const char* name : files) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QFile::copy(path, keep));
        QString missing;
        for (const auto& [kind, kindName] : kinds) {
            SCOPED_TRACE(std::string(name) + " as " + kindName);
            ASSERT_TRUE(QFile::remove(path));
            const QByteArray native = QFile::encodeName(path);
            switch (kind) {
            case Kind::Missing: break;
            case Kind::Pipe: ASSERT_EQ(::mkfifo(native.constData(), 0600), 0); break;
            case Kind::Folder: ASSERT_TRUE(QDir().mkdir(path)); break;
            case Kind::DanglingLink: ASSERT_EQ(::symlink("nothing-here", native.constData()), 0); break;
            }
            std::atomic<bool> done{false}, heldReader{false};
            std::thread release([&] {
                for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (done) return;
                // Opens only while a reader has the pipe open.
                const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    heldReader = true;
                    ::close(fd);
                }
            });
            ui.clear();
            const std::optional<int> code = start();
            done = true;
            release.join();
            EXPECT_FALSE(heldReader);
            QString outcome = QStringLiteral("code %1 | %2").arg(code ? *code : -1).arg(ui.messages().join(u'|'));
            if (!code) {
                win->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
                outcome += QStringLiteral(" | port %1 banners %2 %3 | size %4x%5")
                               .arg(win->COMlbl->text())
                               .arg(win->adBanner998->pixmap().isNull())
                               .arg(win->adBanner999->pixmap().isNull())
                               .arg(win->width())
                               .arg(win->height());
            }
            win.reset();
            if (kind == Kind::Missing) missing = outcome;
            else EXPECT_EQ(outcome, missing);
            if (kind == Kind::Folder) ASSERT_TRUE(QDir().rmdir(path));
            else QFile::remove(path);
            ASSERT_TRUE(QFile::copy(keep, path));
        }
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(keep, path));
    }
}

// The start pictures are read up to their size limit (16 MiB: far above a
// banner's few kB, far below what would hold the start): a banner of exactly
// that size is shown, one of a byte more counts as missing (a sparse file:
// the picture, then a hole of NULs that the picture's reader never reaches).
TEST_F(AppFixture, StartPicturesAreReadUpToTheirSizeLimit) {
    constexpr qint64 kLimit = 16LL * 1024 * 1024;
    writeConfig("1\r\nTrue\r\nTrue\r\nEN\r\n");
    const QString banner = folder + QStringLiteral("/Fonts/Banner.gif");
    QFile f(banner);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray picture = f.readAll();
    f.close();
    ASSERT_FALSE(QPixmap(banner).isNull());
    for (const qint64 size : {kLimit, kLimit + 1}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(picture), picture.size());
        f.close();
        ASSERT_EQ(::truncate(QFile::encodeName(banner).constData(), off_t(size)), 0);
        ASSERT_FALSE(start().has_value());
        EXPECT_EQ(win->adBanner999->pixmap().isNull(), size > kLimit);
        if (size == kLimit) EXPECT_EQ(win->adBanner999->pixmap().size(), QPixmap(banner).size());
        win->shutDown();
        win.reset();
    }
}
