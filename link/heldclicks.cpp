#include "link/heldclicks.h"

#include "controls/cwbutton.h"

#include <QMouseEvent>
#include <QPointer>

namespace zb::link {

void HeldClicks::watch(CWButton* b) {
    if (b) b->installEventFilter(this);
}

bool HeldClicks::eventFilter(QObject* watched, QEvent* event) {
    auto* b = qobject_cast<CWButton*>(watched);
    if (!turns_.busy() || !b || b == passing_ || !b->isEnabled()) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QPointer<CWButton> button(b);
    const bool push = b->mode() == CWButton::Mode::Momentary;
    if (type == QEvent::MouseButtonRelease) {
        if (push) {
            // A push button pressed before the turn began is let go after it.
            if (b->value())
                turns_.hold([button] {
                    if (!button) return;
                    button->setDown(false);
                    button->setValue(false);
                });
        } else if (b->rect().contains(mouse->position().toPoint())) {
            b->setDown(false);
            turns_.hold([button] {
                if (button && !button->isHidden() && button->isEnabled()) button->click();
            });
        }
        return true;
    }
    if (push)
        turns_.hold([button] {
            if (!button || button->isHidden() || !button->isEnabled()) return;
            // Up first without its handler, then pressed and let go.
            button->setEnabled(false);
            button->setDown(false);
            button->setValue(false);
            button->setEnabled(true);
            button->setValue(true);
            button->setValue(false);
        });
    return true;
}

} // namespace zb::link
