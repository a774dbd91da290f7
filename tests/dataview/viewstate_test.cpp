// What the data view offers in each of its states, through the real window
// and mouse clicks: exactly the buttons that act on what is loaded, none
// lying over another, every one shown reachable under the mouse. Walked
// online (a simulated unit with events, history and chart memory), offline
// with files the program writes, and for the second family.
//
// With ZBDT_TEST_SHOTS naming a folder, each state is also saved there as a
// picture of the window (dataview-<state>.png).
#include "dataviewfixture.h"

#include "reports/savecommon.h"

#include <QFile>
#include <QTest>
#include <functional>
#include <set>

using namespace dvtest;

namespace {

// The controls of the view's right column and its bottom buttons.
const char* const kWatched[] = {
    "tsDataBtn", "clrTsDataBtn", "histDataBtn", "clrHistDataBtn", "cmDataBtn", "dataProgSlide",
    "PavgHistBtn", "VavgHistBtn", "maxMinHistBtn", "vMaxBtn", "vMinBtn", "iMaxBtn", "pMaxBtn",
    "saveBtn", "expertBtn", "vlnChartBtn", "aChartBtn", "pChartBtn", "vngChartBtn", "fChartBtn",
    "pfChartBtn", "cfChartBtn", "euChartBtn"};

using Names = std::set<std::string>;

Names operator+(Names a, const Names& b) {
    a.insert(b.begin(), b.end());
    return a;
}

const Names kRequests = {"tsDataBtn", "clrTsDataBtn", "histDataBtn", "clrHistDataBtn", "cmDataBtn"};
const Names kSaves = {"saveBtn", "expertBtn"};
const Names kGraphs = {"PavgHistBtn", "VavgHistBtn", "maxMinHistBtn"};
const Names kToggles = {"vMaxBtn", "vMinBtn", "iMaxBtn", "pMaxBtn"};
const Names kTraces = {"vlnChartBtn", "aChartBtn", "pChartBtn", "vngChartBtn",
                       "fChartBtn", "pfChartBtn", "cfChartBtn", "euChartBtn"};

enum class Area { None, Tree, Graph };

struct Look {
    Names shown;
    Names pressed;   // of the history graph buttons and the toggles shown
    Area area = Area::None;
};

struct Step {
    const char* state;
    std::function<void(app::Main&)> act;
    Look want;
    QStringList messages;   // shown by the step
};

class ViewStates : public DataViewFixture {
protected:
    static void press(CWButton* b) {
        ASSERT_FALSE(b->isHidden()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // A file as the program saves it (raw image with its identity lines).
    QString rawFile(const QString& name, reports::RawKind kind, const QByteArray& image) {
        const reports::Identity id{QStringLiteral("SIMULATED"), QStringLiteral("1.KD1"),
                                   QStringLiteral("41.00.FF"), 120};
        const std::optional<QByteArray> bytes =
            reports::rawDataFile(kind, id, {2024, 6, 1, 6, 12, 0, 0, 0}, {}, image);
        EXPECT_TRUE(bytes.has_value());
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.value_or(QByteArray()));
        return path;
    }

    void walk(const std::vector<Step>& steps) {
        win->resize(win->size());
        win->show();
        for (const Step& s : steps) {
            SCOPED_TRACE(s.state);
            ui.clear();
            s.act(*win);
            QCoreApplication::processEvents();
            EXPECT_EQ(ui.messages(), s.messages);
            expectLook(s.want);
            shoot(s.state);
        }
    }

    void expectLook(const Look& want) {
        app::Main& m = *win;
        Names shown, pressed;
        for (const char* name : kWatched) {
            QWidget* w = m.control(QString::fromLatin1(name));
            if (!w->isHidden()) shown.insert(name);
        }
        for (const std::string& name : kGraphs + kToggles) {
            auto* b = qobject_cast<CWButton*>(m.control(QString::fromStdString(name)));
            // A hidden toggle keeps its value for the next max/min graph; a
            // hidden graph button must not be left pressed.
            if (b->value() && (!b->isHidden() || kGraphs.count(name))) pressed.insert(name);
        }
        EXPECT_EQ(shown, want.shown);
        EXPECT_EQ(pressed, want.pressed);
        EXPECT_EQ(!m.TreeView1->isHidden(), want.area == Area::Tree);
        EXPECT_EQ(!m.CWGraph2->isHidden(), want.area == Area::Graph);

        // Every control of the view shown acts (none disabled at rest), lies
        // over no other control and is the one under the mouse at its centre.
        QList<QWidget*> visible;
        for (QWidget* w : m.controlList())
            if (w->isVisible()) visible << w;
        for (const std::string& name : shown) {
            QWidget* w = m.control(QString::fromStdString(name));
            if (name != "dataProgSlide") EXPECT_TRUE(w->isEnabled()) << name;
            // A request button at rest shows its caption (online or offline,
            // the one that says where it takes the log from).
            if (kRequests.count(name) && !name.starts_with("clr")) {
                auto* b = static_cast<CWButton*>(w);
                EXPECT_EQ(b->text(), b->onText()) << name;
            }
            EXPECT_EQ(m.inner()->childAt(w->geometry().center()), w) << name << " is covered";
        }
        for (const std::string& name : shown) {
            QWidget* w = m.control(QString::fromStdString(name));
            for (QWidget* other : visible)
                if (other != w && !(shown.count(other->objectName().toStdString()) && other < w))
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << name << " overlaps " << other->objectName().toStdString();
        }
    }

    void shoot(const char* state) {
        const QByteArray dir = qgetenv("ZBDT_TEST_SHOTS");
        if (dir.isEmpty()) return;
        win->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/dataview-") +
                         QString::fromLatin1(state) + QStringLiteral(".png"));
    }
};

unitsim::UnitState unitWithLogs() {
    unitsim::UnitState s = tqState();
    s.tsRecords = someEvents(40);
    s.histRecords = someHistory(96);
    s.chartBlocks = someChart(2500);
    return s;
}

} // namespace

TEST_F(ViewStates, WithAUnit) {
    startUnit(unitWithLogs());
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    const Look history{kRequests + kGraphs + kSaves, {}, Area::Tree};
    const Look maxMin{kRequests + kSaves + Names{"maxMinHistBtn"} + kToggles,
                      Names{"maxMinHistBtn"} + kToggles, Area::Graph};
    const auto dataAgain = [](app::Main& w) {
        press(w.dataBtn);
        press(w.dataBtn);
    };
    walk({
        {"opened", [](app::Main& w) { press(w.dataBtn); }, {kRequests, {}, Area::None}, {}},
        {"events", [](app::Main& w) { press(w.tsDataBtn); }, {kRequests + kSaves, {}, Area::Tree}, {}},
        {"history", [](app::Main& w) { press(w.histDataBtn); }, history, {}},
        {"average-power", [](app::Main& w) { press(w.PavgHistBtn); },
         {history.shown, {"PavgHistBtn"}, Area::Graph}, {}},
        {"average-voltage", [](app::Main& w) { press(w.VavgHistBtn); },
         {history.shown, {"VavgHistBtn"}, Area::Graph}, {}},
        {"max-min", [](app::Main& w) { press(w.maxMinHistBtn); }, maxMin, {}},
        {"history-tree-again", [](app::Main& w) { press(w.maxMinHistBtn); }, history, {}},
        {"events-after-max-min",
         [](app::Main& w) {
             press(w.maxMinHistBtn);
             press(w.tsDataBtn);
         },
         {kRequests + kSaves, {}, Area::Tree}, {}},
        {"data-pressed-again-after-max-min",
         [&](app::Main& w) {
             press(w.histDataBtn);
             press(w.maxMinHistBtn);
             dataAgain(w);
         },
         {kRequests, {}, Area::None}, {}},
        {"chart-memory-after-history",
         [](app::Main& w) {
             press(w.histDataBtn);
             press(w.cmDataBtn);
         },
         {kTraces + kSaves, {}, Area::Graph}, {}},
        {"data-pressed-again-after-chart", dataAgain, {kRequests, {}, Area::None}, {}},
        // The unit's history erased under the max/min graph: the graph goes,
        // the emptied tree shows, the graph buttons still draw what was read.
        {"history-erased-under-max-min",
         [this](app::Main& w) {
             press(w.histDataBtn);
             press(w.maxMinHistBtn);
             ui.yesNoAnswers.push_back(true);
             press(w.clrHistDataBtn);
         },
         {kRequests + kGraphs, {}, Area::Tree}, {}},
    });
    EXPECT_EQ(m.chartData.samples(), 2500);
}

// A unit that is logging its chart memory offers no chart-memory import, and
// the history graphs do not bring the button back.
TEST_F(ViewStates, WhileTheUnitLogsItsChart) {
    unitsim::UnitState s = unitWithLogs();
    s.chartLogging = '1';
    startUnit(s);
    ASSERT_FALSE(start().has_value());
    const Names requests = {"tsDataBtn", "clrTsDataBtn", "histDataBtn", "clrHistDataBtn"};
    walk({
        {"logging-chart-opened", [](app::Main& w) { press(w.dataBtn); }, {requests, {}, Area::None}, {}},
        {"logging-chart-history", [](app::Main& w) { press(w.histDataBtn); },
         {requests + kGraphs + kSaves, {}, Area::Tree}, {}},
        {"logging-chart-max-min", [](app::Main& w) { press(w.maxMinHistBtn); },
         {requests + kSaves + Names{"maxMinHistBtn"} + kToggles, Names{"maxMinHistBtn"} + kToggles,
          Area::Graph},
         {}},
        {"logging-chart-history-tree-again", [](app::Main& w) { press(w.maxMinHistBtn); },
         {requests + kGraphs + kSaves, {}, Area::Tree}, {}},
    });
}

TEST_F(ViewStates, Offline) {
    // The logs of a unit, saved as the program saves them.
    const unitsim::UnitState s = unitWithLogs();
    const QString events = rawFile(QStringLiteral("events.dat"), reports::RawKind::TimeStamp,
                                   QByteArray::fromStdString(unitsim::buildTsImage(s)));
    const QString history = rawFile(QStringLiteral("history.dat"), reports::RawKind::History,
                                    QByteArray::fromStdString(unitsim::buildHistImage(s, 1717200000 + 96 * 1800)));
    std::string stream = unitsim::buildChartStream(s);
    stream.resize(2 * 32768, char(0xFF));
    const QString chart = rawFile(QStringLiteral("chart.dat"), reports::RawKind::ChartMemory,
                                  QByteArray::fromStdString(stream));
    const QString junk = folder + QStringLiteral("/junk.csv");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a log\r\n");
    }
    noUnit();
    ASSERT_FALSE(start().has_value());
    const auto open = [this](const QString& path, CWButton* app::Main::*button) {
        return [this, path, button](app::Main& w) {
            ui.openFileAnswers.push_back(path);
            press(w.*button);
        };
    };
    const Look eventTree{kRequests + kSaves, {}, Area::Tree};
    const Look historyTree{kRequests + kGraphs + kSaves, {}, Area::Tree};
    walk({
        {"offline-opened", [](app::Main& w) { press(w.dataBtn); }, {kRequests, {}, Area::None}, {}},
        {"offline-cancelled-with-nothing-loaded", [](app::Main& w) { press(w.histDataBtn); },
         {kRequests, {}, Area::None}, {}},
        {"offline-history", open(history, &app::Main::histDataBtn), historyTree, {}},
        {"offline-max-min", [](app::Main& w) { press(w.maxMinHistBtn); },
         {kRequests + kSaves + Names{"maxMinHistBtn"} + kToggles, Names{"maxMinHistBtn"} + kToggles,
          Area::Graph},
         {}},
        {"offline-events-after-max-min", open(events, &app::Main::tsDataBtn), eventTree, {}},
        {"offline-history-cancelled-over-events", [](app::Main& w) { press(w.histDataBtn); },
         eventTree, {}},
        {"offline-refused-file-over-events", open(junk, &app::Main::histDataBtn), eventTree,
         {entry(169)}},
        {"offline-history-again", open(history, &app::Main::histDataBtn), historyTree, {}},
        {"offline-refused-file-over-history", open(junk, &app::Main::tsDataBtn), historyTree,
         {entry(169)}},
        {"offline-chart-cancelled-over-history", [](app::Main& w) { press(w.cmDataBtn); },
         historyTree, {}},
        {"offline-data-pressed-again-after-max-min",
         [](app::Main& w) {
             press(w.maxMinHistBtn);
             press(w.dataBtn);
             press(w.dataBtn);
         },
         {kRequests, {}, Area::None}, {}},
        {"offline-chart-memory", open(chart, &app::Main::cmDataBtn), {kTraces + kSaves, {}, Area::Graph},
         {}},
    });
}

TEST_F(ViewStates, SecondFamily) {
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::NU);
    sim = std::make_unique<unitsim::Simulator>(cfg);
    ASSERT_TRUE(sim->start());
    setenv("ZBDT_COM1", sim->slavePath().c_str(), 1);
    ASSERT_FALSE(start().has_value());
    walk({
        {"second-family-opened", [](app::Main& w) { press(w.dataBtn); },
         {{"tsDataBtn", "clrTsDataBtn"}, {}, Area::None}, {}},
        {"second-family-events", [](app::Main& w) { press(w.tsDataBtn); },
         {Names{"tsDataBtn", "clrTsDataBtn"} + kSaves, {}, Area::Tree}, {}},
    });
}
