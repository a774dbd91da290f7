/*
 * Two helpers shared by the live views: one enables or disables a set of controls, skipping null
 * ones; the other releases a pressed push button.
 */
#include "views/liveview.h"

#include "controls/cwbutton.h"

#include <QWidget>

namespace views {

void setEnabled(std::initializer_list<QWidget*> controls, bool enabled) {
    for (QWidget* w : controls)
        if (w) w->setEnabled(enabled);
}

void settle(CWButton* button) {
    if (!button || !button->value()) return;
    const bool enabled = button->isEnabled();
    button->setEnabled(false);
    button->setDown(false);
    button->setValue(false);
    button->setEnabled(enabled);
}

} // namespace views
