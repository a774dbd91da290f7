#pragma once
// What a live view needs of the window besides its own controls: the link,
// the unit's state, the connection (errorSub) and a runner that hands a
// device procedure the window's controls as they stand (the controls are
// copied into the device model before the procedure runs).
#include <deque>
#include <functional>
#include <initializer_list>

#include "link/connection.h"
#include "link/device.h"

class CWButton;
class QWidget;

namespace views {

struct LiveLink {
    link::Link& link;
    link::UnitState& unit;
    link::Connection& conn;
    std::function<bool(const std::function<bool(link::Device&)>&)> run;

    bool device(bool (*procedure)(link::Device&)) const {
        return run([procedure](link::Device& d) { return procedure(d); });
    }
};

// Enables or disables a set of controls.
void setEnabled(std::initializer_list<QWidget*> controls, bool enabled);

// A push button that the handler disabled while it was held comes back
// released: its mouse release went nowhere while it was disabled.
void settle(CWButton* button);

// One exchange at a time for a view, and no click lost to it. Device
// exchanges let window events run, so a timer tick or a click may arrive
// while another handler of the same view is talking to the unit.
//   tryNow(tick): a poll; runs when nothing runs, else is skipped (false) -
//       the caller re-arms its timer, so the next tick comes after.
//   run(click):   runs now when nothing runs, else as soon as the running
//       handler ends, after the clicks that came before it; never dropped.
// A handler that gives up the link calls dropWaiting(), so no waiting click
// talks to a link that was closed.
class Turns {
public:
    bool tryNow(const std::function<void()>& action);
    void run(std::function<void()> action);
    bool busy() const { return busy_; }
    void dropWaiting() { waiting_.clear(); }

private:
    bool busy_ = false;
    std::deque<std::function<void()>> waiting_;
};

} // namespace views
