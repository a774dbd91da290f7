#pragma once
// Helpers shared by the logged-data tests: a pinned time zone, a dictionary
// whose entries name themselves, byte strings.
#include "core/dictionary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>

namespace logtest {

// Sets TZ for the life of the object and restores the previous value.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// Entry k reads "E<k>"; the event names and months get readable texts.
inline void installDictionary() {
    QStringList e;
    for (int k = 0; k < 271; ++k) e << QStringLiteral("E%1").arg(k);
    const char* names[] = {"Surge", "OV cutoff", "OV record", "UV record", "UV cutoff", "Power outage",
                           "Overload"}; // entries 59..65
    for (int i = 0; i < 7; ++i) e[59 + i] = QString::fromLatin1(names[i]);
    const char* months[] = {"January", "February", "March", "April", "May", "June", "July",
                            "August", "September", "October", "November", "December"};
    for (int i = 0; i < 12; ++i) e[101 + i] = QString::fromLatin1(months[i]);
    for (int i = 0; i < 7; ++i) e[113 + i] = QStringLiteral("Repeat %1").arg(i + 1);
    e[58] = QStringLiteral("Value");
    core::setDictionary(core::Dictionary(e));
}

// Seconds since 1970 of a UTC date and time.
inline std::time_t utc(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900; tm.tm_mon = mo - 1; tm.tm_mday = d;
    tm.tm_hour = h; tm.tm_min = mi; tm.tm_sec = s;
    return timegm(&tm);
}

inline QByteArray bytes(std::initializer_list<int> list) {
    QByteArray b;
    for (int v : list) b.append(char(v & 0xFF));
    return b;
}

} // namespace logtest
