#pragma once
// The text of a dictionary entry, as the program shows it.
#include <QString>

#include "core/dictionary.h"

namespace testfix {

inline QString entry(int k) { return core::dictionary().text(k); }

} // namespace testfix
