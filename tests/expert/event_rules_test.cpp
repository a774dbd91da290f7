// Event rules: counts, regularity and trends of each kind, the counter rule.
#include <gtest/gtest.h>

#include <algorithm>

#include "expert/rules.h"
#include "marks.h"
#include "tables.h"

using namespace expert;
using namespace testtables;

namespace {

// Feeds event tables to expertTS and checks the findings it marks. log builds a ten-day table with
// code-0 filler rows at both ends and events of one code on chosen days. bunched packs events a
// minute apart, and kRising and kFalling place three events toward the end or toward the start of
// the span. runTS wraps a table together with the over-voltage counter, the from-file flag and the
// model, expects a Complete run and returns the findings for expectMarks. Further tests cover
// codes that belong to no group, the counter rule, and tables that must stop the run.
const QDateTime kDay0(QDate(2021, 2, 1), QTime(9, 0));

// Events of `code` on the given days (oldest first), with a filler row of
// code 0 on day 0 and on day 10, so every log spans ten days.
core::DataTable log(int code, std::vector<double> onDays, bool newestFirst = false) {
    // The filler rows fix the span at ten days whatever onDays holds, so the spacing of kRising
    // and kFalling is always measured against the same window.
    std::vector<Ev> evs{{kDay0, 0}};
    // Days are turned into seconds at 86400 per day, so fractional days work: 0.1 becomes 8640 s,
    // 2 h 24 min after the first filler row.
    for (double d : onDays) evs.push_back({kDay0.addSecs(qint64(d * 86400)), code});
    evs.push_back({kDay0.addDays(10), 0});
    // Reversing moves the filler rows too. The newest-first case expects the same marks as oldest
    // first, so row order must not change the result.
    if (newestFirst) std::reverse(evs.begin(), evs.end());
    return events(evs);
}
// Events bunched a minute apart on day 5: steady intervals, regular.
std::vector<double> bunched(int n) {
    std::vector<double> d;
    // A day has 1440 minutes, so i / 1440.0 is i minutes; bunched(4) puts events at minutes 0 to 3
    // of day 5.
    for (int i = 0; i < n; ++i) d.push_back(5 + i / 1440.0);
    return d;
}
const std::vector<double> kRising{7, 9, 10};   // later events closer to the end
// Starts at 0.1 so that no event shares the first filler row's timestamp. The gaps are 1.9 and 2
// days, against 2 and 1 for kRising.
const std::vector<double> kFalling{0.1, 2, 4};

// The status check lives inside the helper, so every caller asserts Complete.
// ErasedTableMarksNothing calls expertTS directly because it expects Stopped.
Findings runTS(const core::DataTable& t, int ovCounter = 0, bool fromFile = false, int model = 0) {
    Inputs in;
    in.tsData = &t;
    in.ovRecordCount = ovCounter;
    in.eventsFromFile = fromFile;
    in.deviceModel = model;
    Findings f;
    EXPECT_EQ(expertTS(in, f), RunStatus::Complete);
    return f;
}

} // namespace

// One or two events of a kind mark only the count finding. Trend indices need three events, and
// regularity needs the steady one-minute spacing of bunched.
TEST(ExpertEventRules, CountsRegularityAndTrends) {
    struct Case {
        const char* name;
        core::DataTable table;
        std::vector<int> want, notWant;
    } cases[] = {
        {"one overload", log(64, {3}), {3}, {0, 1, 2, 4, 5}},
        {"two overloads", log(64, {3, 7}), {3}, {0, 1, 2, 4, 5}},
        {"three overloads rising", log(64, kRising), {3, 4}, {5, 0, 1}},
        {"three overloads falling", log(64, kFalling), {3, 5, 0}, {4, 1}},
        {"overloads at steady intervals", log(64, bunched(4)), {0, 1, 2}, {3, 4, 5}},
        {"two surges", log(32, {3, 7}), {}, {0, 6, 7, 8, 5, 9, 10}},
        {"three surges rising", log(32, kRising), {7, 8}, {5, 9, 10, 6}},
        {"three surges falling", log(32, kFalling), {5, 9, 10}, {7, 8}},
        {"three surges falling, newest first", log(32, kFalling, true), {5, 9, 10}, {7, 8}},
        {"surges at steady intervals", log(32, bunched(4)), {0, 6}, {7, 9}},
        {"one over-voltage record and one shutdown", events({{kDay0, 8}, {kDay0.addDays(1), 16}}), {12, 13},
         {11, 14}},
        {"over-voltages at steady intervals", log(16, bunched(4)), {12, 13, 11}, {14}},
        {"over-voltages falling", log(8, kFalling), {12, 13, 14}, {11}},
        {"under-voltages at steady intervals", log(4, bunched(4)), {15}, {16, 14}},
        {"under-voltages rising", log(2, kRising), {16, 17, 13}, {15, 18}},
        {"under-voltages falling", log(4, kFalling), {14, 18}, {16}},
        {"two under-voltages", log(4, {3, 7}), {}, {15, 16, 14}},
        {"outages at steady intervals", log(1, bunched(4)), {19}, {20}},
        {"outages rising", log(1, kRising), {20, 21, 22}, {19, 14}},
        {"outages falling", log(1, kFalling), {14}, {20}},
        {"repeat under-voltage record", log(132, {3}), {23}, {3, 24}},
        {"repeat under-voltage shutdown", log(130, {3}), {3, 24}, {23}},
        {"two repeat surges", log(160, {3, 7}), {}, {25, 26, 27}},
        {"three repeat surges rising", log(160, kRising), {26}, {25, 27}},
        {"three repeat surges falling", log(160, kFalling), {14, 27}, {26}},
        {"repeat surges at steady intervals", log(160, bunched(4)), {25}, {26}},
    };
    // Each case runs on its own Findings returned by runTS, so marks cannot carry over between
    // cases.
    for (const Case& c : cases) {
        const Findings f = runTS(c.table);
        expectMarks(f, c.want, c.notWant, c.name);
    }
}

TEST(ExpertEventRules, CodesOfNoGroupMarkNothing) {
    // Each listed code, 0 included, appears on five days and must mark nothing.
    for (int code : {129, 136, 144, 192, 0}) {
        const Findings f = runTS(log(code, {1, 2, 3, 4, 5}));
        EXPECT_EQ(f.markedCount(), 0) << code << ": " << markedList(f);
    }
    core::DataTable fraction = log(32, kRising);
    // Column 6 holds the codes. Turning 32 into 32.5 must mark nothing, even though the same
    // rising table of code 32 marks 7 and 8, so a code must match exactly and is not truncated.
    for (double& c : fraction[6])
        if (c == 32) c = 32.5;
    EXPECT_EQ(runTS(fraction).markedCount(), 0);
}

TEST(ExpertEventRules, OverVoltageCounter) {
    // The only events are of code 1, with none of codes 8 or 16 that the over-voltage cases use,
    // so any mark of 12 or 13 can only come from the counter.
    const core::DataTable none = log(1, {3});
    expectMarks(runTS(none, 1), {12, 13}, {}, "unit's counter");
    // A counter of zero adds nothing when no rows support it.
    expectMarks(runTS(none, 0), {}, {12, 13}, "counter 0");
    // Opened from a file: the rows shown stand for the counter, whatever unit
    // was read last.
    expectMarks(runTS(none, 5, true), {}, {12, 13}, "file without over-voltage rows");
}

TEST(ExpertEventRules, ErasedTableMarksNothing) {
    // An empty table and a single empty column both stop the run. The preset counter of 3 must not
    // produce marks without a table.
    for (const core::DataTable& t : {core::DataTable{}, core::DataTable(1)}) {
        Inputs in;
        in.tsData = &t;
        in.ovRecordCount = 3;
        Findings f;
        EXPECT_EQ(expertTS(in, f), RunStatus::Stopped);
        EXPECT_EQ(f.markedCount(), 0);
    }
    // A table of columns of different lengths is no table.
    core::DataTable ragged = log(64, kRising);
    // Dropping the last code leaves column 6 one value shorter than the others, which must stop
    // the run.
    ragged[6].removeLast();
    Inputs in;
    in.tsData = &ragged;
    Findings f;
    EXPECT_EQ(expertTS(in, f), RunStatus::Stopped);
}
