// The unit hangs up (the cable pulled, the unit switched off) while a view
// talks to it: every view's loop ends at once with one communication error
// that names the device, the link is closed, and nothing spins on the dead
// line until a watchdog gives up. Through the window and the simulated unit.
#include "liveunit.h"

#include "link/modcomm.h"
#include "views/scope.h"

#include <QTimer>

using viewtest::entry;
using viewtest::LiveUnit;

namespace {

// Window event passes (a read, a write, a pause) run while the line was
// known to be gone: a loop that went on reading the dead line counts them.
int passesAfterLoss = 0;
void countingPump() {
    if (link::commReadFailed(1)) ++passesAfterLoss;
    QCoreApplication::processEvents();
}

class HangUp : public LiveUnit {
protected:
    void SetUp() override {
        LiveUnit::SetUp();
        passesAfterLoss = 0;
        link::setCommEventPump(&countingPump);
    }
    void TearDown() override {
        link::setCommEventPump(nullptr);
        LiveUnit::TearDown();
    }
    QString hungUp() const {
        return QString::fromStdString(sim->slavePath()) +
               QStringLiteral(" hung up: the cable was pulled or the unit lost power.");
    }
};

} // namespace

TEST_F(HangUp, EveryViewsLoopEndsAtOnceWithOneNamedError) {
    using F = unitsim::FaultKind;
    struct Case {
        const char* what;
        unitsim::Family family;
        unitsim::Fault fault;             // the unit hangs up on this command
        CWButton* app::Main::*view;       // the view's button, pressed
        CWButton* app::Main::*button;     // then this one clicked (or none)
        std::vector<int> before;          // the view's own messages before entry 46
    };
    const Case cases[] = {
        {"meter", unitsim::Family::TQ, {F::HangUp, "g6", 1}, &app::Main::measBtn, nullptr, {}},
        {"meter, second family", unitsim::Family::NU, {F::HangUp, "v", 20}, &app::Main::measBtn, nullptr, {}},
        {"chart", unitsim::Family::TQ, {F::HangUp, "g6", 1}, &app::Main::ChartBtn, nullptr, {}},
        {"scope", unitsim::Family::TQ, {F::HangUp, "gS", 1}, &app::Main::ScopeBtn, nullptr, {}},
        {"outlets", unitsim::Family::TQ, {F::HangUp, "gQ", 1}, &app::Main::outletsBtn, nullptr, {}},
        {"settings, an OK awaited", unitsim::Family::TQ, {F::HangUp, "sB"}, &app::Main::setupBtn,
         &app::Main::updateLimsBtn, {}},
        {"settings, an echo awaited", unitsim::Family::NU, {F::HangUp, "a"}, &app::Main::setupBtn,
         &app::Main::updateLimsBtn, {}},
        {"event log download", unitsim::Family::TQ, {F::HangUp, "gE"}, &app::Main::dataBtn,
         &app::Main::tsDataBtn, {}},
        {"history download", unitsim::Family::TQ, {F::HangUp, "gD"}, &app::Main::dataBtn,
         &app::Main::histDataBtn, {}},
        {"chart memory download", unitsim::Family::TQ, {F::HangUp, "g`"}, &app::Main::dataBtn,
         &app::Main::cmDataBtn, {}},
        {"memory image download", unitsim::Family::NU, {F::HangUp, "+"}, &app::Main::dataBtn,
         &app::Main::tsDataBtn, {}},
        {"connect", unitsim::Family::TQ, {F::HangUp, "gN"}, &app::Main::measBtn, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startWindow(c.family));
        app::Main& m = *win;
        sim->setFault(c.fault);
        passesAfterLoss = 0;
        (m.*c.view)->setValue(true);
        if (c.button && m.unit.connected) {
            (m.*c.button)->setValue(true);
            (m.*c.button)->setValue(false);
        }
        ASSERT_TRUE(waitFor([&] { return communicationErrorShown() || ui.messages().size() > c.before.size(); }))
            << "no error shown";
        // Whatever the loops still had queued runs, and shows nothing more.
        QCoreApplication::processEvents();

        const QStringList shown = ui.messages();
        ASSERT_EQ(shown.size(), int(c.before.size()) + 1) << shown.join(QStringLiteral(" | ")).toStdString();
        for (size_t i = 0; i < c.before.size(); ++i) EXPECT_EQ(shown[int(i)], entry(c.before[i]));
        const QString error = shown.last();
        EXPECT_TRUE(error.startsWith(entry(46) + QStringLiteral("\n\nCOM Error: Error (5): "))) << error;
        EXPECT_TRUE(error.endsWith(QStringLiteral(" - Input/output error: ") + hungUp())) << error;

        // The link is closed and every loop has ended.
        EXPECT_FALSE(link::commIsOpen(1));
        EXPECT_FALSE(m.unit.connected);
        for (CWButton* b : {m.measBtn, m.ChartBtn, m.ScopeBtn, m.outletsBtn, m.setupBtn, m.dataBtn})
            EXPECT_FALSE(b->value()) << b->objectName().toStdString();
        EXPECT_FALSE(m.link.Timer1.isActive());
        EXPECT_FALSE(m.measurementTimer.isActive());
        EXPECT_FALSE(m.outletTimer.isActive());
        EXPECT_FALSE(m.scopeRunningFlag);
        EXPECT_FALSE(m.scope().loopRunning());
        // A few passes at most: no loop read the dead line over and over.
        EXPECT_LE(passesAfterLoss, 20);
        EXPECT_GT(sim->commands().size(), 0u);

        win->shutDown();
        win.reset();
        sim->stop();
        ui.clear();
    }
}

// The scope, as a user meets it: frames come, the unit hangs up during one,
// and that one failed frame gives up the link, however the loop was spared
// before (a dialog had held it up).
TEST_F(HangUp, TheScopeGivesUpAtTheFirstFrameOnADeadLine) {
    ASSERT_NO_FATAL_FAILURE(startWindow(unitsim::Family::TQ));
    app::Main& m = *win;
    QList<bool> frames;
    QObject::connect(&m.scope(), &views::ScopeView::frameDone, [&](bool ok) { frames << ok; });
    QObject::connect(&m.scope(), &views::ScopeView::frameRequested, [&] {
        if (frames.size() == 2) m.uiInterrupted = true;
    });
    sim->setFault({unitsim::FaultKind::HangUp, "gS", 2});
    m.ScopeBtn->setValue(true);   // returns when the loop has ended
    EXPECT_EQ(frames, (QList<bool>{true, true, false}));
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(ui.messages()[0].endsWith(hungUp())) << ui.messages()[0];
    EXPECT_FALSE(m.scope().loopRunning());
    EXPECT_FALSE(link::commIsOpen(1));
    EXPECT_LE(passesAfterLoss, 20);
}
