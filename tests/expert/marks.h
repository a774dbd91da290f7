/*
 * Checks which slots a Findings marks. Each failed check ends its message with every marked slot,
 * so a mismatch shows the whole marked set.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expert/rules.h"

namespace testtables {

// Joins markedSlots() in their order with a blank after each: slots 3 and 7 give "3 7 ", and no
// marks give an empty string.
inline std::string markedList(const expert::Findings& f) {
    std::string s;
    for (int slot : f.markedSlots()) s += std::to_string(slot) + " ";
    return s;
}

// Every slot of `want` is marked and none of `notWant`.
inline void expectMarks(const expert::Findings& f, const std::vector<int>& want, const std::vector<int>& notWant,
                        const std::string& label) {
    for (int s : want) EXPECT_TRUE(f.marked(s)) << label << ": slot " << s << " unmarked; marked: " << markedList(f);
    for (int s : notWant) EXPECT_FALSE(f.marked(s)) << label << ": slot " << s << " marked; marked: " << markedList(f);
}

} // namespace testtables
