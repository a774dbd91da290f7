/*
 * Checks the three UI port variants and the globally installed port. ScriptedUi answers from
 * queues that the test fills, falls back to negative defaults once they run out, and records every
 * call with its arguments. ConsoleUi never blocks: it writes each prompt to a stream along with
 * the answer it took. ScopedUi installs a port for one scope and restores the one before it, and
 * setUi(nullptr) goes back to the console port.
 */
#include "platform/uiport.h"
#include "platform/uiport_console.h"
#include "platform/uiport_scripted.h"

#include <QDir>
#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>

using namespace platform;

// Each queue is used up front first. After that askYesNo gives No, askOkCancel gives Cancel,
// inputBox gives nullopt and the file dialogs give an empty path.
TEST(UiPort, ScriptedAnswersFromQueuesThenDefaults) {
    ScriptedUi s;
    s.yesNoAnswers = {true};
    s.okCancelAnswers = {true, false};
    s.inputAnswers = {QStringLiteral("230"), std::nullopt};
    s.saveFileAnswers = {QStringLiteral("/tmp/a.csv")};
    s.desktop = QStringLiteral("/tmp/desk");

    EXPECT_TRUE(s.askYesNo("Clear?"));
    EXPECT_FALSE(s.askYesNo("Clear?"));  // default: No
    EXPECT_TRUE(s.askOkCancel("Overwrite?", "Save"));
    EXPECT_FALSE(s.askOkCancel("Overwrite?", "Save"));
    EXPECT_FALSE(s.askOkCancel("Overwrite?", "Save"));
    EXPECT_EQ(s.inputBox("Volts?", "Nominal", "120"), std::optional<QString>("230"));
    EXPECT_EQ(s.inputBox("Volts?", "Nominal", "120"), std::nullopt);
    EXPECT_EQ(s.inputBox("Volts?", "Nominal", "120"), std::nullopt);
    EXPECT_EQ(s.saveFileDialog("Save", "/tmp/x.csv", "CSV (*.csv)"), QStringLiteral("/tmp/a.csv"));
    EXPECT_EQ(s.saveFileDialog("Save", "/tmp/x.csv", "CSV (*.csv)"), QString());
    EXPECT_EQ(s.openFileDialog("Open", "/tmp", "*.dat"), QString());
    EXPECT_TRUE(s.openInViewer("/tmp/r.pdf"));
    EXPECT_EQ(s.desktopFolder(), QStringLiteral("/tmp/desk"));
    s.message("Done", "T", MsgIcon::Warning);

    // 2 yes/no + 3 ok/cancel + 3 input + 2 save + 1 open + 1 viewer + 1 desktop + 1 message = 14
    // recorded calls, so desktopFolder is logged too.
    EXPECT_EQ(s.calls.size(), 14);
    const auto oc = s.callsOf(ScriptedUi::Kind::OkCancel);
    ASSERT_EQ(oc.size(), 3);
    EXPECT_EQ(oc[0].text, QStringLiteral("Overwrite?"));
    EXPECT_EQ(oc[0].title, QStringLiteral("Save"));
    const auto in = s.callsOf(ScriptedUi::Kind::Input);
    EXPECT_EQ(in[0].extra, QStringLiteral("120"));
    const auto sv = s.callsOf(ScriptedUi::Kind::SaveFile);
    EXPECT_EQ(sv[0].extra, QStringLiteral("/tmp/x.csv"));
    EXPECT_EQ(sv[0].filter, QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(s.callsOf(ScriptedUi::Kind::Viewer)[0].text, QStringLiteral("/tmp/r.pdf"));
    EXPECT_EQ(s.messages(), QStringList{"Done"});
    EXPECT_EQ(s.callsOf(ScriptedUi::Kind::Message)[0].icon, MsgIcon::Warning);
}

TEST(UiPort, ConsoleNeverWaitsAndTakesTheSafeAnswer) {
    QTemporaryFile log;
    ASSERT_TRUE(log.open());
    std::FILE* f = std::fopen(QFile::encodeName(log.fileName()).constData(), "w");
    ASSERT_NE(f, nullptr);
    {
        ConsoleUi c(f);
        c.message("Port closed", "COM", MsgIcon::Critical);
        EXPECT_FALSE(c.askYesNo("Clear?"));
        EXPECT_FALSE(c.askOkCancel("Overwrite?"));
        EXPECT_EQ(c.inputBox("Volts?", "", "120"), std::nullopt);
        EXPECT_EQ(c.openFileDialog("Open", "/tmp", "*"), QString());
        EXPECT_EQ(c.saveFileDialog("Save", "/tmp/x", "*"), QString());
        EXPECT_FALSE(c.openInViewer("/tmp/x.pdf"));
        EXPECT_TRUE(QDir(c.desktopFolder()).exists());
    }
    std::fclose(f);
    const QByteArray out = log.readAll();
    // A Critical message is written with an "Error:" prefix, followed by the title and the text.
    EXPECT_TRUE(out.contains("Error: COM: Port closed\n")) << out.constData();
    EXPECT_TRUE(out.contains("Clear? [answered No]"));
    EXPECT_TRUE(out.contains("Overwrite? [answered Cancel]"));
}

// Guards nest, and each one restores the port that was active when it was made, so messages reach
// only the port installed at the time.
TEST(UiPort, InstalledPortAndScopedRestore) {
    UiPort* base = &ui();
    ScriptedUi a, b;
    {
        ScopedUi ga(a);
        EXPECT_EQ(&ui(), &a);
        {
            ScopedUi gb(b);
            ui().message("inner");
        }
        EXPECT_EQ(&ui(), &a);
        ui().message("outer");
    }
    EXPECT_EQ(&ui(), base);
    EXPECT_EQ(a.messages(), QStringList{"outer"});
    EXPECT_EQ(b.messages(), QStringList{"inner"});
    setUi(&a);
    setUi(nullptr);  // back to the command-line port
    EXPECT_NE(dynamic_cast<ConsoleUi*>(&ui()), nullptr);
}
