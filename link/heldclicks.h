#pragma once
// The window's side of ExchangeTurns (turns.h): a user's left click on a
// watched button that comes wholly or partly during a turn is held and made
// once both its press and its release have come and the turn has ended, in
// its place among what waits.
//
// The button gets the mouse's own events, later: a press taken during a turn
// shows the button down and waits for its release; released over the button,
// both are given to it (as soon as no turn runs), released elsewhere, neither.
// A release during a turn of a press the button already had is given to it
// once the turn has ended. So a toggle changes on its click and a push button
// is pressed and let go, as under the mouse. A disabled button takes no
// click, as ever; the passing button (a transfer's stop button) acts at once.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QPointF>

#include "link/turns.h"

class CWButton;
class QMouseEvent;

namespace zb::link {

class HeldClicks : public QObject {
public:
    HeldClicks(ExchangeTurns& turns, QObject* parent) : QObject(parent), turns_(turns) {}
    void watch(CWButton* b);
    void setPassing(CWButton* b) { passing_ = b; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A mouse event as it came, to be given to its button later.
    struct Held {
        QEvent::Type type;
        QPointF position, globalPosition;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
    };
    static Held copyOf(const QMouseEvent& e, QEvent::Type type);
    static void give(CWButton* b, const Held& h);

    ExchangeTurns& turns_;
    CWButton* passing_ = nullptr;
    QPointer<CWButton> taken_;   // whose press a turn took, until its release
    Held press_{};
};

} // namespace zb::link

using namespace zb;
