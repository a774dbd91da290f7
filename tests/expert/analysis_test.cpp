// Trend sign, moving means, regularity, recurring daily times and the
// nominal voltage choice.
#include <gtest/gtest.h>

#include <cmath>

#include "core/numfmt.h"
#include "expert/analysis.h"
#include "tables.h"

using namespace expert;
using namespace testtables;

namespace {
const QDateTime kT0(QDate(2019, 5, 1), QTime(12, 0));

QVector<double> mm(const Inputs& in, QStringView mode, int a, int b) { return movingMean(in, mode, a, b); }

void expectList(const QVector<double>& got, const QVector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "entry " << i;
}
} // namespace

TEST(ExpertSlope, SignsAndDeadBand) {
    struct Case {
        QStringView mode;
        QVector<double> list;
        int model;
        int want;
    } cases[] = {
        {kHist, {1, 2, 3}, 0, 1},
        {kHist, {3, 2, 1}, 0, -1},
        {kHist, {5, 5, 5}, 0, 0},
        {kChart, {0.1, 0.2, 0.3}, 0, 0},   // mean below 1: flat in chart mode only
        {kHist, {0.1, 0.2, 0.3}, 0, 1},
        {kChart, {-1, -1.2, -1.4}, 0, -1}, // |mean| of 1 and more keeps the slope
        {kHist, {0, 0.03, 0.06}, 1, 1},    // slope 0.03: second family's band is 0.01
        {kHist, {0, 0.03, 0.06}, 0, 0},
        {kHist, {0, 0.05}, 0, 0},          // exactly the band: flat
        {kHist, {0, 0.05}, 1, 1},
        {kHist, {7}, 0, 0},
        {kHist, {}, 0, 0},
        {kHist, {1, NAN, 3}, 0, 0},
        {kHist, {1, INFINITY, 3}, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getSlope(c.mode, c.list, c.model), c.want) << c.mode.toString().toStdString() << " "
                                                               << c.list.size() << " model " << c.model;
    // No 16-bit limit on the list length.
    QVector<double> longList(40000);
    for (int i = 0; i < longList.size(); ++i) longList[i] = i;
    EXPECT_EQ(getSlope(kHist, longList, 0), 1);
}

TEST(ExpertMovingMean, HistoryDailyMeansOldestFirst) {
    // Day d (48 records) holds the value dayValue[d].
    const double dayValue[] = {10, 20, 40, 80, 1000, 1000};
    const auto fill = [&](int r) { Rec v; v.avgP = dayValue[r / 48]; return v; };
    Inputs in;
    core::DataTable h167 = history(167, fill), h168 = history(168, fill), h240 = history(240, fill);
    in.histData = &h167;
    expectList(mm(in, kHist, 6, 6), {0});
    in.histData = &h168;
    expectList(mm(in, kHist, 6, 6), {(10 + 20 + 40) / 3.0});
    in.histData = &h240; // D = 3: days 0..3 used, rows 192..239 not
    expectList(mm(in, kHist, 6, 6), {70 / 3.0, 140 / 3.0});
    EXPECT_EQ(getSlope(kHist, mm(in, kHist, 6, 6), 0), 1) << "values rising over time read as rising";
    // Any other mode text, an erased table, a column out of range.
    for (QStringView mode : {QStringView(u"Hist"), QStringView(u""), QStringView(u"HIST")})
        expectList(mm(in, mode, 6, 6), {0});
    expectList(mm(in, kHist, 12, 12), {0});
    core::DataTable erased;
    in.histData = &erased;
    expectList(mm(in, kHist, 6, 6), {0});
}

TEST(ExpertMovingMean, ChartThreePointMeansOfRealSamples) {
    core::ChartData c = chart(5, [](int i) { Sample s; s.volts = i + 1; return s; });
    Inputs in;
    in.chartData = &c;
    expectList(mm(in, kChart, 1, 1), {2, 3, 4});
    // The live chart's open sample never enters a mean.
    addOpenSample(c);
    expectList(mm(in, kChart, 1, 1), {2, 3, 4});
    core::ChartData two = chart(2);
    in.chartData = &two;
    expectList(mm(in, kChart, 1, 1), {0});
    in.chartData = nullptr;
    expectList(mm(in, kChart, 1, 1), {0});
}

TEST(ExpertMovingMean, DailyEventCountsSpanEarliestToLatestWhateverTheOrder) {
    // Code-32 events on days 0, 0 and 2 of a span of three days.
    std::vector<Ev> newestFirst = {{kT0.addDays(3), 1},
                                   {kT0.addDays(2), 32},
                                   {kT0.addSecs(3600), 32},
                                   {kT0.addSecs(60), 32},
                                   {kT0, 4}};
    core::DataTable t = events(newestFirst);
    Inputs in;
    in.tsData = &t;
    expectList(mm(in, kTimestamp, 32, 32), {1, 1 / 3.0, 1 / 3.0, 0});
    std::vector<Ev> oldestFirst(newestFirst.rbegin(), newestFirst.rend());
    core::DataTable t2 = events(oldestFirst);
    in.tsData = &t2;
    expectList(mm(in, kTimestamp, 32, 32), {1, 1 / 3.0, 1 / 3.0, 0});
    // Two codes counted together.
    expectList(mm(in, kTimestamp, 32, 4), {4 / 3.0, 1 / 3.0, 1 / 3.0, 0});
    core::DataTable one = events({{kT0, 1}});
    in.tsData = &one;
    expectList(mm(in, kTimestamp, 32, 32), {0});
    core::DataTable erased(1);
    in.tsData = &erased;
    expectList(mm(in, kTimestamp, 32, 32), {0});
}

namespace {
// `n` code-32 events `spacing` apart, newest first, then `filler` rows of
// code 1 older than all of them (the last row among them).
core::DataTable spaced(int n, qint64 spacingSecs, int filler = 1) {
    std::vector<Ev> evs;
    for (int i = n; i >= 1; --i) evs.push_back({kT0.addSecs(i * spacingSecs + 86400LL * 400), 32});
    for (int i = 0; i < filler; ++i) evs.push_back({kT0.addSecs(-i * 60), 1});
    return events(evs);
}
} // namespace

TEST(ExpertRegular, IntervalCountAndTrend) {
    struct Case {
        int events;
        qint64 spacing;
        int filler;
        int model;
        bool want;
    } cases[] = {
        {2, 86400, 1, 0, false},   // one interval
        {4, 86400, 1, 0, false},   // [-1, -1, -1, 0]: slope 0.3
        {11, 86400, 1, 0, true},   // slope about 0.045
        {11, 86400, 1, 1, false},  // beyond the second family's band
        {31, 86400, 1, 0, true},
        {31, 86400, 1, 1, true},
        {5, 60, 495, 0, false},    // 500 rows: 4 intervals are not more than 4.98
        {6, 60, 494, 0, true},     // 5 intervals
    };
    for (const Case& c : cases) {
        core::DataTable t = spaced(c.events, c.spacing, c.filler);
        Inputs in;
        in.tsData = &t;
        in.deviceModel = c.model;
        EXPECT_EQ(isRegular(in, kTimestamp, 32, 32), c.want)
            << c.events << " events, model " << c.model << ", rows " << t[0].size();
    }
    // An unreadable time or no table: false.
    core::DataTable t = spaced(31, 86400);
    t[2][3] = NAN;
    Inputs in;
    in.tsData = &t;
    EXPECT_FALSE(isRegular(in, kTimestamp, 32, 32));
    in.tsData = nullptr;
    EXPECT_FALSE(isRegular(in, kTimestamp, 32, 32));
}

namespace {
// Days of history (48 records from midnight) with `fill(day, position)`.
core::DataTable days(int records, std::function<Rec(int, int)> fill) {
    return history(records, [&](int r) { return fill(r / 48, r % 48); });
}
Inputs histInputs(const core::DataTable& t, int nominal = 120, int rating = 120) {
    Inputs in;
    in.histData = &t;
    in.nominalVoltage = nominal;
    in.voltageRating = rating;
    return in;
}
} // namespace

TEST(ExpertPeakUsage, PowerRunsEndingAtTheSamePlaceOnMostDays) {
    // Power peaks (rows at 1000 among 100) on days 0..3 ending at 35, 35, 35, 36.
    const int ends[] = {35, 35, 35, 36};
    const auto fill = [&](int d, int j) {
        Rec v;
        v.avgP = (d < 4 && (j == ends[d] || j == ends[d] - 1)) ? 1000 : 100;
        return v;
    };
    core::DataTable t = days(432, fill); // f = 9: days 0..7 examined
    Times p = getPeakUsage(histInputs(t), kHist, 6);
    EXPECT_EQ(p[0], QStringLiteral("17:30"));
    EXPECT_TRUE(p[1].isEmpty());
    EXPECT_TRUE(p[2].isEmpty());
    EXPECT_TRUE(getPeakUsage(histInputs(t), u"chart", 6)[0].isEmpty());

    // Only two days of eight: 2 is not more than 2.25.
    core::DataTable two = days(432, [](int d, int j) { Rec v; v.avgP = (d < 2 && j == 20) ? 1000 : 100; return v; });
    EXPECT_TRUE(getPeakUsage(histInputs(two), kHist, 6)[0].isEmpty());

    // Three runs a day (the fourth ignored), every day at 08:00, 12:30, 19:00.
    core::DataTable four = days(432, [](int, int j) {
        Rec v;
        v.avgP = (j == 16 || j == 25 || j == 38 || j == 44) ? 1000 : 100;
        return v;
    });
    const Times three = getPeakUsage(histInputs(four), kHist, 6);
    EXPECT_EQ(three[0], QStringLiteral("08:00"));
    EXPECT_EQ(three[1], QStringLiteral("12:30"));
    EXPECT_EQ(three[2], QStringLiteral("19:00"));
    EXPECT_EQ(timesText(three), QStringLiteral("08:00, 12:30, and 19:00."));
}

TEST(ExpertPeakUsage, VoltageMinimumsAgainstTheNominalVoltage) {
    // Minimum voltage per position; the hit test is below 0.95 x nominal.
    const auto low = [](double volts, int at, double others = 125) {
        return [=](int, int j) { Rec v; v.minV = j == at ? volts : others; return v; };
    };
    struct Case {
        double volts;
        int at;
        int nominal, rating;
        const char* want;
    } cases[] = {
        {114, 10, 120, 120, ""},        // exactly 0.95 x 120: no hit
        {113.9, 10, 120, 120, "05:00"},
        {113.9, 0, 120, 120, "00:00"},  // a run in row 0 of a day is a run
        {220, 10, 208, 240, ""},        // below 0.95 x rating, not below 0.95 x nominal
        {190, 10, 208, 240, "05:00"},
    };
    for (const Case& c : cases) {
        core::DataTable t = days(432, low(c.volts, c.at, c.rating == 120 ? 125 : 235));
        EXPECT_EQ(getPeakUsage(histInputs(t, c.nominal, c.rating), kHist, 10)[0], QString::fromLatin1(c.want))
            << c.volts << " V at " << c.at;
    }
    // Too short (U = 71), and one examined day: a day without a run never
    // matches, so a single day's run is not recurring.
    core::DataTable shortT = days(71, low(100, 1)), oneDay = days(72, low(100, 1));
    EXPECT_TRUE(getPeakUsage(histInputs(shortT), kHist, 10)[0].isEmpty());
    EXPECT_TRUE(getPeakUsage(histInputs(oneDay), kHist, 10)[0].isEmpty());
    // Positions 47 and 0 are not neighbours.
    core::DataTable edge = days(432, [](int d, int j) {
        Rec v;
        v.minV = (d % 2 == 0 ? j == 47 : j == 0) && d < 4 ? 100 : 125;
        return v;
    });
    EXPECT_TRUE(getPeakUsage(histInputs(edge), kHist, 10)[0].isEmpty());
}

TEST(ExpertPeakUsage, TimesText) {
    const QString a = QStringLiteral("07:30"), b = QStringLiteral("18:00");
    EXPECT_EQ(timesText(Times{a, QString(), QString()}), QStringLiteral("07:30."));
    EXPECT_EQ(timesText(Times{a, b, QString()}), QStringLiteral("07:30 and 18:00."));
    EXPECT_EQ(timesText(Times{QString(), b, QString()}), QString());
}

TEST(ExpertNominalVoltage, ProposalFromRatingAndMean) {
    struct Case {
        int rating;
        double mean;
        int want;
    } cases[] = {{120, 230, 120}, {240, 189.99, 240}, {240, 190, 208}, {240, 219.99, 208}, {240, 220, 230},
                 {240, 235, 240}, {240, 250, 240},    {240, NAN, 240}};
    for (const Case& c : cases) EXPECT_EQ(proposeNominalVoltage(c.rating, c.mean), c.want) << c.mean;
}

TEST(ExpertNominalVoltage, TypedAnswers) {
    struct Case {
        std::optional<QString> answer;
        int want;
    } cases[] = {
        {QStringLiteral("99"), 240},   {QStringLiteral("261"), 240}, {QStringLiteral("100"), 100},
        {QStringLiteral("260"), 260},  {QStringLiteral("250.9"), 250}, {QStringLiteral("-5"), 240},
        {QStringLiteral(" 230 "), 230}, {std::nullopt, 208},        {QStringLiteral(""), 208},
        {QStringLiteral("volts"), 208}, {QStringLiteral("99999"), 208}, {QStringLiteral("2,30"), 208},
    };
    // The table is written for a PC with a decimal point, whatever this one uses.
    const core::NumLocale pcLocale = core::numLocale();
    core::setNumLocale(core::NumLocale::dot());
    for (const Case& c : cases)
        EXPECT_EQ(confirmNominalVoltage(240, 208, c.answer), c.want) << c.answer.value_or("<cancel>").toStdString();
    // The PC's decimal separator.
    core::setNumLocale(core::NumLocale::comma());
    EXPECT_EQ(confirmNominalVoltage(240, 208, QStringLiteral("250,9")), 250);
    EXPECT_EQ(confirmNominalVoltage(240, 208, QStringLiteral("250.9")), 208);
    core::setNumLocale(pcLocale);
}

TEST(ExpertNominalVoltage, TheInputBoxShowsTheProposal) {
    QString prompt, title, def;
    const AskText ask = [&](const QString& p, const QString& t, const QString& d) -> std::optional<QString> {
        prompt = p, title = t, def = d;
        return std::nullopt;
    };
    EXPECT_EQ(chooseNominalVoltage(240, 200, ask), 208);
    EXPECT_EQ(prompt, QStringLiteral("The Expert Analysis will use a nominal line voltage of 208V. "
                                     "If this is incorrect, enter a new value."));
    EXPECT_EQ(title, QStringLiteral("Nominal Voltage"));
    EXPECT_EQ(def, QStringLiteral("208"));
}
