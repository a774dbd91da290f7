// The live chart: label places, interval slide, value labels, the chart
// table's open sample, and the sampling ticks against the simulated unit of
// both families through the serial code a user runs.
#include "common/entry.h"
#include "app/simfixture.h"

#include "app/chartwiring.h"
#include "controls/cwgraph.h"
#include "link/datetime.h"
#include "tools/unitsim/unitsim.h"
#include "views/graphinteraction.h"
#include "views/livechart.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include "common/pcnumber.h"

using apptest::SimAppFixture;

namespace {

using testfix::entry;

double localSerialNow() { return link::serialDate(link::wallClock().localNow()); }

std::vector<std::string> commandNames(const unitsim::Simulator& sim) {
    std::vector<std::string> out;
    for (const auto& c : sim.commands()) out.push_back(c.command);
    return out;
}

} // namespace

TEST(ChartRules, LabelPositionsFollowTheGraphSizeAndTheLogicalDpi) {
    struct Case {
        double w, h, dpi;
        double x, y1, y8;
    } cases[] = {
        {7424.044, 5952.594, 96, 470, 22, 326},        // the design's reference graph
        {7424.044, 5952.594, 120, 587.5, 27.5, 407.5},
        {7335, 5370, 96, 7335 / 15.7958383, 5370 / 270.5724545, 5370 / 18.2594908},
        {7335, 5370, 120, 7335 * 1.25 / 15.7958383, 5370 * 1.25 / 270.5724545, 5370 * 1.25 / 18.2594908},
        {0, 0, 96, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto pos = views::chartLabelPositions(c.w, c.h, c.dpi);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.dpi);
        for (const QPointF& p : pos) EXPECT_NEAR(p.x(), c.x, 1e-6);
        EXPECT_NEAR(pos[0].y(), c.y1, 1e-6);
        EXPECT_NEAR(pos[7].y(), c.y8, 1e-6);
        for (int k = 1; k < 8; ++k) EXPECT_GT(pos[size_t(k)].y(), pos[size_t(k - 1)].y() - 1e-9);
    }
    // The reference graph at 96 dpi puts every label on its designed pixel row.
    const double rows[] = {22, 64, 108, 152, 196, 238, 282, 326};
    const auto pos = views::chartLabelPositions(7424.044, 5952.594, 96);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(pos[size_t(k)].y(), rows[k], 1e-6);
}

TEST(ChartRules, SlideValueGivesTheIntervalAndTheTooltip) {
    struct Case {
        double value;
        int ms;
        const char* shown;
    } cases[] = {
        {0, 1000, "1"},      {0.5, 1000, "1"},     {-3, 1000, "1"},  {NAN, 1000, "1"},
        {1, 1000, "1"},      {2.5, 2500, "2.5"},   {60, 60000, "60"},
        {1.0005, 1000, "1.0005"},                   // 1000.5 ms: the half goes to even
        {1.0015, 1002, "1.0015"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(views::chartIntervalMs(c.value), c.ms);
        EXPECT_EQ(views::chartIntervalToolTip(c.value),
                  entry(45) + " (" + entry(133) + " " + testfix::pcNumber(c.shown) + " " + entry(134) + ")");
    }
}

TEST(ChartRules, ValueLabelsByTraceAndModel) {
    struct Case {
        int trace;
        double value;
        bool second;
        const char* text;
    } cases[] = {
        {1, 230.4, false, "230.4 V"}, {2, 0.123, false, "0.123 A"}, {3, 1500, false, "1500.0 W"},
        {4, 0.5, false, "0.5 V"},     {5, 59.98, false, "59.98 Hz"}, {6, 0.95, false, "0.95"},
        {7, 1.41421, false, "1.414"}, {8, 12.5, false, "12.5 kWh"},  {1, 120.6, true, "121 V"},
        {4, 2.4, true, "2 V"},        {2, 1.5, true, "1.5 A"},       {9, 1, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(views::chartValueCaption(c.trace, c.value, c.second), testfix::pcNumber(c.text))
            << c.trace << " " << c.value;
}

TEST(ChartTable, OpenSampleComesAndGoesWithTheChart) {
    core::ChartData d;
    d.openLiveSample();
    ASSERT_EQ(d.table.size(), 9);
    EXPECT_EQ(d.columns(), 1);
    EXPECT_EQ(d.samples(), 0);
    EXPECT_EQ(d.source, core::ChartSource::Live);
    d.openLiveSample();  // already open: nothing more
    EXPECT_EQ(d.columns(), 1);
    d.closeLiveSample();
    EXPECT_FALSE(d.openSample);
    EXPECT_TRUE(d.isEmpty());

    // A table read from the unit: the open sample comes after its last
    // sample, which stays as it is; a ragged table is squared first.
    core::ChartData u;
    u.table = core::DataTable(9, QVector<double>{45000.5, 45000.6});
    u.table[8].removeLast();
    u.source = core::ChartSource::Unit;
    u.openLiveSample();
    EXPECT_EQ(u.columns(), 3);
    EXPECT_EQ(u.samples(), 2);
    for (const auto& f : u.table) EXPECT_EQ(f.size(), 3);
    EXPECT_EQ(u.at(0, 1), 45000.6);
    EXPECT_EQ(u.at(8, 1), 0.0);
    EXPECT_EQ(u.source, core::ChartSource::Unit);
    u.closeLiveSample();
    EXPECT_EQ(u.columns(), 2);
    EXPECT_EQ(u.samples(), 2);
}

namespace {

struct TickCase {
    unitsim::Family family;
    std::string firmware;
    std::vector<std::string> pass;   // commands of one pass (empty: the second family's)
    std::array<bool, 8> traces;
};

class ChartView : public SimAppFixture {
protected:
    // A unit of the family and the window on it.
    void startUnit(unitsim::Family family, const std::string& firmware = std::string()) {
        SimAppFixture::startUnit(family, firmware);
        ASSERT_FALSE(start().has_value());
        chart = app::liveChartOf(*win);
        ASSERT_NE(chart, nullptr);
    }
    // Presses the chart button; the chart then runs (its timer is armed).
    void pressChart() {
        win->ChartBtn->setValue(true);
        ASSERT_TRUE(win->chartMode) << ui.messages().join(" | ").toStdString();
        ASSERT_TRUE(win->chartTimer.isActive());
        sim->clearLog();
    }
    void ticksSample(const TickCase& c);

    views::LiveChart* chart = nullptr;
};

} // namespace

// Two ticks, a stop, a restart and a change of view; the table, the traces,
// the time axis and the labels after each.
void ChartView::ticksSample(const TickCase& c) {
    SCOPED_TRACE(int(c.family));
    startUnit(c.family, c.firmware);
    app::Main& m = *win;
    pressChart();
    CWGraph* g = m.CWGraph2;
    const bool second = c.family == unitsim::Family::NU;

    const double before = localSerialNow();
    chart->tick();
    const double middle = localSerialNow();
    chart->tick();
    ASSERT_TRUE(ui.messages().isEmpty()) << ui.messages().join(" | ").toStdString();
    if (!c.pass.empty()) {
        std::vector<std::string> both = c.pass;
        both.insert(both.end(), c.pass.begin(), c.pass.end());
        EXPECT_EQ(commandNames(*sim), both);
    } else {
        // Outlets, 50 line samples, then (2.00, 120 V) 50 neutral samples.
        const auto names = commandNames(*sim);
        ASSERT_EQ(names.size(), 2u * 101u);
        EXPECT_EQ(names[0], "s");
        EXPECT_EQ(names[1], "v");
        EXPECT_EQ(names[51], "p");
    }

    // Two samples and the open one; the samples carry the readings.
    const core::ChartData& d = m.chartData;
    ASSERT_EQ(d.columns(), 3);
    EXPECT_TRUE(d.openSample);
    EXPECT_EQ(d.samples(), 2);
    EXPECT_EQ(d.source, core::ChartSource::Live);
    EXPECT_GE(d.at(0, 0), before);
    EXPECT_LE(d.at(0, 0), middle);
    EXPECT_GE(d.at(0, 1), d.at(0, 0));
    EXPECT_NEAR(d.at(1, 1), 120, second ? 2.0 : 0.01);
    if (!second) {
        EXPECT_NEAR(d.at(2, 1), 1.5, 0.01);
        EXPECT_NEAR(d.at(3, 1), 150, 3);
        EXPECT_NEAR(d.at(5, 1), 60, 0.01);
        EXPECT_NEAR(d.at(6, 1), 0.95, 0.01);
        EXPECT_NEAR(d.at(8, 1), 12.5, 0.01);
    }
    // The newest sample is the unit's last readings, as read.
    const link::UnitState& u = m.unit;
    const float last[] = {u.vlnRms, u.iRms, u.pAvg, u.vngRms, u.lineFrequency, u.powerFactor,
                          u.crestFactor, u.energyKwh};
    for (int f = 1; f <= 8; ++f) EXPECT_EQ(d.at(f, 1), double(last[f - 1])) << f;
    for (int f = 0; f < 9; ++f) EXPECT_EQ(d.at(f, 2), 0.0);

    // Every trace drawn (hidden ones too), the time axis puts the newest
    // sample at four fifths, the labels show it.
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(g->plots(k).pointCount(), 2) << k;
    const double t0 = d.at(0, 0), t1 = d.at(0, 1);
    EXPECT_DOUBLE_EQ(g->axes(1).minimum(), t0);
    EXPECT_DOUBLE_EQ(g->axes(1).maximum(), t0 + 1.25 * (t1 - t0));
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(g->annotations(k).caption(), views::chartValueCaption(k, d.at(k, 1), second)) << k;
        EXPECT_EQ(g->annotations(k).visible(), c.traces[size_t(k - 1)]) << k;
        EXPECT_EQ(g->plots(k).visible(), c.traces[size_t(k - 1)]) << k;
    }
    EXPECT_TRUE(m.chartTimer.isActive());

    // Releasing the chart button stops it: the open sample goes, the
    // samples stay; pressing again goes on after them.
    m.ChartBtn->setValue(false);
    EXPECT_FALSE(m.chartTimer.isActive());
    EXPECT_FALSE(d.openSample);
    EXPECT_EQ(d.columns(), 2);
    chart->tick();  // a late tick of a stopped chart does nothing
    EXPECT_EQ(d.columns(), 2);
    EXPECT_FALSE(m.chartTimer.isActive());
    pressChart();
    EXPECT_EQ(d.columns(), 3);
    chart->tick();
    EXPECT_EQ(d.samples(), 3);
    EXPECT_EQ(d.at(0, 0), t0);
    EXPECT_EQ(d.at(0, 1), t1);
    EXPECT_GT(d.at(0, 2), t1);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(g->plots(k).pointCount(), 3) << k;

    // Another view leaves the chart: the open sample goes with it.
    m.measBtn->setValue(true);
    EXPECT_FALSE(m.chartMode);
    EXPECT_FALSE(d.openSample);
    EXPECT_EQ(d.columns(), 3);
    EXPECT_EQ(d.samples(), 3);
}

TEST_F(ChartView, TicksSampleEveryQuantityOfTheFirstFamily) {
    ticksSample({unitsim::Family::TQ, "", {"g4", "g6", "g8", "g5", "g;", "g:", "g4", "g7", "g9"},
                 {true, true, true, true, true, true, true, true}});
}

TEST_F(ChartView, TicksSampleTheLineAndNeutralOfTheSecondFamily) {
    ticksSample({unitsim::Family::NU, "2.00", {}, {true, false, false, true, false, false, false, false}});
}

namespace {

// The monotonic time of every expiry of a timer, seen before the timer's
// own handling of it.
class ExpiryClock : public QObject {
public:
    explicit ExpiryClock(QTimer* t) { t->installEventFilter(this); }
    std::vector<std::chrono::steady_clock::time_point> at;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Timer) at.push_back(std::chrono::steady_clock::now());
        return false;
    }
};

} // namespace

// At the shortest interval, running on its own timer: every sample comes at
// least one interval after the one before (never early), so the times of the
// saved table rise from row to row.
TEST_F(ChartView, SamplesAtTheShortestIntervalAreAtLeastOneIntervalApart) {
    startUnit(unitsim::Family::TQ);
    app::Main& m = *win;
    ui.desktop = folder;
    ASSERT_EQ(views::chartIntervalMs(m.chartIntervalSlide->value()), 1000);
    ExpiryClock ticks(&m.chartTimer);
    pressChart();
    constexpr int kSamples = 7;
    const core::ChartData& d = m.chartData;
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.samples() >= kSamples || !m.chartMode; }, 60000));
    m.ChartBtn->setValue(false);
    ASSERT_TRUE(ui.messages().isEmpty()) << ui.messages().join(" | ").toStdString();
    ASSERT_GE(d.samples(), kSamples);
    ASSERT_GE(ticks.at.size(), size_t(kSamples));
    for (size_t k = 1; k < ticks.at.size(); ++k)
        EXPECT_GE(ticks.at[k] - ticks.at[k - 1], std::chrono::milliseconds(1000)) << "tick " << k;

    const QString path = QDir(folder).filePath(QStringLiteral("chart.csv"));
    ui.saveFileAnswers.push_back(path);
    QTest::mouseClick(m.saveBtn, Qt::LeftButton);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << ui.messages().join(" | ").toStdString();
    const QList<QByteArray> lines = f.readAll().split('\n').mid(8);
    QList<QDateTime> times;
    for (const QByteArray& l : lines)
        if (!l.trimmed().isEmpty())
            times << QDateTime::fromString(QString::fromLatin1(l.split(',').mid(0, 2).join(',')),
                                           QStringLiteral("MM/dd/yyyy,HH:mm:ss"));
    ASSERT_EQ(times.size(), d.samples());
    for (qsizetype k = 1; k < times.size(); ++k) {
        ASSERT_TRUE(times[k].isValid());
        EXPECT_GT(times[k], times[k - 1]) << "row " << k << " " << times[k].toString().toStdString();
    }
}

TEST_F(ChartView, AFailedPassIsRepeatedAndFourStopTheChart) {
    startUnit(unitsim::Family::TQ);
    app::Main& m = *win;
    pressChart();
    // One reading fails in the first pass: one sample, from the second pass.
    sim->setFault({unitsim::FaultKind::Silence, "g6", 0, 1});
    const double before = localSerialNow();
    chart->tick();
    EXPECT_EQ(commandNames(*sim).size(), 18u);   // the crest factor reads "g4" and "g7"
    ASSERT_EQ(m.chartData.samples(), 1);
    EXPECT_GT(m.chartData.at(0, 0), before + 0.05 / 86400.0);  // after the first pass's time-out
    EXPECT_TRUE(m.chartTimer.isActive());

    // The unit answers nothing: eight failed readings are a failed pass, not
    // a sample of zeros; the fourth stops the chart through the error path.
    sim->clearLog();
    sim->setFault({unitsim::FaultKind::Silence, "", 0, -1});
    chart->tick();
    EXPECT_EQ(commandNames(*sim).size(), 4u * 8u);  // "g7" is not sent after "g4" failed
    EXPECT_EQ(m.chartData.samples(), 1);
    EXPECT_FALSE(m.chartData.openSample);
    EXPECT_EQ(m.chartData.columns(), 1);
    EXPECT_FALSE(m.chartMode);
    EXPECT_FALSE(m.chartTimer.isActive());
    EXPECT_FALSE(m.ChartBtn->value());
    EXPECT_FALSE(m.unit.connected);
    EXPECT_EQ(ui.messages(), QStringList{entry(46)});
}

TEST_F(ChartView, SecondFamilyStopsAfterFourPassesWithAFailedReading) {
    startUnit(unitsim::Family::NU, "2.00");
    app::Main& m = *win;
    pressChart();
    sim->setFault({unitsim::FaultKind::Silence, "s", 0, -1});
    chart->tick();
    EXPECT_EQ(m.chartData.samples(), 0);
    EXPECT_FALSE(m.chartData.openSample);
    EXPECT_FALSE(m.chartMode);
    EXPECT_FALSE(m.chartTimer.isActive());
    EXPECT_EQ(ui.messages(), QStringList{entry(46)});
}

TEST_F(ChartView, EventsDuringATickNeitherMixTicksNorCrash) {
    startUnit(unitsim::Family::TQ);
    app::Main& m = *win;
    pressChart();
    chart->tick();
    ASSERT_EQ(m.chartData.samples(), 1);
    sim->clearLog();

    // The slide moves while the tick waits for the unit: the new interval
    // is recorded and armed when the tick ends; no second tick ran inside.
    QTimer::singleShot(0, &m, [&m] { m.chartIntervalSlide->setValue(5); });
    QTimer::singleShot(0, &m, [&m] { m.resize(m.width() + 37, m.height() + 23); });
    chart->tick();
    EXPECT_EQ(m.chartData.samples(), 2);
    EXPECT_EQ(commandNames(*sim).size(), 9u);
    EXPECT_TRUE(m.chartTimer.isActive());
    EXPECT_EQ(m.chartTimer.interval(), 5000);
    EXPECT_EQ(m.chartIntervalSlide->toolTip(),
              entry(45) + " (" + entry(133) + " 5 " + entry(134) + ")");

    // The chart button is released while the tick waits: the tick drops
    // its sample and leaves the timer off.
    QTimer::singleShot(0, &m, [&m] { m.ChartBtn->setValue(false); });
    chart->tick();
    EXPECT_EQ(m.chartData.samples(), 2);
    EXPECT_EQ(m.chartData.columns(), 2);
    EXPECT_FALSE(m.chartTimer.isActive());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(" | ").toStdString();
}

TEST_F(ChartView, TheFirstLiveSampleFollowsAChartMemoryTable) {
    startUnit(unitsim::Family::TQ);
    app::Main& m = *win;
    m.chartData.table = core::DataTable(9, QVector<double>{45000.25, 45000.5});
    m.chartData.source = core::ChartSource::Unit;
    pressChart();
    chart->tick();
    const core::ChartData& d = m.chartData;
    ASSERT_EQ(d.samples(), 3);
    EXPECT_EQ(d.at(0, 0), 45000.25);
    EXPECT_EQ(d.at(0, 1), 45000.5);
    EXPECT_EQ(d.at(1, 1), 45000.5);
    EXPECT_NEAR(d.at(1, 2), 120, 0.01);
    EXPECT_EQ(d.source, core::ChartSource::Live);
    EXPECT_EQ(m.CWGraph2->plots(1).pointCount(), 3);
    EXPECT_DOUBLE_EQ(m.CWGraph2->axes(1).minimum(), 45000.25);
}

TEST_F(ChartView, SetupFollowsModelRatingAndFirmware) {
    struct Case {
        int model, rating;
        const char* firmware;
        double vlnMax, wMax, vngMin, vngMax;
        std::array<bool, 8> buttons;
    } cases[] = {
        {0, 120, "1.KD1", 175, 2800, -1, 7, {1, 1, 1, 1, 1, 1, 1, 1}},
        {0, 240, "1.KD1", 350, 5600, -50, 350, {1, 1, 1, 1, 1, 1, 1, 1}},
        {1, 120, "2.00", 175, 2800, -1, 7, {1, 0, 0, 1, 0, 0, 0, 0}},
        {1, 120, "1.67", 175, 2800, -1, 7, {1, 0, 0, 0, 0, 0, 0, 0}},
        {0, 208, "1.KD1", 175 * 208 / 120.0, 2800 * 208 / 120.0, -1, 7, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    chart = app::liveChartOf(m);
    const std::array<CWButton*, 8> buttons = {m.vlnChartBtn, m.aChartBtn, m.pChartBtn, m.vngChartBtn,
                                              m.fChartBtn, m.pfChartBtn, m.cfChartBtn, m.euChartBtn};
    CWGraph* g = m.CWGraph2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware + std::string(" ") + std::to_string(c.rating));
        m.chartTraceOn.fill(true);
        m.unit.deviceModel = c.model;
        m.unit.voltageRating = c.rating;
        m.unit.firmwareVersion = QString::fromLatin1(c.firmware);
        g->plots(2).setLineStyle(CWGraphPlot::kLineNone);
        g->plots(2).setPointStyle(CWGraphPlot::kPointDot);
        chart->setupLiveChart();
        EXPECT_DOUBLE_EQ(g->axes(2).maximum(), c.vlnMax);
        EXPECT_DOUBLE_EQ(g->axes(4).maximum(), c.wMax);
        EXPECT_DOUBLE_EQ(g->axes(5).minimum(), c.vngMin);  // 208 V: left as the last case set it
        EXPECT_DOUBLE_EQ(g->axes(5).maximum(), c.vngMax);
        EXPECT_DOUBLE_EQ(g->axes(8).minimum(), -1420);
        EXPECT_EQ(g->plots(2).lineStyle(), CWGraphPlot::kLineSolid);
        EXPECT_EQ(g->plots(2).pointStyle(), CWGraphPlot::kPointNone);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(!buttons[size_t(k)]->isHidden(), c.buttons[size_t(k)]) << k;
            EXPECT_EQ(m.chartTraceOn[size_t(k)], c.buttons[size_t(k)]) << k;
            EXPECT_EQ(buttons[size_t(k)]->value(), c.buttons[size_t(k)]) << k;
            EXPECT_EQ(g->plots(k + 1).visible(), c.buttons[size_t(k)]) << k;
            EXPECT_EQ(g->annotations(k + 1).visible(), c.buttons[size_t(k)]) << k;
        }
    }
    // A trace button hides and shows its trace and label; the flag follows.
    m.pChartBtn->setValue(false);
    EXPECT_FALSE(g->plots(3).visible());
    EXPECT_FALSE(g->annotations(3).visible());
    EXPECT_FALSE(m.chartTraceOn[2]);
    m.pChartBtn->setValue(true);
    EXPECT_TRUE(g->plots(3).visible());
    EXPECT_TRUE(g->annotations(3).visible());
    EXPECT_TRUE(m.chartTraceOn[2]);
}

TEST(ChartLabels, ACaptionPastTheRightEdgeIsDrawnInsideTheGraph) {
    CWGraph g;
    g.resize(480, 360);
    g.show();
    CWGraphAnnotation a = g.annotations(1);
    a.setCaption(QStringLiteral("1234.567 kWh"));
    a.setPosition(470, 22);
    EXPECT_EQ(a.x(), 470);   // the position as set
    QCPItemText* drawn = nullptr;
    for (int i = 0; i < g.itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(g.item(i)); t && t->text() == a.caption()) drawn = t;
    ASSERT_NE(drawn, nullptr);
    const double width = QFontMetricsF(drawn->font()).horizontalAdvance(a.caption());
    EXPECT_LE(drawn->position->coords().x() + width, 480);
    EXPECT_GT(drawn->position->coords().x(), 300);
    EXPECT_EQ(drawn->position->coords().y(), 22);
    // A wider graph lets it stand where it was put.
    g.resize(800, 360);
    EXPECT_EQ(drawn->position->coords().x(), 470);
}

TEST_F(ChartView, LabelsArePlacedForTheGraphAtTheLogicalDpi) {
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    chart = app::liveChartOf(m);
    for (double dpi : {96.0, 120.0}) {
        chart->setDpiOverride(dpi);
        chart->placeChartLabels();
        const QSizeF size = m.unitGeometry(m.CWGraph2).size();
        const auto want = views::chartLabelPositions(size.width(), size.height(), dpi);
        for (int k = 1; k <= 8; ++k) {
            EXPECT_DOUBLE_EQ(m.CWGraph2->annotations(k).x(), want[size_t(k - 1)].x());
            EXPECT_DOUBLE_EQ(m.CWGraph2->annotations(k).y(), want[size_t(k - 1)].y());
        }
    }
}

TEST(TraceEnvelope, KeepsEveryPeakWithBoundedPoints) {
    const int max = views::TraceEnvelope::kMaxBuckets;
    struct Case {
        int samples;
        int span;
    } cases[] = {{10, 1}, {2 * max - 1, 1}, {2 * max, 2}, {100000, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        views::TraceEnvelope env;
        double lo = 1e9, hi = -1e9;
        for (int i = 0; i < c.samples; ++i) {
            // A slow wave with one narrow spike and one narrow dip.
            double y = 120 + 5 * std::sin(i * 0.001);
            if (i == c.samples / 3) y = 400;
            if (i == c.samples / 2) y = -50;
            env.append(i, y);
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
        EXPECT_EQ(env.span(), c.span);
        const auto& pts = env.points();
        EXPECT_LE(int(pts.size()), 6 * max);
        if (c.span == 1) EXPECT_EQ(int(pts.size()), c.samples);
        double plo = 1e9, phi = -1e9;
        for (size_t i = 0; i < pts.size(); ++i) {
            plo = std::min(plo, pts[i].y);
            phi = std::max(phi, pts[i].y);
            if (i > 0) EXPECT_LT(pts[i - 1].x, pts[i].x);
        }
        EXPECT_EQ(plo, lo);
        EXPECT_EQ(phi, hi);
        EXPECT_EQ(int(pts.size()) > 0 ? env.openCount() : 0, c.samples % c.span);
    }
}

// Samples two to a time stamp (a table's rows within one second): once
// buckets hold two samples, a bucket's lowest and highest share their time
// and both are drawn.
TEST(TraceEnvelope, KeepsPeaksThatShareTheirTime) {
    const int n = 2 * views::TraceEnvelope::kMaxBuckets;
    views::TraceEnvelope env;
    for (int i = 0; i < n; ++i) {
        double y = 120;
        if (i == n / 3 + 1) y = 400;  // second of its pair: the bucket's highest and last
        if (i == n / 2 + 1) y = -50;  // its lowest and last
        env.append(i / 2, y);
    }
    ASSERT_EQ(env.span(), 2);
    double lo = 1e9, hi = -1e9;
    const auto& pts = env.points();
    for (size_t i = 0; i < pts.size(); ++i) {
        lo = std::min(lo, pts[i].y);
        hi = std::max(hi, pts[i].y);
        if (i > 0) EXPECT_LE(pts[i - 1].x, pts[i].x);
    }
    EXPECT_EQ(hi, 400);
    EXPECT_EQ(lo, -50);
    // The pair with the peak gives both of its values at its time.
    const double t = (n / 3 + 1) / 2;
    EXPECT_EQ(std::count_if(pts.begin(), pts.end(), [t](const auto& p) { return p.x == t; }), 2);
}

// Single-sample buckets live as their points until the first merge, which
// makes them buckets again: a run of gaps comes out as one gap per merged
// bucket at its first time, and the samples around it as they were.
TEST(TraceEnvelope, AGapKeepsItsPlaceThroughTheFirstMerge) {
    const int n = 2 * views::TraceEnvelope::kMaxBuckets;
    views::TraceEnvelope env;
    for (int i = 0; i < n; ++i) env.append(i, i >= 100 && i < 110 ? std::nan("") : double(i % 7));
    ASSERT_EQ(env.span(), 2);
    std::vector<double> gaps;
    for (const auto& p : env.points())
        if (std::isnan(p.y)) gaps.push_back(p.x);
    EXPECT_EQ(gaps, (std::vector<double>{100, 102, 104, 106, 108}));
    // The buckets on either side: samples 98, 99 and 110, 111.
    const auto& pts = env.points();
    const auto at = [&](double x) {
        for (const auto& p : pts)
            if (p.x == x) return p.y;
        return -1.0;
    };
    EXPECT_EQ(at(98), 98 % 7);
    EXPECT_EQ(at(99), 99 % 7);
    EXPECT_EQ(at(110), 110 % 7);
    EXPECT_EQ(at(111), 111 % 7);
}

TEST_F(ChartView, ALongTableIsDrawnThroughItsEnvelope) {
    startUnit(unitsim::Family::TQ);
    app::Main& m = *win;
    // Samples a second apart up to a minute ago, with one spike.
    const int n = 5001;
    const double start = localSerialNow() - (n + 60) / 86400.0;
    m.chartData.table = core::DataTable(9);
    for (int i = 0; i < n; ++i) {
        m.chartData.table[0].push_back(start + i / 86400.0);
        for (int f = 1; f < 9; ++f) m.chartData.table[f].push_back(i == 777 ? 1000.0 * f : f + (i % 10) * 0.1);
    }
    m.chartData.source = core::ChartSource::Live;
    pressChart();
    CWGraph* g = m.CWGraph2;
    for (int t = 0; t < 3; ++t) {
        chart->tick();
        const core::ChartData& d = m.chartData;
        ASSERT_EQ(d.samples(), n + t + 1);
        for (int k = 1; k <= 8; ++k) {
            SCOPED_TRACE(k);
            const QVector<double> xs = g->plots(k).xData(), ys = g->plots(k).yData();
            ASSERT_FALSE(xs.isEmpty());
            EXPECT_LT(xs.size(), 6 * views::TraceEnvelope::kMaxBuckets + 8);
            EXPECT_LT(xs.size(), n);
            EXPECT_EQ(xs.back(), d.at(0, d.samples() - 1));
            EXPECT_EQ(ys.back(), d.at(k, d.samples() - 1));
            EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), 1000.0 * k);
            EXPECT_EQ(xs.front(), start);
        }
    }
}

// Zoomed or panned into a long chart, the traces hold every sample in view
// (about two per pixel column at most) and the hover value is the sample's;
// zoomed out again, or after the next tick resets the time axis, they are
// drawn through the bounded envelope.
TEST_F(ChartView, ZoomedIntoALongChartEverySampleInViewIsDrawn) {
    startUnit(unitsim::Family::TQ);
    app::Main& m = *win;
    m.show();
    // Samples a second apart up to a minute ago, each value of a trace
    // different from its neighbours' (a stretch of the envelope keeps only
    // its first and last).
    const int n = 10001;
    const double start = localSerialNow() - (n + 60) / 86400.0;
    m.chartData.table = core::DataTable(9);
    for (int i = 0; i < n; ++i) {
        m.chartData.table[0].push_back(start + i / 86400.0);
        for (int f = 1; f < 9; ++f) m.chartData.table[f].push_back(f * 10 + (i % 97) * 0.01);
    }
    m.chartData.source = core::ChartSource::Live;
    pressChart();
    chart->tick();
    CWGraph* g = m.CWGraph2;
    const core::DataTable& t = m.chartData.table;
    const auto bounded = [&] {
        for (int k = 1; k <= 8; ++k)
            if (g->plots(k).pointCount() >= n / 2 || g->plots(k).pointCount() > 6 * views::TraceEnvelope::kMaxBuckets + 8)
                return false;
        return true;
    };
    ASSERT_TRUE(bounded());
    EXPECT_FALSE(chart->showsSamplesInView());

    // Every trace holds exactly the samples in view, one more on each side.
    const auto holdsTheSamplesInView = [&] {
        const double lo = g->axes(1).shownMinimum(), hi = g->axes(1).shownMaximum();
        int first = 0, last = m.chartData.samples() - 1;
        while (t[0][first + 1] < lo) ++first;
        while (t[0][last - 1] > hi) --last;
        for (int k = 1; k <= 8; ++k) {
            SCOPED_TRACE(k);
            const QVector<double> xs = g->plots(k).xData(), ys = g->plots(k).yData();
            if (xs.size() != last - first + 1) return testing::AssertionFailure() << xs.size() << " drawn";
            for (int i = first; i <= last; ++i)
                if (xs[i - first] != t[0][i] || ys[i - first] != t[k][i])
                    return testing::AssertionFailure() << "sample " << i;
        }
        return testing::AssertionSuccess();
    };

    // Zoom in at the middle until the samples in view (and one on each
    // side) fit the plot area, two a pixel column.
    const QRect area = g->axisRect()->rect();
    const QPoint middle = area.center();
    const auto seconds = [g] { return (g->axes(1).shownMaximum() - g->axes(1).shownMinimum()) * 86400; };
    int clicks = 0;
    while (seconds() > views::LiveChart::kSamplesPerColumn * area.width() - 4 && clicks < 12) {
        if (seconds() > views::LiveChart::kSamplesPerColumn * area.width()) EXPECT_FALSE(chart->showsSamplesInView());
        QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, middle);
        ++clicks;
    }
    ASSERT_TRUE(holdsTheSamplesInView());
    EXPECT_TRUE(chart->showsSamplesInView());

    // Hovering a sample that its stretch's envelope leaves out gives it.
    g->refresh();
    const double mid = (g->axes(1).shownMinimum() + g->axes(1).shownMaximum()) / 2;
    int pick = int(std::lower_bound(t[0].begin(), t[0].end(), mid) - t[0].begin());
    while (pick % 97 == 0 || pick % 97 == 96 || pick % 8 == 0 || pick % 8 == 7) ++pick;
    const QPointF at(g->axes(1).qcpAxis()->coordToPixel(t[0][pick]), g->axes(2).qcpAxis()->coordToPixel(t[1][pick]));
    QMouseEvent move(QEvent::MouseMove, at, g->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(g, &move);
    EXPECT_EQ(g->toolTip(), views::graphToolTip(t[0][pick], t[1][pick], 0, false, false));

    // A pan to later times draws the samples that come into view.
    QTest::keyClick(g, Qt::Key_Right);
    EXPECT_TRUE(holdsTheSamplesInView());

    // Zoomed out again: the envelope.
    for (int i = 0; i < clicks; ++i) QTest::mouseClick(g, Qt::RightButton, Qt::NoModifier, middle);
    EXPECT_FALSE(chart->showsSamplesInView());
    EXPECT_TRUE(bounded());

    // Zoomed in and then a tick: it sets the time axis over the whole chart
    // again, and the new sample ends the bounded traces. The tick draws the
    // graph once.
    for (int i = 0; i < clicks; ++i) QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, middle);
    ASSERT_TRUE(holdsTheSamplesInView());
    QCoreApplication::processEvents();
    QSignalSpy drawn(g, &QCustomPlot::afterReplot);
    chart->tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn.size(), 1);
    const int last = m.chartData.samples() - 1;
    EXPECT_FALSE(chart->showsSamplesInView());
    EXPECT_TRUE(bounded());
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(g->plots(k).xData().back(), t[0][last]);
        EXPECT_EQ(g->plots(k).yData().back(), t[k][last]);
    }
}
