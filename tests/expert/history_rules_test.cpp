// Historical rules over a month of half-hour records: thresholds on both
// sides, trends in calendar order, recurring times of day, short tables.
#include <gtest/gtest.h>

#include "expert/rules.h"
#include "marks.h"
#include "tables.h"

using namespace expert;
using namespace testtables;

namespace {

// Runs expertHist over synthetic tables of half-hour records and checks the marks it sets. kMonth
// is thirty days of 48 records each. runHist passes a callback that counts its calls and declines
// every proposal. at, each, spread, one and daily choose which records a Rec edit touches.
// checkCases runs each case on a fresh Findings and expects Complete. Tests cover thresholds,
// trends over calendar order, recurring times of day that complete texts 53 and 54, the nominal
// voltage drawn from averages, and short or broken tables.
constexpr int kMonth = 30 * 48;

// When asked is given, each call of the callback increments it; with nullptr nothing is counted.
// Returning nullopt declines every proposal.
RunStatus runHist(const core::DataTable& t, Findings& f, int rating = 120, int* asked = nullptr) {
    Inputs in;
    in.histData = &t;
    in.voltageRating = rating;
    return expertHist(in, f, [&](const QString&, const QString&, const QString&) -> std::optional<QString> {
        if (asked) ++*asked;
        return std::nullopt;
    });
}

// Row filter and edit are moved into the shared editRows helper, which applies the edit only to
// rows the filter accepts.
std::function<Rec(int)> at(std::function<bool(int)> which, std::function<void(Rec&)> edit) {
    return editRows<Rec>(std::move(which), std::move(edit));
}
std::function<Rec(int)> each(std::function<void(Rec&, int)> edit) { return editEach<Rec>(std::move(edit)); }

struct Case {
    const char* name;
    std::function<Rec(int)> fill;
    std::vector<int> want, notWant;
    // Defaults to a month. The trend cases override it with 7 * 48 or 6 * 48 to test the length
    // needed for moving means.
    int records = kMonth;
};
void checkCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Findings f;
        EXPECT_EQ(runHist(history(c.records, c.fill), f), RunStatus::Complete) << c.name;
        expectMarks(f, c.want, c.notWant, c.name);
    }
}
// Record r is every `step`-th record from `first` on, `count` of them.
std::function<bool(int)> spread(int count, int first = 5, int step = 19) {
    // 19 and 48 share no factor, so the chosen records fall at changing times of day and not in
    // one recurring slot. spread(72) touches rows 5, 24, and so on up to 5 + 71 x 19 = 1354, all
    // within 1440.
    return [=](int r) { return r >= first && (r - first) % step == 0 && (r - first) / step < count; };
}
// Matches exactly one record, for single-spike cases.
std::function<bool(int)> one(int row) { return [=](int r) { return r == row; }; }
// Matches the same half-hour slot on every day; position 28 is 14:00 and 15 is 07:30.
std::function<bool(int)> daily(int position) { return [=](int r) { return r % 48 == position; }; }

} // namespace

TEST(ExpertHistoryRules, PlainMonthMarksNothing) {
    Findings f;
    EXPECT_EQ(runHist(history(kMonth), f), RunStatus::Complete);
    EXPECT_EQ(f.markedCount(), 0) << markedList(f);
}

TEST(ExpertHistoryRules, Thresholds) {
    // 95 % of 120 V is 114 V, so a minimum of exactly 114 V is not below it and 113.9 V is. 90 %
    // is 108 V. 5 % of 1439 is 71.95, so 72 low records exceed it and 71 do not. 1 % of 1439 is
    // 14.39, so 15 averages exceed it and 14 do not.
    checkCases({
        // 1. Current above 30 A, with the minimum voltage below 95 % of 120 V or not.
        {"exactly 30 A", at(one(100), [](Rec& v) { v.maxA = 30; v.minV = 110; }), {}, {3, 29, 28}},
        {"30.01 A, minimum exactly 114 V", at(one(100), [](Rec& v) { v.maxA = 30.01; v.minV = 114; }), {3, 29}, {28}},
        {"30.01 A, minimum 113.9 V", at(one(100), [](Rec& v) { v.maxA = 30.01; v.minV = 113.9; }), {22, 17, 28}, {3}},
        // 2. Spikes above twice the mean current with the minimum below 90 %.
        {"spike with minimum 107 V", at(one(100), [](Rec& v) { v.maxA = 10; v.minV = 107; }), {22, 17, 28}, {}},
        {"spike with minimum exactly 108 V", at(one(100), [](Rec& v) { v.maxA = 10; v.minV = 108; }), {}, {28}},
        {"spike with minimum 109 V", at(one(100), [](Rec& v) { v.maxA = 10; v.minV = 109; }), {}, {28}},
        // 6. Share of low minimums: more than 5 % of N - 1 = 1439 records.
        {"72 low minimums", at(spread(72), [](Rec& v) { v.minV = 113; }), {33, 22, 17, 13}, {}},
        {"71 low minimums", at(spread(71), [](Rec& v) { v.minV = 113; }), {}, {33}},
        // 7. High maximum voltage.
        {"72 maximums above 126 V", at(spread(72), [](Rec& v) { v.maxV = 126.5; }), {34, 12, 13, 11}, {}},
        {"72 maximums of exactly 126 V", at(spread(72), [](Rec& v) { v.maxV = 126; }), {}, {34, 11, 12}},
        {"high maximum every day at 14:00", at(daily(28), [](Rec& v) { v.maxV = 127; }), {11}, {34}},
        // 8. Average voltage out of the band, share above 1 %.
        {"15 averages above 126 V", at(spread(15), [](Rec& v) { v.avgV = 127; }), {12, 13}, {22}},
        {"14 averages above 126 V", at(spread(14), [](Rec& v) { v.avgV = 127; }), {}, {12}},
        {"15 averages of exactly 126 V", at(spread(15), [](Rec& v) { v.avgV = 126; }), {}, {12, 22}},
        {"15 averages below 114 V", at(spread(15), [](Rec& v) { v.avgV = 113; }), {22, 13}, {12}},
        {"15 averages of 0 V", at(spread(15), [](Rec& v) { v.avgV = 0; }), {}, {22, 12}},
        // 9. Heavy power.
        {"6001 W, minimum 110 V", at(one(100), [](Rec& v) { v.maxP = 6001; v.minV = 110; }), {22, 17, 28}, {3}},
        {"6001 W, minimum 118 V", at(one(100), [](Rec& v) { v.maxP = 6001; }), {3, 29}, {28}},
        {"exactly 6000 W", at(one(100), [](Rec& v) { v.maxP = 6000; }), {}, {3, 29}},
        // 4. Minimum voltage below 40 V every day at the same time.
        {"outage every day at 07:30", at(daily(15), [](Rec& v) { v.minV = 30; }), {19, 32, 54}, {53}},
        {"outage on two days only", at([](int r) { return r == 15 || r == 63; }, [](Rec& v) { v.minV = 30; }),
         {}, {19, 32, 54}},
        // 10. Power peaks every day at 18:00.
        {"peak every day at 18:00", at(daily(36), [](Rec& v) { v.avgP = 1000; }), {53}, {32, 54}},
    });
}

TEST(ExpertHistoryRules, TrendsFollowTheCalendar) {
    checkCases({
        {"load rising over a month", each([](Rec& v, int r) {
             // Rises 0.01 A per record, 14.39 A over the 1439 steps of a month. The falling case
             // mirrors it from 15.4 A down to about 1.01 A.
             v.maxA = 1 + 0.01 * r;
             v.maxP = 150 + r;
             v.avgP = 100 + 0.5 * r;
         }),
         {30, 4, 31, 36}, {5, 9, 37, 18}},
        {"load falling over a month", each([](Rec& v, int r) {
             // Starts where the rising case ends and drops at the same rates, so the two cases
             // expect opposite trend indices.
             v.maxA = 15.4 - 0.01 * r;
             v.maxP = 1590 - r;
             v.avgP = 820 - 0.5 * r;
         }),
         {5, 9, 14, 37, 18}, {30, 4, 31, 36}},
        {"minimum voltage falling", each([](Rec& v, int r) { v.minV = 118 - 0.005 * r; }), {16, 17, 13}, {18}},
        {"minimum voltage rising", each([](Rec& v, int r) { v.minV = 110 + 0.005 * r; }), {14, 18}, {16}},
        {"maximum voltage rising", each([](Rec& v, int r) { v.maxV = 118 + 0.005 * r; }), {12, 13}, {14}},
        {"maximum voltage falling", each([](Rec& v, int r) { v.maxV = 125 - 0.005 * r; }), {14}, {12}},
        {"average voltage rising", each([](Rec& v, int r) { v.avgV = 116 + 0.005 * r; }), {35, 13, 14}, {16}},
        {"average voltage falling", each([](Rec& v, int r) { v.avgV = 124 - 0.005 * r; }), {16, 13}, {35}},
        // Four moving means need seven days; six days give three and no trend.
        {"load rising over seven days", each([](Rec& v, int r) { v.maxA = 1 + 0.01 * r; }), {30, 4, 31}, {},
         7 * 48},
        {"load rising over six days", each([](Rec& v, int r) { v.maxA = 1 + 0.01 * r; }), {}, {30, 4, 31, 5},
         6 * 48},
    });
}

TEST(ExpertHistoryRules, RecurringTimesCompleteTheirFindings) {
    Findings f;
    // The texts are seeded with the lead sentences because the rule completes them by appending
    // the times it finds.
    f.texts[53] = kPowerPeakLead;
    f.texts[54] = kVoltageMinLead;
    runHist(history(kMonth, [](int r) {
                Rec v;
                if (r % 48 == 15 || r % 48 == 36) v.minV = 100; // 07:30 and 18:00
                if (r % 48 == 38) v.avgP = 2000;                // 19:00
                return v;
            }),
            f);
    // Minimums of 100 V stay above 40 V, so 19 must stay clear while 54 lists both slots.
    EXPECT_EQ(f.texts[54], QStringLiteral("Voltage minimums occur regularly on most days around 07:30 and 18:00."));
    EXPECT_EQ(f.texts[53], QStringLiteral("Power usage peaks occur regularly on most days around 19:00."));
    expectMarks(f, {32, 53, 54}, {19}, "recurring times");
}

TEST(ExpertHistoryRules, NominalVoltageFromTheAverages) {
    // A 240 V unit on a 208 V supply: maximums of 215 V are not high against
    // 208 V x 1.05 = 218.4 V; 219 V ones are.
    const auto run = [](double maxV) {
        Findings f;
        // The maximums sit on 100 records from spread; every other record keeps its plain value.
        core::DataTable t = history(kMonth, at(spread(100), [=](Rec& v) { v.maxV = maxV; }));
        for (int r = 0; r < kMonth; ++r) {
            // Columns 8 and 10 are set to 208 and 205 on every record, and column 9 is raised to
            // 210 only where it is below 200, so the edited 215 V or 219 V values stay.
            t[8][r] = 208, t[10][r] = 205;
            if (t[9][r] < 200) t[9][r] = 210;
        }
        Inputs in;
        in.histData = &t;
        in.voltageRating = 240;
        expertHist(in, f, {});
        // The nominal voltage comes out as 208 even with no callback given.
        EXPECT_EQ(in.nominalVoltage, 208);
        return f;
    };
    // 215 V is below 208 x 1.05 = 218.4 V and marks nothing; 219 V is above it.
    expectMarks(run(215), {}, {34}, "215 V");
    expectMarks(run(219), {34, 12, 13, 11}, {}, "219 V");
}

TEST(ExpertHistoryRules, ShortAndBrokenTables) {
    struct Case {
        const char* name;
        core::DataTable table;
        RunStatus want;
    };
    core::DataTable ragged = history(100);
    // Column 11 one value short makes the table ragged, which must stop the run.
    ragged[11].removeLast();
    // Ten records get NaN in maximum current and minimum voltage; the run must still complete.
    core::DataTable nan = history(200, at(spread(10), [](Rec& v) { v.maxA = NAN; v.minV = NAN; }));
    Case cases[] = {
        {"erased", core::DataTable{}, RunStatus::Stopped},
        {"download time only", history(0), RunStatus::Stopped},
        {"one record", history(1, at(one(0), [](Rec& v) { v.maxA = 31; })), RunStatus::Stopped},
        {"two records", history(2), RunStatus::Complete},
        {"three days", history(3 * 48), RunStatus::Complete},
        {"all equal", history(kMonth, each([](Rec& v, int) { v = Rec{5, 5, 5, 5, 5, 5}; })), RunStatus::Complete},
        {"ragged", ragged, RunStatus::Stopped},
        {"NaN values", nan, RunStatus::Complete},
    };
    for (const Case& c : cases) {
        for (int rating : {120, 240}) {
            Findings f;
            int asked = 0;
            EXPECT_EQ(runHist(c.table, f, rating, &asked), c.want) << c.name << " " << rating;
            // Every finding text is checked, not only one, so NaN cannot reach any sentence at
            // either rating.
            for (const QString& t : f.texts) EXPECT_FALSE(t.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
        }
    }
    // One record: the rules before the first share still ran.
    Findings f;
    // A single record stops the run, yet 3 and 29 are expected, so the rules that come before the
    // first share have already run.
    runHist(history(1, at(one(0), [](Rec& v) { v.maxA = 31; })), f);
    expectMarks(f, {3, 29}, {}, "one record");
    // No records on a 240 V unit: no mean to propose from, no input box.
    int asked = 0;
    Findings g;
    // With no records on a 240 V unit there is no mean to propose from, so the callback must never
    // be called.
    runHist(history(0), g, 240, &asked);
    EXPECT_EQ(asked, 0);
}
