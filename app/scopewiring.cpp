/*
 * Fills a control bundle from the window's graph, buttons and label, builds the scope view over
 * it, wires its controls, and points the window's scope loop and release hooks at that view.
 */
#include "app/scopewiring.h"

#include "app/mainwindow.h"
#include "views/scope.h"

namespace app {

std::unique_ptr<views::ScopeView> makeScopeView(Main& m) {
    views::ScopeControls c;
    c.window = &m;
    c.graph = m.CWGraph2;
    c.saveBtn = m.saveBtn;
    c.xTimeLbl = m.xTimeLbl;
    c.holdBtn = m.holdBtn;
    c.channel[0] = m.CH1togBtn;
    c.channel[1] = m.CH2togBtn;
    c.channel[2] = m.CH3togBtn;
    c.up[0] = m.p1upBtn;
    c.up[1] = m.p2upBtn;
    c.up[2] = m.p3upBtn;
    c.down[0] = m.p1downBtn;
    c.down[1] = m.p2downBtn;
    c.down[2] = m.p3downBtn;
    c.XinBtn = m.XinBtn;
    c.XoutBtn = m.XoutBtn;
    c.oneShotVbtn = m.oneShotVbtn;
    c.oneShotAbtn = m.oneShotAbtn;
    auto view = std::make_unique<views::ScopeView>(m, m.link, m.unit, m.conn, c);
    view->wireControls();
    // The hooks keep a raw pointer, so they are valid only while the caller holds the returned
    // view.
    views::ScopeView* v = view.get();
    m.hooks.runScopeLoop = [v] { v->runLoop(); };
    m.hooks.scopeRelease = [v] { v->release(); };
    return view;
}

} // namespace app
