// Clicks as a person makes them, through the real window against the
// simulated unit of both families: each press and each release goes into the
// window system's queue (common/queuedinput.h), with real time between them
// during which an exchange with the unit starts or ends. One table: every
// kind of button the window has (a view button, the outlet button with the
// outlets on and off, power cycle, COM, Save, Expert, the meter's Clear, a
// data view download button) against the four ways a click meets an
// exchange. Each click is made exactly once, when the exchange has ended,
// by the button's own logic, and nothing else happens: no command the click
// did not ask for, no message, no dialog opened inside an exchange.
//
// Then each dialog (Save, Expert, Clear?) shown as the window shows it and
// closed with Escape, Enter and its Cancel (or No) button, after which the
// same button and a view button are clicked again; and the unit's cable
// pulled while nothing talks to it, Save clicked, then a view button: one
// message naming the device, or a connection when the unit is back.
#include "liveunit.h"

#include "app/mainwindow.h"
#include "link/modcomm.h"
#include "platform/uiport_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <string>

namespace clicktable {

using unitsim::Family;
using viewtest::entry;

// Dialogs that note whether they were opened while an exchange ran.
class DialogProbe : public platform::ScriptedUi {
public:
    std::function<bool()> exchangeRunning;
    int openedInside = 0;

    bool askYesNo(const QString& text, const QString& title) override {
        note();
        return ScriptedUi::askYesNo(text, title);
    }
    std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& def) override {
        note();
        return ScriptedUi::inputBox(prompt, title, def);
    }
    QString saveFileDialog(const QString& title, const QString& path, const QString& filter) override {
        note();
        return ScriptedUi::saveFileDialog(title, path, filter);
    }

private:
    void note() {
        if (exchangeRunning && exchangeRunning()) ++openedInside;
    }
};

enum class Row { ViewButton, OutletOn, OutletOff, PowerCycle, Com, Save, Expert, Clear, DataButton };
// The four ways a press and its release meet an exchange, and a fifth: the
// exchange wholly between them (the press before it, the release after).
enum class Timing { BothIdle, PressBeforeReleaseIn, PressInReleaseAfter, BothIn, PressBeforeReleaseAfter };

const char* nameOf(Row r) {
    switch (r) {
    case Row::ViewButton: return "ViewButton";
    case Row::OutletOn: return "OutletOn";
    case Row::OutletOff: return "OutletOff";
    case Row::PowerCycle: return "PowerCycle";
    case Row::Com: return "Com";
    case Row::Save: return "Save";
    case Row::Expert: return "Expert";
    case Row::Clear: return "Clear";
    case Row::DataButton: return "DataButton";
    }
    return "";
}

const char* nameOf(Timing t) {
    switch (t) {
    case Timing::BothIdle: return "BothIdle";
    case Timing::PressBeforeReleaseIn: return "PressBeforeReleaseIn";
    case Timing::PressInReleaseAfter: return "PressInReleaseAfter";
    case Timing::BothIn: return "BothIn";
    case Timing::PressBeforeReleaseAfter: return "PressBeforeReleaseAfter";
    }
    return "";
}

// A row of the table in a window: where the button shows, what starts the
// exchange its click meets, and what the click makes.
struct Setting {
    CWButton* button = nullptr;
    QTimer* poll = nullptr;             // the view's poll (null: the exchange is started)
    QTimer* pollAfter = nullptr;        // the poll of the view after the click (null: poll)
    std::function<void()> start;        // starts the exchange; empty: the poll starts by itself
    std::function<bool()> inside;       // the exchange waits for the unit; empty: any turn
    std::function<bool()> made;         // the click's effect
    std::function<void()> expectClean;  // nothing else happened
};

class ClickTable : public viewtest::LiveUnit {
protected:
    void SetUp() override {
        LiveUnit::SetUp();
        probed = std::make_unique<platform::ScopedUi>(probe);
        // An exchange runs while the program waits for the unit's reply.
        probe.exchangeRunning = [this] { return win && win->link.Timer1.isActive(); };
    }
    void TearDown() override {
        probed.reset();
        LiveUnit::TearDown();
    }

    bool first() const { return sim->family() == Family::TQ; }
    std::string poll() const { return first() ? "gQ" : "s"; }
    std::string offCommand() const { return first() ? "s1" : "o"; }
    std::string onCommand() const { return first() ? "s2" : "O"; }
    std::string cycleCommand() const { return first() ? "s3" : "c"; }
    std::string clearCounts() const { return first() ? "s=" : "z"; }
    size_t commands() const { return sim->commands().size(); }
    QString said() const { return probe.messages().join(QStringLiteral(" | ")); }
    bool busy() const { return win->link.turns.busy(); }
    void slowReplies(int ms) {
        unitsim::Shaping s = sim->shaping();
        s.delayMs = ms;
        sim->setShaping(s);
    }
    void startOn(Family f, const std::function<void(unitsim::Config&)>& tweak = {}) {
        ASSERT_NO_FATAL_FAILURE(startWindow(f, 120, tweak));
        win->show();
        ASSERT_TRUE(waitFor([&] { return !inputfix::inputQueued(); }));
    }
    // Real time passing, the window served meanwhile.
    static void pause(int ms) {
        QElapsedTimer t;
        t.start();
        waitFor([&] { return t.elapsed() >= ms; });
    }
    // No exchange runs and the view's next poll is some way off.
    bool waitQuiet(QTimer* poll) {
        return waitFor([&] {
            return !busy() && !inputfix::inputQueued() &&
                   (!poll || (poll->isActive() && poll->remainingTime() >= 150));
        });
    }

    void enterMeter() {
        win->measBtn->setValue(true);
        ASSERT_TRUE(win->meterMode) << said().toStdString();
        ASSERT_TRUE(waitFor([&] { return win->measurementTimer.isActive(); }));
    }
    void enterChart() {
        win->ChartBtn->setValue(true);
        ASSERT_TRUE(win->chartMode) << said().toStdString();
        // A sample on the chart, for Save and Expert to work on.
        ASSERT_TRUE(waitFor([&] { return win->chartData.columns() >= 2 && win->chartTimer.isActive(); }));
    }
    void enterOutlets() {
        win->outletsBtn->setValue(true);
        ASSERT_TRUE(win->outletsMode) << said().toStdString();
        ASSERT_TRUE(waitForCommand(poll()));
        ASSERT_TRUE(waitFor([&] { return win->outletTimer.isActive() && !busy(); }));
    }
    void noOutletCommandBut(const std::string& allowed, size_t times) {
        for (const std::string& c : {offCommand(), onCommand(), cycleCommand()})
            EXPECT_EQ(countOf(c), c == allowed ? times : 0u) << c;
    }
    void nothingSaid() { EXPECT_TRUE(probe.messages().isEmpty()) << said().toStdString(); }

    // The window in the row's view, and what its click is to make.
    Setting enter(Row row);
    // One cell: the row's button clicked with the timing given.
    void cell(Family f, Row row, Timing timing);

    DialogProbe probe;
    std::unique_ptr<platform::ScopedUi> probed;
    size_t mark = 0;
};

Setting ClickTable::enter(Row row) {
    Setting s;
    const auto mode = [this] { return win->outletsMode; };
    switch (row) {
    case Row::ViewButton:
        enterMeter();
        s.button = win->ChartBtn;
        s.poll = &win->measurementTimer;
        s.pollAfter = &win->chartTimer;
        s.made = [this] { return win->chartMode && !win->meterMode && win->chartTimer.isActive(); };
        s.expectClean = [this] {
            EXPECT_TRUE(win->ChartBtn->value());
            EXPECT_FALSE(win->measBtn->value());
            nothingSaid();
        };
        break;
    case Row::OutletOn:
        enterOutlets();
        s.button = win->oOnBtn;
        s.poll = &win->outletTimer;
        // The first click arms the switch-off; nothing is sent.
        s.made = [this] { return win->oOnBtn->onText() == entry(27) && win->oOnBtn->value(); };
        s.expectClean = [this, mode] {
            EXPECT_TRUE(mode());
            noOutletCommandBut("", 0);
            EXPECT_EQ(sim->state().outlets, unitsim::Outlets::On);
            nothingSaid();
        };
        break;
    case Row::OutletOff:
        sim->update([](unitsim::UnitState& u) { u.outlets = unitsim::Outlets::Off; });
        enterOutlets();
        EXPECT_FALSE(win->oOnBtn->value());
        s.button = win->oOnBtn;
        s.poll = &win->outletTimer;
        // Switching on needs no confirmation: one click, one command.
        s.made = [this] { return sim->state().outlets == unitsim::Outlets::On && win->oOnBtn->value(); };
        s.expectClean = [this, mode] {
            EXPECT_TRUE(mode());
            noOutletCommandBut(onCommand(), 1);
            nothingSaid();
        };
        break;
    case Row::PowerCycle:
        enterOutlets();
        s.button = win->oCycBtn;
        s.poll = &win->outletTimer;
        s.made = [this] { return win->oCycBtn->offText() == entry(29) && !win->oCycBtn->value(); };
        s.expectClean = [this, mode] {
            EXPECT_TRUE(mode());
            noOutletCommandBut("", 0);
            nothingSaid();
        };
        break;
    case Row::Com:
        // A unit that answers nothing: the connect of a view button fails
        // and the start screen, where COM shows, comes back.
        sim->setFault({unitsim::FaultKind::Silence, ""});
        s.button = win->comBtn;
        s.start = [this] { QTimer::singleShot(0, win.get(), [this] { win->measBtn->setValue(true); }); };
        s.inside = [this] { return busy() && commands() > mark && !win->comBtn->isHidden(); };
        s.made = [this] { return win->comSetupMode && !win->comNumEdit->isHidden(); };
        s.expectClean = [this] {
            // The failed connect's one message.
            EXPECT_LE(probe.messages().size(), 1) << said().toStdString();
            EXPECT_FALSE(win->unit.connected);
        };
        break;
    case Row::Save:
    case Row::Expert:
        enterChart();
        s.button = row == Row::Save ? win->saveBtn : win->expertBtn;
        s.poll = &win->chartTimer;
        s.made = [this] { return probe.callsOf(platform::ScriptedUi::Kind::SaveFile).size() +
                                     probe.callsOf(platform::ScriptedUi::Kind::Input).size() > 0; };
        s.expectClean = [this] {
            EXPECT_TRUE(win->chartMode);
            nothingSaid();
        };
        break;
    case Row::Clear:
        enterMeter();
        // The event counts show, with their Clear button.
        EXPECT_TRUE(waitFor([&] { return !win->clrCountBtn->isHidden() && win->clrCountBtn->isEnabled() && !busy(); }));
        probe.yesNoAnswers.push_back(true);
        s.button = win->clrCountBtn;
        s.poll = &win->measurementTimer;
        // Asked once, and the clear sent once, by the next cycle.
        s.made = [this] { return countOf(clearCounts()) == 1 && win->clrCountBtn->isEnabled(); };
        s.expectClean = [this] {
            EXPECT_EQ(probe.callsOf(platform::ScriptedUi::Kind::YesNo).size(), 1);
            EXPECT_TRUE(win->meterMode);
            nothingSaid();
        };
        break;
    case Row::DataButton:
        if (first()) {
            // The data view's opening ends with a read of the chart memory's
            // state, the download buttons already enabled.
            s.start = [this] { QTimer::singleShot(0, win.get(), [this] { win->dataBtn->setValue(true); }); };
            s.inside = [this] { return busy() && countOf("ga") > 0 && win->tsDataBtn->isEnabled(); };
        } else {
            win->dataBtn->setValue(true);
            EXPECT_TRUE(waitFor([&] { return win->tsDataBtn->isEnabled() && !busy(); }));
        }
        s.button = win->tsDataBtn;
        // The event log downloaded once, the view at rest again.
        s.made = [this] {
            return countOf(first() ? "gE" : "+") == 1 && win->tsDataBtn->isEnabled() && win->measBtn->isEnabled() &&
                   !busy();
        };
        s.expectClean = [this] {
            EXPECT_TRUE(win->dataMode);
            nothingSaid();
        };
        break;
    }
    return s;
}

void ClickTable::cell(Family f, Row row, Timing timing) {
    ASSERT_NO_FATAL_FAILURE(startOn(f));
    Setting s = enter(row);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(s.button, nullptr);
    // Late replies hold each exchange waiting in the middle.
    slowReplies(50);
    mark = commands();
    const auto inside = s.inside ? s.inside : [this] { return busy() && commands() > mark; };
    int ticks = 0, ticksAfter = 0;
    if (s.poll) QObject::connect(s.poll, &QTimer::timeout, win.get(), [&ticks] { ++ticks; });
    QTimer* const after = s.pollAfter ? s.pollAfter : s.poll;
    if (after) QObject::connect(after, &QTimer::timeout, win.get(), [&ticksAfter] { ++ticksAfter; });
    CWButton* const b = s.button;
    bool released = false;
    const auto release = [&] {
        inputfix::queueRelease(b);
        released = true;
        slowReplies(0);  // what follows, at the unit's own pace
    };
    bool pressed = false;
    QElapsedTimer sincePress;
    switch (timing) {
    case Timing::BothIdle:
        if (s.start) {
            // The exchange first, then the click on the button it leaves.
            s.start();
            ASSERT_TRUE(waitFor([&] { return !busy() && !b->isHidden() && b->isEnabled(); }));
        }
        ASSERT_TRUE(waitQuiet(s.poll));
        inputfix::queuePress(b);
        pause(20);
        release();
        break;
    case Timing::PressBeforeReleaseIn: {
        ASSERT_TRUE(waitQuiet(s.poll));
        inputfix::queuePress(b);
        ASSERT_TRUE(waitFor([&] { return !inputfix::inputQueued(); }));
        // Let go in the next exchange; a poll that waits for a button held
        // down starts none, so the release comes once its tick has come.
        const int ticksAtPress = ticks;
        whenInside([&] { return inside() || ticks > ticksAtPress; }, release, &pressed);
        if (s.start) s.start();
        ASSERT_TRUE(waitFor([&] { return released; }));
        break;
    }
    case Timing::PressBeforeReleaseAfter: {
        ASSERT_TRUE(waitQuiet(s.poll));
        inputfix::queuePress(b);
        ASSERT_TRUE(waitFor([&] { return !inputfix::inputQueued(); }));
        // Held through the next exchange, or through the tick of a poll
        // that waits for the release.
        const int ticksAtPress = ticks;
        bool sawInside = false;
        whenInside(inside, [] {}, &sawInside);
        if (s.start) s.start();
        ASSERT_TRUE(waitFor([&] { return (sawInside || ticks > ticksAtPress) && !busy(); }));
        slowReplies(0);
        pause(20);
        release();
        break;
    }
    case Timing::PressInReleaseAfter:
        whenInside(inside, [&] { inputfix::queuePress(b); }, &pressed);
        if (s.start) s.start();
        ASSERT_TRUE(waitFor([&] { return pressed && !busy(); }));
        slowReplies(0);
        pause(20);
        release();
        break;
    case Timing::BothIn: {
        whenInside(inside, [&] {
            inputfix::queuePress(b);
            sincePress.start();
        }, &pressed);
        bool late = false;
        whenInside([&] { return pressed && (sincePress.elapsed() >= 15 || !inside()); }, release, &late);
        if (s.start) s.start();
        ASSERT_TRUE(waitFor([&] { return released; }));
        break;
    }
    }
    EXPECT_TRUE(waitFor([&] { return s.made() && !busy() && !inputfix::inputQueued(); })) << said().toStdString();
    // Once made, it stays made once: the next exchanges bring nothing more.
    if (after) {
        const int seen = ticksAfter;
        EXPECT_TRUE(waitFor([&] { return ticksAfter > seen && !busy(); }));
    }
    s.expectClean();
    EXPECT_FALSE(b->isDown());
    EXPECT_EQ(probe.openedInside, 0);
}

struct CellCase {
    Family family;
    Row row;
    Timing timing;
};

std::string cellName(const testing::TestParamInfo<CellCase>& info) {
    return std::string(info.param.family == Family::TQ ? "First" : "Second") + nameOf(info.param.row) +
           nameOf(info.param.timing);
}

std::vector<CellCase> allCells() {
    std::vector<CellCase> out;
    for (Family f : {Family::TQ, Family::NU})
        for (Row r : {Row::ViewButton, Row::OutletOn, Row::OutletOff, Row::PowerCycle, Row::Com, Row::Save,
                      Row::Expert, Row::Clear, Row::DataButton})
            for (Timing t : {Timing::BothIdle, Timing::PressBeforeReleaseIn, Timing::PressInReleaseAfter,
                             Timing::BothIn, Timing::PressBeforeReleaseAfter}) {
                // COM and the download buttons act on their press: a press
                // before the exchange is a click already made, both idle.
                const bool pressBefore = t == Timing::PressBeforeReleaseIn || t == Timing::PressBeforeReleaseAfter;
                if ((r == Row::Com || r == Row::DataButton) && pressBefore) continue;
                // The second family's data view reads nothing once its
                // download buttons are enabled (a download or an erase
                // greys them first): no exchange for their click to meet.
                if (r == Row::DataButton && f == Family::NU && t != Timing::BothIdle) continue;
                out.push_back({f, r, t});
            }
    return out;
}

class Cells : public ClickTable, public testing::WithParamInterface<CellCase> {};

TEST_P(Cells, TheClickIsMadeOnceByItsButton) {
    const CellCase c = GetParam();
    cell(c.family, c.row, c.timing);
}

INSTANTIATE_TEST_SUITE_P(ClickTable, Cells, testing::ValuesIn(allCells()), cellName);

// ---------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------

// The window's own dialogs (Qt's), in a folder of the test's, with no viewer.
class TestQtUi : public platform::QtUi {
public:
    QString folder;
    int viewers = 0;
    using platform::QtUi::QtUi;
    QString desktopFolder() override { return folder; }
    bool openInViewer(const QString&) override {
        ++viewers;
        return true;
    }
};

enum class Close { Escape, Enter, Cancel };

const char* nameOf(Close c) {
    switch (c) {
    case Close::Escape: return "Escape";
    case Close::Enter: return "Enter";
    case Close::Cancel: return "Cancel";
    }
    return "";
}

// Closes every modal dialog that comes up, as a person does: a key into the
// window system's queue once the dialog has the keyboard, or a click on its
// Cancel (No) button. Counts the dialogs.
class DialogCloser : public QObject {
public:
    DialogCloser(Close how, QObject* parent) : QObject(parent), how_(how) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }
    void setHow(Close how) { how_ = how; }
    int shown = 0;
    QStringList seen;  // each dialog's kind and title, in order

private:
    void look() {
        QWidget* w = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || !dialog->isVisible() || dialog == handled_) return;
        if (!dialog->windowHandle() || QGuiApplication::focusWindow() != dialog->windowHandle()) return;
        handled_ = dialog;
        ++shown;
        seen << dialog->metaObject()->className() + QStringLiteral(": ") + dialog->windowTitle();
        switch (how_) {
        case Close::Escape: inputfix::queueKey(Qt::Key_Escape, QStringLiteral("\x1b")); break;
        case Close::Enter: inputfix::queueKey(Qt::Key_Return, QStringLiteral("\r")); break;
        case Close::Cancel:
            for (auto* box : dialog->findChildren<QDialogButtonBox*>())
                for (QAbstractButton* b : box->buttons()) {
                    const auto role = box->buttonRole(b);
                    if (role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::NoRole) {
                        inputfix::queueClick(b);
                        return;
                    }
                }
            break;
        }
    }
    Close how_;
    QTimer timer_;
    QPointer<QDialog> handled_;
};

struct DialogCase {
    Family family;
    Row row;  // Save, Expert or Clear
    Close close;
};

std::string dialogName(const testing::TestParamInfo<DialogCase>& info) {
    return std::string(info.param.family == Family::TQ ? "First" : "Second") + nameOf(info.param.row) +
           nameOf(info.param.close);
}

class Dialogs : public ClickTable, public testing::WithParamInterface<DialogCase> {};

// The dialog closed as the case says; then the same button clicked again (its
// dialog closed with Escape) and a view button clicked: each makes what it
// makes, once, and nothing the dialog left behind acts.
TEST_P(Dialogs, ADialogClosedAnyWayLeavesNothingBehind) {
    const DialogCase c = GetParam();
    TestQtUi qt;
    qt.folder = folder + QStringLiteral("/desktop");
    QDir().mkpath(qt.folder);
    // The report's fonts and title pictures, as an installation has them.
    for (const char* f : {"Helvetica.afm", "Helvetica-Bold.afm", "PDF_titleTQ.jpg", "PDF_titleNU.jpg"})
        QFile::copy(QStringLiteral(ZB_BIN_DIR "/Fonts/") + QLatin1String(f),
                    folder + QStringLiteral("/Fonts/") + QLatin1String(f));
    // Expert asks for the nominal voltage, then where to save its report.
    const int perClick = c.row == Row::Expert ? 2 : 1;
    ASSERT_NO_FATAL_FAILURE(startOn(c.family));
    qt.setParent(win.get());
    const platform::ScopedUi real(qt);
    Setting s = enter(c.row);
    ASSERT_FALSE(HasFatalFailure());
    auto* closer = new DialogCloser(c.close, win.get());
    const size_t clears = countOf(clearCounts());
    const auto files = [&] { return QDir(qt.folder).entryList(QDir::Files).size(); };

    ASSERT_TRUE(waitQuiet(s.poll));
    queuedClick(s.button);
    ASSERT_TRUE(waitFor([&] { return closer->shown >= perClick && !QApplication::activeModalWidget() && !busy(); }));
    const bool accepted = c.close == Close::Enter;
    if (c.row == Row::Clear) {
        // Enter takes the question's default, Yes: one clear, by the next cycle.
        if (accepted) EXPECT_TRUE(waitFor([&] { return countOf(clearCounts()) == clears + 1; }));
        EXPECT_EQ(countOf(clearCounts()), clears + (accepted ? 1 : 0));
    } else {
        // Enter takes each dialog's default: the file is written.
        EXPECT_TRUE(waitFor([&] { return files() == (accepted ? 1 : 0) && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(files(), accepted ? 1 : 0);
    }

    // The same button again: its dialog, closed with Escape this time.
    closer->setHow(Close::Escape);
    const int before = closer->shown;
    ASSERT_TRUE(waitQuiet(s.poll));
    queuedClick(s.button);
    ASSERT_TRUE(waitFor([&] { return closer->shown >= before + perClick && !QApplication::activeModalWidget() && !busy(); }));
    EXPECT_EQ(closer->shown, before + perClick) << closer->seen.join(QStringLiteral(" | ")).toStdString();

    // A view button: its view, nothing else.
    CWButton* const view = c.row == Row::Clear ? win->ChartBtn : win->measBtn;
    ASSERT_TRUE(waitQuiet(s.poll));
    queuedClick(view);
    EXPECT_TRUE(waitFor([&] { return view->value() && (c.row == Row::Clear ? win->chartMode : win->meterMode) && !busy(); }));
    pause(300);
    EXPECT_EQ(closer->shown, before + perClick) << closer->seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(countOf(clearCounts()), clears + (c.row == Row::Clear && accepted ? 1 : 0));
    EXPECT_EQ(qt.viewers, c.row == Row::Expert && accepted ? 1 : 0);
}

std::vector<DialogCase> allDialogs() {
    std::vector<DialogCase> out;
    for (Family f : {Family::TQ, Family::NU})
        for (Row r : {Row::Save, Row::Expert, Row::Clear})
            for (Close c : {Close::Escape, Close::Enter, Close::Cancel}) out.push_back({f, r, c});
    return out;
}

INSTANTIATE_TEST_SUITE_P(ClickTable, Dialogs, testing::ValuesIn(allDialogs()), dialogName);

// ---------------------------------------------------------------------
// The cable pulled
// ---------------------------------------------------------------------

class CablePulled : public ClickTable, public testing::WithParamInterface<std::tuple<Family, bool>> {};

// In the data view (nothing talks to the unit there), the unit's line ends;
// Save is clicked (it saves what is loaded and talks to nobody), then Meter:
// one message, naming the device; or, with the unit back on the port
// before the press, a connection and no message.
TEST_P(CablePulled, ThenSaveThenAViewPress) {
    const auto [family, back] = GetParam();
    const auto month = [](unitsim::Config& cfg) {
        unitsim::fillLogs(cfg.state, unitsim::LogPreset::Month, cfg.state.clockNow());
    };
    ASSERT_NO_FATAL_FAILURE(startOn(family, month));
    win->dataBtn->setValue(true);
    ASSERT_TRUE(waitFor([&] { return win->tsDataBtn->isEnabled() && !busy(); }));
    // An event log loaded, so that Save shows and has something to save.
    queuedClick(win->tsDataBtn);
    ASSERT_TRUE(waitFor([&] { return !win->saveBtn->isHidden() && win->tsDataBtn->isEnabled() && !busy(); }));
    const std::string device = sim->slavePath();
    sim->stop();
    if (back) {
        ASSERT_NO_FATAL_FAILURE(startUnit(unitsim::makeConfig(family)));
    }
    probe.clear();
    probe.saveFileAnswers.push_back(folder + QStringLiteral("/events.csv"));
    queuedClick(win->saveBtn);
    ASSERT_TRUE(waitFor([&] { return probe.callsOf(platform::ScriptedUi::Kind::SaveFile).size() == 1 && !busy(); }));
    EXPECT_TRUE(probe.messages().isEmpty()) << said().toStdString();
    queuedClick(win->measBtn);
    if (back) {
        // The old line is found gone and said; the press after it connects.
        EXPECT_TRUE(waitFor([&] { return !probe.messages().isEmpty() && !busy(); }));
        probe.clear();
        queuedClick(win->measBtn);
        EXPECT_TRUE(waitFor([&] { return win->meterMode && win->measurementTimer.isActive() && !busy(); }));
        EXPECT_TRUE(win->unit.connected);
        pause(300);
        EXPECT_TRUE(probe.messages().isEmpty()) << said().toStdString();
        return;
    }
    EXPECT_TRUE(waitFor([&] { return !probe.messages().isEmpty() && !busy(); }));
    pause(500);
    ASSERT_EQ(probe.messages().size(), 1) << said().toStdString();
    EXPECT_TRUE(probe.messages().front().contains(QString::fromStdString(device))) << said().toStdString();
    EXPECT_FALSE(win->meterMode);
    EXPECT_FALSE(win->unit.connected);
}

INSTANTIATE_TEST_SUITE_P(ClickTable, CablePulled,
                         testing::Combine(testing::Values(Family::TQ, Family::NU), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Family, bool>>& info) {
                             return std::string(std::get<0>(info.param) == Family::TQ ? "First" : "Second") +
                                    (std::get<1>(info.param) ? "UnitBack" : "UnitGone");
                         });

} // namespace clicktable
