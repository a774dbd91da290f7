#pragma once
// Shared by the save tests: a pinned clock, a numbered dictionary (entry k
// reads "E<k>"), a scripted UI port whose Desktop is a fresh folder, and the
// number locale put back after each test.
#include "core/cp1252.h"
#include "core/dictionary.h"
#include "core/numfmt.h"
#include "link/datetime.h"
#include "platform/uiport_scripted.h"
#include "reports/savecommon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace savetest {

class PinnedClock : public link::WallClock {
public:
    link::SystemTime t;
    link::SystemTime utcNow() const override { return t; }
    link::SystemTime localNow() const override { return t; }
};

// 7 March 2026, 09:05:04 local.
inline link::SystemTime pinnedTime() {
    link::SystemTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 7;
    t.hour = 9;
    t.minute = 5;
    t.second = 4;
    return t;
}

inline core::Dictionary numbered() {
    QStringList lines;
    for (int k = 0; k < core::Dictionary::kCompleteSize; ++k) lines << QStringLiteral("E%1").arg(k);
    return core::Dictionary(lines);
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        oldDict = core::dictionary();
        core::setDictionary(numbered());
        oldLocale = core::numLocale();
        core::setNumLocale(core::NumLocale::dot());
        clock.t = pinnedTime();
        link::setWallClock(&clock);
        ui.desktop = dir.path();
        scoped = std::make_unique<platform::ScopedUi>(ui);
    }
    void TearDown() override {
        scoped.reset();
        link::setWallClock(nullptr);
        core::setNumLocale(oldLocale);
        core::setDictionary(oldDict);
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // The next save dialog answers with this file in the test folder.
    void answer(const QString& name) { ui.saveFileAnswers.push_back(path(name)); }

    QTemporaryDir dir;
    PinnedClock clock;
    platform::ScriptedUi ui;
    std::unique_ptr<platform::ScopedUi> scoped;
    core::Dictionary oldDict;
    core::NumLocale oldLocale;
};

// The identity lines of a table file and of a raw file for unitIdentity()
// at pinnedTime() with the numbered dictionary, byte for byte.
inline const QByteArray kFileHeader =
    "03/07/2026 09:05:04\r\n"
    "ID: SIMULATED \r\n"
    "E22: 1.KD1\r\n"
    "E199: 4.4\r\n"
    "E23: 0A.41.FF\r\n"
    "E136: 120\r\n";
inline const QByteArray kRawHeader =
    "03/07/2026 09:05:04\r\n"
    "ID: SIMULATED \r\n"
    "Firmware Version: 1.KD1\r\n"
    "Software Version: 4.4\r\n"
    "Chip ID: 0A.41.FF\r\n"
    "Voltage Rating: 120\r\n";

inline reports::Identity unitIdentity() {
    return {QStringLiteral("SIMULATED "), QStringLiteral("1.KD1"), QStringLiteral("0A.41.FF"), 120};
}

} // namespace savetest
