#pragma once
// The window's side of ExchangeTurns (turns.h): a user's left click on a
// watched button that comes during a turn is held and made once the turn has
// ended, in its place among what waits. A toggle acts on the release of its
// click (over the button), a push button on its press, as under the mouse. A
// disabled button takes no click, as ever; the passing button (a transfer's
// stop button) acts at once.
#include <QObject>

#include "link/turns.h"

class CWButton;

namespace zb::link {

class HeldClicks : public QObject {
public:
    HeldClicks(ExchangeTurns& turns, QObject* parent) : QObject(parent), turns_(turns) {}
    void watch(CWButton* b);
    void setPassing(CWButton* b) { passing_ = b; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ExchangeTurns& turns_;
    CWButton* passing_ = nullptr;
};

} // namespace zb::link

using namespace zb;
