// One exchange with the unit at a time for the whole window, against the
// simulated unit of both families through the serial code a user runs. Each
// view's exchange is held in the middle (the unit answers late) while the
// user presses a view button, Save, Expert, COM or closes the window: the
// press acts once the exchange has ended (a click once its release has come), the exchange is not broken by it
// (no "Communication with the unit failed", the link stays open, the unit's
// answer is read) and the window ends in the view that was asked for. The
// person's presses and releases go into the window system's queue, as the
// platform puts them (common/queuedinput.h).
#include "liveunit.h"
#include "link/modcomm.h"

#include "platform/uiport_scripted.h"
#include "views/scope.h"

#include <QTimer>

using viewtest::entry;
using viewtest::LiveUnit;

namespace {

using Family = unitsim::Family;

// The dialogs of Save and Expert tell whether they opened inside an exchange.
class ProbeUi : public platform::ScriptedUi {
public:
    std::function<bool()> exchangeRunning;
    int openedInside = 0;
    int opened = 0;

    QString saveFileDialog(const QString& title, const QString& path, const QString& filter) override {
        note();
        return ScriptedUi::saveFileDialog(title, path, filter);
    }
    std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& def) override {
        note();
        return ScriptedUi::inputBox(prompt, title, def);
    }

private:
    void note() {
        ++opened;
        if (exchangeRunning && exchangeRunning()) ++openedInside;
    }
};

class Turns : public LiveUnit {
protected:
    bool first() const { return sim->family() == Family::TQ; }

    void startOn(Family f) {
        ASSERT_NO_FATAL_FAILURE(startWindow(f));
        win->show();
    }
    void slowReplies(int ms) {
        unitsim::Shaping s = sim->shaping();
        s.delayMs = ms;
        sim->setShaping(s);
    }
    void end() {
        if (win) win->shutDown();
        win.reset();
        sim->stop();
        ui.clear();
    }
    size_t commands() const { return sim->commands().size(); }
    QString said() const { return ui.messages().join(QStringLiteral(" | ")); }

    // Runs `start` (which may run the whole exchange inside it, as a click
    // does) and makes `act` from inside the exchange once `inside` holds;
    // then waits until `settled` holds. False when `act` never ran or the
    // window never settled.
    bool during(const std::function<void()>& start, const std::function<bool()>& inside,
                const std::function<void()>& act, const std::function<bool()>& settled) {
        bool ran = false;
        whenInside(inside, act, &ran);
        if (start) start();
        return waitFor([&] { return ran && (settled() || communicationErrorShown()); }) && !communicationErrorShown();
    }

    // The view buttons' state when the window shows view `button`'s view
    // with the link open and nothing said.
    void expectOnlyPressed(CWButton* button) {
        for (CWButton* b : {win->measBtn, win->ScopeBtn, win->ChartBtn, win->outletsBtn, win->dataBtn, win->setupBtn})
            EXPECT_EQ(b->value(), b == button) << b->objectName().toStdString();
        EXPECT_TRUE(win->unit.connected);
        EXPECT_TRUE(win->comBtn->isHidden());
        EXPECT_FALSE(communicationErrorShown()) << said().toStdString();
    }
};

// An exchange of a view, held in the middle.
struct Exchange {
    const char* name;
    bool firstFamilyOnly;
    std::function<void()> enter;   // brings the window into the view (replies still prompt)
    std::function<void()> start;   // starts the exchange; empty: a poll that starts by itself
    std::function<bool()> inside;  // true while the exchange waits for the unit
    // Outlets is pressed (its view sends nothing of its own until its first
    // poll), and nothing of the exchange may reach the unit once it shows.
    bool outletsAfter = false;
};

} // namespace

TEST_F(Turns, AViewButtonPressedDuringAnExchangeActsWhenItEnds) {
    size_t mark = 0;
    bool inFrame = false;
    const auto off = [&] { return first() ? "s1" : "o"; };
    const Exchange exchanges[] = {
        {"outlets switch-off", false,
         [&] {
             win->outletsBtn->setValue(true);
             ASSERT_TRUE(waitForCommand(first() ? "gQ" : "s"));
             // The first press arms "Click Again to Turn Off".
             click(win->oOnBtn);
             ASSERT_EQ(win->oOnBtn->onText(), entry(27));
             ASSERT_TRUE(waitFor([&] { return win->outletTimer.isActive(); }));
         },
         [&] { click(win->oOnBtn); }, [&] { return countOf(off()) > 0; }},
        {"threshold write", false, [&] { win->setupBtn->setValue(true); },
         [&] {
             mark = commands();
             click(win->updateLimsBtn);
         },
         [&] { return commands() > mark; }},
        {"multimeter poll", false,
         [&] {
             win->measBtn->setValue(true);
             ASSERT_TRUE(waitFor([&] { return win->measurementTimer.isActive(); }));
             mark = commands();
         },
         {}, [&] { return commands() > mark && !win->measurementTimer.isActive(); }, true},
        {"chart tick", false,
         [&] {
             win->ChartBtn->setValue(true);
             ASSERT_TRUE(waitFor([&] { return win->chartTimer.isActive(); }));
             mark = commands();
         },
         {}, [&] { return commands() > mark && !win->chartTimer.isActive(); }, true},
        {"data view erase", false, [&] { win->dataBtn->setValue(true); },
         [&] {
             mark = commands();
             ui.yesNoAnswers.push_back(true);
             click(win->clrTsDataBtn);
         },
         [&] { return commands() > mark; }},
        {"scope frame", true,
         [&] {
             QObject::connect(&win->scope(), &views::ScopeView::frameRequested, [&] { inFrame = true; });
             QObject::connect(&win->scope(), &views::ScopeView::frameDone, [&] { inFrame = false; });
         },
         // The capture loop runs inside the press, which is made from the
         // event loop: the test's waits serve events inside the loop.
         [&] { QTimer::singleShot(0, win.get(), [&] { win->ScopeBtn->setValue(true); }); },
         [&] { return inFrame; }, true},
    };
    for (Family f : {Family::TQ, Family::NU}) {
        for (const Exchange& e : exchanges) {
            if (e.firstFamilyOnly && f != Family::TQ) continue;
            SCOPED_TRACE(std::string(e.name) + (f == Family::TQ ? ", first family" : ", second family"));
            ASSERT_NO_FATAL_FAILURE(startOn(f));
            inFrame = false;
            ASSERT_NO_FATAL_FAILURE(e.enter());
            slowReplies(first() ? 40 : 80);
            const bool meter = !e.outletsAfter;
            CWButton* const target = meter ? win->measBtn : win->outletsBtn;
            const bool& mode = meter ? win->meterMode : win->outletsMode;
            QTimer& timer = meter ? win->measurementTimer : win->outletTimer;
            size_t shownAt = 0;
            const auto shown = QObject::connect(win.get(), &app::Main::viewShown, [&](app::View v) {
                if (v == app::View::Outlets) shownAt = commands();
            });
            EXPECT_TRUE(during(e.start, e.inside, [&] { queuedClick(target); },
                               [&] { return mode && timer.isActive(); }))
                << said().toStdString();
            QObject::disconnect(shown);
            expectOnlyPressed(target);
            if (e.outletsAfter) {
                ASSERT_GT(shownAt, 0u);
                const auto sent = sim->commands();
                for (size_t i = shownAt; i < sent.size(); ++i)
                    EXPECT_EQ(sent[i].command, first() ? "gQ" : "s") << "after the outlets view showed";
            }
            if (std::string(e.name) == "outlets switch-off") EXPECT_EQ(sim->state().outlets, unitsim::Outlets::Off);
            end();
        }
    }
}

// Closing the window in the middle of a threshold write waits for the whole
// write: the unit is not left with part of the thresholds written.
TEST_F(Turns, ClosingDuringAThresholdWriteClosesOnceItIsWritten) {
    for (Family f : {Family::TQ, Family::NU}) {
        SCOPED_TRACE(f == Family::TQ ? "first family" : "second family");
        ASSERT_NO_FATAL_FAILURE(startOn(f));
        win->setupBtn->setValue(true);
        // One whole write, for the commands it sends.
        size_t before = commands();
        click(win->updateLimsBtn);
        const size_t whole = commands() - before;
        ASSERT_GT(whole, 1u);
        ASSERT_TRUE(waitFor([&] { return win->updateLimsBtn->isEnabled() && !win->Timer2.isActive(); }));
        slowReplies(first() ? 40 : 80);
        before = commands();
        EXPECT_TRUE(during([&] { click(win->updateLimsBtn); }, [&] { return commands() > before; },
                           [&] { win->close(); }, [&] { return win->link.shuttingDown; }));
        EXPECT_EQ(commands() - before, whole);
        EXPECT_FALSE(link::commIsOpen(1));
        EXPECT_TRUE(ui.messages().isEmpty()) << said().toStdString();
        end();
    }
}

// The connect of a view button is an exchange too: COM or another view
// button pressed during it acts once the first view is up.
TEST_F(Turns, PressesDuringTheConnectWaitForIt) {
    for (Family f : {Family::TQ, Family::NU}) {
        for (const bool com : {true, false}) {
            SCOPED_TRACE(std::string(f == Family::TQ ? "first family" : "second family") + (com ? ", COM" : ", Outlets"));
            ASSERT_NO_FATAL_FAILURE(startOn(f));
            slowReplies(40);
            CWButton* const pressed = com ? win->comBtn : win->outletsBtn;
            CWButton* const shown = com ? win->measBtn : win->outletsBtn;
            QTimer& timer = com ? win->measurementTimer : win->outletTimer;
            EXPECT_TRUE(during([&] { click(win->measBtn); }, [&] { return commands() > 0; },
                               [&] { queuedClick(pressed); }, [&] { return timer.isActive(); }))
                << said().toStdString();
            expectOnlyPressed(shown);
            // COM is gone once the unit is connected: its late click does nothing.
            EXPECT_FALSE(win->comSetupMode);
            EXPECT_TRUE(win->comNumEdit->isHidden());
            end();
        }
    }
}

// Save and Expert open their dialogs after the exchange, not inside it (a
// dialog open inside an exchange keeps the unit's answer unread until the
// reply watchdog gives up).
TEST_F(Turns, SaveAndExpertActAfterTheExchange) {
    struct Case {
        const char* name;
        CWButton* app::Main::*view;
        QTimer app::Main::*poll;
        CWButton* app::Main::*button;
    };
    const Case cases[] = {
        {"Save during a chart tick", &app::Main::ChartBtn, &app::Main::chartTimer, &app::Main::saveBtn},
        {"Expert during a chart tick", &app::Main::ChartBtn, &app::Main::chartTimer, &app::Main::expertBtn},
    };
    for (Family f : {Family::TQ, Family::NU}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (f == Family::TQ ? ", first family" : ", second family"));
            ProbeUi probe;
            const platform::ScopedUi scoped(probe);
            ASSERT_NO_FATAL_FAILURE(startOn(f));
            (win.get()->*c.view)->setValue(true);
            QTimer& poll = win.get()->*c.poll;
            ASSERT_TRUE(waitFor([&] { return poll.isActive(); }));
            // A tick cut short for the click leaves its timer off until the
            // rest of its pass has been read: an exchange runs only in a turn.
            probe.exchangeRunning = [&] { return win->link.turns.busy(); };
            slowReplies(first() ? 40 : 80);
            const size_t mark = commands();
            bool ran = false;
            whenInside([&] { return commands() > mark && !poll.isActive(); },
                       [&] { queuedClick(win.get()->*c.button); }, &ran);
            EXPECT_TRUE(waitFor([&] { return ran && probe.opened > 0 && poll.isActive(); }));
            EXPECT_EQ(probe.openedInside, 0);
            EXPECT_FALSE(probe.messages().contains(entry(46))) << probe.messages().join(" | ").toStdString();
            end();
        }
    }
}

// ---------------------------------------------------------------------
// Clicks as the mouse makes them: a press and its release, either of which
// may fall in an exchange.
// ---------------------------------------------------------------------

namespace {

enum class When { BothBefore, PressInReleaseAfter, PressBeforeReleaseIn, BothIn };

const char* nameOf(When w) {
    switch (w) {
    case When::BothBefore: return "both before";
    case When::PressInReleaseAfter: return "press in, release after";
    case When::PressBeforeReleaseIn: return "press before, release in";
    case When::BothIn: return "both in";
    }
    return "";
}

// A person's press and release, each into the window system's queue.
void press(CWButton* b) { inputfix::queuePress(b); }
// Released over the button, or dragged off to its left first.
void release(CWButton* b, bool over = true) { inputfix::queueRelease(b, Qt::LeftButton, over); }

// A watched button and the exchange its click meets.
struct HeldCase {
    const char* name;
    bool firstFamilyOnly;
    bool pressBefore;               // a press before the exchange can be made
    std::function<void()> enter;    // the window where the button shows
    std::function<void()> start;    // starts the exchange; empty: a poll that starts by itself
    std::function<bool()> inside;   // true while the exchange waits for the unit
    CWButton* app::Main::*button;
    std::function<bool()> made;     // the click's effect
};

} // namespace

// A click whose press, release or both fall in an exchange is made once, when
// the exchange has ended; never inside it, and on a latching button never
// before its release. COM and the download buttons act on their press, so a
// press before the exchange is a click already made, and a press in it acts
// once it has ended; the download buttons are enabled during an exchange only
// at the end of the first family's data view opening.
TEST_F(Turns, AClickMeetingAnExchangeIsMadeOnceWhenBothHalvesHaveCome) {
    size_t mark = 0;
    ProbeUi probe;
    const platform::ScopedUi scoped(probe);
    const auto chartTick = [&] {
        win->ChartBtn->setValue(true);
        ASSERT_TRUE(waitFor([&] { return win->chartTimer.isActive(); }));
        mark = commands();
    };
    const auto inChartTick = [&] { return commands() > mark && !win->chartTimer.isActive(); };
    const HeldCase cases[] = {
        {"Chart during a meter poll", false, true,
         [&] {
             win->measBtn->setValue(true);
             ASSERT_TRUE(waitFor([&] { return win->measurementTimer.isActive(); }));
             mark = commands();
         },
         {}, [&] { return commands() > mark && !win->measurementTimer.isActive(); }, &app::Main::ChartBtn,
         [&] { return win->chartMode && !win->meterMode && win->chartTimer.isActive(); }},
        // A unit that answers nothing: the connect fails and the start
        // screen, where COM shows, comes back. COM acts on its press.
        {"COM during a connect that fails", false, false,
         [&] {
             sim->setFault({unitsim::FaultKind::Silence, ""});
             mark = commands();
         },
         [&] { QTimer::singleShot(0, win.get(), [&] { win->measBtn->setValue(true); }); },
         [&] { return commands() > mark && !win->comBtn->isHidden(); }, &app::Main::comBtn,
         [&] { return win->comSetupMode; }},
        // The data view's last read (the chart memory's state) runs with
        // the download buttons enabled.
        {"a download button during the data view's last read", true, false, [&] { mark = commands(); },
         [&] { QTimer::singleShot(0, win.get(), [&] { win->dataBtn->setValue(true); }); },
         [&] { return countOf("ga") > 0 && win->tsDataBtn->isEnabled(); }, &app::Main::tsDataBtn,
         [&] { return countOf("gE") > 0 && win->tsDataBtn->isEnabled() && !win->link.turns.busy(); }},
        {"Expert during a chart tick", false, true, chartTick, {}, inChartTick, &app::Main::expertBtn,
         [&] { return probe.opened > 0; }},
        {"Save during a chart tick", false, true, chartTick, {}, inChartTick, &app::Main::saveBtn,
         [&] { return probe.opened > 0; }},
    };
    for (Family f : {Family::TQ, Family::NU}) {
        for (const HeldCase& c : cases) {
            if (c.firstFamilyOnly && f != Family::TQ) continue;
            for (When when : {When::BothBefore, When::PressInReleaseAfter, When::PressBeforeReleaseIn, When::BothIn}) {
                const bool before = when == When::BothBefore || when == When::PressBeforeReleaseIn;
                if (before && !c.pressBefore) continue;
                SCOPED_TRACE(std::string(c.name) + ", " + nameOf(when) +
                             (f == Family::TQ ? ", first family" : ", second family"));
                ASSERT_NO_FATAL_FAILURE(startOn(f));
                probe.opened = probe.openedInside = 0;
                probe.exchangeRunning = [&] { return win && win->link.turns.busy(); };
                ASSERT_NO_FATAL_FAILURE(c.enter());
                slowReplies(first() ? 40 : 80);
                CWButton* const b = win.get()->*c.button;
                if (when == When::BothBefore) {
                    // No exchange runs between the test's own waits.
                    ASSERT_FALSE(win->link.turns.busy());
                    press(b);
                    release(b);
                    EXPECT_TRUE(waitFor([&] { return c.made(); }));
                    end();
                    continue;
                }
                bool madeInside = false, ran = false;
                if (when == When::PressBeforeReleaseIn) {
                    press(b);
                    ASSERT_TRUE(waitFor([&] { return b->isDown(); }));
                }
                whenInside(c.inside,
                           [&] {
                               if (when != When::PressBeforeReleaseIn) press(b);
                               if (when != When::PressInReleaseAfter) release(b);
                               madeInside = c.made();
                               slowReplies(0);   // what follows, at the unit's own pace
                           },
                           &ran);
                if (c.start) c.start();
                if (when == When::PressInReleaseAfter) {
                    // The exchange ends with the button still held: a latching
                    // button makes nothing yet; a momentary one (COM, a
                    // download button) acts on its press, as one made then.
                    ASSERT_TRUE(waitFor([&] { return ran && !win->link.turns.busy(); }));
                    if (b->mode() == CWButton::Mode::Latch) EXPECT_FALSE(c.made());
                    release(b);
                }
                EXPECT_TRUE(waitFor([&] { return ran && c.made(); }));
                ASSERT_TRUE(deliverQueued());
                EXPECT_FALSE(madeInside);
                EXPECT_EQ(probe.openedInside, 0);
                EXPECT_FALSE(b->isDown());
                end();
            }
        }
    }
}

// A press dragged off its button and let go elsewhere makes nothing, whether
// the release comes in the exchange or after it; so does a click on a view
// button greyed by a download.
TEST_F(Turns, ADraggedOffPressOrAGreyedButtonMakesNothing) {
    size_t mark = 0;
    ProbeUi probe;
    const platform::ScopedUi scoped(probe);
    struct Case {
        const char* name;
        When when;
        bool over;
        std::function<void()> enter;
        std::function<void()> start;
        std::function<bool()> inside;
        CWButton* app::Main::*button;
        std::function<bool()> unchanged;   // nothing was made
    };
    const auto meter = [&] {
        win->measBtn->setValue(true);
        ASSERT_TRUE(waitFor([&] { return win->measurementTimer.isActive(); }));
        mark = commands();
    };
    const auto inPoll = [&] { return commands() > mark && !win->measurementTimer.isActive(); };
    const auto stillMeter = [&] {
        return win->meterMode && !win->chartMode && win->measBtn->value() && !win->ChartBtn->value();
    };
    const auto chart = [&] {
        win->ChartBtn->setValue(true);
        ASSERT_TRUE(waitFor([&] { return win->chartTimer.isActive(); }));
        mark = commands();
    };
    const auto inTick = [&] { return commands() > mark && !win->chartTimer.isActive(); };
    const auto data = [&] {
        win->dataBtn->setValue(true);
        ASSERT_TRUE(waitFor([&] { return win->tsDataBtn->isEnabled() && !win->link.turns.busy(); }));
        mark = commands();
    };
    const auto download = [&] { QTimer::singleShot(0, win.get(), [&] { press(win->tsDataBtn); }); };
    const auto inDownload = [&] { return commands() > mark && !win->measBtn->isEnabled(); };
    const auto stillData = [&] {
        return win->dataMode && !win->meterMode && !win->measBtn->value() && countOf("g6") == 0;
    };
    const Case cases[] = {
        {"Chart dragged off in a meter poll", When::BothIn, false, meter, {}, inPoll, &app::Main::ChartBtn, stillMeter},
        {"Chart dragged off after a meter poll", When::PressInReleaseAfter, false, meter, {}, inPoll,
         &app::Main::ChartBtn, stillMeter},
        {"Chart pressed before a meter poll, dragged off in it", When::PressBeforeReleaseIn, false, meter, {},
         inPoll, &app::Main::ChartBtn, stillMeter},
        {"Save dragged off in a chart tick", When::BothIn, false, chart, {}, inTick, &app::Main::saveBtn,
         [&] { return probe.opened == 0; }},
        {"Save dragged off after a chart tick", When::PressInReleaseAfter, false, chart, {}, inTick,
         &app::Main::saveBtn, [&] { return probe.opened == 0; }},
        {"greyed Meter clicked in a download", When::BothIn, true, data, download, inDownload,
         &app::Main::measBtn, stillData},
        {"greyed Meter pressed in a download, released after", When::PressInReleaseAfter, true, data, download,
         inDownload, &app::Main::measBtn, stillData},
    };
    for (Family f : {Family::TQ, Family::NU}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (f == Family::TQ ? ", first family" : ", second family"));
            ASSERT_NO_FATAL_FAILURE(startOn(f));
            probe.opened = 0;
            ASSERT_NO_FATAL_FAILURE(c.enter());
            slowReplies(first() ? 40 : 80);
            CWButton* const b = win.get()->*c.button;
            bool ran = false;
            if (c.when == When::PressBeforeReleaseIn) {
                press(b);
                ASSERT_TRUE(waitFor([&] { return b->isDown(); }));
            }
            whenInside(c.inside,
                       [&] {
                           if (c.when != When::PressBeforeReleaseIn) press(b);
                           if (c.when != When::PressInReleaseAfter) release(b, c.over);
                           slowReplies(0);
                       },
                       &ran);
            if (c.start) c.start();
            ASSERT_TRUE(waitFor([&] { return ran && !win->link.turns.busy(); }));
            if (c.when == When::PressInReleaseAfter) release(b, c.over);
            // The button rests up; once the exchange after has ended too,
            // nothing has been made.
            if (c.start) ASSERT_TRUE(waitFor([&] { return win->tsDataBtn->isEnabled(); }));
            else ASSERT_TRUE(waitFor([&] { return commands() > mark + 4 && !win->link.turns.busy(); }));
            EXPECT_FALSE(b->isDown());
            EXPECT_TRUE(c.unchanged());
            EXPECT_FALSE(communicationErrorShown()) << said().toStdString();
            end();
        }
    }
}

// A held click keeps its place among what waits: Write Thresholds clicked
// and then Meter during one exchange, the thresholds are written before the
// meter's first query, also when Meter is let go only during the write. And
// a view button pressed in a slow write and let go after it shows its view.
TEST_F(Turns, AHeldClickKeepsItsPlaceAmongWaitingActions) {
    const auto isWrite = [&](const std::string& name) {
        if (!first()) return name == "a" || name == "b";
        return name.size() == 2 && name[0] == 's' && std::string("789456B").find(name[1]) != std::string::npos;
    };
    const auto writesBefore = [&](size_t end) {
        size_t n = 0;
        const auto sent = sim->commands();
        for (size_t i = 0; i < std::min(end, sent.size()); ++i) n += isWrite(sent[i].command);
        return n;
    };
    const auto writesInAll = [&] { return writesBefore(commands()); };
    enum class Release { InTheRead, InTheWrite, AfterTheWrite };
    for (Family f : {Family::TQ, Family::NU}) {
        for (Release r : {Release::InTheRead, Release::InTheWrite, Release::AfterTheWrite}) {
            SCOPED_TRACE(std::string(r == Release::InTheRead    ? "released in the read"
                                     : r == Release::InTheWrite ? "released in the write"
                                                                : "pressed in a slow write, released after it") +
                         (f == Family::TQ ? ", first family" : ", second family"));
            ASSERT_NO_FATAL_FAILURE(startOn(f));
            const size_t whole = first() ? 7 : 2;
            size_t settingsAt = 0, viewAt = 0;
            const app::View wanted = r == Release::AfterTheWrite ? app::View::Chart : app::View::Meter;
            CWButton* const target = r == Release::AfterTheWrite ? win->ChartBtn : win->measBtn;
            const auto shown = QObject::connect(win.get(), &app::Main::viewShown, [&](app::View v) {
                if (v == app::View::Settings) settingsAt = commands();
                if (v == wanted && !viewAt) viewAt = commands();
            });
            bool ran = false;
            if (r == Release::AfterTheWrite) {
                win->setupBtn->setValue(true);
                ASSERT_TRUE(waitFor([&] { return win->updateLimsBtn->isEnabled() && !win->link.turns.busy(); }));
                slowReplies(300);
                // Chart pressed while the unit takes its first setting
                // command; the write runs inside the click on Write
                // Thresholds, and Chart is let go once it has ended.
                whenInside([&] { return writesInAll() > 0; }, [&] { press(target); }, &ran);
                click(win->updateLimsBtn);
                ASSERT_TRUE(ran);
                ASSERT_EQ(writesInAll(), whole);
                ASSERT_FALSE(win->chartMode);
                slowReplies(0);
                release(target);
                ASSERT_TRUE(waitFor([&] { return viewAt > 0 && win->chartTimer.isActive(); }));
                EXPECT_TRUE(win->ChartBtn->value());
            } else {
                slowReplies(first() ? 40 : 80);
                // The settings view's first read, Write Thresholds enabled.
                whenInside([&] { return settingsAt > 0 && commands() > settingsAt && win->updateLimsBtn->isEnabled(); },
                           [&] {
                               queuedClick(win->updateLimsBtn);
                               press(target);
                               if (r == Release::InTheRead) release(target);
                           },
                           &ran);
                bool inWrite = false;
                if (r == Release::InTheWrite)
                    whenInside([&] { return ran && writesInAll() > 0; }, [&] { release(target); }, &inWrite);
                win->setupBtn->setValue(true);
                ASSERT_TRUE(waitFor([&] { return ran && (r == Release::InTheRead || inWrite) && viewAt > 0; }));
            }
            QObject::disconnect(shown);
            EXPECT_EQ(writesBefore(viewAt), whole);
            EXPECT_EQ(writesInAll(), whole);
            EXPECT_FALSE(communicationErrorShown()) << said().toStdString();
            end();
        }
    }
}
