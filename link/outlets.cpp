/*
 * Reads the unit's outlet state and shows it on the outlets view's three buttons. getOutlets takes
 * the last character of the "gQ" reply. getOutletsNU searches the whole "s" reply for a two-letter
 * code and also sets the unit's two fault flags. Both pass each recognised state to
 * applyOutletState, which sets the buttons' values, captions and enabling for that state and then
 * reports all three buttons changed. An unrecognised reply changes nothing but still returns true;
 * false comes only from a failed exchange.
 */
#include "link/outlets.h"

namespace zb::link {

namespace {

// Fault covers every fault reply; which fault it is travels separately, as the dictionary entry
// for the fault button's caption.
enum class State { Off, On, Cycle, Fault };

// Applies one recognised reply to the three buttons.
void applyOutletState(DeviceView& v, State s, int faultEntry) {
    ButtonModel& on = v.button(Btn::oOnBtn);
    ButtonModel& cyc = v.button(Btn::oCycBtn);
    ButtonModel& flt = v.button(Btn::oFltBtn);
    // Both start disabled, and each case enables only what that state allows: Off enables on/off,
    // On enables both, and Cycle and Fault leave both disabled.
    on.enabled = false;
    cyc.enabled = false;
    switch (s) {
    case State::Off:
        on.value = false; cyc.value = false; flt.value = false;
        on.enabled = true;
        on.onText.clear(); on.offText = dict(72);
        cyc.onText.clear(); cyc.offText.clear();
        break;
    case State::On:
        on.value = true; cyc.value = false; flt.value = false;
        on.enabled = true; cyc.enabled = true;
        // Only in On are earlier captions kept, filled from the dictionary just where empty; the
        // other states overwrite or clear them.
        if (on.onText.isEmpty()) on.onText = dict(26);
        on.offText.clear();
        cyc.onText.clear();
        if (cyc.offText.isEmpty()) cyc.offText = dict(28);
        break;
    case State::Cycle:
        on.value = false; cyc.value = true; flt.value = false;
        on.onText.clear(); on.offText = dict(71);
        cyc.onText = dict(73); cyc.offText.clear();
        break;
    case State::Fault:
        on.value = false; cyc.value = false; flt.value = true;
        on.onText.clear(); on.offText = dict(71);
        cyc.onText.clear(); cyc.offText.clear();
        // Only Fault writes the fault button's caption; the other states clear its value but leave
        // its last caption.
        flt.onText = dict(faultEntry);
        break;
    }
    // Changes are announced only after all three models are set, so a listener reacting to the
    // first sees the whole state.
    v.changed(What::Button, int(Btn::oOnBtn));
    v.changed(What::Button, int(Btn::oCycBtn));
    v.changed(What::Button, int(Btn::oFltBtn));
}

} // namespace

bool getOutlets(Device& d) {
    QByteArray reply;
    if (!d.link.commandExchange("gQ", 1, 200, reply)) return false;
    // An empty reply becomes '\0', which falls to the default case, so the call succeeds with
    // nothing changed.
    const char c = reply.isEmpty() ? '\0' : reply.back();
    switch (c) {
    case '0': applyOutletState(d.view, State::Off, 0); break;
    case '1': applyOutletState(d.view, State::On, 0); break;
    case 'C': applyOutletState(d.view, State::Cycle, 0); break;
    case 'G': applyOutletState(d.view, State::Fault, 74); break;
    case 'R': applyOutletState(d.view, State::Fault, 75); break;
    case 'S': applyOutletState(d.view, State::Fault, 76); break;
    case 'T': applyOutletState(d.view, State::Fault, 77); break;
    case 'V': applyOutletState(d.view, State::Fault, 78); break;
    default: break; // not a state: nothing changes
    }
    return true;
}

bool getOutletsNU(Device& d) {
    d.link.wait(50);
    QByteArray text;
    if (!exchangeAll(d.link, "s", 2, 400, text)) return false;
    UnitState& u = d.unit;
    // The first match wins, so a reply containing both "On" and "20" shows On and clears both
    // flags. A reply matching nothing leaves the view and the flags as they were.
    if (text.contains("Of")) {
        applyOutletState(d.view, State::Off, 0);
        // Every non-fault state and the NG fault clear both flags; RP and 20 each set their own
        // flag and clear the other.
        u.outletFault20 = u.outletFaultRP = false;
    } else if (text.contains("On")) {
        applyOutletState(d.view, State::On, 0);
        u.outletFault20 = u.outletFaultRP = false;
    } else if (text.contains("Cy")) {
        applyOutletState(d.view, State::Cycle, 0);
        u.outletFault20 = u.outletFaultRP = false;
    } else if (text.contains("NG")) {
        applyOutletState(d.view, State::Fault, 74);
        u.outletFault20 = u.outletFaultRP = false;
    } else if (text.contains("RP")) {
        applyOutletState(d.view, State::Fault, 75);
        u.outletFaultRP = true;
        u.outletFault20 = false;
    } else if (text.contains("20")) {
        applyOutletState(d.view, State::Fault, 76);
        u.outletFault20 = true;
        u.outletFaultRP = false;
    }
    return true;
}

} // namespace zb::link
