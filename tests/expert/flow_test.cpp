// The flow: data kind by the controls shown and the data loaded, the
// analysis period, fresh findings on every run.
#include <gtest/gtest.h>

#include "expert/flow.h"
#include "marks.h"
#include "tables.h"

using namespace expert;
using namespace testtables;

// Checks the top-level flow. chooseDataKind picks a report kind from the Shown flags, the model,
// the raw image size and the loaded tables. historyPeriod, eventPeriod and chartPeriod format the
// analysed span. runExpertAnalysis clears and refills a Findings object that is handed to it again
// on each run. The image-size cases pin both edges: 9999 gives Events, 10000 and 100000 give
// Empty, and 100001 gives History. EveryRunStartsFromCleanFindings reuses one Findings across
// several kinds, so nothing from one run may show in the next, and the two leading texts are reset
// only by the scope view.
TEST(ExpertFlow, DataKindByControlsAndData) {
    // history(0) is named histOne because the table then holds a single row; with it, the file
    // case expects Empty rather than History.
    const core::DataTable hist = history(100), histOne = history(0), evs = events({{QDateTime(QDate(2020, 1, 2), QTime(3, 4)), 32}});
    const core::DataTable none;
    struct Case {
        const char* name;
        Shown shown;
        int model;
        qsizetype raw;
        // These are references, so the cases bind to the local tables declared above, which
        // outlive the array.
        const core::DataTable& h;
        const core::DataTable& t;
        DataKind want;
    } cases[] = {
        {"scope view", {true, true, true, true}, 0, 0, hist, evs, DataKind::NoReport},
        {"chart traces shown", {false, true, true, false}, 0, 200000, hist, evs, DataKind::Chart},
        {"event image", {false, false, true, true}, 0, 8196, hist, evs, DataKind::Events},
        {"image between kinds", {false, false, true, true}, 0, 50000, hist, evs, DataKind::Empty},
        {"history image", {false, false, true, true}, 0, 100001, hist, evs, DataKind::History},
        {"largest event image", {false, false, true, true}, 0, 9999, hist, evs, DataKind::Events},
        {"smallest image between kinds", {false, false, true, true}, 0, 10000, hist, evs, DataKind::Empty},
        {"largest image between kinds", {false, false, true, true}, 0, 100000, hist, evs, DataKind::Empty},
        {"history opened from a table file", {false, false, true, true}, 0, 0, hist, none, DataKind::History},
        {"history of one row from a file", {false, false, true, true}, 0, 0, histOne, evs, DataKind::Empty},
        {"events from a table file", {false, false, true, true}, 0, 0, none, evs, DataKind::Events},
        {"nothing loaded", {false, false, true, true}, 0, 0, none, none, DataKind::NoReport},
        {"second family's data view", {false, false, false, true}, 1, 4000, none, evs, DataKind::Events},
        {"first family without history button", {false, false, false, true}, 0, 4000, none, evs, DataKind::Empty},
        {"nothing shown", {}, 0, 0, hist, evs, DataKind::Empty},
    };
    // Both sides are cast to int so that a failure prints readable numbers for the enum values.
    for (const Case& c : cases)
        EXPECT_EQ(int(chooseDataKind(c.shown, c.model, c.raw, c.h, c.t)), int(c.want)) << c.name;
}

TEST(ExpertFlow, Periods) {
    // History: the first record to the download time.
    const core::DataTable h = history(26 * 48, {}, QDateTime(QDate(2018, 7, 1), QTime(0, 0)));
    EXPECT_EQ(historyPeriod(h), QStringLiteral("07/01/2018 To 07/27/2018"));
    // Events: from the earliest event, whatever the row order, to today.
    const QDate today(2024, 3, 9);
    // The same two events appear newest first here and oldest first below; both must give the same
    // start, the earliest event, and end on the passed-in day.
    const core::DataTable newestFirst = events({{QDateTime(QDate(2023, 12, 24), QTime(8, 0)), 8},
                                                {QDateTime(QDate(2023, 11, 5), QTime(8, 0)), 1}});
    const core::DataTable oldestFirst = events({{QDateTime(QDate(2023, 11, 5), QTime(8, 0)), 1},
                                                {QDateTime(QDate(2023, 12, 24), QTime(8, 0)), 8}});
    EXPECT_EQ(eventPeriod(newestFirst, today), QStringLiteral("11/05/2023 To 03/09/2024"));
    EXPECT_EQ(eventPeriod(oldestFirst, today), QStringLiteral("11/05/2023 To 03/09/2024"));
    // Chart: the first to the last real sample; the open sample is no sample.
    core::ChartData c = chart(3, {}, 86400, core::ChartSource::Unit, QDateTime(QDate(2020, 2, 28), QTime(23, 0)));
    EXPECT_EQ(chartPeriod(c), QStringLiteral("02/28/2020 To 03/01/2020"));
    addOpenSample(c);
    EXPECT_EQ(chartPeriod(c), QStringLiteral("02/28/2020 To 03/01/2020"));
    // A single sample gives the same day on both sides, and an empty chart gives an empty string.
    EXPECT_EQ(chartPeriod(chart(1)), QStringLiteral("03/02/2020 To 03/02/2020"));
    EXPECT_EQ(chartPeriod(core::ChartData{}), QString());
    // NaN and 1e300 stand for no representable day, so the text is empty.
    EXPECT_EQ(serialDayText(NAN), QString());
    EXPECT_EQ(serialDayText(1e300), QString());
}

TEST(ExpertFlow, EveryRunStartsFromCleanFindings) {
    const core::DataTable h = history(30 * 48, [](int r) {
        Rec v;
        // Row position 36 in a 48-record day is 36 half-hours, that is 18:00, the time the
        // expected text names.
        if (r % 48 == 36) v.avgP = 1000;
        return v;
    });
    // Seeds 56 dictionary texts and a preset mark at 40, so the first run has to clear that mark.
    Findings f(QStringList(56, QStringLiteral("dictionary text")));
    f.applies[40] = true;
    Inputs in;
    in.histData = &h;
    const QDate today(2018, 8, 1);
    Outcome first = runExpertAnalysis(DataKind::History, in, f, {}, today);
    const QString text53 = f.texts[53];
    EXPECT_EQ(text53, QStringLiteral("Power usage peaks occur regularly on most days around 18:00."));
    EXPECT_FALSE(f.marked(40));
    // A second run on the same Findings must give an identical text 53, with the time not appended
    // twice.
    runExpertAnalysis(DataKind::History, in, f, {}, today);
    EXPECT_EQ(f.texts[53], text53) << "times never pile up";
    EXPECT_EQ(first.status, RunStatus::Complete);
    EXPECT_EQ(first.period, QStringLiteral("07/01/2018 To 07/31/2018"));

    // The scope view: marks cleared, lead texts set, nothing else.
    Outcome scope = runExpertAnalysis(DataKind::NoReport, in, f, {}, today);
    EXPECT_FALSE(scope.report());
    EXPECT_EQ(f.markedCount(), 0);
    EXPECT_EQ(f.texts[53], kPowerPeakLead);
    EXPECT_EQ(f.texts[54], kVoltageMinLead);
    EXPECT_EQ(f.texts[0], QStringLiteral("dictionary text"));
    // Empty still reports, but with an empty period.
    Outcome empty = runExpertAnalysis(DataKind::Empty, in, f, {}, today);
    EXPECT_TRUE(empty.report());
    EXPECT_TRUE(empty.period.isEmpty());
}

TEST(ExpertFlow, AnalysisThatCannotRunSaysSo) {
    Findings f;
    Inputs in;
    core::ChartData none;
    // An empty ChartData still gives a report, only with status Stopped.
    in.chartData = &none;
    const Outcome o = runExpertAnalysis(DataKind::Chart, in, f, {}, QDate(2020, 1, 1));
    EXPECT_TRUE(o.report());
    EXPECT_EQ(o.status, RunStatus::Stopped);
    // Tables missing altogether.
    Inputs bare;
    // bare has no tables at all, and each of the three kinds must stop rather than read a missing
    // table.
    for (DataKind k : {DataKind::Events, DataKind::History, DataKind::Chart})
        EXPECT_EQ(runExpertAnalysis(k, bare, f, {}, QDate(2020, 1, 1)).status, RunStatus::Stopped);
}
