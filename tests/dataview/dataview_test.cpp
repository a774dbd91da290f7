// The data view's request and erase buttons: what a press acts on, the
// empty state before a request, and the erase online and offline.
#include "dataviewfixture.h"

#include "common/queuedinput.h"

#include <QTest>
#include <QTimer>
#include <algorithm>

using namespace dvtest;

namespace {

class DataViewButtons : public DataViewFixture {
protected:
    std::vector<std::string> commandNames() {
        std::vector<std::string> out;
        for (const auto& c : sim->commands()) out.push_back(c.command);
        return out;
    }
};

} // namespace

TEST_F(DataViewButtons, EraseAsksAndSendsOnlyOnYes) {
    struct Case {
        CWButton* app::Main::*button;
        bool answer;
        std::vector<std::string> sent;  // commands; each erase is confirmed by "Y"
    };
    const Case cases[] = {
        {&app::Main::clrTsDataBtn, false, {}},
        {&app::Main::clrTsDataBtn, true, {"s>"}},
        {&app::Main::clrHistDataBtn, true, {"s@"}},
    };
    for (const Case& c : cases) {
        startUnit(tqState());
        app::Main& m = openDataView();
        m.tsData = core::DataTable(8, QVector<double>(3, 1.0));
        m.unit.rawData = "image";
        m.TreeView1->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("2024")}));
        m.TreeView1->show();
        m.saveBtn->show();
        m.CWGraph2->show();
        sim->clearLog();
        ui.yesNoAnswers.push_back(c.answer);
        click(m.*c.button);

        EXPECT_EQ(commandNames(), c.sent);
        for (const auto& cmd : sim->commands()) EXPECT_EQ(cmd.args, "Y");
        EXPECT_EQ(ui.messages(), QStringList{});
        EXPECT_EQ(m.TreeView1->topLevelItemCount(), c.answer ? 0 : 1);
        EXPECT_FALSE(m.TreeView1->isHidden());
        EXPECT_EQ(m.saveBtn->isHidden(), c.answer);
        EXPECT_EQ(m.CWGraph2->isHidden(), c.answer && c.button == &app::Main::clrHistDataBtn);
        // The tables and the image stay as they were.
        EXPECT_EQ(m.tsData[0].size(), 3);
        EXPECT_EQ(m.unit.rawData, QByteArray("image"));
        for (CWButton* b : {m.tsDataBtn, m.clrTsDataBtn, m.histDataBtn, m.clrHistDataBtn})
            EXPECT_TRUE(b->isEnabled());
        EXPECT_TRUE(m.unit.connected);
        restart();
    }
}

// Offline there is no unit to erase: entry 169, nothing sent, the view as it was.
TEST_F(DataViewButtons, EraseOfflineSendsNothing) {
    noUnit();
    app::Main& m = openDataView();
    m.unit.deviceModel = 1;  // as after a second-family file
    m.TreeView1->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("2024")}));
    for (CWButton* b : {m.clrTsDataBtn, m.clrHistDataBtn}) {
        ui.clear();
        ui.yesNoAnswers.push_back(true);
        click(b);
        EXPECT_EQ(ui.messages(), QStringList{entry(169)});
        EXPECT_EQ(m.TreeView1->topLevelItemCount(), 1);
        EXPECT_TRUE(m.dataMode);
        EXPECT_TRUE(b->isEnabled());
    }
    EXPECT_FALSE(link::commIsOpen(1));
}

// With the view's flag cleared a chart-memory press only erases the chart
// table; the other requests do nothing, the erase still asks.
TEST_F(DataViewButtons, PressesWithoutTheViewFlag) {
    noUnit();
    app::Main& m = openDataView();
    m.dataMode = false;
    m.chartData.table = core::DataTable(9, QVector<double>(2, 1.0));
    m.tsData = core::DataTable(8, QVector<double>(2, 1.0));
    click(m.tsDataBtn);
    click(m.histDataBtn);
    EXPECT_EQ(m.tsData[0].size(), 2);
    EXPECT_FALSE(m.chartData.isEmpty());
    click(m.cmDataBtn);
    EXPECT_TRUE(m.chartData.isEmpty());
    ui.yesNoAnswers.push_back(true);
    click(m.clrTsDataBtn);
    EXPECT_EQ(ui.calls.size(), 1u);  // only the question
    EXPECT_TRUE(ui.messages().isEmpty());
    for (CWButton* b : {m.tsDataBtn, m.histDataBtn, m.cmDataBtn}) EXPECT_TRUE(b->isEnabled());
}

// A request empties the view first: the max/min graph is released (never
// left pressed behind its hidden button) and every graph button hidden.
TEST_F(DataViewButtons, RequestWhileTheMaxMinGraphIsShown) {
    startUnit(tqState());
    app::Main& m = openDataView();
    const auto showMaxMin = [&] {
        m.histData = core::DataTable(12, QVector<double>(3, 1.0));
        for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn}) b->show();
        m.maxMinHistBtn->setValue(true);
        ASSERT_FALSE(m.CWGraph2->isHidden());
    };
    showMaxMin();
    click(m.tsDataBtn);
    EXPECT_FALSE(m.maxMinHistBtn->value());
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn, m.vMaxBtn, m.vMinBtn,
                        m.iMaxBtn, m.pMaxBtn})
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    EXPECT_TRUE(m.CWGraph2->isHidden());

    showMaxMin();
    click(m.histDataBtn);
    EXPECT_FALSE(m.maxMinHistBtn->value());
    for (CWButton* b : {m.vMaxBtn, m.vMinBtn, m.iMaxBtn, m.pMaxBtn}) EXPECT_TRUE(b->isHidden());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
}

// A click on the view's buttons that comes while the view talks to the unit
// is taken when the exchange ends: it neither runs inside the exchange (where
// its own transfer would take the reply the exchange waits for) nor is lost.
// The unit answers a little late, so that the click comes mid-exchange, as
// soon as the unit has the command; its press and release go into the window
// system's queue, as a person's do.
TEST_F(DataViewButtons, AClickDuringAnExchangeRunsWhenItEnds) {
    struct Case {
        const char* during;   // the command of the exchange
        CWButton* app::Main::*clicked;
        bool historyFirst;    // a history loaded and its erase asked for
    };
    const Case cases[] = {
        // The view's opening asks whether the unit logs its chart memory.
        {"ga", &app::Main::tsDataBtn, false},
        // The history erased while its average power graph is asked for.
        {"s@", &app::Main::PavgHistBtn, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.during);
        unitsim::UnitState s = tqState();
        s.tsRecords = someEvents(40);
        s.histRecords = someHistory(96);
        startUnit(s);
        ASSERT_FALSE(start().has_value());
        app::Main& m = *win;
        m.show();
        if (c.historyFirst) {
            m.dataBtn->setValue(true);
            click(m.histDataBtn);
            ASSERT_FALSE(m.PavgHistBtn->isHidden());
            ui.yesNoAnswers.push_back(true);
        }
        unitsim::Shaping late;
        late.delayMs = 150;
        sim->setShaping(late);
        sim->clearLog();

        CWButton* target = m.*c.clicked;
        bool clicked = false;
        QTimer user;
        user.setInterval(2);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (clicked) return;
            for (const auto& cmd : sim->commands())
                if (cmd.command == c.during) {
                    clicked = true;
                    inputfix::queueClick(target);
                }
        });
        user.start();
        if (c.historyFirst) QTest::mouseClick(m.clrHistDataBtn, Qt::LeftButton);
        else QTest::mouseClick(m.dataBtn, Qt::LeftButton);
        user.stop();
        ASSERT_TRUE(clicked);

        if (c.historyFirst) {
            // The graph of the history still held, drawn after the erase.
            ASSERT_TRUE(QTest::qWaitFor([&] { return m.PavgHistBtn->value(); }, 20000));
            EXPECT_FALSE(m.CWGraph2->isHidden());
            EXPECT_TRUE(m.TreeView1->isHidden());
            EXPECT_EQ(m.CWGraph2->plots(3).pointCount(), m.histData[0].size());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m.tsData.isEmpty(); }, 20000));
            EXPECT_EQ(m.tsData[0].size(), 40);
            EXPECT_FALSE(m.cmDataBtn->isHidden());
            EXPECT_TRUE(m.cmDataBtn->isEnabled());
            // The request went out after the exchange's reply.
            std::vector<std::string> sent = commandNames();
            const auto ga = std::find(sent.begin(), sent.end(), "ga");
            const auto first = std::find(sent.begin(), sent.end(), "g>");
            EXPECT_LT(ga - sent.begin(), first - sent.begin());
        }
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
        EXPECT_TRUE(m.unit.connected);
        EXPECT_TRUE(m.dataMode);
        restart();
    }
}
