#pragma once
// A program folder of its own for each test (a copy of the dictionary and
// the Fonts pictures beside a config.txt the test may write), a scripted UI
// port that records every message, and a window built on them.
#include "app/mainwindow.h"
#include "common/watchdog.h"
#include "core/dictionary.h"
#include "core/paths.h"
#include "platform/uiport_scripted.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace apptest {

// A complete dictionary whose entry k reads "E<k>".
inline core::Dictionary numberedDictionary(int size = core::Dictionary::kCompleteSize) {
    QStringList lines;
    for (int k = 0; k < size; ++k) lines << QStringLiteral("E%1").arg(k);
    return core::Dictionary(lines);
}

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        QDir().mkpath(folder + QStringLiteral("/Fonts"));
        QDir().mkpath(folder + QStringLiteral("/user"));
        const QString bin = QStringLiteral(ZB_BIN_DIR);
        ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/EN.dictionary"),
                                folder + QStringLiteral("/EN.dictionary")));
        for (const char* f : {"LowerTQ.gif", "LowerNU.gif", "Banner.gif"})
            QFile::copy(bin + QStringLiteral("/Fonts/") + QLatin1String(f),
                        folder + QStringLiteral("/Fonts/") + QLatin1String(f));
        core::setProgramFolder(folder);
        core::setUserConfigFolder(folder + QStringLiteral("/user"));
        scoped = std::make_unique<platform::ScopedUi>(ui);
    }

    void TearDown() override {
        win.reset();
        scoped.reset();
        core::setProgramFolder(QString());
        core::setUserConfigFolder(QString());
    }

    void writeConfig(const QByteArray& bytes) {
        QFile f(folder + QStringLiteral("/config.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Builds the window and runs its start-up; the exit code when it ended there.
    std::optional<int> start(const QString& commandLine = QString()) {
        win = std::make_unique<app::Main>();
        return win->load(commandLine);
    }

    QTemporaryDir dir;
    QString folder;
    platform::ScriptedUi ui;
    std::unique_ptr<platform::ScopedUi> scoped;
    std::unique_ptr<app::Main> win;
};

} // namespace apptest
