/*
 * Accepts the whole text only when core::inCp1252 holds for it, otherwise refuses it.
 */
#include "controls/cp1252validator.h"

#include "core/cp1252.h"

namespace controls {

QValidator::State Cp1252Validator::validate(QString& input, int&) const {
    return core::inCp1252(input) ? Acceptable : Invalid;
}

} // namespace controls
