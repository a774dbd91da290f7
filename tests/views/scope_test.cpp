// The scope: the frame arithmetic as tables of cases, the scope controls on
// the window, and the capture loop against the simulated unit through the
// serial code a user runs (requests, characters awaited, decoding, the
// failure count, the ways out, hold, the one-shot trigger, window moves).
#include "common/entry.h"
#include "app/appfixture.h"

#include "controls/cwgraph.h"
#include "link/modcomm.h"
#include "tools/unitsim/unitsim.h"
#include "views/scope.h"
#include "views/scopeframe.h"

#include <QLabel>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <functional>
#include "common/pcnumber.h"

using apptest::AppFixture;
using namespace views;

namespace {

using testfix::entry;

// Each int is narrowed to char, so values from 0x80 to 0xFF keep their bit pattern and become
// negative chars, which is what the frame decoder has to read as two's complement.
QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int v : b) out += char(v);
    return out;
}

// The ticks an axis drew at the graph's last redraw (where its grid lines
// are): `first` and then one `division` apart in value, and equally far
// apart on screen.
void expectDivisions(CWGraph* g, int axis, double first, double division, int ticks) {
    // The tick vector is the one from the axis's last redraw, so callers must call refresh()
    // first; the test needs at least two ticks, since the first gap is the reference for all the
    // others.
    const QCPAxis* a = g->axes(axis).qcpAxis();
    const QVector<double> at = a->tickVector();
    ASSERT_EQ(at.size(), ticks) << "axis " << axis;
    // The screen distance between the first two ticks is the reference gap, and every later gap
    // must match it within half a pixel.
    const double pixels = a->coordToPixel(at[1]) - a->coordToPixel(at[0]);
    // A gap of ten pixels or less would mean the ticks collapsed together, for example on a graph
    // with no real height.
    EXPECT_GT(std::abs(pixels), 10);
    for (int i = 0; i < ticks; ++i) {
        // The tolerance scales with the division, so the same relative check holds for 0.0625 A
        // and for 6400 W.
        EXPECT_NEAR(at[i], first + i * division, division * 1e-9) << "axis " << axis << " tick " << i;
        if (i > 0) EXPECT_NEAR(a->coordToPixel(at[i]) - a->coordToPixel(at[i - 1]), pixels, 0.5) << i;
    }
}

} // namespace

// ---------------------------------------------------------------------
// Frame arithmetic
// ---------------------------------------------------------------------

TEST(ScopeFrame, ByteToValueEdges) {
    // Traced from the cases: mode 1 is one signed byte times 4 V (0x80 gives -128*4 = -512). Mode
    // 2 is a signed 16-bit value, high byte first, divided by 128 A (0x7FFF gives 32767/128 =
    // 255.9921875). Mode 3 sends the volts byte and then the amps pair, and watts is their product
    // (-512 * -256 = 131072, and 508 * -1/128 = -3.96875).
    struct Case { int mode; QByteArray data; double volts, amps, watts; };
    const Case cases[] = {
        {1, bytes({0x80}), -512, 0, 0},            // most negative
        {1, bytes({0x7F}), 508, 0, 0},             // full scale
        {1, bytes({0xFF}), -4, 0, 0},              // two's complement, not ones'
        {1, bytes({0x00}), 0, 0, 0},
        {2, bytes({0xFF, 0xFF}), 0, -1.0 / 128, 0},
        {2, bytes({0x7F, 0xFF}), 0, 255.9921875, 0},
        {2, bytes({0x80, 0x00}), 0, -256, 0},
        {2, bytes({0x00, 0x01}), 0, 1.0 / 128, 0},  // high byte first
        {2, bytes({0x01, 0x00}), 0, 2, 0},
        {3, bytes({0x80, 0x80, 0x00}), -512, -256, 131072},
        {3, bytes({0x7F, 0xFF, 0xFF}), 508, -1.0 / 128, -3.96875},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.toHex().toStdString());
        ScopeSamples s;
        // With n = 1 the decoder reads one sample after the mode's own header, so each case checks
        // a single value at index 0.
        ASSERT_EQ(decodeScopeFrame(scopeHeader(c.mode) + c.data, c.mode, 1, s), FrameError::None);
        EXPECT_EQ(s.volts[0], c.volts);
        EXPECT_EQ(s.amps[0], c.amps);
        EXPECT_EQ(s.watts[0], c.watts);
    }
}

TEST(ScopeFrame, HeaderAndLength) {
    const QByteArray data = bytes({0x10, 0x20, 0x30, 0x40});
    // n is the number of samples asked for, so a reply may carry more bytes than that. With n = 3
    // the trailing "AA" is never read, and in every good case the first value is 0x10 * 4 = 64 V.
    struct Case { const char* what; QByteArray reply; int mode; int n; FrameError error; double first; };
    const Case cases[] = {
        {"exact", "VV" + data, 1, 4, FrameError::None, 64},
        {"stale bytes before the header", "xyVV" + data, 1, 4, FrameError::None, 64},
        {"extra bytes after the frame", "VV" + data + "AA", 1, 3, FrameError::None, 64},
        {"no header", "xx" + data, 1, 4, FrameError::NoHeader, 0},
        {"another mode's header", "AA" + data, 1, 4, FrameError::NoHeader, 0},
        {"one byte short", "VV" + data.left(3), 1, 4, FrameError::Short, 0},
        {"header late, data cut", "xxxxAA" + data.left(2), 2, 2, FrameError::Short, 0},
        {"mode 0", "VV" + data, 0, 4, FrameError::BadMode, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopeSamples s;
        // Seeding volts with 99 shows whether a failed decode wrote anything; a frame that fails
        // must leave it untouched.
        s.volts = {99};
        EXPECT_EQ(decodeScopeFrame(c.reply, c.mode, c.n, s), c.error);
        // A failed frame leaves the tables as they were.
        EXPECT_EQ(s.volts[0], c.error == FrameError::None ? c.first : 99);
    }
}

TEST(ScopeFrame, RequestsAxesAndLabels) {
    // Traced from the cases: n is 256 for time bases up to 1 and 256*tb above that. Steps is n/256
    // - 1, and it is the count of "a" steps sent after the request. The awaited count is 2 header
    // bytes plus n samples of 1, 2 or 3 bytes, so mode 3 at tb 4 gives 2 + 1024*3 = 3074. The x
    // span per unit of tb is 256, 225 or 155 for modes 1 to 3, and the label is 6*tb ms per
    // division.
    struct Case { int mode; float tb; const char* request; int steps; int n; int awaited; double span; const char* label; };
    const Case cases[] = {
        {1, 0.125f, "gS", 0, 256, 258, 32, "0.75 ms/Div"},
        {1, 0.25f, "gS", 0, 256, 258, 64, "1.5 ms/Div"},
        {1, 0.5f, "gS", 0, 256, 258, 128, "3 ms/Div"},
        {1, 1, "gS", 0, 256, 258, 256, "6 ms/Div"},
        {1, 2, "gS", 1, 512, 514, 512, "12 ms/Div"},
        {1, 4, "gS", 3, 1024, 1026, 1024, "24 ms/Div"},
        {2, 0.125f, "gT", 0, 256, 514, 28.125, "0.75 ms/Div"},
        {2, 0.25f, "gT", 0, 256, 514, 56.25, "1.5 ms/Div"},
        {2, 0.5f, "gT", 0, 256, 514, 112.5, "3 ms/Div"},
        {2, 1, "gT", 0, 256, 514, 225, "6 ms/Div"},
        {2, 2, "gT", 1, 512, 1026, 450, "12 ms/Div"},
        {2, 4, "gT", 3, 1024, 2050, 900, "24 ms/Div"},
        {3, 0.125f, "gU", 0, 256, 770, 19.375, "0.75 ms/Div"},
        {3, 0.25f, "gU", 0, 256, 770, 38.75, "1.5 ms/Div"},
        {3, 0.5f, "gU", 0, 256, 770, 77.5, "3 ms/Div"},
        {3, 1, "gU", 0, 256, 770, 155, "6 ms/Div"},
        {3, 2, "gU", 1, 512, 1538, 310, "12 ms/Div"},
        {3, 4, "gU", 3, 1024, 3074, 620, "24 ms/Div"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " x" << c.tb);
        EXPECT_EQ(scopeRequest(c.mode), QByteArray(c.request));
        EXPECT_EQ(scopeTimeBaseSteps(c.tb), c.steps);
        EXPECT_EQ(scopeSampleCount(c.tb), c.n);
        EXPECT_EQ(scopeAwaited(c.mode, c.tb), c.awaited);
        EXPECT_DOUBLE_EQ(scopeXSpan(c.mode, c.tb), c.span);
        EXPECT_EQ(scopeTimeLabel(c.tb, core::NumLocale::dot()), QLatin1String(c.label));
    }
    // The label follows the locale it is given, so a comma locale writes 0,75.
    EXPECT_EQ(scopeTimeLabel(0.125f, core::NumLocale::comma()), QStringLiteral("0,75 ms/Div"));
    // Mode 0 (no channel shown) has no request and nothing to wait for.
    EXPECT_TRUE(scopeRequest(0).isEmpty());
    EXPECT_EQ(scopeAwaited(0, 1), 0);
}

// Each step doubles or halves the scale, and at either end of a ladder the value stays where it is
// rather than wrapping. The ladders run from 6.25 to 1600 V, 0.0625 to 32 A, 6.25 to 6400 W, and
// 0.125 to 4 for the time base.
TEST(ScopeFrame, LaddersStopAtTheirEnds) {
    struct Case { ScopeScale s; float from; bool up; float to; };
    const Case cases[] = {
        {ScopeScale::Volts, 800, true, 1600},   {ScopeScale::Volts, 1600, true, 1600},
        {ScopeScale::Volts, 12.5f, false, 6.25f}, {ScopeScale::Volts, 6.25f, false, 6.25f},
        {ScopeScale::Amps, 16, true, 32},       {ScopeScale::Amps, 32, true, 32},
        {ScopeScale::Amps, 0.125f, false, 0.0625f}, {ScopeScale::Amps, 0.0625f, false, 0.0625f},
        {ScopeScale::Watts, 3200, true, 6400},  {ScopeScale::Watts, 6400, true, 6400},
        {ScopeScale::Watts, 6.25f, false, 6.25f},
        {ScopeScale::TimeBase, 2, true, 4},     {ScopeScale::TimeBase, 4, true, 4},
        {ScopeScale::TimeBase, 0.125f, false, 0.125f},
    };
    for (const Case& c : cases) EXPECT_EQ(scaleStep(c.s, c.from, c.up), c.to) << c.from;
    EXPECT_EQ(channelText(1, 6.25f, core::NumLocale::comma()), QStringLiteral("Ch1: 6,25V/Div"));
    EXPECT_EQ(channelText(2, 0.0625f, core::NumLocale::dot()), QStringLiteral("Ch2: 0.0625A/Div"));
    EXPECT_EQ(channelText(3, 6400, core::NumLocale::dot()), QStringLiteral("Ch3: 6400W/Div"));
}

// The cases pin the trigger down: a positive level fires on a sample at index 127 but not on one
// at index 128, and a sample equal to the level does not fire. A negative level fires on a sample
// below it (index 255 at -300 fires for -200). A level of 0 never fires.
TEST(ScopeFrame, OneShotTest) {
    QVector<double> late(256, 0.0), early(256, 0.0), low(256, 0.0);
    late[128] = 500;     // second half only
    early[127] = 500;    // last index of the first half
    low[255] = -300;
    struct Case { const QVector<double>* s; double level; bool fires; };
    const Case cases[] = {
        {&late, 300, false}, {&early, 300, true}, {&early, 500, false},
        {&low, -200, true},  {&low, -300, false}, {&early, 0, false}, {&low, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(oneShotFires(*c.s, c.level), c.fires) << c.level;
}

// ---------------------------------------------------------------------
// The scope controls on the window
// ---------------------------------------------------------------------

class ScopeButtons : public AppFixture {
protected:
    // start() returning a value means the window failed to come up; an ASSERT in SetUp stops the
    // test before any window member is used.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_FALSE(start().has_value());
    }
};

// Traced from the steps: channel 1 alone asks for mode 1, channel 2 alone for mode 2, and channel
// 3 or both 1 and 2 for mode 3. Turning every channel off asks for 0. Some changes that keep mode
// 3 set no request, while others re-request 3.
TEST_F(ScopeButtons, ChannelButtonsRequestModes) {
    app::Main& m = *win;
    CWButton* ch[] = {m.CH1togBtn, m.CH2togBtn, m.CH3togBtn};
    // All plots start hidden, as in the view, so plot visibility must follow the buttons from the
    // first press.
    for (int k = 1; k <= 3; ++k) m.CWGraph2->plots(k).setVisible(false);   // as the view starts
    struct Step { int channel; bool press; int request; };   // request -1: none
    const Step steps[] = {
        {1, true, 1}, {2, true, 3}, {1, false, 2}, {2, false, 0},
        {3, true, 3}, {1, true, -1}, {2, true, 3}, {1, false, -1},
        {3, false, 2}, {1, true, 3}, {3, true, 3}, {3, false, -1},
        {2, false, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "channel " << s.channel << (s.press ? " pressed" : " released"));
        // The pending flag is cleared and the request is set to a value no mode has, so a step
        // that asks for nothing cannot pass on what an earlier step left behind.
        m.scopeModeChangePending = false;
        m.scopeModeRequest = 99;
        ch[s.channel - 1]->setValue(s.press);
        EXPECT_EQ(m.scopeModeChangePending, s.request >= 0);
        if (s.request >= 0) EXPECT_EQ(m.scopeModeRequest, s.request);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(m.CWGraph2->plots(k).visible(), ch[k - 1]->value()) << k;
            EXPECT_EQ(m.scopeChannelOn[size_t(k - 1)], ch[k - 1]->value()) << k;
        }
    }
}

TEST_F(ScopeButtons, PerDivisionAndTimeBaseButtons) {
    app::Main& m = *win;
    // A full press is down and then up, the way a click reaches the button.
    const auto press = [](CWButton* b, int times) {
        for (int i = 0; i < times; ++i) {
            b->setValue(true);
            b->setValue(false);
        }
    };
    press(m.p1upBtn, 5);
    // The axis spans four divisions either side of zero, so 1600 V per division gives ±6400.
    EXPECT_EQ(m.voltsPerDiv, 1600);
    EXPECT_EQ(m.CH1togBtn->onText(), QStringLiteral("Ch1: 1600V/Div"));
    EXPECT_EQ(m.CH1togBtn->offText(), QStringLiteral("Ch1: 1600V/Div"));
    const int vaxis = m.CWGraph2->plots(1).yAxis();
    EXPECT_EQ(m.CWGraph2->axes(vaxis).minimum(), -6400);
    EXPECT_EQ(m.CWGraph2->axes(vaxis).maximum(), 6400);

    // Seven presses run past the bottom of the amps ladder, and the value clamps at 0.0625.
    press(m.p2downBtn, 7);
    EXPECT_EQ(m.ampsPerDiv, 0.0625f);
    EXPECT_EQ(m.CH2togBtn->offText(), testfix::pcNumber("Ch2: 0.0625A/Div"));
    press(m.p3upBtn, 9);
    EXPECT_EQ(m.wattsPerDiv, 6400);

    press(m.XinBtn, 4);
    EXPECT_EQ(m.timeBaseRequest, 0.125f);
    press(m.XoutBtn, 6);
    EXPECT_EQ(m.timeBaseRequest, 4);
    // The time base buttons only move the request; the decoded timeBase changes only when the
    // capture loop takes the request up.
    EXPECT_EQ(m.timeBase, 1);   // only the loop takes a request up
}

// One division of a channel's axis is its per-division scale at every step
// of the ladders: 8 divisions, a grid line at each, the axis shown while
// its channel is, labelled with its unit in the trace's colour.
TEST_F(ScopeButtons, ADivisionOfEveryChannelIsItsScale) {
    // The axes are set up after the graph is shown, so tick layout uses the real height; each
    // division of -4*div to 4*div then gives 9 ticks.
    app::Main& m = *win;
    CWGraph* g = m.CWGraph2;
    m.CH1togBtn->setValue(true);
    m.CH2togBtn->setValue(false);
    m.CH3togBtn->setValue(true);
    m.show();
    g->show();   // as the scope view shows it
    ASSERT_GT(g->height(), 200);
    m.scope().setupAxes();
    struct Channel { CWButton *button, *up, *down; float* perDiv; ScopeScale scale; const char* unit; };
    const Channel channels[] = {
        {m.CH1togBtn, m.p1upBtn, m.p1downBtn, &m.voltsPerDiv, ScopeScale::Volts, "V"},
        {m.CH2togBtn, m.p2upBtn, m.p2downBtn, &m.ampsPerDiv, ScopeScale::Amps, "A"},
        {m.CH3togBtn, m.p3upBtn, m.p3downBtn, &m.wattsPerDiv, ScopeScale::Watts, "W"},
    };
    for (int k = 1; k <= 3; ++k) {
        const Channel& c = channels[k - 1];
        const int axis = g->plots(k).yAxis();
        EXPECT_EQ(g->axes(axis).visible(), c.button->value()) << k;
        EXPECT_EQ(g->axes(axis).caption(), QLatin1String(c.unit));
        EXPECT_EQ(g->axes(axis).color(), g->plots(k).color());
        // Every step of the ladder, from its bottom up.
        const auto press = [](CWButton* b) {
            b->setValue(true);
            b->setValue(false);
        };
        while (*c.perDiv != scaleMinimum(c.scale)) press(c.down);
        for (;;) {
            const double div = *c.perDiv;
            SCOPED_TRACE(testing::Message() << "channel " << k << " at " << div);
            g->refresh();
            EXPECT_EQ(g->axes(axis).minimum(), -4 * div);
            EXPECT_EQ(g->axes(axis).maximum(), 4 * div);
            expectDivisions(g, axis, -4 * div, div, 9);
            if (*c.perDiv == scaleMaximum(c.scale)) break;
            press(c.up);
        }
    }
    // Every axis has its 8 divisions at the same heights; the grid lines
    // are drawn by the first axis shown.
    EXPECT_TRUE(g->axes(g->plots(1).yAxis()).gridVisible());
    // Showing channel 2 and then hiding channel 1 moves the grid lines to axis 2, the first axis
    // still shown, and away from axis 3.
    m.CH2togBtn->setValue(true);
    EXPECT_TRUE(g->axes(g->plots(2).yAxis()).visible());
    m.CH1togBtn->setValue(false);
    EXPECT_FALSE(g->axes(g->plots(1).yAxis()).visible());
    EXPECT_TRUE(g->axes(g->plots(2).yAxis()).gridVisible());
    EXPECT_FALSE(g->axes(g->plots(3).yAxis()).gridVisible());
}

// Arming voltage shows cursor 1 at 300 and sets trackMode 2. Arming current disarms voltage, hides
// its cursor and shows cursor 2 at 12; the two one-shot buttons exclude each other.
TEST_F(ScopeButtons, OneShotButtonsAndHold) {
    app::Main& m = *win;
    CWGraph* g = m.CWGraph2;
    m.CH1togBtn->setValue(true);
    m.CH2togBtn->setValue(true);

    m.oneShotVbtn->setValue(true);
    EXPECT_EQ(m.oneShotMode, 1);
    EXPECT_TRUE(g->cursors(1).visible());
    EXPECT_EQ(g->cursors(1).yPosition(), 300);
    EXPECT_EQ(g->trackMode(), 2);

    m.oneShotAbtn->setValue(true);
    EXPECT_FALSE(m.oneShotVbtn->value());
    EXPECT_FALSE(g->cursors(1).visible());
    EXPECT_TRUE(g->cursors(2).visible());
    EXPECT_EQ(g->cursors(2).yPosition(), 12);
    EXPECT_EQ(m.oneShotMode, 2);

    // Armed and held: waiting for the trigger, capture goes on.
    m.holdBtn->setValue(true);
    // While a one-shot is armed, hold only waits for the trigger: the caption changes but
    // scopeHold stays false.
    EXPECT_EQ(m.holdBtn->onText(), entry(24));
    EXPECT_FALSE(m.scopeHold);

    // Releasing the armed channel returns to off and lets capture run.
    m.scopeHold = true;   // as if the trigger had fired
    // Releasing the armed channel hides its one-shot button, disarms it and releases hold, and it
    // clears scopeHold even though it was set by hand here.
    m.CH2togBtn->setValue(false);
    EXPECT_TRUE(m.oneShotAbtn->isHidden());
    EXPECT_FALSE(m.oneShotAbtn->value());
    EXPECT_EQ(m.oneShotMode, 0);
    EXPECT_FALSE(m.holdBtn->value());
    EXPECT_EQ(m.holdBtn->onText(), entry(25));
    EXPECT_FALSE(m.scopeHold);
    EXPECT_EQ(g->trackMode(), 1);

    // Hold without a one-shot holds at once.
    m.holdBtn->setValue(true);
    EXPECT_TRUE(m.scopeHold);
    m.holdBtn->setValue(false);
    EXPECT_FALSE(m.scopeHold);
}

// ---------------------------------------------------------------------
// The capture loop against the simulated unit
// ---------------------------------------------------------------------

class ScopeLoop : public AppFixture {
protected:
    // The simulator's slave device path is put into ZBDT_COM1 before start(), so the window opens
    // the simulated unit as port 1. The three signal hooks count frames, requests and held passes,
    // and then call the optional per-test callbacks.
    void SetUp() override {
        AppFixture::SetUp();
        unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ);
        sim = std::make_unique<unitsim::Simulator>(cfg);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        // The third argument 1 overwrites any value left by an earlier test.
        setenv("ZBDT_COM1", sim->slavePath().c_str(), 1);
        ASSERT_FALSE(start().has_value());
        // frames gets true or false for each frame the loop finishes, and onFrame receives the
        // count including the frame just added.
        QObject::connect(&win->scope(), &ScopeView::frameDone, [this](bool ok) {
            frames << ok;
            if (onFrame) onFrame(int(frames.size()), ok);
        });
        QObject::connect(&win->scope(), &ScopeView::frameRequested, [this] {
            ++requests;
            if (onRequest) onRequest(requests);
        });
        QObject::connect(&win->scope(), &ScopeView::heldPass, [this] {
            ++held;
            if (onHeld) onHeld(held);
        });
    }
    // The window shuts down before the simulator stops, so the loop and port are closed while the
    // device still exists.
    void TearDown() override {
        if (win) win->shutDown();
        win.reset();
        if (sim) sim->stop();
        unsetenv("ZBDT_COM1");
        AppFixture::TearDown();
    }

    // Runs an action from the loop's event pump, as a click would come.
    void soon(std::function<void()> f) { QTimer::singleShot(0, win.get(), std::move(f)); }
    // Deferred through soon(), so the release reaches the loop from its event pump rather than
    // from inside the signal handler.
    void releaseScope() { soon([this] { win->ScopeBtn->setValue(false); }); }

    // The scope's requests the simulator saw: each request with its steps.
    QStringList scopeCommands() const {
        // An "a" is appended to the last scope request, so a request with three steps reads
        // "gSaaa"; an "a" seen before any request is dropped.
        QStringList out;
        for (const unitsim::CommandRecord& r : sim->commands()) {
            const QString c = QString::fromStdString(r.command);
            if (c == QLatin1String("a") && !out.isEmpty()) out.last() += c;
            else if (c.startsWith(QLatin1String("gS")) || c.startsWith(QLatin1String("gT")) ||
                     c.startsWith(QLatin1String("gU")))
                out << c;
        }
        return out;
    }

    std::unique_ptr<unitsim::Simulator> sim;
    QList<bool> frames;
    int requests = 0, held = 0;
    std::function<void(int, bool)> onFrame;
    std::function<void(int)> onRequest;
    std::function<void(int)> onHeld;
};

// Showing the window sizes the graph, which the tick checks below need.
TEST_F(ScopeLoop, EveryModeAndTimeBase) {
    app::Main& m = *win;
    m.show();   // the graph at the window's size
    struct Case { std::array<bool, 3> channels; float tb; int mode; const char* request; };
    const Case cases[] = {
        {{true, false, false}, 1, 1, "gS"},     {{true, false, false}, 0.25f, 1, "gS"},
        {{true, false, false}, 0.5f, 1, "gS"},
        {{true, false, false}, 2, 1, "gSa"},    {{true, false, false}, 4, 1, "gSaaa"},
        {{false, true, false}, 0.25f, 2, "gT"}, {{false, true, false}, 1, 2, "gT"},
        {{false, true, false}, 2, 2, "gTa"},    {{false, true, false}, 4, 2, "gTaaa"},
        {{true, true, false}, 0.125f, 3, "gU"}, {{true, false, true}, 1, 3, "gU"},
        {{true, true, false}, 2, 3, "gUa"},     {{false, false, true}, 4, 3, "gUaaa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " x" << c.tb);
        m.scopeChannelOn = c.channels;
        m.timeBaseRequest = c.tb;
        sim->clearLog();
        int good = 0;
        onFrame = [&](int, bool ok) {
            // Two frames of the case, then the user releases the scope.
            if (ok && m.scopeFrameMode == c.mode && m.scopeFrameTimeBase == c.tb && ++good == 2) releaseScope();
        };
        // Pressing the scope button runs the capture loop until the release comes back through the
        // event pump, so the checks below see the finished loop.
        m.ScopeBtn->setValue(true);
        ASSERT_EQ(good, 2) << ui.messages().join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(m.scopeRunningFlag);
        EXPECT_FALSE(m.unit.connected);   // the last view released

        // The requests, with their "a" steps, as the case asks.
        const QStringList cmds = scopeCommands();
        ASSERT_GE(cmds.size(), 2);
        EXPECT_EQ(cmds.last(), QLatin1String(c.request));

        // The frame decoded is the unit's, whole; the axes and label fit it.
        const int n = scopeSampleCount(c.tb);
        unitsim::UnitState st = sim->state();
        const QByteArray frame = QByteArray::fromStdString(unitsim::buildScopeFrame(st, c.mode, n));
        // The raw reply must be exactly the awaited size and match the frame the simulator builds
        // from its state, byte for byte.
        EXPECT_EQ(m.unit.rawData.size(), scopeAwaited(c.mode, c.tb));
        EXPECT_EQ(m.unit.rawData, frame);
        ScopeSamples expect;
        ASSERT_EQ(decodeScopeFrame(frame, c.mode, n, expect), FrameError::None);
        EXPECT_EQ(m.scopeVolts, expect.volts);
        EXPECT_EQ(m.scopeAmps, expect.amps);
        EXPECT_EQ(m.scopeWatts, expect.watts);
        // The samples stand at their times in milliseconds, one division
        // of the time axis is the label's time, and its numbers say "ms".
        CWGraph* g = m.CWGraph2;
        // step is 1000 divided by a per-mode count, the milliseconds between samples, so the x
        // axis is in ms and its maximum is the span times step.
        const double step = 1000.0 / (c.mode == 1 ? 4020 : c.mode == 2 ? 3540 : 2400);
        EXPECT_DOUBLE_EQ(g->axes(1).maximum(), scopeXSpan(c.mode, c.tb) * step);
        EXPECT_EQ(m.xTimeLbl->text(), scopeTimeLabel(c.tb));
        // Mode 2 data lives on plot 2, while modes 1 and 3 put their x data on plot 1.
        const QVector<double> xs = g->plots(c.mode == 2 ? 2 : 1).xData();
        ASSERT_EQ(xs.size(), n);
        EXPECT_DOUBLE_EQ(xs[n - 1], (n - 1) * step);
        g->refresh();
        const double div = 6 * double(c.tb);
        // The tick count is the number of whole divisions that fit, plus one. For mode 1 at tb 1:
        // 256 * 1000/4020 ≈ 63.68 ms, div 6, floor(10.61) + 1 = 11 ticks; the 1e-9 keeps an exact
        // multiple from flooring one short.
        expectDivisions(g, 1, 0, div, int(std::floor(g->axes(1).maximum() / div + 1e-9)) + 1);
        // The labels: each tick's time with "ms" (every second or fourth
        // tick where they would run into each other), the first at 0.
        const QVector<QString> labels = g->axes(1).qcpAxis()->tickVectorLabels();
        ASSERT_GE(labels.size(), 2);
        EXPECT_EQ(labels[0], QStringLiteral("0 ms"));
        int labelled = 0;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (labels[i].isEmpty()) continue;
            // Ticks with a label must read i * div followed by " ms"; empty labels are ticks
            // skipped to keep labels apart.
            EXPECT_EQ(labels[i], QString::number(i * div) + QStringLiteral(" ms"));
            ++labelled;
        }
        EXPECT_GE(labelled, 3);
        EXPECT_FALSE(m.saveBtn->isHidden());   // the release offers the last capture
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
}

// Every gS reply comes with the wrong header, so each frame fails. At the sixth failure the loop
// shows message 46, releases the scope button, disconnects and closes port 1.
TEST_F(ScopeLoop, FramesWithoutHeaderEndTheLinkAtTheSixthFailure) {
    app::Main& m = *win;
    unitsim::Fault wrong;
    wrong.kind = unitsim::FaultKind::WrongReply;   // "VV" arrives as "WW"
    wrong.command = "gS";
    sim->setFault(wrong);
    m.ScopeBtn->setValue(true);
    EXPECT_EQ(frames, QList<bool>(6, false));
    EXPECT_EQ(scopeCommands().size(), 6);
    EXPECT_EQ(ui.messages(), QStringList{entry(46)});
    EXPECT_FALSE(m.ScopeBtn->value());
    EXPECT_FALSE(m.unit.connected);
    EXPECT_FALSE(link::commIsOpen(1));
    EXPECT_TRUE(m.scopeVolts.isEmpty());   // nothing decoded from a failed frame
}

// The frame during which uiInterrupted is set is not counted as a failure, so it takes a seventh
// failed frame to end the link.
TEST_F(ScopeLoop, AnInterruptedPassIsSpared) {
    app::Main& m = *win;
    unitsim::Fault wrong;
    wrong.kind = unitsim::FaultKind::WrongReply;
    wrong.command = "gS";
    sim->setFault(wrong);
    // A dialog held the loop up during the sixth frame.
    onRequest = [&](int n) { if (n == 6) m.uiInterrupted = true; };
    m.ScopeBtn->setValue(true);
    EXPECT_EQ(frames, QList<bool>(7, false));
    EXPECT_EQ(ui.messages(), QStringList{entry(46)});
}

// skip 1 with count 1 cuts only the second reply. That frame fails, the third succeeds, and no
// message appears, so one good frame resets the failure count.
TEST_F(ScopeLoop, ATooShortFrameFailsAndTheCountStartsOver) {
    app::Main& m = *win;
    unitsim::Fault cut;
    cut.kind = unitsim::FaultKind::ShortReply;   // one byte missing: the watchdog ends the frame
    cut.command = "gS";
    cut.skip = 1;
    cut.count = 1;
    sim->setFault(cut);
    onFrame = [&](int n, bool) { if (n == 3) releaseScope(); };
    m.ScopeBtn->setValue(true);
    EXPECT_EQ(frames, (QList<bool>{true, false, true}));
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(m.scopeVolts.size(), 256);
}

// Each way out is taken at the second request. In the silent cases the second reply never comes,
// so the exit happens while a frame is awaited. Every case must leave no further request, with the
// loop stopped and Timer1 idle.
TEST_F(ScopeLoop, EveryWayOutEndsTheLoopWithinAFrame) {
    app::Main& m = *win;
    struct Case { const char* what; std::function<void()> act; bool silent; };
    const Case cases[] = {
        {"release", [&] { m.ScopeBtn->setValue(false); }, false},
        {"release while a frame is awaited", [&] { m.ScopeBtn->setValue(false); }, true},
        {"another view", [&] { m.setupBtn->setValue(true); }, false},
        {"disconnect", [&] { m.conn.disconnectSub(); }, true},
        {"hold, then release", [&] { m.holdBtn->setValue(true); QTimer::singleShot(0, &m, [&] { m.ScopeBtn->setValue(false); }); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frames.clear();
        requests = 0;
        m.scopeChannelOn = {true, false, false};
        m.timeBaseRequest = 1;
        sim->clearLog();
        // Set on every pass; only the silent cases give it a kind, so one case's fault does not
        // carry into the next.
        unitsim::Fault quiet;   // the second frame never comes
        if (c.silent) {
            quiet.kind = unitsim::FaultKind::Silence;
            quiet.command = "gS";
            quiet.skip = 1;
        }
        sim->setFault(quiet);
        onRequest = [&](int n) { if (n == 2) soon(c.act); };
        m.ScopeBtn->setValue(true);
        EXPECT_FALSE(m.scopeRunningFlag);
        EXPECT_FALSE(m.scope().loopRunning());
        EXPECT_EQ(requests, 2);   // the frame under way was the last
        EXPECT_EQ(m.link.Timer1.isActive(), false);
        // The setup view is released and any pressed scope button is released, so the next case
        // starts the scope from rest.
        if (m.setupBtn->value()) {
            EXPECT_TRUE(m.settingsMode);
            m.setupBtn->setValue(false);
        }
        if (m.ScopeBtn->value()) m.ScopeBtn->setValue(false);
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(ScopeLoop, ClosingTheWindowEndsTheLoop) {
    app::Main& m = *win;
    // The window is closed from the event pump after the second frame; the loop must end there and
    // port 1 must be closed.
    onFrame = [&](int n, bool) { if (n == 2) soon([&] { m.close(); }); };
    m.ScopeBtn->setValue(true);
    EXPECT_EQ(frames.size(), 2);
    EXPECT_FALSE(m.scopeRunningFlag);
    EXPECT_FALSE(link::commIsOpen(1));
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(ScopeLoop, HoldStopsCaptureAndOffersSave) {
    app::Main& m = *win;
    onFrame = [&](int n, bool) {
        // Hold is pressed after frame 2. Each held pass must ask for nothing, and at the third
        // held pass hold is released, so capture resumes and frame 3 triggers the release.
        if (n == 2) soon([&] { m.holdBtn->setValue(true); });
        if (n == 3) releaseScope();
    };
    int requestsWhenHeld = -1;
    onHeld = [&](int n) {
        if (n == 1) requestsWhenHeld = requests;
        EXPECT_FALSE(m.saveBtn->isHidden());
        if (n == 3) {
            EXPECT_EQ(requests, requestsWhenHeld);   // nothing asked while held
            soon([&] { m.holdBtn->setValue(false); });
        }
    };
    m.ScopeBtn->setValue(true);
    EXPECT_EQ(held, 3);
    EXPECT_EQ(frames.size(), 3);
}

TEST_F(ScopeLoop, OneShotTrigger) {
    app::Main& m = *win;
    // The unit's line: 120 V RMS, peaks near 170 V.
    struct Case { double level; bool fires; };
    // The simulated line peaks near 170 V, so ±150 is crossed and 300 never is. In the case that
    // never fires, the scope is released at the fourth frame instead.
    for (const Case& c : {Case{150, true}, Case{-150, true}, Case{300, false}}) {
        SCOPED_TRACE(c.level);
        frames.clear();
        held = 0;
        m.scopeChannelOn = {true, false, false};
        // Cleared so a callback from an earlier test body cannot act in this loop.
        onRequest = nullptr;
        onFrame = [&](int n, bool) {
            if (n == 1) {
                // Armed on voltage, the level moved, and waiting.
                soon([&] {
                    m.oneShotVbtn->setValue(true);
                    m.CWGraph2->cursors(1).setYPosition(c.level);
                    m.holdBtn->setValue(true);
                    EXPECT_EQ(m.holdBtn->onText(), entry(24));
                });
            }
            if (!c.fires && n == 4) releaseScope();
        };
        // A held pass only comes once the trigger has fired, and by then the hold caption has
        // turned to entry 25.
        onHeld = [&](int) {
            EXPECT_EQ(m.holdBtn->onText(), entry(25));
            releaseScope();
        };
        m.ScopeBtn->setValue(true);
        EXPECT_EQ(held > 0, c.fires);
        // Releasing the scope disarms the one-shot, whether it fired or not.
        EXPECT_EQ(m.oneShotMode, 0);   // the release disarms it
        m.oneShotVbtn->setValue(false);
    }
}

TEST_F(ScopeLoop, AWindowMoveFailsThatFrameOnly) {
    app::Main& m = *win;
    m.show();
    // Pending events are processed so pos() reads where the window really stands before the move.
    QCoreApplication::processEvents();
    QPoint before = m.pos();
    onRequest = [&](int n) {
        // The move comes during the second frame, so only that frame fails; the frames before and
        // after it decode.
        if (n == 2) m.move(before + QPoint(40, 30));
    };
    onFrame = [&](int n, bool) { if (n == 4) releaseScope(); };
    m.ScopeBtn->setValue(true);
    // The move is checked after the loop ends; where the window system ignores moves, there is
    // nothing to test.
    if (m.pos() == before) GTEST_SKIP() << "this platform does not move windows";
    EXPECT_EQ(frames, (QList<bool>{true, false, true, true}));
    // savedFormLeft is the new x position times 15, rounded, so the move is recorded as well as
    // survived.
    EXPECT_EQ(m.savedFormLeft, qRound(m.pos().x() * 15.0));
    EXPECT_TRUE(ui.messages().isEmpty());
}
