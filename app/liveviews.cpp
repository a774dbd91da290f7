/*
 * Builds the multimeter, settings and outlets handlers over the window's controls and connects
 * each control's signal and each timer's timeout to them. Each handler receives a LiveLink that
 * shares the window's link, unit and connection and sends device work through runDevice. Each
 * handler is created with the window as its Qt parent, so the window deletes it. wireLiveViews
 * builds them in the order multimeter, settings, outlets.
 */
#include "app/liveviews.h"

#include "app/devicebridge.h"
#include "app/mainwindow.h"
#include "views/multimeter.h"
#include "views/outlets.h"
#include "views/settings.h"

namespace app {

namespace {

// The runner captures the window by reference. This holds because every handler given this link is
// a child of that same window and is deleted with it.
views::LiveLink liveLink(Main& m) {
    return views::LiveLink{m.link, m.unit, m.conn,
                           [&m](const std::function<bool(link::Device&)>& p) { return runDevice(m, p); }};
}

views::Multimeter* wireMultimeter(Main& m) {
    views::MultimeterControls c;
    c.meters = {m.VlnSlide, m.ISlide, m.PSlide, m.VngSlide, m.fSlide, m.pfSlide, m.cfSlide};
    c.labels = {m.VlnLbl, m.Ilbl, m.Plbl, m.VngLbl, m.fLbl, m.pfLbl, m.cfLbl};
    c.recSlide = m.recSlide;
    c.countBoxes = {m.SGrecTxt, m.OVcorecTxt, m.OVrerecTxt, m.UVrerecTxt, m.UVcorecTxt, m.POrecTxt, m.OLrecTxt};
    c.countLabels = {m.PDlbl1, m.PDlbl2, m.PDlbl3, m.PDlbl4, m.PDlbl5, m.PDlbl6, m.PDlbl7};
    c.clrCountBtn = m.clrCountBtn;
    c.clrEUbtn = m.clrEUbtn;
    c.EUtxt = m.EUtxt;
    c.EUlbl = m.EUlbl;
    c.EnRateTxt = m.EnRateTxt;
    c.EnCostLbl = m.EnCostLbl;
    c.measurementTimer = &m.measurementTimer;
    auto* v = new views::Multimeter(c, liveLink(m), m.meterMode, &m);

    QObject::connect(&m.measurementTimer, &QTimer::timeout, v, &views::Multimeter::measurementTick);
    // Each meter's index is captured by value, so a click reports the meter's place in c.meters,
    // the same order as the labels. For example, a click on fSlide calls meterClicked(4).
    for (int i = 0; i < 7; ++i)
        QObject::connect(c.meters[size_t(i)], &CWSlide::clicked, v, [v, i] { v->meterClicked(i); });
    // The stacked count slide and the energy box have one handler each, and no index is needed.
    QObject::connect(m.recSlide, &CWSlide::clicked, v, &views::Multimeter::countsClicked);
    QObject::connect(m.EUtxt, &TextBox::clicked, v, &views::Multimeter::energyClicked);
    QObject::connect(m.clrCountBtn, &CWButton::valueChanged, v, &views::Multimeter::clearCountsChanged);
    QObject::connect(m.clrEUbtn, &CWButton::valueChanged, v, &views::Multimeter::clearEnergyChanged);
    return v;
}

views::Settings* wireSettings(Main& m) {
    views::SettingsControls c;
    c.editors = {m.OVcoNumEdit, m.OVreNumEdit, m.OVrsNumEdit, m.UVrsNumEdit,
                 m.UVreNumEdit, m.UVcoNumEdit, m.OLreNumEdit};
    c.defaultBtn = m.defaultBtn;
    c.updateLimsBtn = m.updateLimsBtn;
    c.userIDtxt = m.userIDtxt;
    c.updateIDBtn = m.updateIDBtn;
    c.timeNumEdit = m.timeNumEdit;
    c.setTimeBtn = m.setTimeBtn;
    c.setTimeAutoBtn = m.setTimeAutoBtn;
    c.enableAutoTXbtn = m.enableAutoTXbtn;
    c.startInternalCMbtn = m.startInternalCMbtn;
    c.enableGndBtn = m.enableGndBtn;
    c.enableOLcoBtn = m.enableOLcoBtn;
    c.enablePowerFailHoldBtn = m.enablePowerFailHoldBtn;
    c.YorCTbutton = m.YorCTbutton;
    c.Timer2 = &m.Timer2;
    c.Timer3 = &m.Timer3;
    auto* v = new views::Settings(c, liveLink(m), &m);

    using S = views::Settings;
    // Editors 0..6 run from OVcoNumEdit to OLreNumEdit. valueChanged carries the new and the
    // previous value, and both are passed on together with the editor's index.
    for (int i = 0; i < 7; ++i)
        QObject::connect(c.editors[size_t(i)], &CWNumEdit::valueChanged, v,
                         [v, i](double nv, double prev) { v->editorChanged(i, nv, prev); });
    // Each switch's bool valueChanged goes straight to its own member handler. The table only
    // pairs the buttons with the handlers, so its order does not matter.
    const std::pair<CWButton*, void (S::*)(bool)> buttons[] = {
        {m.defaultBtn, &S::defaultPressed},
        {m.updateLimsBtn, &S::updateLimsChanged},
        {m.updateIDBtn, &S::updateIdChanged},
        {m.setTimeBtn, &S::setTimeChanged},
        {m.setTimeAutoBtn, &S::setTimeAutoChanged},
        {m.startInternalCMbtn, &S::startInternalCMChanged},
        {m.enableAutoTXbtn, &S::autoTxChanged},
        {m.enableGndBtn, &S::gndDetectChanged},
        {m.enableOLcoBtn, &S::olShutdownChanged},
        {m.enablePowerFailHoldBtn, &S::powerFailHoldChanged},
        {m.YorCTbutton, &S::wiringChanged},
    };
    for (const auto& [button, handler] : buttons)
        QObject::connect(button, &CWButton::valueChanged, v, handler);
    QObject::connect(&m.Timer2, &QTimer::timeout, v, &S::timer2Tick);
    return v;
}

views::Outlets* wireOutlets(Main& m) {
    views::OutletControls c{m.oOnBtn, m.oCycBtn, m.oFltBtn, &m.outletTimer};
    auto* v = new views::Outlets(c, liveLink(m), m.outletsMode, &m);
    QObject::connect(&m.outletTimer, &QTimer::timeout, v, &views::Outlets::outletTick);
    // mouseUp carries the mouse button and three more ints. Only the button is passed on; the
    // other three are dropped.
    QObject::connect(m.oOnBtn, &CWButton::mouseUp, v, [v](int button, int, int, int) { v->onMouseUp(button); });
    QObject::connect(m.oCycBtn, &CWButton::mouseUp, v, [v](int button, int, int, int) { v->cycleMouseUp(button); });
    return v;
}

} // namespace

LiveViews wireLiveViews(Main& m) {
    return LiveViews{wireMultimeter(m), wireSettings(m), wireOutlets(m)};
}

} // namespace app
