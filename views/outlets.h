#pragma once
// The outlets view's own handlers: outletTimer's 1000 ms poll of the outlet
// state, and the mouse releases on the on/off and power-cycle buttons.
// Switching off and starting a power cycle take two left releases: the first
// puts the confirmation text on the button (the state is only read), the
// second sends the command. A right release puts the resting text back and
// reads the state again.
#include <QObject>

#include "views/liveview.h"

class CWButton;
class QTimer;

namespace views {

struct OutletControls {
    CWButton* oOnBtn = nullptr;
    CWButton* oCycBtn = nullptr;
    CWButton* oFltBtn = nullptr;
    QTimer* outletTimer = nullptr;
};

class Outlets : public QObject {
    Q_OBJECT
public:
    Outlets(const OutletControls& controls, const LiveLink& link, bool& outletsMode,
            QObject* parent = nullptr);

    void outletTick();
    // Mouse releases (button 1 left, 2 right). A poll never starts while
    // either button is held down.
    void onMouseUp(int button);
    void cycleMouseUp(int button);

private:
    void onRelease(int button);
    void cycleRelease(int button);
    // The outlet state of the family at hand onto the three buttons.
    bool readOutlets();
    void rearm();
    void fail();
    void rightRelease(CWButton* button);
    // The start of a left release: the poll held, both buttons disabled, the
    // other button released with its texts emptied.
    void beginLeftRelease(CWButton* other);

    OutletControls c_;
    LiveLink link_;
    bool& outletsMode_;
    Turns turns_;
};

} // namespace views
