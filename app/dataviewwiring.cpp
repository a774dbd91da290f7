/*
 * Builds the window's data view and gives it what it works on: pointers to the window's shared
 * state and data sets, its widgets, and callbacks. The device callbacks go through runDevice, so
 * the controls are copied into the model first and display updates are held until the procedure
 * ends. The view becomes a child of the window, found again by its object name. The chart-memory
 * hook is wrapped only if it is already set, so wireDevice must run before this.
 */
#include "app/dataviewwiring.h"

#include "app/devicebridge.h"
#include "app/mainwindow.h"
#include "link/commands.h"
#include "link/importpic.h"
#include "link/measurements.h"
#include "logdata/dataview.h"

namespace app {

void wireDataView(Main& m) {
    logdata::DataViewContext c;
    c.link = &m.link;
    c.unit = &m.unit;
    c.tsData = &m.tsData;
    c.histData = &m.histData;
    c.chartData = &m.chartData;
    c.dataMode = &m.dataMode;
    c.tsDataBtn = m.tsDataBtn;
    c.clrTsDataBtn = m.clrTsDataBtn;
    c.histDataBtn = m.histDataBtn;
    c.clrHistDataBtn = m.clrHistDataBtn;
    c.cmDataBtn = m.cmDataBtn;
    c.dataProgSlide = m.dataProgSlide;
    c.TreeView1 = m.TreeView1;
    c.CWGraph2 = m.CWGraph2;
    c.saveBtn = m.saveBtn;
    c.expertBtn = m.expertBtn;
    c.PavgHistBtn = m.PavgHistBtn;
    c.VavgHistBtn = m.VavgHistBtn;
    c.maxMinHistBtn = m.maxMinHistBtn;
    c.vMaxBtn = m.vMaxBtn;
    c.vMinBtn = m.vMinBtn;
    c.iMaxBtn = m.iMaxBtn;
    c.pMaxBtn = m.pMaxBtn;
    c.modeButtons = {m.measBtn, m.ScopeBtn, m.ChartBtn, m.outletsBtn, m.dataBtn, m.setupBtn};
    c.recSlide = m.recSlide;

    c.checkCOMsettings = [&m] { return m.checkCOMsettings(); };
    c.getPDevents = [&m] { return runDevice(m, link::getPDevents); };
    // The inner lambda holds stopAsked by reference; this works only because runDevice calls the
    // procedure before it returns.
    c.importPIC = [&m](const std::function<bool()>& stopAsked) {
        return runDevice(m, [&stopAsked](link::Device& d) { return link::importPIC(d, stopAsked); });
    };
    c.setClrTSdata = [&m] { return runDevice(m, link::setClrTSdata); };
    c.setClrHistData = [&m] { return runDevice(m, link::setClrHistData); };
    c.errorSub = [&m] { m.conn.errorSub(); };
    c.setupLiveChart = [&m] {
        if (m.hooks.setupLiveChart) m.hooks.setupLiveChart();
    };
    c.placeChartLabels = [&m] {
        if (m.hooks.placeChartLabels) m.hooks.placeChartLabels();
    };
    c.setWindowCaption = [&m](const QString& text) { m.setWindowCaption(text); };
    c.topOf = [&m](QWidget* w) { return m.unitGeometry(w).top(); };
    // Positions are in the window's unit geometry; only the top moves, and the left, width and
    // height stay as they were.
    c.setTop = [&m](QWidget* w, double top) {
        const QRectF r = m.unitGeometry(w);
        m.place(w, r.left(), top, r.width(), r.height());
    };
    auto* view = new logdata::DataView(std::move(c), &m);
    // dataView() looks the view up by this name, so the two must match.
    view->setObjectName(QStringLiteral("dataView"));
    // The data button's check of the chart memory is an exchange of the view:
    // a click on the request buttons it has just enabled waits for its end.
    if (m.hooks.getInternalChartState)
        m.hooks.getInternalChartState = [view, check = m.hooks.getInternalChartState] {
            return view->exchange(check);
        };
}

logdata::DataView* dataView(Main& m) {
    return m.findChild<logdata::DataView*>(QStringLiteral("dataView"), Qt::FindDirectChildrenOnly);
}

} // namespace app
