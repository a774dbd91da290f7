#pragma once
// Event codes of the time-stamped event log and their names. A code is one
// of seven single bits (1 power outage, 2 under-voltage cut-off, 4
// under-voltage record, 8 over-voltage record, 16 over-voltage cut-off,
// 32 surge, 64 overload) or 128 plus one of them, a repeat event of that
// kind. Names come from the loaded language dictionary at each call.
#include <QRgb>
#include <QString>

namespace logdata {

// Dictionary entry that names a code, or 0 for a code without a name (any
// value that is not exactly one of the fourteen codes).
int pqEntry(double code);
// The name of a code in the loaded dictionary; empty for an unnamed code.
QString pqString(double code);
// The code whose name equals `name` exactly (case-sensitive, whole text),
// trying the entries 64, 63, 62, 61, 60, 59, 65, 113 ... 119 in that order;
// 0 when none does.
double pqNumber(const QString& name);
// Whether an event's value is shown and written: the code is neither 1 nor
// 32 and not above 100.
bool pqHasValue(double code);

// The colour an event line is drawn in.
struct CodeColour {
    enum Kind { Default, RecPointer, Fixed };
    Kind kind = Default;  // Default: the tree's own text colour
    int pointer = 0;      // RecPointer: the colour of this recSlide pointer (2 to 6)
    QRgb rgb = 0;         // Fixed: this colour
    bool operator==(const CodeColour&) const = default;
};
// Codes 1, 2, 4, 8, 16: recSlide pointers 2 to 6; 32: red 192, green 192,
// blue 0; 64: magenta; 129 to 192: black; any other: Default.
CodeColour pqColour(double code);

} // namespace logdata
