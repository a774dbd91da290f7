#include "link/heldclicks.h"

#include "controls/cwbutton.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <utility>

namespace zb::link {

namespace {
// The event being given to its button: it passes the filters.
const QEvent* giving = nullptr;
} // namespace

void HeldClicks::watch(CWButton* b) {
    if (b) b->installEventFilter(this);
}

HeldClicks::Held HeldClicks::copyOf(const QMouseEvent& e, QEvent::Type type) {
    return {type, e.position(), e.globalPosition(), e.button(), e.buttons(), e.modifiers()};
}

void HeldClicks::give(CWButton* b, const Held& h) {
    QMouseEvent e(h.type, h.position, h.globalPosition, h.button, h.buttons, h.modifiers);
    const QEvent* const outer = std::exchange(giving, &e);
    QCoreApplication::sendEvent(b, &e);
    giving = outer;
}

bool HeldClicks::eventFilter(QObject* watched, QEvent* event) {
    auto* b = qobject_cast<CWButton*>(watched);
    const QEvent::Type type = event->type();
    if (!b || event == giving ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
         type != QEvent::MouseButtonRelease))
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const bool takes = turns_.busy() && b != passing_ && b->isEnabled();
    const QPointer<CWButton> button(b);

    if (type != QEvent::MouseButtonRelease) {
        // A new press: an earlier one whose release never came is forgotten.
        if (taken_) taken_->setDown(false);
        taken_ = nullptr;
        if (!takes) return false;
        taken_ = b;
        press_ = copyOf(*mouse, QEvent::MouseButtonPress);
        b->setDown(true);
        return true;
    }

    if (taken_ == b) {
        // The release of a press a turn took: the click is made once no
        // turn runs, if it ended over the button.
        taken_ = nullptr;
        b->setDown(false);
        if (b->isEnabled() && b->rect().contains(mouse->position().toPoint())) {
            const Held press = press_, release = copyOf(*mouse, type);
            turns_.whenFree([button, press, release] {
                if (!button || button->isHidden() || !button->isEnabled()) return;
                give(button, press);
                if (button) give(button, release);
            });
        }
        return true;
    }
    if (!takes) return false;
    // The button had its press before the turn: it gets the release after.
    const Held release = copyOf(*mouse, type);
    turns_.hold([button, release] {
        if (!button) return;
        if (button->isHidden() || !button->isEnabled()) button->setDown(false);
        else give(button, release);
    });
    return true;
}

} // namespace zb::link
