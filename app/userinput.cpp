#include "app/userinput.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRect>
#include <QWindow>
#include <qpa/qwindowsysteminterface_p.h>

#include <cstdlib>
#include <xcb/xcb.h>

namespace app {

namespace {

// How long an answer of the X server stands: each question is a round
// trip, and a polling cycle asks between every two of its commands.
constexpr int kAskEveryMs = 20;

bool overAWindow(const QPoint& nativeAt) {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible()) continue;
        const qreal dpr = w->devicePixelRatio();
        const QRect g = w->geometry();
        const QRect native(QPointF(QPointF(g.topLeft()) * dpr).toPoint(), (QSizeF(g.size()) * dpr).toSize());
        if (native.contains(nativeAt)) return true;
    }
    return false;
}

bool leftButtonWaitsOnX11() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    static QElapsedTimer asked;
    static bool waits = false;
    if (asked.isValid() && asked.elapsed() < kAskEveryMs) return waits;
    asked.start();
    waits = false;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return waits;
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!r) return waits;
    const bool down = r->mask & XCB_KEY_BUT_MASK_BUTTON_1;
    const QPoint at(r->root_x, r->root_y);
    std::free(r);
    const bool told = QGuiApplication::mouseButtons() & Qt::LeftButton;
    // A press counts over one of the program's windows (a press elsewhere
    // is another program's); a release wherever the pointer is.
    waits = down != told && (!down || overAWindow(at));
    return waits;
}

} // namespace

bool userInputWaiting() {
    using Queue = QWindowSystemInterfacePrivate;
    for (const Queue::EventType type : {Queue::Mouse, Queue::Key, Queue::Close})
        if (Queue::peekWindowSystemEvent(type)) return true;
    return leftButtonWaitsOnX11();
}

} // namespace app
