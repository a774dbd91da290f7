// What each view shows, by view, model family, firmware and rating, as one
// table; and the side effects of changing the view.
#include "appfixture.h"

#include "app/viewlayout.h"
#include "controls/cwgraph.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>
#include <vector>

using apptest::AppFixture;
using app::View;

namespace {

// Sets every view flag, exactly one true for v, so a flag left set by an earlier step cannot take
// priority over the view asked for; when several flags are set, the scope wins (see the two-flag
// step below).
void setView(app::Main& m, View v) {
    m.scopeRunningFlag = v == View::Scope;
    m.chartMode = v == View::Chart;
    m.settingsMode = v == View::Settings;
    m.meterMode = v == View::Meter;
    m.outletsMode = v == View::Outlets;
    m.dataMode = v == View::Data;
    m.comSetupMode = v == View::ComSetup;
}

// One row of the table: a unit's model, firmware text and voltage rating, and the object names
// that the view must show and hide under them. Each name is looked up with m.control, so a name
// the window lacks fails the row rather than passing it silently.
struct Case {
    const char* what;
    View view;
    int model;
    const char* firmware;
    int rating;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
};

// Built once on first call and returned by reference, so the loop below reads the same rows
// without copying them.
const std::vector<Case>& matrix() {
    static const std::vector<Case> cases = {
        // Settings, first family: one toggle per firmware step.
        {"settings 1.JD1", View::Settings, 0, "1.JD1", 120,
         {"enableAutoTXbtn", "startInternalCMbtn", "enableGndBtn", "enableOLcoBtn", "timeNumEdit",
          "setTimeBtn", "EUlbl", "OLreNumEdit", "saveBtn", "defaultBtn", "updateLimsBtn", "userIDtxt", "ScopeBtn"},
         {"enablePowerFailHoldBtn", "YorCTbutton", "yLbl", "langCombo", "langLbl", "comBtn", "CWGraph2"}},
        {"settings 1.GA9", View::Settings, 0, "1.GA9", 120, {"timeNumEdit", "OVcoNumEdit"},
         {"enableAutoTXbtn", "startInternalCMbtn", "enableGndBtn", "enableOLcoBtn", "enablePowerFailHoldBtn"}},
        {"settings 1.JC0", View::Settings, 0, "1.JC0", 240, {"enableOLcoBtn", "enableGndBtn"},
         {"enablePowerFailHoldBtn"}},
        {"settings 1.KD1", View::Settings, 0, "1.KD1", 120,
         {"enableAutoTXbtn", "startInternalCMbtn", "enableGndBtn", "enableOLcoBtn", "enablePowerFailHoldBtn"}, {}},
        {"settings no unit", View::Settings, 0, "", 0, {"OVcoNumEdit"},
         {"enableAutoTXbtn", "startInternalCMbtn", "enableGndBtn", "enableOLcoBtn", "enablePowerFailHoldBtn"}},
        // Settings, second family: no clock, battery or overload point; the
        // language list; auto transmit and wiring by firmware and rating.
        {"settings NU 1.67 120", View::Settings, 1, "1.67", 120,
         {"enableAutoTXbtn", "langCombo", "langLbl", "OVrsNumEdit", "UVrsNumEdit", "defaultBtn", "saveBtn"},
         {"YorCTbutton", "yLbl", "ctLbl", "timeNumEdit", "setTimeBtn", "setTimeAutoBtn", "EUlbl",
          "OLreNumEdit", "OLreLbl", "startInternalCMbtn", "enableGndBtn", "ScopeBtn"}},
        {"settings NU 1.66 120", View::Settings, 1, "1.66", 120, {}, {"enableAutoTXbtn", "YorCTbutton"}},
        {"settings NU 1*14 240", View::Settings, 1, "1*14", 240,
         {"enableAutoTXbtn", "YorCTbutton", "yLbl", "ctLbl"}, {"timeNumEdit"}},
        {"settings NU 1*13 240", View::Settings, 1, "1*13", 240, {}, {"enableAutoTXbtn", "YorCTbutton", "yLbl"}},
        // Multimeter.
        {"meter 1.JD1", View::Meter, 0, "1.JD1", 120,
         {"VlnSlide", "ISlide", "PSlide", "VngSlide", "fSlide", "pfSlide", "cfSlide", "recSlide", "OLrecTxt",
          "PDlbl7", "SGrecTxt", "EUtxt", "EUlbl", "EnRateTxt", "EnCostLbl", "clrCountBtn", "clrEUbtn", "PDlbl1"},
         {"CWGraph2", "comBtn", "timeNumEdit"}},
        {"meter 1.GA9", View::Meter, 0, "1.GA9", 120, {"POrecTxt", "PDlbl6"}, {"OLrecTxt", "PDlbl7"}},
        {"meter NU 2.01", View::Meter, 1, "2.01", 120,
         {"VlnSlide", "VlnLbl", "VngSlide", "VngLbl", "recSlide", "SGrecTxt", "OVrerecTxt", "UVrerecTxt",
          "POrecTxt", "PDlbl1", "PDlbl3", "PDlbl4", "PDlbl6", "clrCountBtn"},
         {"Ilbl", "ISlide", "PSlide", "fSlide", "pfSlide", "cfSlide", "OLrecTxt", "UVcorecTxt", "OVcorecTxt",
          "EUtxt", "EUlbl", "EnRateTxt", "EnCostLbl", "PDlbl2", "PDlbl5", "PDlbl7", "clrEUbtn", "ScopeBtn"}},
        {"meter NU 1.67", View::Meter, 1, "1.67", 120, {"VlnSlide"}, {"VngSlide", "VngLbl"}},
        // Data view.
        {"data 1.JD1", View::Data, 0, "1.JD1", 120,
         {"tsDataBtn", "clrTsDataBtn", "histDataBtn", "clrHistDataBtn", "cmDataBtn"},
         {"saveBtn", "comBtn", "PavgHistBtn", "dataProgSlide"}},
        {"data 1.GA9", View::Data, 0, "1.GA9", 120, {"tsDataBtn", "histDataBtn"}, {"cmDataBtn"}},
        {"data NU", View::Data, 1, "2.00", 120, {"tsDataBtn", "clrTsDataBtn"},
         {"histDataBtn", "clrHistDataBtn", "cmDataBtn"}},
        // Scope: channel 1 on at start, so its one-shot button only.
        {"scope", View::Scope, 0, "1.KD1", 120,
         {"CWGraph2", "CH1togBtn", "CH2togBtn", "CH3togBtn", "p1upBtn", "p3downBtn", "XinBtn", "XoutBtn",
          "xTimeLbl", "holdBtn", "oneShotVbtn", "ScopeBtn"},
         {"oneShotAbtn", "saveBtn", "comBtn", "VlnSlide", "tsDataBtn"}},
        {"chart", View::Chart, 0, "1.KD1", 120,
         {"CWGraph2", "chartIntervalSlide", "saveBtn", "expertBtn", "vlnChartBtn", "euChartBtn"},
         {"CH1togBtn", "holdBtn", "comBtn"}},
        {"outlets", View::Outlets, 0, "1.KD1", 120, {"oOnBtn", "oCycBtn", "oFltBtn"}, {"comBtn", "CWGraph2"}},
        {"COM setup", View::ComSetup, 0, "", 0,
         {"comNumEdit", "saveComBtn", "detectComBtn", "configComBtn", "langCombo", "langLbl"},
         {"CWGraph2", "oOnBtn"}},
    };
    return cases;
}

} // namespace

TEST_F(AppFixture, ViewVisibilityByViewFamilyFirmwareAndRating) {
    // ASSERT_NE inside this loop returns from the whole test, so a missing control name also skips
    // every later row; SCOPED_TRACE names the row that failed.
    for (const Case& c : matrix()) {
        SCOPED_TRACE(c.what);
        // A fresh window for each row: a view shows controls only under its
        // conditions and leaves the others as it found them.
        win = std::make_unique<app::Main>();
        // The unit fields are set before the view is shown because showActiveView reads model,
        // firmware and rating to choose which controls to show.
        app::Main& m = *win;
        m.unit.deviceModel = c.model;
        m.unit.firmwareVersion = QString::fromLatin1(c.firmware);
        m.unit.voltageRating = c.rating;
        setView(m, c.view);
        app::showActiveView(m);
        // activeView is derived from the flags, so this checks that setView raised the one flag
        // the row names.
        EXPECT_EQ(m.activeView(), c.view);
        for (const char* name : c.shown) {
            QWidget* w = m.control(QString::fromLatin1(name));
            ASSERT_NE(w, nullptr) << name;
            // isHidden rather than isVisible: the window itself is never shown here, so isVisible
            // would be false for every child, while isHidden reports only an explicit hide.
            EXPECT_FALSE(w->isHidden()) << name << " should be shown";
        }
        for (const char* name : c.hidden) {
            QWidget* w = m.control(QString::fromLatin1(name));
            ASSERT_NE(w, nullptr) << name;
            EXPECT_TRUE(w->isHidden()) << name << " should be hidden";
        }
        // The second family's reset-value edits appear in the shown list yet must stay disabled.
        if (c.view == View::Settings && c.model == 1) {
            EXPECT_FALSE(m.OVrsNumEdit->isEnabled());
            EXPECT_FALSE(m.UVrsNumEdit->isEnabled());
        }
        // Checked on every row whatever the view: the scope button is enabled exactly when the
        // model is not 1.
        EXPECT_EQ(m.ScopeBtn->isEnabled(), c.model != 1);
    }
}

// Versions compare as plain text by character code, not as numbers. Worked cases: "1*14" < "1.67"
// because '*' (0x2A) is below '.' (0x2E); "1.gb0" >= "1.GB0" because 'g' (0x67) is above 'G'
// (0x47); "1.6" < "1.67" because it is a shorter prefix; "1.67a" >= "1.67" for the same reason the
// other way; an empty version is below any threshold.
TEST(FirmwareOrder, ComparesAsTextByCharacterCode) {
    struct Case { const char* version; const char* threshold; bool atOrAbove; };
    const Case cases[] = {
        {"1.GB0", "1.GB0", true}, {"1.GA9", "1.GB0", false}, {"1.JC0", "1.JB3", true},
        {"1.JD1", "1.KD1", false}, {"", "1.GB0", false}, {"1.6", "1.67", false},
        {"1*14", "1.67", false}, {"1.67", "1*14", true}, {"2.00", "1.67", true},
        {"1.gb0", "1.GB0", true}, {"1.67a", "1.67", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::firmwareAtOrAbove(QString::fromLatin1(c.version), c.threshold), c.atOrAbove)
            << c.version << " vs " << c.threshold;
}

TEST_F(AppFixture, ChangingTheViewClearsWhatTheOldViewHeld) {
    // start() must come back with an empty optional before the window is used; a value there ends
    // the test.
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.unit.firmwareVersion = QStringLiteral("1.KD1");
    // Non-empty contents for each store a view switch may clear, so every EXPECT below can tell a
    // cleared store from one left as it was.
    m.unit.rawData = QByteArray(8196, 'x');
    m.tsData = app::DataTable(8, QVector<double>(3, 1.0));
    m.histData = app::DataTable(12, QVector<double>(3, 1.0));
    m.scopeVolts = {1, 2, 3};

    // The data view keeps its own tables; any view empties rawData.
    setView(m, View::Data);
    // Leaving no view yet, the data view still empties rawData and the scope samples, but keeps
    // its own tables.
    app::showActiveView(m);
    EXPECT_TRUE(m.unit.rawData.isEmpty());
    EXPECT_FALSE(m.tsData.isEmpty());
    EXPECT_TRUE(m.scopeVolts.isEmpty());

    // Settings with its clock running, then outlets: the clock keeps running.
    setView(m, View::Settings);
    // Moving to settings empties both data tables, because leaving the data view runs its hide
    // step.
    app::showActiveView(m);
    EXPECT_TRUE(m.tsData.isEmpty());
    EXPECT_TRUE(m.histData.isEmpty());
    EXPECT_TRUE(m.comBtn->isHidden());
    // The clock is started by hand after settings is shown, so the next switches test only whether
    // leaving settings stops it.
    m.Timer3.start();
    setView(m, View::Outlets);
    app::showActiveView(m);
    EXPECT_TRUE(m.Timer3.isActive());
    EXPECT_TRUE(m.timeNumEdit->isHidden());
    // Going to outlets also clears the settings label's text, although the clock keeps running.
    EXPECT_TRUE(m.EUlbl->text().isEmpty());
    // ... the multimeter stops it.
    setView(m, View::Meter);
    // The outlet timer is started after the meter flag is raised but before showActiveView, so it
    // is the meter switch itself that must stop it.
    m.outletTimer.start();
    app::showActiveView(m);
    EXPECT_FALSE(m.Timer3.isActive());
    EXPECT_FALSE(m.outletTimer.isActive());
    EXPECT_FALSE(m.outletsMode);

    // Two flags at once: the scope comes first.
    m.scopeRunningFlag = true;
    m.dataMode = true;
    m.measurementTimer.start();
    app::showActiveView(m);
    EXPECT_EQ(m.activeView(), View::Scope);
    EXPECT_FALSE(m.CH1togBtn->isHidden());
    EXPECT_FALSE(m.dataMode);               // cleared by the data view's hide
    EXPECT_FALSE(m.meterMode);
    EXPECT_FALSE(m.measurementTimer.isActive());

    // Leaving the scope: its tables erased, the hold button reset.
    m.holdBtn->setValue(true);
    m.scopeVolts = {1, 2};
    setView(m, View::ComSetup);
    app::showActiveView(m);
    EXPECT_FALSE(m.scopeRunningFlag);
    EXPECT_TRUE(m.scopeVolts.isEmpty());
    EXPECT_FALSE(m.holdBtn->value());
    EXPECT_EQ(m.holdBtn->onText(), core::dictionary().text(25));
    EXPECT_TRUE(m.CWGraph2->isHidden());
    // COM setup does not hide its own button.
    m.comBtn->show();
    app::showActiveView(m);
    EXPECT_FALSE(m.comBtn->isHidden());
}

TEST_F(AppFixture, NoFlagSetShowsNothingButStillGatesTheScopeButton) {
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.unit.deviceModel = 1;
    m.unit.rawData = "abc";
    // A window fresh from start() with no view flag set: no view's controls are shown, yet rawData
    // is still emptied and the scope button still follows the model.
    app::showActiveView(m);
    EXPECT_TRUE(m.unit.rawData.isEmpty());
    EXPECT_TRUE(m.ScopeBtn->isHidden());
    EXPECT_FALSE(m.ScopeBtn->isEnabled());
    m.unit.deviceModel = 0;
    app::showActiveView(m);
    EXPECT_FALSE(m.ScopeBtn->isHidden());
    EXPECT_TRUE(m.ScopeBtn->isEnabled());
}

TEST_F(AppFixture, ScopeAndDataViewsSetUpTheSharedGraph) {
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.unit.firmwareVersion = QStringLiteral("1.KD1");
    CWGraph* g = m.CWGraph2;
    // The graph as another view may have left it.
    for (int p = 1; p <= 8; ++p) {
        g->plots(p).setVisible(true);
        g->plots(p).setLineStyle(CWGraphPlot::kLineSteps);
        g->plots(p).setPointStyle(CWGraphPlot::kPointDot);
        g->plots(p).setOption(CWGraphPlot::kOptionFill, true);
        g->plots(p).setOption(CWGraphPlot::kOptionSmooth, true);
        g->plots(p).setOption(CWGraphPlot::kOptionAutoScale, true);
    }
    for (int a : {2, 4, 7}) g->axes(a).setAutoScale(true);
    g->cursors(1).setVisible(true);
    g->cursors(2).setVisible(true);
    g->setTrackMode(2);

    // Channels 1 and 3 on and 2 off: the scope must show plots 1 and 3 only, press the CH3 toggle,
    // and with channel 1 on leave the current one-shot button hidden.
    m.scopeChannelOn = {true, false, true};
    setView(m, View::Scope);
    app::showActiveView(m);
    EXPECT_EQ(g->trackMode(), 1);
    for (int p = 1; p <= 8; ++p)
        EXPECT_EQ(g->plots(p).visible(), p == 1 || p == 3) << "plot " << p;
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(g->plots(p).lineStyle(), CWGraphPlot::kLineSolid);
        EXPECT_EQ(g->plots(p).pointStyle(), CWGraphPlot::kPointNone);
        EXPECT_FALSE(g->plots(p).option(CWGraphPlot::kOptionFill));
        EXPECT_FALSE(g->plots(p).option(CWGraphPlot::kOptionSmooth));
    }
    // Plot 3 loses auto-scale, and plots 6 and 7, outside the three channels, also lose their
    // point markers.
    EXPECT_FALSE(g->plots(3).option(CWGraphPlot::kOptionAutoScale));
    EXPECT_EQ(g->plots(6).pointStyle(), CWGraphPlot::kPointNone);
    EXPECT_EQ(g->plots(7).pointStyle(), CWGraphPlot::kPointNone);
    struct Range { int axis; double lo, hi; };
    // The scope fixes four axes with auto-scale off: axis 2 at -300..300, axis 3 at -4..4, axis 4
    // at -400..400, axis 7 at -0.25..1.75.
    for (const Range& r : {Range{2, -300, 300}, Range{3, -4, 4}, Range{4, -400, 400}, Range{7, -0.25, 1.75}}) {
        SCOPED_TRACE(r.axis);
        EXPECT_FALSE(g->axes(r.axis).autoScale());
        EXPECT_DOUBLE_EQ(g->axes(r.axis).minimum(), r.lo);
        EXPECT_DOUBLE_EQ(g->axes(r.axis).maximum(), r.hi);
    }
    EXPECT_TRUE(m.CH3togBtn->value());
    EXPECT_TRUE(m.oneShotAbtn->isHidden());

    // The data view: steps on plot 1, markers, axes for the logged data.
    g->plots(8).setVisible(true);
    setView(m, View::Data);
    app::showActiveView(m);
    EXPECT_EQ(g->trackMode(), 1);
    for (int p = 1; p <= 7; ++p) EXPECT_FALSE(g->plots(p).visible()) << "plot " << p;
    EXPECT_TRUE(g->plots(8).visible());
    EXPECT_FALSE(g->cursors(1).visible());
    EXPECT_FALSE(g->cursors(2).visible());
    EXPECT_EQ(g->plots(1).lineStyle(), CWGraphPlot::kLineSteps);
    EXPECT_TRUE(g->plots(1).option(CWGraphPlot::kOptionFill));
    EXPECT_TRUE(g->plots(1).option(CWGraphPlot::kOptionSmooth));
    for (int p : {1, 2, 3, 6, 7}) EXPECT_EQ(g->plots(p).pointStyle(), CWGraphPlot::kPointCircle) << "plot " << p;
    // The data view narrows axis 2 to 0..300, gives axis 4 its auto-scale back and starts axis 7
    // at 0.
    EXPECT_DOUBLE_EQ(g->axes(2).minimum(), 0);
    EXPECT_DOUBLE_EQ(g->axes(2).maximum(), 300);
    EXPECT_TRUE(g->axes(4).autoScale());
    EXPECT_DOUBLE_EQ(g->axes(7).minimum(), 0);
    // With firmware 1.KD1 the data view's cm button is both shown and enabled.
    EXPECT_FALSE(m.cmDataBtn->isHidden());
    EXPECT_TRUE(m.cmDataBtn->isEnabled());
}

TEST_F(AppFixture, HideProceduresStopTheirTimersAndResetTheirControls) {
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.unit.firmwareVersion = QStringLiteral("1.KD1");
    CWGraph* g = m.CWGraph2;

    // Leaving the chart: its timer, drawing option, annotations and buttons.
    setView(m, View::Chart);
    app::showActiveView(m);
    // The chart timer, auto-scale, annotation captions and tooltip are all set after the chart is
    // shown, so only leaving the chart can clear them.
    m.chartTimer.start(1000);
    g->axes(1).setAutoScale(true);
    for (int a = 1; a <= 8; ++a) {
        g->annotations(a).setVisible(true);
        g->annotations(a).setCaption(QStringLiteral("123 V"));
    }
    for (int p = 1; p <= 3; ++p) g->plots(p).setOption(CWGraphPlot::kOptionAutoScale, true);
    g->setToolTip(QStringLiteral("tip"));
    setView(m, View::Outlets);
    app::showActiveView(m);
    EXPECT_FALSE(m.chartMode);
    EXPECT_FALSE(m.chartTimer.isActive());
    EXPECT_FALSE(g->axes(1).autoScale());
    for (int p = 1; p <= 3; ++p) EXPECT_FALSE(g->plots(p).option(CWGraphPlot::kOptionAutoScale));
    for (int a = 1; a <= 8; ++a) {
        EXPECT_FALSE(g->annotations(a).visible());
        EXPECT_TRUE(g->annotations(a).caption().isEmpty());
    }
    EXPECT_TRUE(g->toolTip().isEmpty());
    EXPECT_TRUE(g->isHidden());
    EXPECT_TRUE(m.vlnChartBtn->isHidden());
    EXPECT_TRUE(m.expertBtn->isHidden());
    EXPECT_FALSE(m.chartIntervalSlide->isHidden());   // the chart button's release hides it

    // Leaving the data view: history graph buttons released and hidden, the
    // tree and progress bar hidden.
    setView(m, View::Data);
    app::showActiveView(m);
    // The history buttons are shown and pressed after the data view is up, so the ComSetup switch
    // must both release and hide each of them.
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.vMaxBtn, m.vMinBtn, m.iMaxBtn, m.pMaxBtn}) {
        b->show();
        b->setValue(true);
    }
    m.maxMinHistBtn->show();
    m.TreeView1->show();
    m.dataProgSlide->show();
    setView(m, View::ComSetup);
    app::showActiveView(m);
    EXPECT_FALSE(m.dataMode);
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.vMaxBtn, m.vMinBtn, m.iMaxBtn, m.pMaxBtn}) {
        EXPECT_FALSE(b->value()) << b->objectName().toStdString();
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    }
    EXPECT_TRUE(m.maxMinHistBtn->isHidden());
    EXPECT_TRUE(m.TreeView1->isHidden());
    EXPECT_TRUE(m.dataProgSlide->isHidden());

    // The settings clock: left running by outlets, data and COM setup,
    // stopped by scope, chart and multimeter.
    struct Leave { View to; bool clockRuns; };
    // Each row enters settings again and restarts both timers, so every row is judged on its own
    // whatever the row before it did; SCOPED_TRACE prints the view's enum number.
    for (const Leave& l : {Leave{View::Outlets, true}, Leave{View::Data, true}, Leave{View::ComSetup, true},
                           Leave{View::Scope, false}, Leave{View::Chart, false}, Leave{View::Meter, false}}) {
        SCOPED_TRACE(int(l.to));
        setView(m, View::Settings);
        app::showActiveView(m);
        m.Timer3.start();
        m.link.Timer1.start(1000);
        setView(m, l.to);
        app::showActiveView(m);
        EXPECT_EQ(m.Timer3.isActive(), l.clockRuns);
        EXPECT_FALSE(m.link.Timer1.isActive());   // the settings view's hide stops the watchdog
    }
    m.Timer3.stop();
}
