#pragma once
// The multimeter view's own handlers: the 200 ms polling of measurementTimer,
// the clicks that turn a meter, the event counts or the energy reading on and
// off, and the "Clear?" confirmations of the two clear buttons. The readings
// themselves (and the display rules they apply) live in link/.
#include <QObject>
#include <array>

#include "views/liveview.h"

class CWButton;
class CWSlide;
class QLabel;
class QLineEdit;
class QTimer;

namespace views {

struct MultimeterControls {
    std::array<CWSlide*, 7> meters{};     // Vln, I, P, Vng, f, pf, cf
    std::array<QLabel*, 7> labels{};      // their value labels
    CWSlide* recSlide = nullptr;          // the event mix, pointers olPtr 1 .. sgPtr 7
    std::array<QLineEdit*, 7> countBoxes{};   // SG, OVco, OVre, UVre, UVco, PO, OL
    std::array<QLabel*, 7> countLabels{};     // PDlbl1 .. PDlbl7
    CWButton* clrCountBtn = nullptr;
    CWButton* clrEUbtn = nullptr;
    QLineEdit* EUtxt = nullptr;
    QLabel* EUlbl = nullptr;
    QLineEdit* EnRateTxt = nullptr;
    QLabel* EnCostLbl = nullptr;
    QTimer* measurementTimer = nullptr;
};

class Multimeter : public QObject {
    Q_OBJECT
public:
    // Tries of one tick before the view gives up the link.
    static constexpr int kTries = 4;

    Multimeter(const MultimeterControls& controls, const LiveLink& link, bool& meterMode,
               QObject* parent = nullptr);

    // measurementTimer's tick: one cycle, tried up to four times; the timer
    // runs again after a success while the view is still shown. Four failures
    // in a row leave the view with the communication error.
    void measurementTick();
    // A click on meter i (0..6): its reading on or off.
    void meterClicked(int index);
    // A click on recSlide: the event counts on or off.
    void countsClicked();
    // A click on EUtxt: the energy reading on or off.
    void energyClicked();
    // The clear buttons' value changes: they act on the release, after the
    // cycle under way.
    void clearCountsChanged(bool pressed);
    void clearEnergyChanged(bool pressed);

    bool countsOn() const;
    bool energyOn() const;

private:
    void rearm();

    MultimeterControls c_;
    LiveLink link_;
    bool& meterMode_;
    Turns turns_;
};

} // namespace views
