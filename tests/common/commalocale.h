#pragma once
// The C library's number locale switched to one with a decimal comma for the
// life of the object, the way the program runs for a German or French user
// (Qt sets the C locale from the environment). Where no comma locale is
// installed one is built with localedef into a temporary folder (glibc reads
// LOCPATH). Put back to "C" at the end.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testfix {

class CommaCLocale {
public:
    CommaCLocale() {
        for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
            if (std::setlocale(LC_NUMERIC, n)) {
                name_ = n;
                check();
                return;
            }
        const QString dir = builtDir();
        if (dir.isEmpty()) return;
        setenv("LOCPATH", dir.toLocal8Bit().constData(), 1);
        locpath_ = true;
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            name_ = "de_DE.UTF-8";
            check();
        }
    }
    ~CommaCLocale() {
        std::setlocale(LC_NUMERIC, "C");
        if (locpath_) unsetenv("LOCPATH");
    }
    CommaCLocale(const CommaCLocale&) = delete;
    CommaCLocale& operator=(const CommaCLocale&) = delete;

    // True when printf now writes 1.5 as "1,5".
    bool active() const { return active_; }
    // The locale's name, for std::locale and setlocale.
    const char* name() const { return name_; }

private:
    // A de_DE locale built once per test program (localedef takes seconds);
    // empty when it cannot be built.
    static QString builtDir() {
        static QTemporaryDir dir;
        static const bool built = [] {
            if (!dir.isValid()) return false;
            // localedef exits 1 for warnings with a usable locale.
            const int rc = QProcess::execute(QStringLiteral("localedef"),
                                             {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                              QStringLiteral("UTF-8"), dir.filePath(QStringLiteral("de_DE.UTF-8"))});
            return rc == 0 || rc == 1;
        }();
        return built ? dir.path() : QString();
    }
    void check() {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        active_ = std::strcmp(buf, "1,5") == 0;
    }
    const char* name_ = "";
    bool locpath_ = false;
    bool active_ = false;
};

} // namespace testfix
