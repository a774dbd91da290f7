#pragma once
// Expected texts written with a decimal point, as this PC shows them: a point
// between two digits becomes the separator the program formats numbers with
// (core::numLocale(), the PC's own unless a test sets one). So a test of a
// displayed number also holds when the suite runs under a decimal-comma locale.
#include "core/numfmt.h"

#include <QString>

namespace testfix {

inline QString pcNumber(const QString& text) {
    QString s = text;
    const QChar dec = core::numLocale().decimal;
    for (qsizetype i = 1; i + 1 < s.size(); ++i)
        if (s[i] == QLatin1Char('.') && s[i - 1].isDigit() && s[i + 1].isDigit()) s[i] = dec;
    return s;
}
inline QString pcNumber(const char* utf8) { return pcNumber(QString::fromUtf8(utf8)); }

} // namespace testfix
