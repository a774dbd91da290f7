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

bool Turns::tryNow(const std::function<void()>& action) {
    if (busy_) return false;
    run(action);
    return true;
}

void Turns::run(std::function<void()> action) {
    if (busy_) {
        waiting_.push_back(std::move(action));
        return;
    }
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{busy_};
    busy_ = true;
    action();
    // Clicks that came during the handler, in order; each may queue more.
    while (!waiting_.empty()) {
        const std::function<void()> next = std::move(waiting_.front());
        waiting_.pop_front();
        next();
    }
}

} // namespace views
