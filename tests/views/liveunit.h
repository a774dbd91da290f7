#pragma once
// The window against the simulated unit for the live views: a unit of either
// family and rating on COM1, the window started on it, waits for what a test expects
// (never a fixed sleep), clicks as a user makes them, and the commands the
// unit received.
#include "common/entry.h"
#include "common/queuedinput.h"
#include "app/simfixture.h"

#include "controls/cwbutton.h"
#include "tools/unitsim/unitsim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace viewtest {

using testfix::entry;

class LiveUnit : public apptest::SimAppFixture {
protected:
    // A unit of the family and rating on COM1 and the window started on it.
    void startWindow(unitsim::Family family, int rating = 120,
                     const std::function<void(unitsim::Config&)>& tweak = {}) {
        unitsim::Config cfg = unitsim::makeConfig(family, rating);
        if (tweak) tweak(cfg);
        ASSERT_NO_FATAL_FAILURE(startUnit(cfg));
        ASSERT_FALSE(start().has_value());
    }

    // Lets window events run until `done` holds; false when it never did
    // (the limit only stops a broken test, it measures nothing).
    static bool waitFor(const std::function<bool()>& done, int limitMs = 30000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > limitMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QTest::qWait(1);
        }
        return true;
    }

    // The names of the commands the unit recognised, oldest first.
    std::vector<std::string> commandNames() const {
        std::vector<std::string> names;
        for (const auto& c : sim->commands()) names.push_back(c.command);
        return names;
    }
    size_t countOf(const std::string& name) const {
        size_t n = 0;
        for (const auto& c : sim->commands()) n += c.command == name;
        return n;
    }
    // Waits until the unit has seen `name` at least n times in all.
    bool waitForCommand(const std::string& name, size_t n = 1) {
        return waitFor([&] { return countOf(name) >= n; });
    }

    // A click as the mouse makes it: press and release over the button,
    // handed to it at once (between exchanges: the window runs no other).
    static void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(w, button, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
    }
    // A click as a person makes it while the window may be talking to the
    // unit: press and release go into the window system's queue and reach
    // the button when the window serves them (common/queuedinput.h). The
    // window must be shown.
    static void queuedClick(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
        inputfix::queueClick(w, button);
    }
    // Lets the window take the input queued so far (no exchange runs).
    static bool deliverQueued() {
        return waitFor([] { return !inputfix::inputQueued(); });
    }

    bool communicationErrorShown() const { return ui.messages().contains(entry(46)); }

    // Runs `act` from inside the window's event loop once `inside` holds. An
    // exchange with the unit lets window events run while it waits, so a
    // test that waits for `inside` (say, the unit has the poll's command
    // and its reply is held back) clicks where a user's click lands.
    // *ran turns true once `act` has run.
    void whenInside(const std::function<bool()>& inside, const std::function<void()>& act, bool* ran) {
        *ran = false;
        auto* t = new QTimer(win.get());
        t->setInterval(1);
        QObject::connect(t, &QTimer::timeout, t, [t, inside, act, ran] {
            if (*ran || !inside()) return;
            *ran = true;
            t->stop();
            t->deleteLater();
            act();
        });
        t->start();
    }

};

} // namespace viewtest
