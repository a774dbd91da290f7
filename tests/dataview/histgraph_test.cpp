// The history graphs: the series and axes built from the historical table,
// and the three graph buttons with the four series toggles in the window.
#include "dataviewfixture.h"

#include "link/datetime.h"
#include "logdata/histgraphs.h"

using namespace dvtest;

namespace {

// Rows of (yy, day, month, h, m, s, avgP, maxP, avgV, maxV, minV, maxA); the
// last is the download-time row.
core::DataTable table(const std::vector<std::array<double, 12>>& rows) {
    core::DataTable t(core::hist::FieldCount);
    for (const auto& r : rows)
        for (int f = 0; f < core::hist::FieldCount; ++f) t[f].append(r[size_t(f)]);
    return t;
}

const std::vector<std::array<double, 12>> kHistory = {
    {24, 31, 12, 23, 30, 0, 150, 900, 119.5, 126, 112, 3.5},
    {25, 1, 1, 0, 0, 0, 250, 1200, 120.25, 128, 110, 6.25},
    {5, 2, 1, 0, 30, 0, 0, 0, 0, 0, 0, 0},  // a year below 10 lies in 2000-2009
    {25, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
};

class HistGraphs : public DataViewFixture {};

} // namespace

TEST(HistSeries, TimesValuesAndAxisTops) {
    const logdata::HistSeries s = logdata::buildHistSeries(table(kHistory));
    ASSERT_EQ(s.x.size(), 4);
    EXPECT_DOUBLE_EQ(s.x[0], link::serialDate({2024, 12, 0, 31, 23, 30, 0, 0}));
    EXPECT_DOUBLE_EQ(s.x[1], link::serialDate({2025, 1, 0, 1, 0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(s.x[2], link::serialDate({2005, 1, 0, 2, 0, 30, 0, 0}));
    EXPECT_EQ(s.avgVolts, (QVector<double>{119.5, 120.25, 0, 0}));
    EXPECT_EQ(s.maxPower.last(), 0);  // every graph ends at the download time with 0
    EXPECT_EQ(s.avgPowerTop, 250);
    EXPECT_EQ(s.maxAmpsTop, 6.25);
    EXPECT_EQ(s.maxPowerTop, 1200);
    EXPECT_TRUE(logdata::buildHistSeries({}).x.isEmpty());
    EXPECT_TRUE(logdata::buildHistSeries(core::DataTable(3, QVector<double>(2))).x.isEmpty());
}

TEST(HistSeries, AxesByRatingAndWithoutPower) {
    struct Case {
        std::vector<std::array<double, 12>> rows;
        int rating;
        double avgPowerMax, avgVoltsMax, maxMinVoltsMax, maxPowerMax;
    };
    const std::array<double, 12> quiet = {24, 1, 6, 10, 0, 0, 0, 0.5, 120, 124, 118, 0};
    const Case cases[] = {
        {kHistory, 120, 500, 300, 240, 2400},
        {kHistory, 240, 500, 600, 480, 2400},
        // No power logged: the power axes still span 0..1 and -0.125..2.
        {{quiet, quiet}, 120, 1, 300, 240, 2},
    };
    for (const Case& c : cases) {
        const logdata::HistAxes a = logdata::histAxes(logdata::buildHistSeries(table(c.rows)), c.rating);
        EXPECT_EQ(a.avgPowerMax, c.avgPowerMax);
        EXPECT_EQ(a.avgVoltsMax, c.avgVoltsMax);
        EXPECT_EQ(a.maxMinVoltsMax, c.maxMinVoltsMax);
        EXPECT_EQ(a.maxPowerMin, -0.125);
        EXPECT_EQ(a.maxPowerMax, c.maxPowerMax);
    }
}

TEST_F(HistGraphs, ButtonsSwitchBetweenTreeAndGraphs) {
    noUnit();
    app::Main& m = openDataView();
    m.histData = table(kHistory);
    m.TreeView1->show();
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn}) b->show();
    CWGraph* g = m.CWGraph2;

    m.PavgHistBtn->setValue(true);
    EXPECT_TRUE(m.TreeView1->isHidden());
    EXPECT_FALSE(g->isHidden());
    EXPECT_TRUE(g->plots(3).visible());
    // The graph keeps its points in time order: the 2005 row comes first.
    EXPECT_EQ(g->plots(3).yData(), (QVector<double>{0, 150, 250, 0}));
    EXPECT_EQ(g->plots(3).lineStyle(), CWGraphPlot::kLineSteps);
    EXPECT_EQ(g->axes(4).minimum(), 0);
    EXPECT_EQ(g->axes(4).maximum(), 500);

    // The max/min press releases the average graph first, then shows its
    // four curves and toggles, all on.
    m.vMaxBtn->setValue(false);
    m.maxMinHistBtn->setValue(true);
    EXPECT_FALSE(m.PavgHistBtn->value());
    EXPECT_TRUE(m.PavgHistBtn->isHidden());
    EXPECT_TRUE(m.VavgHistBtn->isHidden());
    EXPECT_FALSE(m.cmDataBtn->isHidden());  // its row is clear of the toggles
    for (CWButton* b : {m.vMaxBtn, m.vMinBtn, m.iMaxBtn, m.pMaxBtn}) {
        EXPECT_FALSE(b->isHidden());
        EXPECT_TRUE(b->value());
    }
    for (int p : {7, 6, 2, 3}) {
        EXPECT_TRUE(g->plots(p).visible()) << p;
        EXPECT_EQ(g->plots(p).pointCount(), 4) << p;
    }
    EXPECT_EQ(g->plots(7).yData(), (QVector<double>{0, 126, 128, 0}));
    EXPECT_EQ(g->plots(3).lineStyle(), CWGraphPlot::kLineSolid);
    EXPECT_EQ(g->axes(7).maximum(), 240);
    EXPECT_EQ(g->axes(3).maximum(), 12.5);
    EXPECT_EQ(g->axes(4).minimum(), -0.125);
    EXPECT_EQ(g->axes(4).maximum(), 2400);

    // A toggle flips its curve and leaves the axes.
    m.vMinBtn->setValue(false);
    EXPECT_FALSE(g->plots(6).visible());
    m.vMinBtn->setValue(true);
    EXPECT_TRUE(g->plots(6).visible());
    EXPECT_EQ(g->axes(7).maximum(), 240);

    // Releasing it brings the tree back.
    m.maxMinHistBtn->setValue(false);
    for (CWButton* b : {m.vMaxBtn, m.vMinBtn, m.iMaxBtn, m.pMaxBtn}) EXPECT_TRUE(b->isHidden());
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.cmDataBtn}) EXPECT_FALSE(b->isHidden());
    EXPECT_FALSE(m.TreeView1->isHidden());
    EXPECT_TRUE(g->isHidden());
    EXPECT_EQ(g->plots(7).pointCount(), 0);

    // The average voltage graph follows the unit's rating.
    m.unit.voltageRating = 240;
    m.VavgHistBtn->setValue(true);
    EXPECT_EQ(g->plots(1).yData(), (QVector<double>{0, 119.5, 120.25, 0}));
    EXPECT_EQ(g->axes(2).maximum(), 600);
    m.VavgHistBtn->setValue(false);
    EXPECT_FALSE(m.TreeView1->isHidden());
}
