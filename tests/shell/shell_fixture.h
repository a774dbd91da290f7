#pragma once
// A temporary program folder and user configuration folder for one test,
// with a scripted UI port installed; everything is put back afterwards.
#include "core/dictionary.h"
#include "core/paths.h"
#include "platform/uiport_scripted.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace shelltest {

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A dictionary of `lines` lines whose entry k reads "<tag> k".
inline QByteArray dictionaryBytes(int lines, const QByteArray& tag) {
    QByteArray b;
    for (int k = 0; k < lines; ++k) b += tag + ' ' + QByteArray::number(k) + "\r\n";
    return b;
}

class ShellFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        program = tmp.filePath(QStringLiteral("prog"));
        user = tmp.filePath(QStringLiteral("user"));
        ASSERT_TRUE(QDir().mkpath(program));
        ASSERT_TRUE(QDir().mkpath(user));
        core::setProgramFolder(program);
        core::setUserConfigFolder(user);
        savedDict = core::dictionary();
    }
    void TearDown() override {
        core::setProgramFolder(QString());
        core::setUserConfigFolder(QString());
        core::setDictionary(savedDict);
    }
    QString prog(const QString& name) const { return program + QLatin1Char('/') + name; }

    QTemporaryDir tmp;
    QString program, user;
    platform::ScriptedUi ui;
    platform::ScopedUi guard{ui};
    core::Dictionary savedDict;
};

} // namespace shelltest
