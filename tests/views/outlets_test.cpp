// The outlets view against the simulated unit, through the serial code a
// user runs: the poll and its period, the two-press confirmations, the right
// click that re-reads, a power cycle that comes back, faults and failures.
#include "liveunit.h"

using viewtest::entry;
using viewtest::LiveUnit;

namespace {

class Outlets : public LiveUnit {
protected:
    void pressOutlets() {
        win->outletsBtn->setValue(true);
        ASSERT_TRUE(win->outletsMode) << ui.messages().join(QStringLiteral(" | ")).toStdString();
        ASSERT_TRUE(waitForCommand(poll()));
    }
    bool first() const { return sim->family() == unitsim::Family::TQ; }
    std::string poll() const { return first() ? "gQ" : "s"; }
    std::string offCommand() const { return first() ? "s1" : "o"; }
    std::string onCommand() const { return first() ? "s2" : "O"; }
    std::string cycleCommand() const { return first() ? "s3" : "c"; }
    // Waits until the buttons show what the next poll read.
    bool waitPoll() { return waitForCommand(poll(), countOf(poll()) + 1) && waitFor([&] { return !busy(); }); }
    bool busy() const { return !win->outletTimer.isActive(); }

    void forBothFamilies(const std::function<void()>& body) {
        for (unitsim::Family f : {unitsim::Family::TQ, unitsim::Family::NU}) {
            SCOPED_TRACE(f == unitsim::Family::TQ ? "first family" : "second family");
            startWindow(f, 120, [](unitsim::Config& c) { c.state.cycleMs = 1500; });
            pressOutlets();
            body();
            win->shutDown();
            win.reset();
            sim->stop();
            ui.clear();
        }
    }
};

} // namespace

TEST_F(Outlets, PollReadsTheStateOnceASecond) {
    forBothFamilies([&] {
        const size_t start = sim->commands().size();
        ASSERT_TRUE(waitForCommand(poll(), countOf(poll()) + 2));
        const auto cmds = sim->commands();
        std::vector<size_t> polls;
        for (size_t i = start; i < cmds.size(); ++i) {
            EXPECT_EQ(cmds[i].command, poll());
            if (cmds[i].command == poll()) polls.push_back(i);
        }
        ASSERT_GE(polls.size(), 2u);
        const double gap = std::chrono::duration<double, std::milli>(cmds[polls[1]].time - cmds[polls[0]].time).count();
        // Coarse timers may fire 5 % early, and the unit stamps a command when
        // its thread gets to it (late on a busy machine, which shortens a gap).
        EXPECT_GE(gap, 900.0);
        EXPECT_TRUE(win->oOnBtn->value());
        EXPECT_EQ(win->oOnBtn->onText(), entry(26));
        EXPECT_EQ(win->oCycBtn->offText(), entry(28));
    });
}

TEST_F(Outlets, OffAndPowerCycleTakeTwoPressesAndARightClickCancels) {
    forBothFamilies([&] {
        // One press: the confirmation text, the state read, nothing sent.
        click(win->oOnBtn);
        EXPECT_TRUE(win->oOnBtn->value());
        EXPECT_EQ(win->oOnBtn->onText(), entry(27));
        ASSERT_TRUE(waitPoll());
        EXPECT_EQ(win->oOnBtn->onText(), entry(27));  // polls keep it
        EXPECT_EQ(countOf(offCommand()), 0u);
        // A right click re-reads and puts the resting text back.
        const size_t reads = countOf(poll());
        click(win->oOnBtn, Qt::RightButton);
        EXPECT_GT(countOf(poll()), reads);
        EXPECT_EQ(win->oOnBtn->onText(), entry(26));
        EXPECT_EQ(countOf(offCommand()), 0u);
        EXPECT_EQ(sim->state().outlets, unitsim::Outlets::On);

        // The cycle button's first press cancels a pending switch-off.
        click(win->oOnBtn);
        ASSERT_EQ(win->oOnBtn->onText(), entry(27));
        ASSERT_TRUE(waitPoll());
        click(win->oCycBtn);
        EXPECT_EQ(win->oCycBtn->offText(), entry(29));
        EXPECT_EQ(win->oOnBtn->onText(), entry(26));
        EXPECT_EQ(countOf(cycleCommand()), 0u);
        ASSERT_TRUE(waitPoll());
        // Its second press starts the cycle; the outlets come back on.
        click(win->oCycBtn);
        ASSERT_TRUE(waitForCommand(cycleCommand()));
        ASSERT_TRUE(waitFor([&] { return win->oCycBtn->onText() == entry(73); }));
        EXPECT_TRUE(win->oCycBtn->value());
        EXPECT_FALSE(win->oCycBtn->isEnabled());
        EXPECT_FALSE(win->oOnBtn->isEnabled());
        click(win->oOnBtn);  // disabled during the cycle: nothing happens
        EXPECT_EQ(countOf(offCommand()), 0u);
        ASSERT_TRUE(waitFor([&] { return win->oOnBtn->value() && win->oOnBtn->isEnabled(); }));
        EXPECT_EQ(win->oOnBtn->onText(), entry(26));
        EXPECT_EQ(win->oCycBtn->offText(), entry(28));

        // Two presses switch off; one press switches on again.
        click(win->oOnBtn);
        ASSERT_TRUE(waitPoll());
        click(win->oOnBtn);
        ASSERT_TRUE(waitForCommand(offCommand()));
        ASSERT_TRUE(waitFor([&] { return !win->oOnBtn->value() && win->oOnBtn->isEnabled(); }));
        EXPECT_EQ(sim->state().outlets, unitsim::Outlets::Off);
        EXPECT_EQ(win->oOnBtn->offText(), entry(72));
        click(win->oOnBtn);  // no confirmation to switch on
        ASSERT_TRUE(waitForCommand(onCommand()));
        ASSERT_TRUE(waitFor([&] { return win->oOnBtn->value() && win->oOnBtn->onText() == entry(26); }));
        EXPECT_EQ(sim->state().outlets, unitsim::Outlets::On);
        EXPECT_EQ(countOf(onCommand()), 1u);
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
    });
}

TEST_F(Outlets, FaultDisablesBothButtons) {
    startWindow(unitsim::Family::TQ);
    sim->update([](auto& s) { s.outlets = unitsim::Outlets::FaultG; });
    pressOutlets();
    ASSERT_TRUE(waitPoll());
    EXPECT_TRUE(win->oFltBtn->value());
    EXPECT_EQ(win->oFltBtn->onText(), entry(74));
    EXPECT_FALSE(win->oOnBtn->isEnabled());
    EXPECT_FALSE(win->oCycBtn->isEnabled());
    click(win->oOnBtn);
    click(win->oCycBtn);
    EXPECT_EQ(countOf("s1") + countOf("s2") + countOf("s3"), 0u);
}

TEST_F(Outlets, CycleReleaseOnAButtonAPollResetReadsAgainAndPollsOn) {
    startWindow(unitsim::Family::TQ);
    pressOutlets();
    ASSERT_FALSE(win->oCycBtn->value());
    const size_t reads = countOf("gQ");
    emit win->oCycBtn->mouseUp(1, 0, 1, 1);  // its press was undone by a poll
    EXPECT_GT(countOf("gQ"), reads);
    EXPECT_EQ(countOf("s3"), 0u);
    EXPECT_TRUE(win->outletTimer.isActive());
    EXPECT_TRUE(win->oOnBtn->isEnabled());
}

TEST_F(Outlets, AFailedReadEndsThePollWithTheCommunicationError) {
    struct Case { const char* what; std::function<void()> act; };
    const Case cases[] = {
        {"poll", [] {}},
        {"read after a first press", [this] { click(win->oOnBtn); }},
        {"short reply to the right click's read", [this] { click(win->oCycBtn, Qt::RightButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startWindow(unitsim::Family::TQ);
        pressOutlets();
        sim->setFault({std::string(c.what).rfind("short", 0) == 0 ? unitsim::FaultKind::ShortReply
                                                                 : unitsim::FaultKind::Silence,
                       "gQ", 0, -1});
        c.act();
        ASSERT_TRUE(waitFor([&] { return communicationErrorShown(); }));
        EXPECT_FALSE(win->outletsMode);
        EXPECT_FALSE(win->outletsBtn->value());
        EXPECT_FALSE(win->outletTimer.isActive());
        EXPECT_FALSE(win->unit.connected);
        win->shutDown();
        win.reset();
        sim->stop();
        ui.clear();
    }
}

// Clicks that land while a poll waits for the unit are carried out when the
// poll ends, in the order they came, never dropped: a lost cancel would leave
// the switch-off armed for the next left click. The clicks go into the
// window system's queue, as a person's do.
TEST_F(Outlets, ClicksDuringAPollAreCarriedOutInOrderWhenItEnds) {
    forBothFamilies([&] {
        win->show();
        // Late replies (well inside the poll's watchdog) keep the poll waiting.
        unitsim::Shaping slow = sim->shaping();
        slow.delayMs = first() ? 80 : 150;
        sim->setShaping(slow);
        using Clicks = std::vector<std::pair<CWButton*, Qt::MouseButton>>;
        const auto duringPoll = [&](const Clicks& clicks) {
            const size_t polls = countOf(poll());
            bool ran = false;
            whenInside([&] { return countOf(poll()) > polls && !win->outletTimer.isActive(); },
                       [&] { for (const auto& [b, mouse] : clicks) queuedClick(b, mouse); }, &ran);
            return waitFor([&] { return ran && win->outletTimer.isActive(); });
        };
        const auto L = Qt::LeftButton, R = Qt::RightButton;

        ASSERT_TRUE(duringPoll({{win->oOnBtn, L}}));
        EXPECT_EQ(win->oOnBtn->onText(), entry(27));
        EXPECT_TRUE(win->oOnBtn->value());
        ASSERT_TRUE(duringPoll({{win->oOnBtn, R}}));
        EXPECT_EQ(win->oOnBtn->onText(), entry(26));
        EXPECT_TRUE(win->oOnBtn->value());

        // In their order: the switch-off armed, then cancelled by the cycle
        // button's first press (the other order would leave it armed).
        ASSERT_TRUE(duringPoll({{win->oOnBtn, L}, {win->oCycBtn, L}}));
        EXPECT_EQ(win->oOnBtn->onText(), entry(26));
        EXPECT_EQ(win->oCycBtn->offText(), entry(29));
        EXPECT_FALSE(win->oCycBtn->value());

        // Cycle cancelled, switch-off armed and confirmed, all in one poll.
        ASSERT_TRUE(duringPoll({{win->oCycBtn, R}, {win->oOnBtn, L}, {win->oOnBtn, L}}));
        ASSERT_TRUE(waitFor([&] { return sim->state().outlets == unitsim::Outlets::Off; }));
        EXPECT_EQ(countOf(offCommand()), first() ? 1u : 2u);  // the second family sends "o" twice
        EXPECT_EQ(countOf(cycleCommand()), 0u);
        EXPECT_EQ(countOf(onCommand()), 0u);
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
    });
}
