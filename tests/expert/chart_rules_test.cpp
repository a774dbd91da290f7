// Chart rules: every threshold on both sides, the model and rating gates,
// the open sample and outage rows.
#include <gtest/gtest.h>

#include <functional>

#include "expert/rules.h"
#include "marks.h"
#include "tables.h"
#include "common/pcnumber.h"

using namespace expert;
using namespace testtables;

namespace {

// Drives the chart rules in expertChart over synthetic sample tables and checks the finding
// indices it marks and the run status it returns. Each test builds a core::ChartData with the
// chart helper, rewrites chosen rows through some or ramp, and runs it through runChart or a
// hand-built Inputs. The Thresholds table pairs each input with indices that must be marked and
// indices that must stay clear, so one case pins both sides of a bound. Later tests cover the
// square-wave text, the trailing open sample, the nominal voltage proposed from the sample mean,
// and malformed tables that must stop the run rather than crash. UnitSetup's defaults (model 0,
// rating 120, firmware "3.10") apply wherever a case names no other unit.
struct UnitSetup {
    int model = 0, rating = 120;
    QString firmware = QStringLiteral("3.10");
};

// Copies the setup into a fresh Inputs that holds only the address of c, so c must outlive the
// call. The third argument to expertChart is empty here, unlike
// NominalVoltageFromTheMeanOfTheSamples, which passes a callback.
RunStatus runChart(const core::ChartData& c, Findings& f, const UnitSetup& s = {}) {
    Inputs in;
    in.chartData = &c;
    in.deviceModel = s.model;
    in.voltageRating = s.rating;
    in.firmwareVersion = s.firmware;
    return expertChart(in, f, {});
}

// Samples `from` to `to` (inclusive) changed by `edit`, the rest plain.
std::function<Sample(int)> some(int from, int to, std::function<void(Sample&)> edit) {
    // The lambda captures from and to by value, so the generator stays usable after some returns.
    // Both bounds are inclusive: some(100, 102, ...) edits rows 100, 101 and 102, which is three
    // samples.
    return editRows<Sample>([=](int i) { return i >= from && i <= to; }, std::move(edit));
}
// Unlike some, the edit also gets the row index, so a case can set a value as a linear function of
// position; volts = 100 + 0.1 * i goes from 100 V at row 0 to 140 V at row 400.
std::function<Sample(int)> ramp(std::function<void(Sample&, int)> edit) { return editEach<Sample>(std::move(edit)); }

} // namespace

// The baseline with no edits must mark nothing; markedList is streamed so that a failure shows
// which indices fired.
TEST(ExpertChartRules, PlainSamplesMarkNothing) {
    Findings f;
    EXPECT_EQ(runChart(chart(401), f), RunStatus::Complete);
    EXPECT_EQ(f.markedCount(), 0) << markedList(f);
}

// The ratio counts samples over the L - 1 intervals. Three 126.1 V samples in 401 give 3 / 400 =
// 0.0075, which marks only 11. Four give exactly 0.01, which is still not above it, so 12 stays
// clear. Three in 201 give 3 / 200 = 0.015, which marks 11, 12 and 13.
TEST(ExpertChartRules, Thresholds) {
    struct Case {
        const char* name;
        int samples;
        std::function<Sample(int)> fill;
        std::vector<int> want, notWant;
        // A case that leaves this out uses rating 120, which is the rating every threshold in the
        // comments below is worked from.
        UnitSetup setup{};
    } cases[] = {
        // Over-voltage: 1.05 x 120 = 126; ratio over L - 1.
        {"126.0 V is not over", 201, some(100, 102, [](Sample& s) { s.volts = 126.0; }), {}, {11, 12, 13}},
        {"126.1 V three times in 401", 401, some(100, 102, [](Sample& s) { s.volts = 126.1; }), {11}, {12}},
        {"ratio exactly 0.01", 401, some(100, 103, [](Sample& s) { s.volts = 126.1; }), {11}, {12}},
        {"126.1 V three times in 201", 201, some(100, 102, [](Sample& s) { s.volts = 126.1; }), {11, 12, 13}, {}},
        {"two over-voltage samples: one interval", 201, some(100, 101, [](Sample& s) { s.volts = 130; }), {}, {11, 12}},
        // Low voltage.
        {"low but never below 40 V", 401, some(100, 199, [](Sample& s) { s.volts = 100; }), {}, {19}},
        {"five outage samples", 401, some(200, 204, [](Sample& s) { s.volts = 0; }), {19, 22, 13}, {}},
        {"dips below the typical voltage", 401, some(200, 202, [](Sample& s) { s.volts = 113; }), {32}, {19}},
        // Current: 30 A per sample, 2.6 A and 1.6 A levels over 80 % of the samples.
        {"31 A at 110 V", 401, some(7, 7, [](Sample& s) { s.amps = 31; s.volts = 110; }), {22, 17, 28}, {3, 38, 29}},
        {"31 A at 118 V", 401, some(7, 7, [](Sample& s) { s.amps = 31; s.volts = 118; }), {3, 38, 29}, {28}},
        {"exactly 30 A", 401, some(7, 7, [](Sample& s) { s.amps = 30; s.volts = 110; }), {}, {3, 28}},
        {"2.7 A in 321 of 401", 401, some(0, 320, [](Sample& s) { s.amps = 2.7; }), {39}, {40}},
        {"2.7 A in 320 of 401: exactly 0.8", 401, some(0, 319, [](Sample& s) { s.amps = 2.7; }), {}, {39, 40}},
        {"1.7 A in 330 of 401", 401, some(0, 329, [](Sample& s) { s.amps = 1.7; }), {40}, {39}},
        {"2.6 A is not above 2.6", 401, some(0, 400, [](Sample& s) { s.amps = 2.6; }), {40}, {39}},
        // Power: 6000 W per sample, 300 W and 200 W levels.
        {"6001 W at 110 V", 401, some(7, 7, [](Sample& s) { s.watts = 6001; s.volts = 110; }), {22, 17, 28}, {3}},
        {"6001 W at 118 V", 401, some(7, 7, [](Sample& s) { s.watts = 6001; s.volts = 118; }), {3, 38, 29}, {28}},
        {"exactly 6000 W", 401, some(7, 7, [](Sample& s) { s.watts = 6000; }), {}, {3, 28}},
        {"310 W throughout", 401, some(0, 400, [](Sample& s) { s.watts = 310; }), {39}, {40}},
        {"250 W throughout", 401, some(0, 400, [](Sample& s) { s.watts = 250; }), {40}, {39}},
        // Trends of the three-point moving means.
        {"voltage rising", 401, ramp([](Sample& s, int i) { s.volts = 100 + 0.1 * i; }), {35, 13}, {16}},
        {"voltage falling", 401, ramp([](Sample& s, int i) { s.volts = 140 - 0.1 * i; }), {16, 13}, {35}},
        {"current rising", 401, ramp([](Sample& s, int i) { s.amps = 1 + 0.07 * i; }), {30, 4, 31}, {5, 37, 41}},
        {"current falling", 401, ramp([](Sample& s, int i) { s.amps = 29 - 0.07 * i; }), {5, 37, 41}, {30, 4}},
        {"current below 1 A on average is flat", 11, ramp([](Sample& s, int i) { s.amps = 0.06 * i; }), {}, {30, 4, 5}},
        {"power rising", 401, ramp([](Sample& s, int i) { s.watts = 100 + 0.5 * i; }), {30, 36, 4, 31}, {5}},
        {"power falling", 401, ramp([](Sample& s, int i) { s.watts = 300 - 0.5 * i; }), {5, 37, 41}, {36}},
        // Neutral-ground voltage: 5 V in 5 % of the samples, mean 2 V.
        {"N-G above 5 V in 21 of 401", 401, some(0, 20, [](Sample& s) { s.voltsNG = 6; }), {42, 22, 43}, {44}},
        {"N-G above 5 V in 20 of 401: exactly 0.05", 401, some(0, 19, [](Sample& s) { s.voltsNG = 6; }), {}, {42, 44}},
        {"N-G above 5 V in 5 of 401", 401, some(0, 4, [](Sample& s) { s.voltsNG = 6; }), {44, 45}, {42}},
        {"N-G exactly 5 V", 401, some(0, 40, [](Sample& s) { s.voltsNG = 5; }), {}, {42, 44}},
        {"N-G mean 2.1 V", 401, some(0, 400, [](Sample& s) { s.voltsNG = 2.1; }), {22, 42, 45, 43}, {44}},
        {"N-G mean 2.0 V", 401, some(0, 400, [](Sample& s) { s.voltsNG = 2.0; }), {}, {42, 45}},
        {"N-G on a 240 V unit", 401, some(0, 40, [](Sample& s) { s.voltsNG = 6; s.volts = 240; }), {}, {42, 44},
         UnitSetup{0, 240}},
        {"N-G, second family before 2.00", 401, some(0, 40, [](Sample& s) { s.voltsNG = 6; }), {}, {42},
         UnitSetup{1, 120, QStringLiteral("1.99")}},
        {"N-G, second family from 2.00", 401, some(0, 40, [](Sample& s) { s.voltsNG = 6; }), {42, 22, 43}, {},
         UnitSetup{1, 120, QStringLiteral("2.00")}},
        // Line frequency.
        {"mean 56 Hz picks 60", 401, some(0, 400, [](Sample& s) { s.hertz = 56; }), {46, 55}, {}},
        {"mean 54 Hz picks 60", 401, some(0, 400, [](Sample& s) { s.hertz = 54; }), {46, 55}, {}},
        {"mean 50 Hz picks 50", 401, some(0, 400, [](Sample& s) { s.hertz = 50; }), {}, {46}},
        {"61.0 Hz at 60", 401, some(9, 9, [](Sample& s) { s.hertz = 61.0; }), {}, {46}},
        {"61.01 Hz at 60", 401, some(9, 9, [](Sample& s) { s.hertz = 61.01; }), {46, 55}, {}},
        {"61.01 Hz without line voltage", 401, some(9, 9, [](Sample& s) { s.hertz = 61.01; s.volts = 0; }), {}, {46}},
        // Crest factor.
        {"crest factor 1.0 in 30 of 401", 401, some(0, 29, [](Sample& s) { s.cf = 1.0; }), {47, 48, 17}, {49}},
        {"crest factor 1.3 in 5 of 401", 401, some(0, 4, [](Sample& s) { s.cf = 1.3; }), {49, 17}, {47, 48}},
        {"crest factor exactly 1.4", 401, some(0, 99, [](Sample& s) { s.cf = 1.4; }), {}, {47, 48, 49, 50, 52}},
        {"crest factor 1.43", 401, some(0, 99, [](Sample& s) { s.cf = 1.43; }), {}, {50, 51, 52}},
        {"crest factor 1.44 in 30 of 401", 401, some(0, 29, [](Sample& s) { s.cf = 1.44; }), {50, 51}, {52}},
        {"crest factor 1.44 in 5 of 401", 401, some(0, 4, [](Sample& s) { s.cf = 1.44; }), {52, 51}, {50}},
        {"outage rows say nothing of the waveform", 401,
         some(100, 129, [](Sample& s) { s.volts = 0; s.cf = 0; }), {19}, {47, 48, 49, 17}},
        // The second family runs no current, power, frequency or crest rules.
        {"second family", 401, some(7, 7, [](Sample& s) { s.amps = 31; s.watts = 7000; s.hertz = 70; s.cf = 1.0; }),
         {}, {3, 28, 46, 47, 48, 49}, UnitSetup{1, 120, QStringLiteral("2.10")}},
    };
    // Each case gets a fresh Findings so marks cannot carry over from one case to the next. The
    // case name is streamed with every failure. EXPECT does not abort, so the marks are still
    // checked when the status is wrong.
    for (const Case& c : cases) {
        Findings f;
        EXPECT_EQ(runChart(chart(c.samples, c.fill), f, c.setup), RunStatus::Complete) << c.name;
        expectMarks(f, c.want, c.notWant, c.name);
    }
}

// Thirty samples at crest factor 1.0 in a 401-sample chart give 30 / 400 = 7.50 %, because the
// share divides by the 400 intervals and not the 401 samples. The expected sentence goes through
// testfix::pcNumber before the comparison.
TEST(ExpertChartRules, SquareWaveTextGivesTheShareOfThePeriod) {
    Findings f;
    runChart(chart(401, some(0, 29, [](Sample& s) { s.cf = 1.0; })), f);
    EXPECT_EQ(f.texts[47],
              testfix::pcNumber("Equipment was probably powered by a UPS with square wave output 7.50% of the data "
                             "acquisition period."));
}

TEST(ExpertChartRules, EveryRealSampleAndNeverTheOpenOne) {
    // Chart memory: the last stored sample is a sample like any other.
    Findings f;
    // Rows 198 to 200 are the last three of 201, so marks 11, 12 and 13 can only appear if the
    // final stored sample is counted.
    runChart(chart(201, some(198, 200, [](Sample& s) { s.volts = 130; })), f);
    expectMarks(f, {11, 12, 13}, {}, "last memory sample counts");
    // The live chart's open sample (zeros) is no outage and no 0 A reading.
    core::ChartData live = chart(201, some(197, 198, [](Sample& s) { s.volts = 20; }));
    // addOpenSample appends the all-zero sample of a live chart. Indices 19 and 16 must stay clear
    // even so, which shows the rules skip that row.
    addOpenSample(live);
    Findings g;
    runChart(live, g);
    expectMarks(g, {}, {19, 16}, "open sample left out");
    // No 16-bit limit on the samples.
    Findings h;
    // 40000 samples go past the 32767 limit of a signed 16-bit count, so a narrow index would wrap
    // before it reached the edited rows 39990 to 39992.
    EXPECT_EQ(runChart(chart(40000, some(39990, 39992, [](Sample& s) { s.volts = 130; })), h), RunStatus::Complete);
    expectMarks(h, {11}, {}, "40000 samples");
}

TEST(ExpertChartRules, NominalVoltageFromTheMeanOfTheSamples) {
    // A 240 V unit measuring about 208 V: the thresholds follow 208 V, so
    // 215 V samples are not over-voltage (1.05 x 240 would not be either,
    // but 1.05 x 208 = 218.4 is the bound) and 219 V ones are.
    core::ChartData c = chart(201, ramp([](Sample& s, int i) { s.volts = (i >= 100 && i <= 104) ? 219 : 208; }));
    // Built by hand because this test needs a callback and needs to read in.nominalVoltage
    // afterwards, which expertChart writes back into Inputs. Five 219 V rows in 201 barely move
    // the mean: (196 x 208 + 5 x 219) / 201 = 208.27, and the expected nominal is 208.
    Inputs in;
    in.chartData = &c;
    in.voltageRating = 240;
    QString shown;
    Findings f;
    // The callback stores its third argument, the proposed value, and answers nullopt. The test
    // then still expects nominalVoltage 208, so the proposal stands when no answer is given.
    expertChart(in, f, [&](const QString&, const QString&, const QString& d) -> std::optional<QString> {
        shown = d;
        return std::nullopt;
    });
    EXPECT_EQ(shown, QStringLiteral("208"));
    EXPECT_EQ(in.nominalVoltage, 208);
    expectMarks(f, {11, 12, 13}, {}, "219 V over 208 V nominal");
}

// Every table runs at both ratings. Besides the status, the nominal voltage must stay within 100
// to 260 and text 47 must not contain "nan", so broken data can neither push the proposal out of
// range nor leak into the printed share.
TEST(ExpertChartRules, BadInputNeverCrashes) {
    struct Case {
        const char* name;
        core::ChartData data;
        RunStatus want;
    };
    core::ChartData ragged = chart(10);
    // Cuts column 7 to three values while the other columns keep ten, so the columns differ in
    // length and the run must stop.
    ragged.table[7].resize(3);
    core::ChartData nan = chart(50, some(10, 20, [](Sample& s) { s.volts = NAN; s.cf = NAN; s.hertz = NAN; }));
    core::ChartData onlyOpen;
    // Gives the chart FieldCount empty columns before adding the open sample, so the table has its
    // columns but no real sample.
    onlyOpen.table = core::DataTable(core::ChartData::FieldCount);
    addOpenSample(onlyOpen);
    Case cases[] = {
        {"empty", core::ChartData{}, RunStatus::Stopped},
        {"only the open sample", onlyOpen, RunStatus::Stopped},
        {"ragged", ragged, RunStatus::Stopped},
        {"one sample", chart(1), RunStatus::Stopped},   // the current shares need two
        {"two samples", chart(2), RunStatus::Complete},
        {"all equal", chart(30), RunStatus::Complete},
        {"NaN values", nan, RunStatus::Complete},
    };
    for (const Case& c : cases) {
        // Ratings 120 and 240 are both tried, since the nominal voltage proposal depends on the
        // rating and must stay in range for each.
        for (int rating : {120, 240}) {
            Findings f;
            Inputs in;
            in.chartData = &c.data;
            in.voltageRating = rating;
            EXPECT_EQ(expertChart(in, f, {}), c.want) << c.name << " " << rating;
            EXPECT_TRUE(in.nominalVoltage >= 100 && in.nominalVoltage <= 260) << c.name;
            EXPECT_FALSE(f.texts[47].contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << c.name;
        }
    }
}
