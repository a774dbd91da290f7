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

void setView(app::Main& m, View v) {
    m.scopeRunningFlag = v == View::Scope;
    m.chartMode = v == View::Chart;
    m.settingsMode = v == View::Settings;
    m.meterMode = v == View::Meter;
    m.outletsMode = v == View::Outlets;
    m.dataMode = v == View::Data;
    m.comSetupMode = v == View::ComSetup;
}

struct Case {
    const char* what;
    View view;
    int model;
    const char* firmware;
    int rating;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
};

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
    for (const Case& c : matrix()) {
        SCOPED_TRACE(c.what);
        // A fresh window for each row: a view shows controls only under its
        // conditions and leaves the others as it found them.
        win = std::make_unique<app::Main>();
        app::Main& m = *win;
        m.unit.deviceModel = c.model;
        m.unit.firmwareVersion = QString::fromLatin1(c.firmware);
        m.unit.voltageRating = c.rating;
        setView(m, c.view);
        app::showActiveView(m);
        EXPECT_EQ(m.activeView(), c.view);
        for (const char* name : c.shown) {
            QWidget* w = m.control(QString::fromLatin1(name));
            ASSERT_NE(w, nullptr) << name;
            EXPECT_FALSE(w->isHidden()) << name << " should be shown";
        }
        for (const char* name : c.hidden) {
            QWidget* w = m.control(QString::fromLatin1(name));
            ASSERT_NE(w, nullptr) << name;
            EXPECT_TRUE(w->isHidden()) << name << " should be hidden";
        }
        if (c.view == View::Settings && c.model == 1) {
            EXPECT_FALSE(m.OVrsNumEdit->isEnabled());
            EXPECT_FALSE(m.UVrsNumEdit->isEnabled());
        }
        EXPECT_EQ(m.ScopeBtn->isEnabled(), c.model != 1);
    }
}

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
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    m.unit.firmwareVersion = QStringLiteral("1.KD1");
    m.unit.rawData = QByteArray(8196, 'x');
    m.tsData = app::DataTable(8, QVector<double>(3, 1.0));
    m.histData = app::DataTable(12, QVector<double>(3, 1.0));
    m.scopeVolts = {1, 2, 3};

    // The data view keeps its own tables; any view empties rawData.
    setView(m, View::Data);
    app::showActiveView(m);
    EXPECT_TRUE(m.unit.rawData.isEmpty());
    EXPECT_FALSE(m.tsData.isEmpty());
    EXPECT_TRUE(m.scopeVolts.isEmpty());

    // Settings with its clock running, then outlets: the clock keeps running.
    setView(m, View::Settings);
    app::showActiveView(m);
    EXPECT_TRUE(m.tsData.isEmpty());
    EXPECT_TRUE(m.histData.isEmpty());
    EXPECT_TRUE(m.comBtn->isHidden());
    m.Timer3.start();
    setView(m, View::Outlets);
    app::showActiveView(m);
    EXPECT_TRUE(m.Timer3.isActive());
    EXPECT_TRUE(m.timeNumEdit->isHidden());
    EXPECT_TRUE(m.EUlbl->text().isEmpty());
    // ... the multimeter stops it.
    setView(m, View::Meter);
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
    app::showActiveView(m);
    EXPECT_TRUE(m.unit.rawData.isEmpty());
    EXPECT_TRUE(m.ScopeBtn->isHidden());
    EXPECT_FALSE(m.ScopeBtn->isEnabled());
    m.unit.deviceModel = 0;
    app::showActiveView(m);
    EXPECT_FALSE(m.ScopeBtn->isHidden());
    EXPECT_TRUE(m.ScopeBtn->isEnabled());
}
