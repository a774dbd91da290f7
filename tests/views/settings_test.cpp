// The settings view against the simulated unit, through the serial code a
// user runs: the editor limits after a read for both families and ratings,
// the defaults, the rules by which the editors limit one another, the write
// buttons with their done and failure captions, the clock and the switches.
#include "liveunit.h"

#include "common/zone.h"
#include "controls/cwnumedit.h"
#include "core/cp1252.h"
#include "link/datetime.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QTimer>
#include <array>
#include <cstdio>
#include <optional>

using viewtest::entry;
using viewtest::LiveUnit;

namespace {

struct Limits { double min, max, step; };

class Settings : public LiveUnit {
protected:
    void pressSettings() {
        win->setupBtn->setValue(true);
        ASSERT_TRUE(win->settingsMode) << ui.messages().join(QStringLiteral(" | ")).toStdString();
    }
    std::array<CWNumEdit*, 7> editors() const {
        return {win->OVcoNumEdit, win->OVreNumEdit, win->OVrsNumEdit, win->UVrsNumEdit,
                win->UVreNumEdit, win->UVcoNumEdit, win->OLreNumEdit};
    }
    std::array<QWidget*, 11> group() const {
        return {win->updateLimsBtn, win->updateIDBtn, win->setTimeBtn, win->setTimeAutoBtn,
                win->timeNumEdit, win->enableAutoTXbtn, win->startInternalCMbtn, win->enableGndBtn,
                win->enableOLcoBtn, win->enablePowerFailHoldBtn, win->YorCTbutton};
    }
    // A value typed or stepped by the user (the editor's rules run).
    static void userSets(CWNumEdit* e, double v) { e->setValue(v); }
    // Text typed into an editor, as keys; Enter ends the edit when asked.
    static void types(CWNumEdit* e, const char* text, bool enter) {
        e->selectAll();
        QTest::keyClicks(e, QString::fromLatin1(text));
        if (enter) QTest::keyClick(e, Qt::Key_Return);
    }
    static QString shown(CWNumEdit* e) { return e->findChild<QLineEdit*>()->text(); }
    // What the unit holds for editor 0..6, in volts (the overload point as
    // it is).
    double held(int editor) const {
        const unitsim::UnitState s = sim->state();
        if (sim->family() == unitsim::Family::NU) {
            switch (editor) {
            case 0: return unitsim::nuThresholdVolts(0, s.rating, s.nuCutoffCode >> 4);
            case 1: return unitsim::nuThresholdVolts(2, s.rating, s.nuRecordCode >> 4);
            case 4: return unitsim::nuThresholdVolts(3, s.rating, s.nuRecordCode & 15);
            case 5: return unitsim::nuThresholdVolts(1, s.rating, s.nuCutoffCode & 15);
            default: return -1;
            }
        }
        const double v[] = {s.ovCutoff, s.ovRecord, s.ovRestore, s.uvRestore, s.uvRecord, s.uvCutoff,
                            double(s.overloadRecord)};
        return v[editor];
    }
};

} // namespace

TEST_F(Settings, EditorLimitsAfterAReadForBothFamiliesAndRatings) {
    struct Case {
        const char* what;
        unitsim::Family family;
        int rating;
        std::function<void(unitsim::UnitState&)> set;
        std::array<Limits, 6> limits;  // OVco OVre OVrs UVrs UVre UVco
    };
    const Case cases[] = {
        {"first 120 V", unitsim::Family::TQ, 120, {},
         {{{130, 160, 1}, {130, 160, 1}, {130, 160, 1}, {80, 110, 1}, {0, 110, 1}, {0, 110, 1}}}},
        {"first 120 V, shutdown points at their ends", unitsim::Family::TQ, 120,
         [](auto& s) { s.ovCutoff = 130; s.uvCutoff = 110; s.uvRecord = 100; },
         {{{130, 160, 1}, {130, 160, 1}, {125, 160, 1}, {80, 115, 1}, {0, 110, 1}, {0, 110, 1}}}},
        {"first 240 V, newer firmware", unitsim::Family::TQ, 240, [](auto& s) { s.ovCutoff = 220; },
         {{{220, 300, 2}, {220, 300, 2}, {210, 300, 2}, {80, 220, 2}, {0, 220, 2}, {0, 220, 2}}}},
        {"first 240 V, firmware 1.JD1", unitsim::Family::TQ, 240,
         [](auto& s) { s.firmware = "1JD1"; s.ovCutoff = 260; },
         {{{260, 300, 2}, {260, 300, 2}, {250, 300, 2}, {80, 220, 2}, {0, 220, 2}, {0, 220, 2}}}},
        {"second 120 V", unitsim::Family::NU, 120, {},
         {{{135, 160, 5}, {135, 160, 5}, {130, 160, 1}, {80, 110, 1}, {80, 100, 5}, {0, 95, 5}}}},
        {"second 240 V", unitsim::Family::NU, 240, {},
         {{{260, 300, 10}, {260, 300, 10}, {250, 300, 2}, {80, 220, 2}, {140, 180, 10}, {0, 170, 10}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startWindow(c.family, c.rating, [&](unitsim::Config& cfg) { if (c.set) c.set(cfg.state); });
        pressSettings();
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const CWNumEdit* e = editors()[size_t(i)];
            EXPECT_EQ(e->minimum(), c.limits[size_t(i)].min);
            EXPECT_EQ(e->maximum(), c.limits[size_t(i)].max);
            EXPECT_EQ(e->increment(), c.limits[size_t(i)].step);
        }
        win->shutDown();
        win.reset();
        sim->stop();
    }
}

TEST_F(Settings, DefaultsForBothFamiliesAndRatings) {
    using O = std::optional<double>;
    struct Case {
        unitsim::Family family;
        int rating;
        std::array<O, 7> values;  // nullopt: left as it was
    };
    const Case cases[] = {
        {unitsim::Family::TQ, 120, {150, 145, 140, 105, 100, 80, 25}},
        {unitsim::Family::TQ, 240, {280, 270, 260, 190, 180, 160, 25}},
        {unitsim::Family::NU, 120, {150, 135, O(), O(), 100, 0, 25}},
        {unitsim::Family::NU, 240, {260, 260, O(), O(), 180, 140, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rating);
        startWindow(c.family, c.rating);
        pressSettings();
        std::array<double, 7> before{};
        for (size_t i = 0; i < 7; ++i) before[i] = editors()[i]->value();
        const size_t sent = sim->commands().size();
        click(win->defaultBtn);
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(editors()[i]->value(), c.values[i].value_or(before[i])) << i;
        EXPECT_EQ(sim->commands().size(), sent);  // nothing goes to the unit
        win->shutDown();
        win.reset();
        sim->stop();
    }
}

TEST_F(Settings, EditorsLimitOneAnotherAndAClampRunsTheNextRule) {
    startWindow(unitsim::Family::TQ);
    pressSettings();
    userSets(win->OVreNumEdit, 150);
    EXPECT_EQ(win->OVrsNumEdit->maximum(), 150);
    // Lowering the shutdown point below the record point clamps the record
    // point, whose own rule then lowers the restore point's maximum.
    userSets(win->OVcoNumEdit, 145);
    EXPECT_EQ(win->OVreNumEdit->maximum(), 145);
    EXPECT_EQ(win->OVreNumEdit->value(), 145);
    EXPECT_EQ(win->OVrsNumEdit->maximum(), 145);
    userSets(win->OVrsNumEdit, 138);
    EXPECT_EQ(win->OVreNumEdit->minimum(), 138);
    userSets(win->UVcoNumEdit, 95);
    EXPECT_EQ(win->UVreNumEdit->minimum(), 95);
    EXPECT_EQ(win->UVrsNumEdit->minimum(), 95);
    // Driven past their ends: clamped, nothing breaks.
    userSets(win->OVcoNumEdit, 1e9);
    EXPECT_EQ(win->OVcoNumEdit->value(), 160);
    win->UVcoNumEdit->stepBy(-1000);
    EXPECT_EQ(win->UVcoNumEdit->value(), 0);
    win->OLreNumEdit->stepBy(1000);
    EXPECT_EQ(win->OLreNumEdit->value(), 40);
}

TEST_F(Settings, SecondFamilyStepRulesSkipValuesTheUnitLacks) {
    using app::Main;
    struct Step { CWNumEdit* Main::*editor; double from; int steps; double to; };
    startWindow(unitsim::Family::NU);
    pressSettings();
    const Step steps[] = {
        {&Main::OVreNumEdit, 150, 1, 160},
        {&Main::OVcoNumEdit, 150, 1, 160}, {&Main::OVcoNumEdit, 160, -1, 150},
        {&Main::UVcoNumEdit, 0, 1, 80}, {&Main::UVcoNumEdit, 80, -1, 0},
    };
    for (const Step& s : steps) {
        CWNumEdit* e = (*win).*s.editor;
        userSets(e, s.from);
        e->stepBy(s.steps);
        EXPECT_EQ(e->value(), s.to) << e->objectName().toStdString() << " from " << s.from;
    }
    // The under-voltage record point never goes below the unit's lowest one.
    EXPECT_EQ(win->UVreNumEdit->minimum(), 80);
}

TEST_F(Settings, ThresholdWriteShowsDoneThenTheRestingCaption) {
    startWindow(unitsim::Family::TQ);
    pressSettings();
    userSets(win->OVcoNumEdit, 150);
    userSets(win->OVreNumEdit, 145);
    click(win->updateLimsBtn);
    EXPECT_EQ(sim->state().ovCutoff, 150);
    EXPECT_EQ(sim->state().ovRecord, 145);
    EXPECT_EQ(win->updateLimsBtn->offText(), entry(31));
    EXPECT_FALSE(win->updateLimsBtn->value());
    for (QWidget* w : group()) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(win->Timer2.isActive());
    ASSERT_TRUE(waitFor([&] { return !win->Timer2.isActive(); }));
    EXPECT_EQ(win->updateLimsBtn->offText(), entry(32));
    EXPECT_TRUE(win->updateLimsBtn->isEnabled());
    EXPECT_TRUE(win->setTimeBtn->isEnabled());
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(Settings, RefusedThresholdWriteShowsFailureNotDone) {
    struct Case { unitsim::Family family; unitsim::Fault fault; };
    const Case cases[] = {
        {unitsim::Family::TQ, {unitsim::FaultKind::NoOk, "s4", 0, -1}},
        {unitsim::Family::NU, {unitsim::FaultKind::WrongEcho, "b", 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.command);
        startWindow(c.family);
        pressSettings();
        userSets(win->UVcoNumEdit, c.family == unitsim::Family::TQ ? 85 : 0);
        userSets(win->UVreNumEdit, c.family == unitsim::Family::TQ ? 95 : 90);
        sim->setFault(c.fault);
        click(win->updateLimsBtn);
        EXPECT_NE(win->updateLimsBtn->offText(), entry(31));
        EXPECT_EQ(win->updateLimsBtn->offText(), entry(32));
        EXPECT_FALSE(win->Timer2.isActive());
        EXPECT_TRUE(communicationErrorShown());
        EXPECT_FALSE(win->unit.connected);
        win->shutDown();
        win.reset();
        sim->stop();
        ui.clear();
    }
}

TEST_F(Settings, ClockSetToThePcTimeGoesOutInUtcAndRunsOn) {
    startWindow(unitsim::Family::TQ, 120, [](unitsim::Config& c) { c.state.clockOffsetSec = -7200; });
    pressSettings();
    EXPECT_TRUE(win->Timer3.isActive());
    click(win->setTimeAutoBtn);
    EXPECT_EQ(win->setTimeAutoBtn->offText(), entry(31));
    // The unit's clock now runs with the PC's UTC clock (half a second ahead).
    EXPECT_LE(std::llabs(sim->state().clockOffsetSec), 2);
    const double now = link::serialDate(link::wallClock().localNow());
    EXPECT_NEAR(win->timeNumEdit->value(), now, 3.0 / 86400);
    EXPECT_TRUE(win->Timer3.isActive());
    ASSERT_TRUE(waitFor([&] { return !win->Timer2.isActive(); }));
    EXPECT_EQ(win->setTimeAutoBtn->offText(), entry(35));

    // Any key or step on the clock editor stops the running clock; the
    // time typed is what setTimeBtn writes.
    const struct { const char* what; std::function<void()> act; } edits[] = {
        {"cursor key", [&] { QTest::keyClick(win->timeNumEdit, Qt::Key_Left); }},
        {"step", [&] { win->timeNumEdit->stepBy(1); }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        win->Timer3.start(1000);
        e.act();
        EXPECT_FALSE(win->Timer3.isActive());
    }
    const double typed = win->timeNumEdit->value() - 1.0;  // a day earlier
    win->timeNumEdit->setValue(typed);
    click(win->setTimeBtn);
    EXPECT_EQ(win->setTimeBtn->offText(), entry(31));
    EXPECT_NEAR(double(sim->state().clockOffsetSec), -86400.0, 10.0);
}

TEST_F(Settings, SwitchesAndUserIdAreWrittenAndReadBack) {
    startWindow(unitsim::Family::TQ);
    pressSettings();
    const bool gnd = sim->state().gndDetect;
    ASSERT_EQ(win->enableGndBtn->value(), gnd);
    click(win->enableGndBtn);
    EXPECT_EQ(sim->state().gndDetect, !gnd);
    EXPECT_EQ(win->enableGndBtn->value(), !gnd);
    EXPECT_TRUE(win->enableGndBtn->isEnabled());
    EXPECT_TRUE(win->updateLimsBtn->isEnabled());

    win->userIDtxt->setText(QStringLiteral("BENCH 7"));
    click(win->updateIDBtn);
    EXPECT_EQ(sim->state().userId, "BENCH 7   ");
    EXPECT_EQ(win->updateIDBtn->offText(), entry(31));
    EXPECT_TRUE(ui.messages().isEmpty());

    // A switch whose read-back never comes: the communication error.
    ASSERT_TRUE(waitFor([&] { return !win->Timer2.isActive(); }));
    sim->setFault({unitsim::FaultKind::Silence, "gg", 0, -1});
    click(win->enableOLcoBtn);
    EXPECT_TRUE(communicationErrorShown());
    EXPECT_FALSE(win->unit.connected);
}

// A button or switch pressed while another talks to the unit is carried out
// when that exchange ends, in the order pressed: none is dropped, and no
// exchange starts inside another.
TEST_F(Settings, ClicksDuringAnExchangeAreCarriedOutInOrderWhenItEnds) {
    startWindow(unitsim::Family::NU, 240);
    win->show();
    pressSettings();
    ASSERT_FALSE(win->YorCTbutton->isHidden());
    ASSERT_TRUE(win->YorCTbutton->isEnabled());
    const bool centerTap = sim->state().centerTap;
    userSets(win->OVcoNumEdit, 290);
    userSets(win->OVreNumEdit, 280);
    sim->clearLog();
    // While the wiring switch's command waits out its pause: the switch
    // flipped back, the thresholds written, then the defaults put in.
    bool ran = false;
    whenInside([&] { return countOf("n") > 0; },
               [&] {
                   queuedClick(win->YorCTbutton);
                   queuedClick(win->updateLimsBtn);
                   queuedClick(win->defaultBtn);
               },
               &ran);
    click(win->YorCTbutton);
    ASSERT_TRUE(ran);
    // The clicks queued meanwhile are made once it has ended, one after the other.
    ASSERT_TRUE(waitFor([&] { return countOf("b") > 0 && !win->link.turns.busy() && !inputfix::inputQueued(); }));

    std::vector<std::string> order;
    for (const auto& c : sim->commands())
        if (c.command == "n" || c.command == "g" || c.command == "a" || c.command == "b")
            order.push_back(c.command + c.args.substr(0, c.command == "n" ? 1 : 0));
    const std::string first = centerTap ? "n1" : "n2", second = centerTap ? "n2" : "n1";
    EXPECT_EQ(order, (std::vector<std::string>{first, "g", second, "g", "a", "b"}));
    EXPECT_EQ(sim->state().centerTap, centerTap);
    EXPECT_EQ(win->YorCTbutton->value(), !centerTap);
    EXPECT_EQ(held(0), 290);  // written before the defaults came in
    EXPECT_EQ(held(1), 280);
    EXPECT_EQ(win->OVcoNumEdit->value(), 260);
    EXPECT_EQ(win->updateLimsBtn->offText(), entry(31));
    EXPECT_TRUE(win->unit.connected);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
}

namespace {

struct Typed {
    const char* what;
    unitsim::Family family;
    int rating;
    int editor;         // 0..6
    const char* typed;
    double settled;     // what the editor shows and the unit then holds
    const char* text;   // the editor's text for it
    std::function<void(unitsim::UnitState&)> unit = {};
};

// Values the unit cannot hold, typed in: the nearest one it can (its
// table's for the second family, the first family's 120 V scale halves to
// even, as the command rounds).
const Typed kTyped[] = {
    {"second 120 V, between two steps", unitsim::Family::NU, 120, 0, "137", 135, "135"},
    {"second 120 V, 155 is no setting", unitsim::Family::NU, 120, 0, "157", 160, "160"},
    {"second 120 V, shutdown off or 80 up", unitsim::Family::NU, 120, 5, "60", 80, "80"},
    {"second 240 V, 120 V column value", unitsim::Family::NU, 240, 5, "80", 140, "140"},
    {"second 240 V, record point", unitsim::Family::NU, 240, 1, "284", 280, "280"},
    {"first 240 V, odd volts", unitsim::Family::TQ, 240, 0, "271", 272, "272"},
    {"first 120 V, a fraction", unitsim::Family::TQ, 120, 4, "92.6", 93, "93"},
    {"first 120 V, overload half", unitsim::Family::TQ, 120, 6, "24.5", 24, "24"},
    // The restore points within the bounds the command puts on them.
    {"first 120 V, under-voltage restore above 110", unitsim::Family::TQ, 120, 3, "113", 110, "110",
     [](unitsim::UnitState& u) { u.uvCutoff = 110; }},
    {"first 120 V, firmware 1.JD1, over-voltage restore below 130", unitsim::Family::TQ, 120, 2, "127", 130, "130",
     [](unitsim::UnitState& u) { u.firmware = "1JD1"; u.ovCutoff = 130; }},
    {"second 120 V, record point between two steps", unitsim::Family::NU, 120, 1, "137", 135, "135"},
    {"first 120 V, overload past a half", unitsim::Family::TQ, 120, 6, "24.6", 25, "25"},
    // Halfway between two of the unit's values: the one the unit holds.
    {"second 240 V, a tie below the value held", unitsim::Family::NU, 240, 1, "285", 290, "290",
     [](unitsim::UnitState& u) { u.nuRecordCode = 0x40; }},
    {"second 240 V, a tie above the value held", unitsim::Family::NU, 240, 1, "285", 280, "280",
     [](unitsim::UnitState& u) { u.nuRecordCode = 0x20; }},
};

} // namespace

TEST_F(Settings, TypedThresholdsSettleOnTheUnitsStepsAndGoOutAsShown) {
    for (const Typed& c : kTyped) {
        SCOPED_TRACE(c.what);
        startWindow(c.family, c.rating, [&](unitsim::Config& cfg) { if (c.unit) c.unit(cfg.state); });
        pressSettings();
        CWNumEdit* e = editors()[size_t(c.editor)];
        types(e, c.typed, true);
        EXPECT_EQ(e->value(), c.settled);
        EXPECT_EQ(shown(e), QLatin1String(c.text));
        click(win->updateLimsBtn);
        EXPECT_EQ(held(c.editor), c.settled);
        EXPECT_EQ(e->value(), c.settled);  // the read-back agrees
        EXPECT_EQ(win->updateLimsBtn->offText(), entry(31));
        EXPECT_TRUE(win->unit.connected);
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
        win->shutDown();
        win.reset();
        sim->stop();
        ui.clear();
    }
}

// Write pressed while a value it cannot send is in an editor (typed and not
// yet ended, or put there without the editor's rules): nothing is sent, a
// message names the value and why, the link stays up with no communication
// error; the value shown then is what a second press sends.
TEST_F(Settings, AThresholdTheUnitCannotTakeIsRefusedAndTheLinkStaysUp) {
    struct Case { Typed t; bool typed; };
    const Case cases[] = {
        {kTyped[0], true},
        {{"second 120 V, set without the editor's rules", unitsim::Family::NU, 120, 0, "137", 137, "137"}, false},
        {kTyped[5], true},
        {kTyped[9], true},
        {kTyped[10], true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t.what);
        startWindow(c.t.family, c.t.rating, [&](unitsim::Config& cfg) { if (c.t.unit) c.t.unit(cfg.state); });
        pressSettings();
        CWNumEdit* e = editors()[size_t(c.t.editor)];
        const double before = held(c.t.editor);
        std::array<QString, 7> othersBefore;
        for (size_t i = 0; i < 7; ++i) othersBefore[i] = shown(editors()[i]);
        if (c.typed) {
            types(e, c.t.typed, false);
        } else {
            e->setEnabled(false);
            e->setValue(QString::fromLatin1(c.t.typed).toDouble());
            e->setEnabled(true);
        }
        sim->clearLog();
        click(win->updateLimsBtn);
        EXPECT_TRUE(sim->commands().empty()) << commandNames().size();
        ASSERT_EQ(ui.messages().size(), 1);
        const QString msg = ui.messages().front();
        EXPECT_TRUE(msg.contains(entry(158 + c.t.editor))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QString::fromLatin1(c.t.typed))) << msg.toStdString();
        EXPECT_FALSE(communicationErrorShown());
        EXPECT_TRUE(win->unit.connected);
        EXPECT_TRUE(win->settingsMode);
        EXPECT_EQ(held(c.t.editor), before);
        // A refused value changes no other box (the second family's greyed
        // restore point included).
        for (size_t i = 0; i < 7; ++i)
            if (int(i) != c.t.editor) EXPECT_EQ(shown(editors()[i]), othersBefore[i]) << "editor " << i;
        EXPECT_EQ(win->updateLimsBtn->offText(), entry(32));
        EXPECT_FALSE(win->updateLimsBtn->value());
        EXPECT_TRUE(win->updateLimsBtn->isEnabled());

        if (c.typed) {
            // What the editor shows now is what goes out.
            EXPECT_EQ(e->value(), c.t.settled);
            ui.clear();
            click(win->updateLimsBtn);
            EXPECT_EQ(held(c.t.editor), c.t.settled);
            EXPECT_EQ(win->updateLimsBtn->offText(), entry(31));
            EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
        }
        win->shutDown();
        win.reset();
        sim->stop();
        ui.clear();
    }
}

namespace {

// The PC's clock held at one winter instant, so that "today's offset" (by
// which a typed time goes to UTC) is the zone's standard one.
struct HeldPcClock {
    link::SystemWallClock clock{std::time_t(1768478400)};  // 2026-01-15 12:00:00 UTC
    HeldPcClock() { link::setWallClock(&clock); }
    ~HeldPcClock() { link::setWallClock(nullptr); }
};

struct ClockCase {
    const char* typed;
    const char* sent;     // the seven clock bytes as hex, or nullptr: refused
    bool exists = false;  // refused: a local time that exists (its UTC does not fit)
    const char* clampedTo = nullptr;  // refused: outside the editor's range, Enter shows this
};

struct ZoneCases {
    const char* zone;
    std::vector<ClockCase> cases;
};

std::string hex(const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        char buf[4];
        std::snprintf(buf, sizeof buf, out.empty() ? "%02x" : " %02x", b);
        out += buf;
    }
    return out;
}

} // namespace

// A clock time typed into the editor goes out in UTC with today's offset as
// the editor shows it. One that does not exist in the PC's zone (the hour
// the clocks skip in spring) is refused as an impossible date is: Enter
// keeps the earlier time, and Set Clock with the text still typed sends
// nothing and says why, naming the zone, the link staying up. The edges of
// the skipped hour and the repeated autumn hour are taken; a time whose UTC
// lies outside the unit's two-digit years is refused too, and so is one
// typed outside the editor's range (Enter shows the nearest it takes).
TEST_F(Settings, TypedClockTimesInBothZonesGoOutAsShownAndTheSkippedHourIsRefused) {
    const ZoneCases zones[] = {
        {"Europe/Berlin",
         {{"03/29/26 02:30:00", nullptr},
          {"03/29/26 02:00:00", nullptr},
          {"03/29/26 01:59:59", "00 59 59 03 29 26 00"},
          {"03/29/26 03:00:00", "02 00 00 03 29 26 00"},
          {"10/25/26 02:30:00", "01 30 00 10 25 26 00"},
          {"01/01/00 00:30:00", nullptr, true},  // 1999 in UTC
          {"01/01/00 01:00:00", "00 00 00 01 01 00 06"},
          // Past the editor's last second, which the unit's clock could keep.
          {"01/01/2100 00:30:00", nullptr, false, "12/31/99 23:59:59"}}},
        {"America/New_York",
         {{"03/08/26 02:30:00", nullptr},
          {"03/08/26 01:59:59", "06 59 59 03 08 26 00"},
          {"03/08/26 03:00:00", "08 00 00 03 08 26 00"},
          {"11/01/26 01:30:00", "06 30 00 11 01 26 00"},
          {"12/31/99 23:30:00", nullptr, true},  // 2100 in UTC
          {"12/31/1999 12:00:00", nullptr, false, "01/01/00 00:00:00"}}},
    };
    const HeldPcClock pc;
    for (const ZoneCases& z : zones) {
        SCOPED_TRACE(z.zone);
        const testfix::ScopedZone zone(z.zone);
        startWindow(unitsim::Family::TQ);
        pressSettings();
        CWNumEdit* e = win->timeNumEdit;
        for (const ClockCase& c : z.cases) {
            SCOPED_TRACE(c.typed);
            ASSERT_TRUE(waitFor([&] { return !win->Timer2.isActive() && win->setTimeBtn->isEnabled(); }));
            QTest::keyClick(e, Qt::Key_End);  // any key stops the running clock
            const QString before = shown(e);
            const double beforeValue = e->value();
            sim->clearLog();
            ui.clear();
            if (!c.sent) {
                types(e, c.typed, true);
                if (c.exists) {
                    EXPECT_EQ(shown(e), QString::fromLatin1(c.typed));
                } else if (c.clampedTo) {
                    // Enter: the editor's nearest time; typed again, Set Clock pressed.
                    EXPECT_EQ(shown(e), QString::fromLatin1(c.clampedTo));
                    types(e, c.typed, false);
                } else {
                    // Enter: the earlier time stays, nothing is sent.
                    EXPECT_EQ(shown(e), before);
                    EXPECT_EQ(e->value(), beforeValue);
                    types(e, c.typed, false);  // and typed again, Set Clock pressed
                }
                click(win->setTimeBtn);
                EXPECT_EQ(countOf("s;"), 0u);
                ASSERT_EQ(ui.messages().size(), 1);
                const QString& said = ui.messages().front();
                EXPECT_TRUE(said.contains(QString::fromLatin1(c.typed))) << said.toStdString();
                // A time the zone skips: the message names the zone.
                EXPECT_EQ(said.contains(QLatin1String(z.zone)), !c.exists && !c.clampedTo) << said.toStdString();
                if (c.clampedTo) EXPECT_TRUE(said.contains(QStringLiteral("outside"))) << said.toStdString();
                EXPECT_FALSE(communicationErrorShown());
                EXPECT_TRUE(win->unit.connected);
                EXPECT_EQ(win->setTimeBtn->offText(), entry(34));
                EXPECT_TRUE(win->setTimeBtn->isEnabled());
                EXPECT_EQ(shown(e), c.exists ? QString::fromLatin1(c.typed)
                                    : c.clampedTo ? QString::fromLatin1(c.clampedTo) : before);
                continue;
            }
            types(e, c.typed, false);
            click(win->setTimeBtn);
            ASSERT_EQ(countOf("s;"), 1u) << ui.messages().join(QStringLiteral(" | ")).toStdString();
            std::string sent;
            for (const auto& cmd : sim->commands())
                if (cmd.command == "s;") sent = cmd.args;
            EXPECT_EQ(hex(sent), c.sent);
            EXPECT_EQ(win->setTimeBtn->offText(), entry(31));
            EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
            // The read-back shows the time sent, run on by the seconds since.
            double typed = 0;
            ASSERT_TRUE(e->valueForText(QString::fromLatin1(c.typed), &typed));
            EXPECT_NEAR(e->value(), typed, 5.0 / 86400) << shown(e).toStdString();
        }
        win->shutDown();
        win.reset();
        sim->stop();
        ui.clear();
    }
}

namespace {

// Text typed as a keyboard gives it: one key event per character, a
// character outside the 16-bit range as its two UTF-16 units at once.
void typeText(QWidget* w, const QString& text) {
    for (char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
}

struct IdCase {
    const char* what;
    const char* typed;  // UTF-8
    const char* shown;  // UTF-8
};

// The user ID editor takes the characters of the unit's code page and at
// most ten of them, counted as characters.
const IdCase kIds[] = {
    {"accented letters and the euro sign", "\u00e9\u00fc\u20ac", "\u00e9\u00fc\u20ac"},
    {"an emoji among them", "\u00e9\u00fc\u20ac\U0001F600x", "\u00e9\u00fc\u20acx"},
    {"a CJK character", "Z\u00fcrich \u4e2d1", "Z\u00fcrich 1"},
    {"the code page's upper half", "\u0160\u0153\u0178\u2122\u2026", "\u0160\u0153\u0178\u2122\u2026"},
    {"ten accented letters", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
     "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
    {"eleven characters", "ABCDEFGHIJK", "ABCDEFGHIJ"},
    {"nine and an emoji", "ABCDEFGHI\U0001F600", "ABCDEFGHI"},
};

} // namespace

TEST_F(Settings, UserIdTakesTheUnitsCodePageAndTenCharactersAndIsWrittenAsShown) {
    for (const unitsim::Family family : {unitsim::Family::TQ, unitsim::Family::NU}) {
        const bool first = family == unitsim::Family::TQ;
        SCOPED_TRACE(first ? "first family" : "second family");
        startWindow(family);
        pressSettings();
        QLineEdit* box = win->userIDtxt;
        for (const IdCase& c : kIds) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(waitFor([&] { return !win->Timer2.isActive() && win->updateIDBtn->isEnabled(); }));
            box->clear();
            typeText(box, QString::fromUtf8(c.typed));
            const QString shownId = QString::fromUtf8(c.shown);
            EXPECT_EQ(box->text(), shownId);
            // A paste of characters the unit lacks is refused whole.
            box->insert(QStringLiteral("\U0001F600"));
            EXPECT_EQ(box->text(), shownId);
            sim->clearLog();
            click(win->updateIDBtn);
            EXPECT_EQ(win->updateIDBtn->offText(), entry(31));
            EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
            if (first) {
                // The bytes the unit received: the code page's, blanks after.
                QByteArray want = core::toCp1252(shownId);
                want += QByteArray(10 - want.size(), ' ');
                EXPECT_EQ(hex(sim->state().userId), hex(want.toStdString()));
                EXPECT_EQ(box->text().trimmed(), shownId);  // the read-back
            } else {
                EXPECT_EQ(countOf("s:"), 0u);  // the second family keeps it here
                EXPECT_EQ(win->unit.userId, shownId);
                EXPECT_TRUE(win->windowTitle().endsWith(shownId)) << win->windowTitle().toStdString();
            }
        }
        win->shutDown();
        win.reset();
        sim->stop();
        ui.clear();
    }
}

namespace {

// Texts with control characters, as a paste brings them: tab, line ends,
// C0 codes, DEL and C1 controls (the five the code page leaves unassigned
// read back as their own C1 control; the others it has no code for).
const struct {
    const char* what;
    QString pasted;
} kControlPastes[] = {
    {"a tab", QStringLiteral("AB\tCD")},
    {"line ends", QStringLiteral("AB\r\nCD")},
    {"a C0 code", QStringLiteral("AB\x01" "CD")},
    {"DEL and escape", QStringLiteral("\x7f\x1bZ")},
    {"C1 controls without a code", QChar(0x80) + QStringLiteral("A") + QChar(0x85) + QStringLiteral("B") + QChar(0x9F)},
    {"C1 controls of the unassigned codes", QStringLiteral("AB") + QChar(0x81) + QChar(0x9D)},
};

} // namespace

// A control character, pasted or typed, is refused by the user ID box like
// any character the unit cannot hold: the box keeps its text and Update ID
// sends that, no control byte.
TEST_F(Settings, UserIdRefusesControlCharactersPastedOrTyped) {
    for (const unitsim::Family family : {unitsim::Family::TQ, unitsim::Family::NU}) {
        const bool first = family == unitsim::Family::TQ;
        SCOPED_TRACE(first ? "first family" : "second family");
        startWindow(family);
        pressSettings();
        QLineEdit* box = win->userIDtxt;
        for (const auto& c : kControlPastes) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(waitFor([&] { return !win->Timer2.isActive() && win->updateIDBtn->isEnabled(); }));
            box->clear();
            typeText(box, QStringLiteral("OK"));
            QGuiApplication::clipboard()->setText(c.pasted);
            ASSERT_EQ(QGuiApplication::clipboard()->text(), c.pasted);
            box->setFocus();
            QTest::keySequence(box, QKeySequence::Paste);
            EXPECT_EQ(box->text(), QStringLiteral("OK"));
            typeText(box, c.pasted);  // typed, only the printable characters stay
            QString printable;
            for (QChar ch : c.pasted)
                if (ch.isPrint()) printable += ch;
            const QString shownId = QStringLiteral("OK") + printable;
            EXPECT_EQ(box->text(), shownId);
            sim->clearLog();
            click(win->updateIDBtn);
            EXPECT_EQ(win->updateIDBtn->offText(), entry(31));
            EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
            if (first) {
                QByteArray want = core::toCp1252(shownId);
                want += QByteArray(10 - want.size(), ' ');
                EXPECT_EQ(hex(sim->state().userId), hex(want.toStdString()));
            } else {
                EXPECT_EQ(countOf("s:"), 0u);
                EXPECT_EQ(win->unit.userId, shownId);
            }
        }
        win->shutDown();
        win.reset();
        sim->stop();
        ui.clear();
    }
}
