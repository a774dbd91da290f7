#pragma once
// What a live view needs of the window besides its own controls: the link,
// the unit's state, the connection (errorSub) and a runner that hands a
// device procedure the window's controls as they stand (the controls are
// copied into the device model before the procedure runs).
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

// A view's share of the window's exchanges (link/turns.h): one exchange at a
// time for the whole window, and no click lost to it. Device exchanges let
// window events run, so a timer tick or a click may arrive while another
// handler, of this view or of the window, is talking to the unit.
//   tryNow(tick): a poll; runs when nothing runs, else is skipped (false) -
//       the caller re-arms its timer, so the next tick comes after.
//   run(click):   runs now when nothing runs, else as soon as the running
//       turn ends, after what came before it; never dropped.
// A handler that gives up the link calls dropWaiting(), so none of this
// view's waiting clicks talks to a link that was closed.
class Turns {
public:
    explicit Turns(link::ExchangeTurns& window) : window_(window) {}
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;
    bool tryNow(const std::function<void()>& action) { return window_.tryNow(action); }
    void run(std::function<void()> action) { window_.run(std::move(action), this); }
    bool busy() const { return window_.busy(); }
    void dropWaiting() { window_.dropWaiting(this); }

private:
    link::ExchangeTurns& window_;
};

} // namespace views
