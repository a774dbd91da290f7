#include "views/multimeter.h"

#include "controls/cwbutton.h"
#include "controls/cwcolor.h"
#include "controls/cwslide.h"
#include "link/measurements.h"
#include "link/modcomm.h"
#include "link/meterdisplay.h"
#include "platform/uiport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace views {

namespace {

constexpr uint32_t kMeterOn = 0x836D6D;
constexpr uint32_t kCountsOn = 0xCBB3A9;
constexpr uint32_t kGreyed = 0xC0C0C0;

void setTextColor(QLineEdit* box, const QColor& colour) {
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, colour);
    box->setPalette(pal);
}

} // namespace

Multimeter::Multimeter(const MultimeterControls& controls, const LiveLink& link, bool& meterMode,
                       QObject* parent)
    : QObject(parent), c_(controls), link_(link), meterMode_(meterMode), turns_(link.link.turns) {}

void Multimeter::rearm() {
    // Left meanwhile: the timer stays off.
    if (meterMode_ && !link_.link.shuttingDown) c_.measurementTimer->start();
}

void Multimeter::measurementTick() {
    c_.measurementTimer->stop();
    if (!meterMode_) return;
    const bool ran = turns_.tryNow([this] {
        for (int attempt = 0; attempt < kTries; ++attempt) {
            if (link_.device(link::getMeasurements)) {
                rearm();
                return;
            }
            // A line found gone is not tried again.
            if (link::commReadFailed(link_.link.comPort)) break;
        }
        meterMode_ = false;
        turns_.dropWaiting();
        c_.measurementTimer->stop();
        if (!link_.link.shuttingDown) link_.conn.errorSub();
    });
    // A "Clear?" question is open after a cycle: the next tick tries again.
    if (!ran) rearm();
}

void Multimeter::meterClicked(int index) {
    if (index < 0 || index >= int(c_.meters.size())) return;
    CWSlide* s = c_.meters[size_t(index)];
    if (s->pointer().readoutOn() == 0) {
        s->pointer().setReadoutOn(1);
        s->setSlideColor(controls::fromBgr(kMeterOn));
    } else {
        s->pointer().setReadoutOn(0);
        s->setSlideColor(controls::fromBgr(kGreyed));
        c_.labels[size_t(index)]->setText(link::meterUnit(link::Meter(index)));
    }
}

bool Multimeter::countsOn() const { return c_.recSlide->pointer().readoutOn() == 1; }

void Multimeter::countsClicked() {
    CWSlide* r = c_.recSlide;
    const bool turnOn = !countsOn();
    for (int p = 1; p <= r->pointerCount(); ++p) r->pointers(p).setReadoutOn(turnOn ? 1 : 0);
    r->setSlideColor(controls::fromBgr(turnOn ? kCountsOn : kGreyed));
    if (!turnOn) {
        for (QLineEdit* b : c_.countBoxes) b->hide();
        for (QLabel* l : c_.countLabels) l->hide();
        c_.clrCountBtn->setEnabled(false);
        c_.clrCountBtn->hide();
        return;
    }
    const link::UnitState& u = link_.unit;
    const bool second = u.deviceModel == 1;
    // Boxes in the order SG, OVco, OVre, UVre, UVco, PO, OL. The second family
    // counts neither cut-offs nor overloads.
    for (int i = 0; i < 7; ++i) {
        bool shown = true;
        if (i == 6) shown = link::versionAtOrAbove(u.firmwareVersion, QStringLiteral("1.GB0"));
        if (second && (i == 1 || i == 4 || i == 6)) shown = false;
        c_.countBoxes[size_t(i)]->setVisible(shown);
        c_.countLabels[size_t(i)]->setVisible(shown);
    }
    if (u.connected) {
        c_.clrCountBtn->show();
        c_.clrCountBtn->setEnabled(true);
    }
}

bool Multimeter::energyOn() const { return !c_.EUlbl->isHidden(); }

void Multimeter::energyClicked() {
    if (energyOn()) {
        setTextColor(c_.EUtxt, Qt::white);  // the number vanishes on its white box
        c_.EUlbl->hide();
        c_.EnRateTxt->hide();
        c_.EnCostLbl->hide();
        c_.clrEUbtn->hide();
        c_.clrEUbtn->setEnabled(false);
        return;
    }
    setTextColor(c_.EUtxt, Qt::black);
    c_.EUlbl->show();
    c_.EnRateTxt->show();
    c_.EnCostLbl->show();
    if (link_.unit.connected) {
        c_.clrEUbtn->show();
        c_.clrEUbtn->setEnabled(true);
    }
}

namespace {

// The confirmation of a clear button; Yes leaves the request for the next
// cycle, which sends the command and enables the button again.
void confirmClear(CWButton* button, bool& request) {
    if (!platform::ui().askYesNo(QStringLiteral("Clear?"))) return;
    request = true;
    button->setEnabled(false);
}

} // namespace

// A clear pressed during a cycle is asked about when the cycle ends: a
// request set in the middle of the cycle that serves it would leave its
// button disabled after the clear (the cycle enables the button it found
// enabled).
void Multimeter::clearCountsChanged(bool pressed) {
    if (pressed) return;
    turns_.run([this] { confirmClear(c_.clrCountBtn, link_.unit.clearCountsRequest); });
}

void Multimeter::clearEnergyChanged(bool pressed) {
    if (pressed) return;
    turns_.run([this] { confirmClear(c_.clrEUbtn, link_.unit.clearEnergyRequest); });
}

} // namespace views
