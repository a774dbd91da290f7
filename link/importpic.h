#pragma once
// The second family's memory image: "+" answers with the unit's 256-byte
// settings and log memory, "t" with the age of the newest event. importPIC
// fills the four event counts, the six thresholds and the event table.
#include <QStringList>
#include <functional>

#include "link/device.h"

namespace zb::link {

// True when the whole sequence succeeded; false on any failure, also while
// the live chart runs. What was filled before a failure stays. `stopAsked`
// (when given) is asked before the image is asked for and while the replies
// are awaited: true ends the import at once, as a failure (the caller knows
// it asked; the rest of the reply is its to drain). A stop before the whole
// image has come leaves the counts, the image and the event rows as they were.
bool importPIC(Device& d, const std::function<bool()>& stopAsked = {});

// Pure pieces of the decoding, on the two-digit hexadecimal texts of the image.
// Decimal reading of a byte: high digit tens, low digit units; a digit A-F
// ends the number (59 -> 59, 5A -> 5, A5 -> 0).
int decimalReading(const QString& hexByte);
// Three-byte count, most significant first, two decimal digits per byte:
// 00 01 02 gives 102.
int threeByteCount(const QString& hi, const QString& mid, const QString& lo);
// The image bytes from the 512-character reply (byte k at [k]); false when a
// field is missing or empty.
bool imageFromReply(const QByteArray& reply, QStringList& bytes);

struct NuThresholds {
    int ovRecord = 0, uvRecord = 0, ovCutoff = 0, ovRestore = 0, uvCutoff = 0, uvRestore = 0;
};
NuThresholds nuThresholdsFromImage(const QString& byte254, const QString& byte255, int voltageRating);
// Ring offset of pointer byte 253 (halves to even).
int ringOffset(const QString& byte253);
// Rotates the first 60 rows so the oldest record comes first (total > 60 and
// offset up to 60 only).
void rotateEventRing(UnitState& unit, const QString& byte253);

} // namespace zb::link

using namespace zb;
