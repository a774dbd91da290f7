// Event codes: names, the reverse lookup, the value rule and the colours.
#include "logdata/eventcodes.h"
#include "tests/logdata/logtest.h"

#include <gtest/gtest.h>

using namespace logdata;

// Codes 1, 2, 4, 8 and 16 take entries 64 down to 60, with pointer colours 2 to 6. Unnamed codes
// carry a value only up to 100: 4.5 and 100 do, while 128 and 255 do not.
TEST(EventCodes, CodeTable) {
    logtest::installDictionary();
    struct Case { double code; int entry; bool value; CodeColour colour; };
    const Case cases[] = {
        {1, 64, false, {CodeColour::RecPointer, 2, 0}},
        {2, 63, true, {CodeColour::RecPointer, 3, 0}},
        {4, 62, true, {CodeColour::RecPointer, 4, 0}},
        {8, 61, true, {CodeColour::RecPointer, 5, 0}},
        {16, 60, true, {CodeColour::RecPointer, 6, 0}},
        {32, 59, false, {CodeColour::Fixed, 0, qRgb(192, 192, 0)}},
        {64, 65, true, {CodeColour::Fixed, 0, qRgb(255, 0, 255)}},
        {129, 113, false, {CodeColour::Fixed, 0, qRgb(0, 0, 0)}},
        {130, 114, false, {CodeColour::Fixed, 0, qRgb(0, 0, 0)}},
        {132, 115, false, {CodeColour::Fixed, 0, qRgb(0, 0, 0)}},
        {136, 116, false, {CodeColour::Fixed, 0, qRgb(0, 0, 0)}},
        {144, 117, false, {CodeColour::Fixed, 0, qRgb(0, 0, 0)}},
        {160, 118, false, {CodeColour::Fixed, 0, qRgb(0, 0, 0)}},
        {192, 119, false, {CodeColour::Fixed, 0, qRgb(0, 0, 0)}},
        // Unnamed codes: no name, default colour, a value up to 100.
        {0, 0, true, {}}, {3, 0, true, {}}, {100, 0, true, {}}, {128, 0, false, {}},
        {255, 0, false, {}}, {4.5, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(pqEntry(c.code), c.entry);
        EXPECT_EQ(pqString(c.code), c.entry ? core::dictionary().text(c.entry) : QString());
        EXPECT_EQ(pqHasValue(c.code), c.value);
        EXPECT_EQ(pqColour(c.code), c.colour);
        // The reverse lookup must give back the code for every named entry.
        if (c.entry) EXPECT_EQ(pqNumber(pqString(c.code)), c.code);
    }
}

// Matching is exact: a change of case, a trailing space, an empty string or an unknown word all
// give 0.
TEST(EventCodes, NumberNeedsTheExactName) {
    logtest::installDictionary();
    EXPECT_EQ(pqNumber(QStringLiteral("UV record")), 4);
    EXPECT_EQ(pqNumber(QStringLiteral("uv record")), 0);
    EXPECT_EQ(pqNumber(QStringLiteral("UV record ")), 0);
    EXPECT_EQ(pqNumber(QString()), 0);
    EXPECT_EQ(pqNumber(QStringLiteral("E58")), 0);

    // Two entries with the same text: the one tried first wins.
    QStringList e = core::dictionary().entries();
    // Entry 64 belongs to code 1 and entry 65 to code 64. Getting 1 back shows that code 1's entry
    // is tried first.
    e[65] = e[64];
    core::setDictionary(core::Dictionary(e));
    EXPECT_EQ(pqNumber(e[64]), 1);
    // Restores the dictionary so later tests see the usual texts.
    logtest::installDictionary();
}
