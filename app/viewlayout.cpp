/*
 * Shows each view's controls and tears the others down. showActiveView clears the unit's raw data,
 * shows the scope button only when deviceModel is not 1, and dispatches on activeView to one build
 * function. That function calls every other view's hide function before showing its own controls,
 * which it picks by model, firmware text and voltage rating. The hide functions clear their view's
 * mode flag where it has one, stop its timers and empty its buffers. Only showActiveView emits
 * viewShown, and only after a build has run.
 */
#include "app/viewlayout.h"

#include "app/mainwindow.h"
#include "controls/cwgraph.h"
#include "core/dictionary.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>
#include <initializer_list>

namespace app {

namespace {

void showAll(std::initializer_list<QWidget*> ws) {
    for (QWidget* w : ws) w->show();
}
void hideAll(std::initializer_list<QWidget*> ws) {
    for (QWidget* w : ws) w->hide();
}
// Unlike showAll, this also enables each control, so one left disabled by an earlier visit comes
// back usable.
void showEnabled(std::initializer_list<QWidget*> ws) {
    for (QWidget* w : ws) {
        w->show();
        w->setEnabled(true);
    }
}

// For model 1 the scope button is hidden, and the settings, meter and data views trim or replace
// their common set of controls.
bool secondModel(const Main& m) { return m.unit.deviceModel == 1; }
const QString& fw(const Main& m) { return m.unit.firmwareVersion; }

// Plot options of the graph: 7 and 8 are the pair the scope switches off
// and the data view on; 12 is the one the live chart switches on to draw.
constexpr int kOptionA = CWGraphPlot::kOptionFill;
constexpr int kOptionB = CWGraphPlot::kOptionSmooth;
constexpr int kOptionDraw = CWGraphPlot::kOptionAutoScale;

// Declared ahead because buildDataView, which is defined above it, calls it.
void clearAndHideGraph(Main& m);

void axisRange(CWGraph* g, int axis, double lo, double hi) {
    g->axes(axis).setMinimum(lo);
    g->axes(axis).setMaximum(hi);
}

// ---------------------------------------------------------------------
// The views
// ---------------------------------------------------------------------

void buildScopeView(Main& m) {
    // Save, Expert, the graph, EUlbl and the language list are each hidden by several hide
    // functions. So every build runs all the other hides first and shows its own controls last;
    // the opposite order would hide what the build had just shown.
    hideMeterView(m);
    hideSettingsView(m);
    hideChartView(m);
    hideOutletsView(m);
    hideDataView(m);
    hideComView(m);
    m.Timer3.stop();

    CWGraph* g = m.CWGraph2;
    g->show();
    // All eight plots start hidden, and only the channels set in scopeChannelOn are shown again
    // below, so no trace from another view stays drawn.
    for (int p = 1; p <= 8; ++p) g->plots(p).setVisible(false);
    g->setTrackMode(1);
    for (int p = 1; p <= 3; ++p) {
        g->plots(p).setLineStyle(CWGraphPlot::kLineSolid);
        g->plots(p).setOption(kOptionA, false);
        g->plots(p).setOption(kOptionB, false);
        g->plots(p).setPointStyle(CWGraphPlot::kPointNone);
    }
    g->plots(7).setPointStyle(CWGraphPlot::kPointNone);
    g->plots(6).setPointStyle(CWGraphPlot::kPointNone);
    g->axes(2).setAutoScale(false);
    g->plots(3).setOption(kOptionDraw, false);
    g->axes(4).setAutoScale(false);
    g->axes(7).setAutoScale(false);
    axisRange(g, 7, -0.25, 1.75);
    axisRange(g, 3, -4, 4);
    axisRange(g, 4, -400, 400);
    axisRange(g, 2, -300, 300);
    axisRange(g, 3, -4, 4);
    axisRange(g, 4, -400, 400);

    // Each toggle takes its saved state from scopeChannelOn. The one-shot buttons of channels 1
    // and 2 follow their toggle's value, and channel 3 has no one-shot button.
    showAll({m.CH1togBtn, m.CH2togBtn, m.CH3togBtn});
    m.CH1togBtn->setValue(m.scopeChannelOn[0]);
    m.oneShotVbtn->setVisible(m.CH1togBtn->value());
    g->plots(1).setVisible(m.scopeChannelOn[0]);
    m.CH2togBtn->setValue(m.scopeChannelOn[1]);
    m.oneShotAbtn->setVisible(m.CH2togBtn->value());
    g->plots(2).setVisible(m.scopeChannelOn[1]);
    m.CH3togBtn->setValue(m.scopeChannelOn[2]);
    g->plots(3).setVisible(m.scopeChannelOn[2]);
    showAll({m.p1upBtn, m.p1downBtn, m.p2upBtn, m.p2downBtn, m.p3upBtn, m.p3downBtn,
             m.XinBtn, m.XoutBtn, m.xTimeLbl});
    // Hold always starts released when the scope view is built.
    m.holdBtn->setValue(false);
    m.holdBtn->show();
}

void buildChartView(Main& m) {
    m.Timer3.stop();
    hideScopeView(m);
    hideMeterView(m);
    hideSettingsView(m);
    hideOutletsView(m);
    hideDataView(m);
    hideComView(m);
    // With setupLiveChart hooked, that hook lays out the chart; either way the interval slider,
    // Save and Expert are shown after it.
    if (m.hooks.setupLiveChart) {
        m.hooks.setupLiveChart();
    } else {
        // Until the live chart is wired in: the graph and its trace buttons.
        m.CWGraph2->show();
        showAll({m.vlnChartBtn, m.aChartBtn, m.pChartBtn, m.vngChartBtn,
                 m.fChartBtn, m.pfChartBtn, m.cfChartBtn, m.euChartBtn});
    }
    showAll({m.chartIntervalSlide, m.saveBtn, m.expertBtn});
}

void buildSettingsView(Main& m) {
    hideScopeView(m);
    hideMeterView(m);
    hideChartView(m);
    hideOutletsView(m);
    hideDataView(m);
    hideComView(m);

    showAll({m.OVcoNumEdit, m.OVreNumEdit, m.OVrsNumEdit, m.UVrsNumEdit, m.UVreNumEdit,
             m.UVcoNumEdit, m.OLreNumEdit, m.updateLimsBtn, m.updateIDBtn, m.setTimeBtn,
             m.setTimeAutoBtn});
    showAll({m.OVcoLbl, m.OVreLbl, m.OVrslbl, m.UVrsLbl, m.UVreLbl, m.UVcoLbl, m.OLreLbl,
             m.userIDtxt, m.timeNumEdit, m.EUlbl});
    // Each gate compares text. With firmware "1.JB3" the first three gates pass ("1.JB3" equals
    // the third), but "1.KD1" does not, since 'J' sorts before 'K', so the power-fail hold button
    // stays hidden.
    if (firmwareAtOrAbove(fw(m), "1.GB0")) showAll({m.enableAutoTXbtn, m.startInternalCMbtn});
    if (firmwareAtOrAbove(fw(m), "1.IBR")) m.enableGndBtn->show();
    if (firmwareAtOrAbove(fw(m), "1.JB3")) m.enableOLcoBtn->show();
    if (firmwareAtOrAbove(fw(m), "1.KD1")) m.enablePowerFailHoldBtn->show();
    showAll({m.saveBtn, m.defaultBtn});
    // For every other model the common set ends here; model 1 goes on to hide part of it and show
    // its own controls.
    if (!secondModel(m)) return;

    hideAll({m.setTimeBtn, m.setTimeAutoBtn, m.timeNumEdit, m.EUlbl, m.OLreNumEdit, m.OLreLbl,
             m.enableAutoTXbtn, m.startInternalCMbtn, m.enableGndBtn, m.enableOLcoBtn,
             m.enablePowerFailHoldBtn});
    // enableAutoTXbtn shows for a rating of exactly 120 from "1.67", or above 120 from "1*14".
    // Since '*' sorts before '.', "1*20" fails "1.67" but passes "1*14", and every "1." version
    // passes "1*14".
    const int rating = m.unit.voltageRating;
    if ((firmwareAtOrAbove(fw(m), "1.67") && rating == 120) ||
        (firmwareAtOrAbove(fw(m), "1*14") && rating >= 121))
        m.enableAutoTXbtn->show();
    // The YorCT control and its two labels are shown and enabled only in that second case, and
    // hidden and disabled otherwise, so none of them stays from an earlier visit.
    if (firmwareAtOrAbove(fw(m), "1*14") && rating >= 121) {
        m.YorCTbutton->show();
        m.YorCTbutton->setEnabled(true);
        showAll({m.yLbl, m.ctLbl});
    } else {
        m.YorCTbutton->hide();
        m.YorCTbutton->setEnabled(false);
        hideAll({m.yLbl, m.ctLbl});
    }
    // On model 1 these two edits stay visible but cannot be changed.
    m.OVrsNumEdit->setEnabled(false);
    m.UVrsNumEdit->setEnabled(false);
    m.saveBtn->show();
    m.defaultBtn->show();
    // The language list shows at its recorded place (as in the COM setup view).
    m.scaleControls();
    m.captureLayout();
    showAll({m.langCombo, m.langLbl});
    m.update();
}

void buildMeterView(Main& m) {
    hideScopeView(m);
    hideSettingsView(m);
    hideChartView(m);
    hideOutletsView(m);
    hideDataView(m);
    hideComView(m);
    m.Timer3.stop();

    showAll({m.VlnLbl, m.Ilbl, m.VngLbl, m.Plbl, m.fLbl, m.pfLbl, m.cfLbl});
    showAll({m.VlnSlide, m.ISlide, m.VngSlide, m.PSlide, m.fSlide, m.pfSlide, m.cfSlide, m.recSlide});
    // OLrecTxt and PDlbl7 need firmware "1.GB0" or later; on model 1 they are hidden again below.
    if (firmwareAtOrAbove(fw(m), "1.GB0")) showAll({m.OLrecTxt, m.PDlbl7});
    showAll({m.POrecTxt, m.UVcorecTxt, m.UVrerecTxt, m.OVrerecTxt, m.OVcorecTxt, m.SGrecTxt});
    showAll({m.EUtxt, m.EUlbl, m.EnRateTxt, m.EnCostLbl});
    showAll({m.PDlbl1, m.PDlbl2, m.PDlbl3, m.PDlbl4, m.PDlbl5, m.PDlbl6, m.clrCountBtn, m.clrEUbtn});
    if (!secondModel(m)) return;

    hideAll({m.Ilbl, m.Plbl, m.fLbl, m.pfLbl, m.cfLbl});
    // Model 1 keeps VngLbl and VngSlide only from "2.00": "1.KD1" sorts below that and hides them,
    // while "2.10" keeps them.
    if (!firmwareAtOrAbove(fw(m), "2.00")) hideAll({m.VngLbl, m.VngSlide});
    hideAll({m.ISlide, m.PSlide, m.fSlide, m.pfSlide, m.cfSlide, m.OLrecTxt, m.UVcorecTxt,
             m.OVcorecTxt, m.EUtxt, m.EUlbl, m.EnRateTxt, m.EnCostLbl, m.PDlbl2, m.PDlbl5,
             m.PDlbl7, m.clrEUbtn});
}

void buildOutletsView(Main& m) {
    hideScopeView(m);
    hideSettingsView(m);
    hideChartView(m);
    hideMeterView(m);
    hideDataView(m);
    hideComView(m);
    showAll({m.oOnBtn, m.oCycBtn, m.oFltBtn});
}

void buildDataView(Main& m) {
    hideScopeView(m);
    hideSettingsView(m);
    hideChartView(m);
    hideMeterView(m);
    hideOutletsView(m);
    hideComView(m);

    // The data button erased the logs: nothing of an earlier visit (tree,
    // graph, graph buttons and toggles, Expert) stays on screen over nothing.
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn}) b->setValue(false);
    hideAll({m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn, m.vMaxBtn, m.vMinBtn, m.iMaxBtn,
             m.pMaxBtn, m.expertBtn, m.dataProgSlide});
    m.TreeView1->clear();
    m.TreeView1->hide();
    clearAndHideGraph(m);

    // The data buttons are shown enabled, with cmDataBtn only from firmware "1.GB0". At the end,
    // model 1 hides all of them except tsDataBtn and clrTsDataBtn.
    showEnabled({m.tsDataBtn, m.clrTsDataBtn, m.clrHistDataBtn, m.histDataBtn});
    m.saveBtn->hide();
    if (firmwareAtOrAbove(fw(m), "1.GB0")) showEnabled({m.cmDataBtn});
    CWGraph* g = m.CWGraph2;
    // Plots 1 to 7 and both cursors start hidden. The styles set next give plots 1, 2, 3, 6 and 7
    // circle points and draw plot 1 as steps.
    for (int p = 1; p <= 7; ++p) g->plots(p).setVisible(false);
    g->cursors(1).setVisible(false);
    g->cursors(2).setVisible(false);
    g->plots(3).setPointStyle(CWGraphPlot::kPointCircle);
    g->plots(1).setLineStyle(CWGraphPlot::kLineSteps);
    g->plots(1).setOption(kOptionA, true);
    g->plots(1).setOption(kOptionB, true);
    g->plots(1).setPointStyle(CWGraphPlot::kPointCircle);
    for (int p : {6, 7, 2}) g->plots(p).setPointStyle(CWGraphPlot::kPointCircle);
    // Axis 2 is fixed at 0 to 300, while axes 4 and 7 auto-scale and axis 7's minimum is set to 0.
    axisRange(g, 2, 0, 300);
    g->axes(4).setAutoScale(true);
    g->axes(7).setAutoScale(true);
    g->axes(7).setMinimum(0);
    g->setTrackMode(1);
    if (secondModel(m)) hideAll({m.clrHistDataBtn, m.histDataBtn, m.cmDataBtn});
}

// This build leaves comBtn as it is, while every other build hides it through hideComView.
void buildComView(Main& m) {
    hideScopeView(m);
    hideSettingsView(m);
    hideChartView(m);
    hideMeterView(m);
    hideOutletsView(m);
    hideDataView(m);
    showAll({m.comNumEdit, m.comPathTxt, m.comDeviceLbl, m.saveComBtn, m.detectComBtn, m.configComBtn, m.langCombo,
             m.langLbl});
}

// Shared by the scope and data teardowns and by the data build: the data and tooltip are emptied
// and the graph refreshed before it is hidden.
void clearAndHideGraph(Main& m) {
    CWGraph* g = m.CWGraph2;
    g->clearData();
    g->setToolTip(QString());
    g->refresh();
    g->hide();
}

} // namespace

// A plain ordinal comparison of the whole text, so "1.10" sorts below "1.9" ('1' before '9') and
// does not pass a "1.9" threshold.
bool firmwareAtOrAbove(const QString& version, const char* threshold) {
    return QString::compare(version, QLatin1String(threshold), Qt::CaseSensitive) >= 0;
}

void showActiveView(Main& m) {
    // Every view change, including a change to no view, empties the unit's raw data first.
    m.unit.rawData.clear();
    const bool scopeAllowed = m.unit.deviceModel != 1;
    m.ScopeBtn->setEnabled(scopeAllowed);
    m.ScopeBtn->setVisible(scopeAllowed);

    const View view = m.activeView();
    switch (view) {
    case View::Scope: buildScopeView(m); break;
    case View::Chart: buildChartView(m); break;
    case View::Settings: buildSettingsView(m); break;
    case View::Meter: buildMeterView(m); break;
    case View::Outlets: buildOutletsView(m); break;
    case View::Data: buildDataView(m); break;
    case View::ComSetup: buildComView(m); break;
    // With no view set, nothing is built or hidden and viewShown is not emitted.
    case View::None: return;
    }
    emit m.viewShown(view);
}

// The COM controls are hidden here rather than through hideComView, which would also hide comBtn.
void showStartScreen(Main& m) {
    hideScopeView(m);
    hideChartView(m);
    hideSettingsView(m);
    hideMeterView(m);
    hideOutletsView(m);
    hideDataView(m);
    m.comSetupMode = false;
    hideAll({m.comNumEdit, m.comPathTxt, m.comDeviceLbl, m.saveComBtn, m.detectComBtn, m.configComBtn,
             m.langCombo, m.langLbl});
}

void hideScopeView(Main& m) {
    // The flag, the three scope sample lists and link.Timer1 are all reset, so the scope starts
    // from empty when it is rebuilt.
    m.scopeRunningFlag = false;
    clearAndHideGraph(m);
    hideAll({m.CH1togBtn, m.CH2togBtn, m.CH3togBtn, m.p1upBtn, m.p1downBtn, m.p2upBtn,
             m.p2downBtn, m.p3upBtn, m.p3downBtn, m.XinBtn, m.XoutBtn});
    m.xTimeLbl->hide();
    m.xTimeLbl->setText(QString());
    hideAll({m.oneShotVbtn, m.oneShotAbtn});
    m.holdBtn->setValue(false);
    // Hold's on text is put back to dictionary entry 25 on every teardown.
    m.holdBtn->setOnText(core::dictionary().text(25));
    m.holdBtn->hide();
    m.saveBtn->hide();
    m.scopeVolts.clear();
    m.scopeAmps.clear();
    m.scopeWatts.clear();
    m.link.Timer1.stop();
}

void hideChartView(Main& m) {
    m.chartMode = false;
    m.chartTimer.stop();
    m.chartData.closeLiveSample();
    CWGraph* g = m.CWGraph2;
    g->clearData();
    g->axes(1).setAutoScale(false);
    // Chart teardown turns kOptionDraw off on plots 1 to 3 and sets track mode 2; the scope and
    // data builds set track mode 1 themselves.
    for (int p = 1; p <= 3; ++p) g->plots(p).setOption(kOptionDraw, false);
    g->setTrackMode(2);
    for (int a = 1; a <= 8; ++a) g->annotations(a).setVisible(false);
    for (int a = 1; a <= 8; ++a) g->annotations(a).setCaption(QString());
    g->setToolTip(QString());
    g->refresh();
    g->hide();
    hideAll({m.vlnChartBtn, m.aChartBtn, m.pChartBtn, m.vngChartBtn, m.fChartBtn, m.pfChartBtn,
             m.cfChartBtn, m.euChartBtn, m.saveBtn, m.expertBtn});
    m.link.Timer1.stop();
}

void hideSettingsView(Main& m) {
    hideAll({m.OVcoNumEdit, m.OVreNumEdit, m.OVrsNumEdit, m.UVrsNumEdit, m.UVreNumEdit,
             m.UVcoNumEdit, m.OLreNumEdit, m.updateLimsBtn, m.updateIDBtn, m.setTimeBtn,
             m.setTimeAutoBtn, m.OVcoLbl, m.OVreLbl, m.OVrslbl, m.UVrsLbl, m.UVreLbl, m.UVcoLbl,
             m.OLreLbl, m.userIDtxt, m.timeNumEdit});
    // EUlbl is shared with the meter view, which shows it again; here its text is emptied as well.
    m.EUlbl->setText(QString());
    m.EUlbl->hide();
    hideAll({m.enableAutoTXbtn, m.enableOLcoBtn, m.enablePowerFailHoldBtn, m.startInternalCMbtn,
             m.saveBtn, m.enableGndBtn, m.langCombo, m.langLbl, m.YorCTbutton, m.yLbl, m.ctLbl});
    m.link.Timer1.stop();
    m.defaultBtn->hide();
}

void hideMeterView(Main& m) {
    m.meterMode = false;
    m.measurementTimer.stop();
    m.link.Timer1.stop();
    hideAll({m.VlnLbl, m.Ilbl, m.VngLbl, m.Plbl, m.fLbl, m.pfLbl, m.cfLbl,
             m.VlnSlide, m.ISlide, m.VngSlide, m.PSlide, m.fSlide, m.pfSlide, m.cfSlide, m.recSlide,
             m.OLrecTxt, m.POrecTxt, m.UVcorecTxt, m.UVrerecTxt, m.OVrerecTxt, m.OVcorecTxt, m.SGrecTxt,
             m.EUtxt, m.EUlbl, m.EnRateTxt, m.EnCostLbl,
             m.PDlbl1, m.PDlbl2, m.PDlbl3, m.PDlbl4, m.PDlbl5, m.PDlbl6, m.PDlbl7,
             m.clrCountBtn, m.clrEUbtn});
}

void hideOutletsView(Main& m) {
    m.outletsMode = false;
    m.outletTimer.stop();
    hideAll({m.oOnBtn, m.oCycBtn, m.oFltBtn});
}

void hideDataView(Main& m) {
    m.dataMode = false;
    hideAll({m.tsDataBtn, m.clrTsDataBtn, m.clrHistDataBtn, m.histDataBtn, m.cmDataBtn, m.saveBtn,
             m.expertBtn, m.dataProgSlide});
    // The max/min button is released too: left pressed behind its hidden
    // place, its next release would show graph buttons over whatever the
    // view then holds.
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn, m.vMaxBtn, m.vMinBtn,
                        m.iMaxBtn, m.pMaxBtn})
        b->setValue(false);
    hideAll({m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn, m.vMaxBtn, m.vMinBtn, m.iMaxBtn, m.pMaxBtn});
    clearAndHideGraph(m);
    m.TreeView1->hide();
    // Both logs are emptied, matching the data build, which starts with an empty tree and graph.
    m.tsData.clear();
    m.histData.clear();
}

// Unlike the start screen, this hide also hides comBtn.
void hideComView(Main& m) {
    m.comSetupMode = false;
    hideAll({m.comBtn, m.comNumEdit, m.comPathTxt, m.comDeviceLbl, m.saveComBtn, m.detectComBtn, m.configComBtn,
             m.langCombo, m.langLbl});
}

} // namespace app
