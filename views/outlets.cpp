#include "views/outlets.h"

#include "controls/cwbutton.h"
#include "link/commands.h"
#include "link/outlets.h"

#include <QTimer>

namespace views {

namespace {

constexpr int kRightButton = 2;

} // namespace

Outlets::Outlets(const OutletControls& controls, const LiveLink& link, bool& outletsMode,
                 QObject* parent)
    : QObject(parent), c_(controls), link_(link), outletsMode_(outletsMode), turns_(link.link.turns) {}

bool Outlets::readOutlets() {
    return link_.device(link_.unit.deviceModel == 1 ? link::getOutletsNU : link::getOutlets);
}

void Outlets::rearm() {
    // Left meanwhile: the timer stays off.
    if (outletsMode_ && !link_.link.shuttingDown) c_.outletTimer->start(1000);
}

void Outlets::fail() {
    outletsMode_ = false;
    turns_.dropWaiting();
    c_.outletTimer->stop();
    if (!link_.link.shuttingDown) link_.conn.errorSub();
}

void Outlets::outletTick() {
    c_.outletTimer->stop();
    if (!outletsMode_) return;
    // A read never changes a button the user holds down: its release is to
    // mean what the press began, on the state the user saw. The poll waits
    // for the next tick instead.
    if (c_.oOnBtn->isDown() || c_.oCycBtn->isDown()) {
        rearm();
        return;
    }
    // Skipped while a click's exchange runs: that handler re-arms the timer.
    turns_.tryNow([this] {
        if (readOutlets()) rearm();
        else fail();
    });
}

// A person's click reaches the button only between exchanges (they hold the
// user's input), so it acts on the state the last read left; one made by
// code during an exchange acts when that ends.
void Outlets::onMouseUp(int button) {
    turns_.run([this, button] { onRelease(button); });
}

void Outlets::cycleMouseUp(int button) {
    turns_.run([this, button] { cycleRelease(button); });
}

void Outlets::rightRelease(CWButton* button) {
    // The poll is held meanwhile, so no tick starts a second exchange inside
    // this read.
    c_.outletTimer->stop();
    const bool enabled = button->isEnabled();
    button->setEnabled(false);
    button->setTexts(QString(), QString());
    button->setEnabled(enabled);
    if (readOutlets()) rearm();
    else fail();
}

void Outlets::beginLeftRelease(CWButton* other) {
    // No poll in the middle of a command, no second press while one runs.
    c_.outletTimer->stop();
    c_.oOnBtn->setEnabled(false);
    c_.oCycBtn->setEnabled(false);
    other->setValue(false);
    other->setTexts(QString(), QString());
}

void Outlets::onRelease(int button) {
    if (!outletsMode_ || !c_.oOnBtn->isEnabled()) return;
    if (button == kRightButton) {
        rightRelease(c_.oOnBtn);
        return;
    }
    beginLeftRelease(c_.oCycBtn);

    bool ok = false;
    if (c_.oOnBtn->value()) {
        // The outlets were off: on at once.
        ok = link_.device(link::setOutletsOn);
    } else if (c_.oOnBtn->onText() == link::dict(26)) {
        // First press: ask for the second.
        c_.oOnBtn->setOnText(link::dict(27));
        c_.oOnBtn->setValue(true);
        ok = readOutlets();
    } else if (c_.oOnBtn->onText() == link::dict(27)) {
        ok = link_.device(link::setOutletsOff);
    }
    if (ok) rearm();
    else fail();
}

void Outlets::cycleRelease(int button) {
    if (!outletsMode_ || !c_.oCycBtn->isEnabled()) return;
    if (button == kRightButton) {
        rightRelease(c_.oCycBtn);
        return;
    }
    beginLeftRelease(c_.oOnBtn);

    bool ok = false;
    if (!c_.oCycBtn->value()) {
        // A poll reset the button between press and release: nothing is sent;
        // the state is read again and the poll goes on.
        ok = readOutlets();
    } else if (c_.oCycBtn->offText() == link::dict(28)) {
        c_.oCycBtn->setOffText(link::dict(29));
        c_.oCycBtn->setValue(false);
        ok = readOutlets();
    } else if (c_.oCycBtn->offText() == link::dict(29)) {
        ok = link_.device(link::setOutletsCyc);
    }
    if (ok) rearm();
    else fail();
}

} // namespace views
