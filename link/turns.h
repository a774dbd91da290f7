#pragma once
// One exchange with the unit at a time for the whole window.
//
// An exchange lets window events run while it waits for the unit, so a poll's
// tick, a change of language or the window's close may arrive in the middle of
// it; a person's mouse and keys do not: a turn holds the user's input
// (modcomm.h, CommInputHeld), so a click made meanwhile stays in the window
// system's queue, press and release together, and reaches its button once the
// turn has ended. Whatever would talk to the unit (or change what the exchange
// works on) and comes from inside waits for its turn:
//   Turn          marks an exchange for its span; nested spans count as one.
//   tryNow(poll)  runs as a turn when none runs, else is skipped (false): the
//                 caller re-arms its timer, so the next tick comes after.
//   run(action)   runs as a turn now when none runs, else once the running
//                 turn has ended, after everything that came before it.
//   hold(action)  runs once the turn has ended, in its place among the
//                 waiting actions; it opens a turn of its own only if it
//                 exchanges (the window's close).
// What waits runs as soon as the outermost turn ends, before anything else.
// A handler that gives up the link drops what its owner left waiting, so no
// waiting action talks to a link that was closed.
#include <deque>
#include <functional>

#include "link/modcomm.h"

namespace zb::link {

class ExchangeTurns {
public:
    class Turn {
    public:
        explicit Turn(ExchangeTurns& turns) : turns_(turns) { ++turns_.depth_; }
        ~Turn() { turns_.leave(); }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        ExchangeTurns& turns_;
        // The user's input waits until the turn and what waited for it end.
        CommInputHeld input_;
    };

    bool busy() const { return depth_ > 0; }
    bool tryNow(const std::function<void()>& action);
    void run(std::function<void()> action, const void* owner = nullptr);
    void hold(std::function<void()> action);
    // Runs now when no turn runs, else held as above (a step that talks to
    // nobody but must not land inside an exchange: a change of language).
    void whenFree(std::function<void()> action);
    // Forgets what `owner` left waiting.
    void dropWaiting(const void* owner);
    // Forgets everything waiting (the window is closing).
    void dropAll() { waiting_.clear(); }
    bool hasWaiting() const { return !waiting_.empty(); }

private:
    void leave();
    void runWaiting();

    struct Waiting {
        std::function<void()> action;
        const void* owner = nullptr;
    };
    int depth_ = 0;
    std::deque<Waiting> waiting_;
};

} // namespace zb::link

using namespace zb;
