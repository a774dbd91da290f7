// The event tree and the historical interval tree as node lists.
#include "core/numfmt.h"
#include "logdata/trees.h"
#include "tests/logdata/logtest.h"

#include <gtest/gtest.h>

using namespace logdata;

namespace {

// Builds the table column by column: row value f is appended to field f. Every row needs at least
// `fields` entries.
core::DataTable table(int fields, const std::vector<std::vector<double>>& rows) {
    core::DataTable t(fields);
    for (const auto& r : rows)
        for (int f = 0; f < fields; ++f) t[f].append(r[size_t(f)]);
    return t;
}

// parent is the index of the parent node in the flat list, or -1 for a top-level year.
struct Expect {
    TreeNode::Kind kind;
    int parent;
    const char* text;
};

// The size is asserted first so the loop never indexes past the nodes. Besides kind, parent and
// text, only Year nodes may start expanded.
void expectNodes(const TreeNodes& nodes, const std::vector<Expect>& want) {
    ASSERT_EQ(size_t(nodes.size()), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[int(i)].kind, want[i].kind);
        EXPECT_EQ(nodes[int(i)].parent, want[i].parent);
        EXPECT_EQ(nodes[int(i)].text, QString::fromUtf8(want[i].text));
        EXPECT_EQ(nodes[int(i)].expanded, want[i].kind == TreeNode::Year);
    }
}

class Trees : public testing::Test {
protected:
    // The dictionary supplies the month and code names in the node texts. The dot locale fixes
    // "122.5" as written; TearDown restores the system locale for later tests.
    void SetUp() override {
        logtest::installDictionary();
        core::setNumLocale(core::NumLocale::dot());
    }
    void TearDown() override { core::setNumLocale(core::NumLocale::system()); }
};

} // namespace

TEST_F(Trees, EventTreeAcrossAYearAndMonths) {
    using K = TreeNode::Kind;
    // year, day, month, hour, minute, second, code, value
    const core::DataTable ts = table(8, {{23, 31, 12, 23, 59, 59, 4, 98},
                                         {24, 1, 1, 0, 0, 1, 1, 0},
                                         {24, 1, 1, 8, 45, 30, 32, 5},
                                         {24, 2, 1, 12, 0, 0, 129, 7},
                                         {24, 1, 2, 0, 0, 0, 64, 42},
                                         {24, 2, 1, 9, 5, 7, 8, 122.5},  // January again
                                         {5, 17, 13, 1, 2, 3, 3, 100}}); // 2005, month 13, unnamed code
    // Each row whose year, month or day differs from the previous row's opens new nodes. January
    // after February therefore makes a second January under 2024 rather than merging. Year 5 shows
    // as 2005. Month 13 and the unnamed code 3 give empty names. Codes 1, 32 and 129 print no
    // value, whatever they store; the other codes print it.
    const TreeNodes nodes = eventTree(ts);
    expectNodes(nodes, {{K::Year, -1, "2023"},
                        {K::Month, 0, "December"},
                        {K::Day, 1, "31"},
                        {K::Event, 2, "23:59:59 UV record (Value = 98)"},
                        {K::Year, -1, "2024"},
                        {K::Month, 4, "January"},
                        {K::Day, 5, "1"},
                        {K::Event, 6, "00:00:01 Power outage "},
                        {K::Event, 6, "08:45:30 Surge "},
                        {K::Day, 5, "2"},
                        {K::Event, 9, "12:00:00 Repeat 1 "},
                        {K::Month, 4, "February"},
                        {K::Day, 11, "1"},
                        {K::Event, 12, "00:00:00 Overload (Value = 42)"},
                        {K::Month, 4, "January"},
                        {K::Day, 14, "2"},
                        {K::Event, 15, "09:05:07 OV record (Value = 122.5)"},
                        {K::Year, -1, "2005"},
                        {K::Month, 17, ""},
                        {K::Day, 18, "17"},
                        {K::Event, 19, "01:02:03  (Value = 100)"}});
    // The code 4 node uses the RecPointer colour with 4, Surge and Repeat 1 use fixed colours, and
    // the unnamed code gets the default.
    EXPECT_EQ(nodes[3].colour, (CodeColour{CodeColour::RecPointer, 4, 0}));
    EXPECT_EQ(nodes[8].colour, (CodeColour{CodeColour::Fixed, 0, qRgb(192, 192, 0)}));
    EXPECT_EQ(nodes[10].colour, (CodeColour{CodeColour::Fixed, 0, qRgb(0, 0, 0)}));
    EXPECT_EQ(nodes[20].colour, CodeColour{});
    // Each event node keeps its source row: the Overload line comes from row 4.
    EXPECT_EQ(nodes[13].row, 4);
    // Neither a table with no fields nor one with eight empty fields yields any node.
    EXPECT_TRUE(eventTree(core::DataTable()).isEmpty());
    EXPECT_TRUE(eventTree(core::DataTable(8)).isEmpty());

    // The days alone (the view adds a day's lines when it is opened): the
    // same nodes less the event lines, each day holding its rows.
    const TreeNodes bare = eventTree(ts, false);
    TreeNodes dated;
    QVector<std::pair<int, int>> want;  // each day's first row and count
    // Derives the expectation from the full tree. Non-event nodes are copied in order, each Day
    // opens a counter, and each event is counted under the latest day, with the first event's row
    // taken as the day's start.
    for (const TreeNode& n : nodes) {
        if (n.kind == K::Event) ++want.back().second;
        else dated.append(n);
        if (n.kind == K::Day) want.append({-1, 0});
        if (n.kind == K::Event && want.back().first < 0) want.back().first = n.row;
    }
    ASSERT_EQ(bare.size(), dated.size());
    QVector<std::pair<int, int>> got;
    for (int i = 0; i < bare.size(); ++i) {
        EXPECT_EQ(bare[i].kind, dated[i].kind) << i;
        EXPECT_EQ(bare[i].text, dated[i].text) << i;
        if (bare[i].kind == K::Day) got.append({bare[i].row, bare[i].rows});
    }
    // Six days, each with its first row and count. For example, January 1 2024 holds rows 1 and 2.
    EXPECT_EQ(got, (QVector<std::pair<int, int>>{{0, 1}, {1, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}));
    EXPECT_EQ(got, want);

    // A new month starts its days afresh: Jan 2, Feb 1, Feb 2 are three days.
    const TreeNodes days = eventTree(table(8, {{24, 2, 1, 1, 0, 0, 1, 0},
                                               {24, 1, 2, 2, 0, 0, 1, 0},
                                               {24, 2, 2, 3, 0, 0, 1, 0}}));
    expectNodes(days, {{K::Year, -1, "2024"},
                       {K::Month, 0, "January"},
                       {K::Day, 1, "2"},
                       {K::Event, 2, "01:00:00 Power outage "},
                       {K::Month, 0, "February"},
                       {K::Day, 4, "1"},
                       {K::Event, 5, "02:00:00 Power outage "},
                       {K::Day, 4, "2"},
                       {K::Event, 7, "03:00:00 Power outage "}});

    // The value is written as the PC's locale writes numbers.
    core::setNumLocale(core::NumLocale::comma());
    EXPECT_EQ(eventLine(ts, 5), QStringLiteral("09:05:07 OV record (Value = 122,5)"));
}

TEST_F(Trees, HistoryTreeIntervalsAndValues) {
    using K = TreeNode::Kind;
    // year, day, month, h, m, s, avg W, max W, avg V, max V, min V, max A
    const core::DataTable hist = table(12, {{16, 31, 12, 23, 30, 0, 100.5, -400, 120.5, 125, 110, 0.25},
                                            {17, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                            {17, 1, 2, 10, 0, 0, 1, 2, 3, 4, 5, 6},
                                            {17, 1, 2, 10, 12, 34, 0, 0, 0, 0, 0, 0}});
    // Each record's interval text pairs the next row's time with the record's own time, e.g.
    // "00:00:00 - 23:30:00" for the 23:30 record followed by a midnight row. The last row only
    // supplies the other end of the final interval, never a record. The six values follow under
    // each interval with their unit names.
    const TreeNodes nodes = historyTree(hist);
    expectNodes(nodes, {{K::Year, -1, "2016"},
                        {K::Month, 0, "December"},
                        {K::Day, 1, "31"},
                        {K::Interval, 2, "00:00:00 - 23:30:00"},
                        {K::Value, 3, "100.5 E82 (W)"},
                        {K::Value, 3, "-400 E83 (W)"},
                        {K::Value, 3, "120.5 E84 (VRMS)"},
                        {K::Value, 3, "125 E85 (VRMS)"},
                        {K::Value, 3, "110 E86 (VRMS)"},
                        {K::Value, 3, "0.25 E87 (ARMS)"},
                        {K::Year, -1, "2017"},
                        {K::Month, 10, "January"},
                        {K::Day, 11, "1"},
                        {K::Interval, 12, "10:00:00 - 00:00:00"},
                        {K::Value, 13, "0 E82 (W)"},
                        {K::Value, 13, "0 E83 (W)"},
                        {K::Value, 13, "0 E84 (VRMS)"},
                        {K::Value, 13, "0 E85 (VRMS)"},
                        {K::Value, 13, "0 E86 (VRMS)"},
                        {K::Value, 13, "0 E87 (ARMS)"},
                        {K::Month, 10, "February"},
                        {K::Day, 20, "1"},
                        {K::Interval, 21, "10:12:34 - 10:00:00"}, // ends at the download time
                        {K::Value, 22, "1 E82 (W)"},
                        {K::Value, 22, "2 E83 (W)"},
                        {K::Value, 22, "3 E84 (VRMS)"},
                        {K::Value, 22, "4 E85 (VRMS)"},
                        {K::Value, 22, "5 E86 (VRMS)"},
                        {K::Value, 22, "6 E87 (ARMS)"}});
    // The February interval is built from table row 2, whose values are 1 to 6.
    EXPECT_EQ(nodes[22].row, 2);
    // Only the download-time row: no records, no nodes.
    EXPECT_TRUE(historyTree(table(12, {{17, 1, 2, 10, 12, 34, 0, 0, 0, 0, 0, 0}})).isEmpty());
    // An empty table gives no nodes either.
    EXPECT_TRUE(historyTree(core::DataTable()).isEmpty());
}
