// Names as messages print them: one line whatever the name holds.
#include <gtest/gtest.h>

#include "core/filenames.h"

TEST(EscapedName, ControlCharactersAreEscapedTheRestIsAsGiven) {
    const struct { QString name; QString shown; } cases[] = {
        {QStringLiteral("out.txt"), QStringLiteral("out.txt")},
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a\\nb\\rc\\td")},
        {QStringLiteral("\x1b[31m\x7f\x01"), QStringLiteral("\\x1b[31m\\x7f\\x01")},
        {QString::fromUtf16(u"nel\u0085 ls\u2028 ps\u2029"), QStringLiteral("nel\\xc2\\x85 ls\\xe2\\x80\\xa8 ps\\xe2\\x80\\xa9")},
        {QStringLiteral("two  blanks \\ back\\nslash"), QStringLiteral("two  blanks \\ back\\nslash")},
        {QString::fromUtf8("caf\u00e9 \u4e32"), QString::fromUtf8("caf\u00e9 \u4e32")},
    };
    for (const auto& c : cases) EXPECT_EQ(core::escapedName(c.name), c.shown) << c.name.toStdString();
    // A byte that is no part of UTF-8 keeps its byte.
    const QString raw = core::decodePath("tty\xff");
    EXPECT_EQ(core::encodePath(core::escapedName(raw)), QByteArray("tty\xff"));
}
