/*
 * Keeps the program-wide language table in a function-local static that setDictionary replaces
 * whole.
 */
#include "core/dictionary.h"

namespace core {

namespace {
Dictionary& current() {
    static Dictionary d;
    return d;
}
} // namespace

const Dictionary& dictionary() { return current(); }
void setDictionary(Dictionary d) { current() = std::move(d); }

} // namespace core
