#pragma once
// A person's mouse and keys as the window system hands them to the program:
// each event is put into Qt's window-system queue (asynchronous delivery) and
// reaches its widget at the next event pass that serves user input, in order,
// as the platform's own events do. QTest's mouse and key functions give
// their events to the widget at once and so pass that queue by: they cannot
// show where a click waits.
//
// Events name the top-level window and a point in it, so the widget under
// the point takes them (a modal dialog in front blocks them, as on screen).
#include <QGuiApplication>
#include <QPoint>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace inputfix {

using Delivery = QWindowSystemInterface::AsynchronousDelivery;

inline QPoint middleOf(const QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); }

// One mouse event at `at` (the widget's own coordinates).
inline void queueMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QWidget* top = w->window();
    QWindow* window = top->windowHandle();
    if (!window) return;
    const QPointF local = QPointF(w->mapTo(top, at));
    const QPointF global = QPointF(w->mapToGlobal(at));
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QWindowSystemInterface::handleMouseEvent<Delivery>(window, local, global, held, button, type);
}

inline void queuePress(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    queueMouse(w, QEvent::MouseButtonPress, button, middleOf(w));
}
// Released over the widget, or dragged off it (to its left) first.
inline void queueRelease(QWidget* w, Qt::MouseButton button = Qt::LeftButton, bool over = true) {
    queueMouse(w, QEvent::MouseButtonRelease, button, over ? middleOf(w) : QPoint(-10, w->height() / 2));
}
inline void queueClick(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    queuePress(w, button);
    queueRelease(w, button);
}

// A key pressed and let go in the window that has the keyboard focus (a
// dialog in front takes it).
inline void queueKey(int key, const QString& text = QString()) {
    QWindow* window = QGuiApplication::focusWindow();
    if (!window) return;
    QWindowSystemInterface::handleKeyEvent<Delivery>(window, QEvent::KeyPress, key, Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<Delivery>(window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

// Whether input the window system queued has not yet been delivered.
inline bool inputQueued() { return QWindowSystemInterface::windowSystemEventsQueued() > 0; }

} // namespace inputfix
