// The multimeter view against the simulated unit, through the serial code a
// user runs: what one polling cycle sends and how often, the display rules
// applied live, the failure path, leaving mid-cycle, the clicks that turn
// readings off and on, and the "Clear?" confirmations.
#include "liveunit.h"

#include "app/devicebridge.h"
#include "controls/cwcolor.h"
#include "controls/cwslide.h"
#include "link/deviceview.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include "common/commalocale.h"
#include "common/pcnumber.h"
#include "core/numfmt.h"

using viewtest::entry;
using viewtest::LiveUnit;
using Cmds = std::vector<std::string>;

namespace {

class Multimeter : public LiveUnit {
protected:
    void pressMeter() {
        win->measBtn->setValue(true);
        ASSERT_TRUE(win->meterMode) << ui.messages().join(QStringLiteral(" | ")).toStdString();
    }
    // Waits for `cycles` more complete cycles, judged by the command that ends one.
    bool waitCycles(const std::string& last, size_t cycles) {
        return waitForCommand(last, countOf(last) + cycles);
    }
    // A reply that stops halfway through a cycle, and the unit silent after.
    void stopMidPoll(unitsim::Family family, const unitsim::Fault& fault);
    static uint32_t colour(CWSlide* s) { return controls::toBgr(s->pointer().color()); }

    // The commands from the first `first` after index `from`, up to and with
    // the next `last`.
    Cmds cycleAfter(size_t from, const std::string& first, const std::string& last) const {
        const Cmds all = commandNames();
        Cmds out;
        size_t i = from;
        while (i < all.size() && all[i] != first) ++i;
        for (; i < all.size(); ++i) {
            out.push_back(all[i]);
            if (all[i] == last) break;
        }
        return out;
    }
    // Time from the command at index a to the one at index b, in ms.
    double msBetween(size_t a, size_t b) const {
        const auto c = sim->commands();
        return std::chrono::duration<double, std::milli>(c.at(b).time - c.at(a).time).count();
    }
    static size_t indexOf(const Cmds& all, const std::string& name, size_t from) {
        for (size_t i = from; i < all.size(); ++i)
            if (all[i] == name) return i;
        return all.size();
    }
};

} // namespace

TEST_F(Multimeter, FirstFamilyCycleSendsTheReadingsInOrderEvery200ms) {
    startWindow(unitsim::Family::TQ);
    pressMeter();
    const size_t start = sim->commands().size();
    ASSERT_TRUE(waitCycles("g9", 2));
    const Cmds one = {"g4", "g6", "g8", "g5", "g;", "g:", "g4", "g7",
                      "g>", "g@", "g?", "gA", "gB", "gC", "g_", "g9"};
    EXPECT_EQ(cycleAfter(start, "g4", "g9"), one);
    // The next cycle starts one timer period after the last one ended
    // (coarse timers may fire 5 % early).
    const Cmds all = commandNames();
    const size_t end = indexOf(all, "g9", start);
    const size_t next = indexOf(all, "g4", end);
    ASSERT_LT(next, all.size());
    EXPECT_EQ(cycleAfter(end, "g4", "g9"), one);
    EXPECT_GE(msBetween(end, next), 185.0);
}

TEST_F(Multimeter, SecondFamilyCycleReadsTheImageEveryFifthCycle) {
    startWindow(unitsim::Family::NU);
    pressMeter();
    const size_t start = sim->commands().size();
    // Six cycles: the image, the event age and the outlets on the first and
    // the sixth, fifty line and fifty neutral samples on each.
    ASSERT_TRUE(waitForCommand("+", 3));  // one by the threshold read, two by cycles
    ASSERT_TRUE(waitForCommand("p", 50 * 6));
    const Cmds all = commandNames();
    Cmds first(all.begin() + long(start), all.begin() + long(start) + 103);
    Cmds want = {"+", "t", "s"};
    want.insert(want.end(), 50, "v");
    want.insert(want.end(), 50, "p");
    EXPECT_EQ(first, want);
    size_t images = 0;
    for (size_t i = start; i < all.size(); ++i) images += all[i] == "+";
    EXPECT_EQ(images, 2u);
    // Between two cycles: the timer period.
    const size_t lastP = start + 102;
    ASSERT_EQ(all[lastP + 1], "v");
    EXPECT_GE(msBetween(lastP, lastP + 1), 185.0);
}

TEST_F(Multimeter, ReadingsShowByTheDisplayRules) {
    using link::Meter;
    struct Case {
        const char* what;
        std::function<void(unitsim::UnitState&)> set;
        Meter meter;
        float link::UnitState::*field;
        double reading;
        uint32_t colour;
        const char* label;      // nullptr: not checked
        double scaleMax;        // 0: not checked
    };
    const Case cases[] = {
        {"14.9 A", [](auto& s) { s.amps = 14.9; }, Meter::I, &link::UnitState::iRms, 14.898, link::kGreen, "14.90 A", 0},
        {"15.2 A", [](auto& s) { s.amps = 15.2; }, Meter::I, &link::UnitState::iRms, 15.199, link::kYellow, nullptr, 0},
        {"19.9 A", [](auto& s) { s.amps = 19.9; }, Meter::I, &link::UnitState::iRms, 19.898, link::kYellow, nullptr, 0},
        {"20.2 A", [](auto& s) { s.amps = 20.2; }, Meter::I, &link::UnitState::iRms, 20.199, link::kRed, nullptr, 0},
        {"5 A", [](auto& s) { s.amps = 5; }, Meter::I, &link::UnitState::iRms, 5.0, link::kGreen, "5.000 A", 0},
        {"54 Hz", [](auto& s) { s.frequency = 54; }, Meter::F, &link::UnitState::lineFrequency, 54.0, link::kRed, "54.00 Hz", 65},
        {"50.2 Hz", [](auto& s) { s.frequency = 50.2; }, Meter::F, &link::UnitState::lineFrequency, 50.2, link::kGreen, "50.20 Hz", 55},
        {"NG 25 V", [](auto& s) { s.neutralGroundVolts = 25; }, Meter::Vng, &link::UnitState::vngRms, 25.0, link::kRed, "25.000 V", 280},
        {"NG 4 V", [](auto& s) { s.neutralGroundVolts = 4; }, Meter::Vng, &link::UnitState::vngRms, 4.0, link::kYellow, "4.000 V", 10},
        {"142 V", [](auto& s) { s.lineVolts = 142; }, Meter::Vln, &link::UnitState::vlnRms, 142.0, link::kRed, "142.00 V", 0},
        {"140 V", [](auto& s) { s.lineVolts = 140; }, Meter::Vln, &link::UnitState::vlnRms, 140.0, link::kYellow, nullptr, 0},
        {"120 V", [](auto& s) { s.lineVolts = 120; }, Meter::Vln, &link::UnitState::vlnRms, 120.0, link::kGreen, "120.00 V", 0},
    };
    startWindow(unitsim::Family::TQ);
    pressMeter();
    app::DeviceBridge& bridge = win->deviceView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->update(c.set);
        ASSERT_TRUE(waitFor([&] { return std::abs(win->unit.*c.field - c.reading) < 0.002; }))
            << ui.messages().join(QStringLiteral(" | ")).toStdString();
        CWSlide* s = bridge.meterSlide(c.meter);
        EXPECT_EQ(colour(s), c.colour);
        // The needle, within its step and on the scale.
        EXPECT_NEAR(s->value(), std::clamp(c.reading, s->axis().minimum(), s->axis().maximum()), 0.5);
        if (c.label) EXPECT_EQ(bridge.meterLabel(c.meter)->text(), testfix::pcNumber(c.label));
        if (c.scaleMax > 0) EXPECT_EQ(s->axis().maximum(), c.scaleMax);
    }
    EXPECT_EQ(win->fSlide->axis().minimum(), 45);  // 50.2 Hz: a 50 Hz scale
    EXPECT_EQ(win->VngSlide->axis().majorTicks(), 1);
}

TEST_F(Multimeter, SecondFamilyNeutralGroundBelowThreeVolts) {
    startWindow(unitsim::Family::NU);
    sim->update([](auto& s) { s.neutralGroundVolts = 1; });
    pressMeter();
    ASSERT_TRUE(waitForCommand("p", 50));
    ASSERT_TRUE(waitFor([&] { return win->VngLbl->text() == QStringLiteral("0-3 V"); }, 5000)) << win->VngLbl->text().toStdString();
    EXPECT_EQ(colour(win->VngSlide), link::kGreen);
}

void Multimeter::stopMidPoll(unitsim::Family family, const unitsim::Fault& fault) {
    startWindow(family);
    sim->setFault(fault);
    pressMeter();
    ASSERT_TRUE(waitFor([&] { return communicationErrorShown(); }, 60000));
    EXPECT_FALSE(win->meterMode);
    EXPECT_FALSE(win->measBtn->value());
    EXPECT_FALSE(win->measurementTimer.isActive());
    EXPECT_FALSE(win->unit.connected);
    EXPECT_FALSE(win->link.Timer1.isActive());
}

TEST_F(Multimeter, FirstFamilyReplyThatStopsMidPollEndsInTheCommunicationError) {
    stopMidPoll(unitsim::Family::TQ, {unitsim::FaultKind::DropLine, "g8", 0, -1});
}

TEST_F(Multimeter, SecondFamilyReplyThatStopsMidPollEndsInTheCommunicationError) {
    // The threshold read passes; the first cycle's image read stops halfway.
    stopMidPoll(unitsim::Family::NU, {unitsim::FaultKind::DropLine, "+", 1, -1});
}

TEST_F(Multimeter, OddRepliesAndAResizeMidCycleAreRiddenOut) {
    startWindow(unitsim::Family::TQ);
    pressMeter();
    ASSERT_TRUE(waitCycles("g9", 1));
    // One short and one wrong reply: their cycle fails, the next try works.
    sim->setFault({unitsim::FaultKind::ShortReply, "g6", 0, 1});
    ASSERT_TRUE(waitCycles("g9", 2));
    sim->setFault({unitsim::FaultKind::WrongReply, "g:", 0, 1});
    ASSERT_TRUE(waitCycles("g9", 2));
    // The window resized while a cycle waits for its replies.
    sim->setShaping([] { unitsim::Shaping s; s.delayMs = 30; return s; }());
    QTimer::singleShot(40, win.get(), [this] { win->resize(900, 700); });
    QTimer::singleShot(90, win.get(), [this] { win->resize(1300, 900); });
    ASSERT_TRUE(waitCycles("g9", 2));
    EXPECT_TRUE(win->meterMode);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(Multimeter, LeavingMidCycleStopsTheTimerBeforeTheNextTick) {
    startWindow(unitsim::Family::TQ);
    pressMeter();
    ASSERT_TRUE(waitCycles("g9", 1));
    // The outlets view is chosen while a cycle waits for a reply.
    sim->setShaping([] { unitsim::Shaping s; s.delayMs = 20; return s; }());
    const size_t before = countOf("g8");
    ASSERT_TRUE(waitFor([&] { return countOf("g8") > before; }));
    win->outletsBtn->setValue(true);
    EXPECT_FALSE(win->measurementTimer.isActive());
    const size_t g4 = countOf("g4");
    ASSERT_TRUE(waitForCommand("gQ", 2));
    EXPECT_FALSE(win->measurementTimer.isActive());
    EXPECT_FALSE(win->meterMode);
    EXPECT_LE(countOf("g4"), g4 + 1);  // at most the rest of the cycle under way
    EXPECT_TRUE(win->unit.connected);

    // Chosen from inside a cycle's own exchange.
    win->measBtn->setValue(true);
    ASSERT_TRUE(waitCycles("g9", 1));
    QTimer::singleShot(30, win.get(), [this] { win->outletsBtn->setValue(true); });
    ASSERT_TRUE(waitFor([&] { return win->outletsMode; }));
    const size_t g9 = countOf("g9");
    ASSERT_TRUE(waitForCommand("gQ", countOf("gQ") + 2));
    EXPECT_FALSE(win->measurementTimer.isActive());
    EXPECT_LE(countOf("g9"), g9 + 1);
}

TEST_F(Multimeter, ClicksTurnReadingsCountsAndEnergyOffAndOn) {
    startWindow(unitsim::Family::TQ);
    pressMeter();
    ASSERT_TRUE(waitCycles("g9", 1));

    // A meter: grey, its unit alone, not polled; on again, its value again.
    click(win->ISlide);
    EXPECT_EQ(win->ISlide->pointer().readoutOn(), 0);
    EXPECT_EQ(controls::toBgr(win->ISlide->slideColor()), 0xC0C0C0u);
    EXPECT_EQ(win->Ilbl->text(), QStringLiteral("A"));
    // The counts and the energy too.
    click(win->recSlide);
    EXPECT_TRUE(win->SGrecTxt->isHidden());
    EXPECT_TRUE(win->PDlbl7->isHidden());
    EXPECT_TRUE(win->clrCountBtn->isHidden());
    EXPECT_FALSE(win->clrCountBtn->isEnabled());
    click(win->EUtxt);
    EXPECT_TRUE(win->EUlbl->isHidden());
    EXPECT_TRUE(win->EnCostLbl->isHidden());
    EXPECT_TRUE(win->clrEUbtn->isHidden());
    EXPECT_EQ(win->EUtxt->palette().color(QPalette::Text), QColor(Qt::white));

    ASSERT_TRUE(waitCycles("g7", 1));  // a cycle that began after the clicks
    const size_t g6 = countOf("g6"), counts = countOf("gC"), energy = countOf("g9");
    ASSERT_TRUE(waitCycles("g7", 2));
    EXPECT_EQ(countOf("g6"), g6);
    EXPECT_EQ(countOf("gC"), counts);
    EXPECT_EQ(countOf("g9"), energy);
    EXPECT_EQ(win->Ilbl->text(), QStringLiteral("A"));

    click(win->ISlide);
    click(win->recSlide);
    click(win->EUtxt);
    EXPECT_EQ(controls::toBgr(win->ISlide->slideColor()), 0x836D6Du);
    EXPECT_FALSE(win->OLrecTxt->isHidden());  // firmware 1.KD1 counts overloads
    EXPECT_FALSE(win->clrCountBtn->isHidden());
    EXPECT_TRUE(win->clrCountBtn->isEnabled());
    EXPECT_FALSE(win->EUlbl->isHidden());
    EXPECT_TRUE(win->clrEUbtn->isEnabled());
    ASSERT_TRUE(waitCycles("g9", 1));
    EXPECT_TRUE(win->Ilbl->text().endsWith(QStringLiteral(" A")));
    EXPECT_GT(countOf("g6"), g6);
}

// A user whose numbers have a decimal comma sees the rate box's starting
// rate with a comma too, and a rate typed with a comma or a point is read
// whole: 12.5 kWh at 0.17, then at 0.25 and 0.5 a kWh.
TEST_F(Multimeter, EnergyRateShowsAndReadsInTheUsersLocale) {
    testfix::CommaCLocale cLibrary;  // the C library as a German user's, where it can be set up
    const core::NumLocale before = core::numLocale();
    core::setNumLocale(core::NumLocale::comma());
    struct Restore {
        core::NumLocale loc;
        ~Restore() { core::setNumLocale(loc); }
    } restore{before};

    startWindow(unitsim::Family::TQ);
    EXPECT_EQ(win->EnRateTxt->text(), QStringLiteral("0,17"));
    pressMeter();
    const auto costIs = [&](const char* cost) {
        return waitFor([&] { return win->EnCostLbl->text().endsWith(QLatin1Char(' ') + QLatin1String(cost)); });
    };
    EXPECT_TRUE(costIs("2,125")) << win->EnCostLbl->text().toStdString();
    for (const auto& [typed, cost] : {std::pair{"0,25", "3,125"}, std::pair{"0.5", "6,25"}}) {
        win->EnRateTxt->selectAll();
        QTest::keyClicks(win->EnRateTxt, QLatin1String(typed));
        ASSERT_EQ(win->EnRateTxt->text(), QLatin1String(typed));
        EXPECT_TRUE(costIs(cost)) << typed << ": " << win->EnCostLbl->text().toStdString();
    }
}

TEST_F(Multimeter, SecondFamilyCountsComeBackWithoutTheCountsItLacks) {
    startWindow(unitsim::Family::NU);
    pressMeter();
    for (int i = 0; i < 2; ++i) click(win->recSlide);
    EXPECT_FALSE(win->SGrecTxt->isHidden());
    EXPECT_FALSE(win->POrecTxt->isHidden());
    for (QWidget* w : std::initializer_list<QWidget*>{win->OVcorecTxt, win->UVcorecTxt, win->OLrecTxt,
                                                     win->PDlbl2, win->PDlbl5, win->PDlbl7})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
}

TEST_F(Multimeter, ClearAsksAndSendsTheCommandOnlyAfterYes) {
    startWindow(unitsim::Family::TQ);
    sim->update([](auto& s) { s.surgeCount = 7; s.energyKwh = 12.5; });
    pressMeter();
    ASSERT_TRUE(waitFor([&] { return win->SGrecTxt->text() == QStringLiteral("7"); }));

    // No: nothing is sent and the button stays enabled.
    click(win->clrCountBtn);
    ASSERT_EQ(ui.callsOf(platform::ScriptedUi::Kind::YesNo).size(), 1);
    EXPECT_EQ(ui.callsOf(platform::ScriptedUi::Kind::YesNo).first().text, QStringLiteral("Clear?"));
    EXPECT_TRUE(win->clrCountBtn->isEnabled());
    ASSERT_TRUE(waitCycles("g9", 2));
    EXPECT_EQ(countOf("s="), 0u);

    // Yes: the next cycle clears and enables the button again.
    struct Case { CWButton* button; const char* command; };
    const Case cases[] = {{win->clrCountBtn, "s="}, {win->clrEUbtn, "s?"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ui.yesNoAnswers.push_back(true);
        click(c.button);
        EXPECT_FALSE(c.button->isEnabled());
        ASSERT_TRUE(waitForCommand(c.command));
        ASSERT_TRUE(waitFor([&] { return c.button->isEnabled(); }));
        EXPECT_EQ(countOf(c.command), 1u);
    }
    EXPECT_EQ(sim->state().surgeCount, 0u);
    EXPECT_EQ(sim->state().energyKwh, 0.0);
    ASSERT_TRUE(waitCycles("g9", 1));
    EXPECT_EQ(win->SGrecTxt->text(), QStringLiteral("0"));
    EXPECT_EQ(win->EUtxt->text(), testfix::pcNumber("0.0000"));
}

// Clicks that land in the middle of a cycle are carried out, none dropped:
// a reading turned off stays off, and a clear confirmed mid-cycle is sent
// once with its button enabled again afterwards.
TEST_F(Multimeter, ClicksDuringACycleAreCarriedOut) {
    startWindow(unitsim::Family::TQ);
    win->show();
    sim->update([](auto& s) { s.surgeCount = 7; });
    pressMeter();
    ASSERT_TRUE(waitFor([&] { return win->SGrecTxt->text() == QStringLiteral("7"); }));
    unitsim::Shaping slow = sim->shaping();
    slow.delayMs = 60;  // the cycle waits on each reading
    sim->setShaping(slow);
    ui.yesNoAnswers.push_back(true);
    const size_t currents = countOf("g6");
    bool ran = false;
    whenInside([&] { return countOf("g6") > currents && !win->measurementTimer.isActive(); },
               [&] {
                   queuedClick(win->ISlide);
                   queuedClick(win->clrCountBtn);
               },
               &ran);
    ASSERT_TRUE(waitFor([&] { return ran; }));
    ASSERT_TRUE(waitForCommand("s="));
    ASSERT_TRUE(waitCycles("g9", 2));
    EXPECT_EQ(countOf("s="), 1u);
    EXPECT_EQ(sim->state().surgeCount, 0u);
    EXPECT_TRUE(win->clrCountBtn->isEnabled());
    EXPECT_EQ(win->ISlide->pointer().readoutOn(), 0);
    EXPECT_EQ(win->Ilbl->text(), QStringLiteral("A"));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
}

// A meter clicked off in the middle of a cycle, after its reading: the
// cycle's readings are put on the meters when it ends, and the meter keeps
// the bare unit its click gave it rather than the reading it had taken.
TEST_F(Multimeter, AMeterSwitchedOffMidCycleKeepsItsUnitWhenTheCycleEnds) {
    startWindow(unitsim::Family::TQ);
    win->show();
    pressMeter();
    ASSERT_TRUE(waitCycles("g9", 1));
    unitsim::Shaping slow = sim->shaping();
    slow.delayMs = 30;  // the cycle waits on each reading
    sim->setShaping(slow);
    // A current the meter has not shown yet, read in the cycle of the click.
    sim->update([](auto& s) { s.amps = 3.25; });
    const size_t currents = countOf("g6");
    bool ran = false;
    whenInside([&] { return countOf("g6") > currents && !win->measurementTimer.isActive(); },
               [&] { queuedClick(win->ISlide); }, &ran);
    ASSERT_TRUE(waitFor([&] { return ran; }));
    // The cycle ends (its timer runs again) and the next has not begun.
    ASSERT_TRUE(waitFor([&] { return win->measurementTimer.isActive(); }));
    EXPECT_EQ(win->ISlide->pointer().readoutOn(), 0);
    EXPECT_EQ(win->Ilbl->text(), QStringLiteral("A"));
    EXPECT_NE(win->VlnLbl->text(), QStringLiteral("V"));
}

namespace {

// Pixels of a colour in a control's picture.
int pixelsOf(QWidget* w, const QColor& colour) {
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == colour;
    return n;
}

} // namespace

// However small the window (fonts keep their size), every slide still draws
// its reading: the line-voltage bar, the event mix and the chart's interval
// slide. The sizes: 11 % below the design height, a small window, and the
// first size on a 1280 x 800 desktop at twice the scale.
TEST_F(Multimeter, EverySlideDrawsItsReadingInASmallerWindow) {
    startWindow(unitsim::Family::TQ);
    win->show();
    pressMeter();
    ASSERT_TRUE(waitCycles("gC", 1));
    const QColor green(0, 255, 0), surge = controls::fromBgr(0x0000FFFF);
    const QColor intervalPointer = win->chartIntervalSlide->pointer().color();
    for (const QSize size : {QSize(659, 420), QSize(500, 360), QSize(490, 352)}) {
        SCOPED_TRACE(size.width());
        win->resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(win->inner()->size(), size);
        ASSERT_EQ(colour(win->VlnSlide), 0x00FF00u);
        // A bar of the reading's length: a third of the scale at 120 V.
        const int bar = pixelsOf(win->VlnSlide, green);
        EXPECT_GT(bar, win->VlnSlide->width() / 4 * 3) << win->VlnSlide->height();
        EXPECT_GT(pixelsOf(win->recSlide, surge), 20) << win->recSlide->width();
    }
    win->ChartBtn->setValue(true);
    ASSERT_TRUE(win->chartMode);
    for (const QSize size : {QSize(659, 420), QSize(500, 360), QSize(490, 352)}) {
        SCOPED_TRACE(size.width());
        win->resize(size);
        QCoreApplication::processEvents();
        EXPECT_GT(pixelsOf(win->chartIntervalSlide, intervalPointer), 3) << win->chartIntervalSlide->height();
    }
}
