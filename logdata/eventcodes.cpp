/*
 * Maps the event log's codes to dictionary entries and back, and picks the colour each event line
 * is drawn in. One table pairs each code with its entry, and every lookup scans it in table order.
 * pqString and pqColour build on pqEntry, so any code absent from the table has no name and only
 * the shown colours.
 */
#include "logdata/eventcodes.h"

#include "core/dictionary.h"

namespace logdata {

namespace {

struct CodeName {
    int code;
    int entry;
};
// In the order pqNumber tries the entries.
constexpr CodeName kCodes[] = {{1, 64},    {2, 63},    {4, 62},    {8, 61},    {16, 60},
                               {32, 59},   {64, 65},   {129, 113}, {130, 114}, {132, 115},
                               {136, 116}, {144, 117}, {160, 118}, {192, 119}};

} // namespace

// The comparison is exact, so a fractional value such as 64.5 matches no code and gives 0.
int pqEntry(double code) {
    for (const CodeName& c : kCodes)
        if (code == c.code) return c.entry;
    return 0;
}

QString pqString(double code) {
    const int e = pqEntry(code);
    return e ? core::dictionary().text(e) : QString();
}

double pqNumber(const QString& name) {
    const core::Dictionary& d = core::dictionary();
    for (const CodeName& c : kCodes)
        if (d.text(c.entry) == name) return c.code;
    return 0;
}

// For example, 64 carries a value, while 1, 32 and every repeat code from 129 up do not.
bool pqHasValue(double code) { return code != 1 && code != 32 && code <= 100; }

CodeColour pqColour(double code) {
    CodeColour c;
    static constexpr int kPointerCodes[] = {1, 2, 4, 8, 16};
    for (int i = 0; i < 5; ++i)
        if (code == kPointerCodes[i]) {
            c.kind = CodeColour::RecPointer;
            // The pointer follows the code's place in the list: code 4 is at index 2, so it gets
            // pointer 4.
            c.pointer = i + 2;
            return c;
        }
    if (code == 32) {
        c.kind = CodeColour::Fixed;
        c.rgb = qRgb(192, 192, 0);
    } else if (code == 64) {
        c.kind = CodeColour::Fixed;
        c.rgb = qRgb(255, 0, 255);
    } else if (code > 128 && pqEntry(code)) {
        c.kind = CodeColour::Fixed;
        c.rgb = qRgb(0, 0, 0);
    }
    return c;
}

} // namespace logdata
