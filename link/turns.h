#pragma once
// One exchange with the unit at a time for the whole window.
//
// An exchange lets window events run while it waits for the unit, so a poll's
// tick, a click on a view's button, a view button, Expert, Save, a change of
// language or the window's close may arrive in the middle of it. Whatever
// would talk to the unit (or change what the exchange works on) then waits
// for its turn instead of running inside the exchange:
//   Turn          marks an exchange for its span; nested spans count as one.
//   tryNow(poll)  runs as a turn when none runs, else is skipped (false): the
//                 caller re-arms its timer, so the next tick comes after.
//   run(action)   runs as a turn now when none runs, else once the running
//                 turn has ended, after everything that came before it.
//   hold(replay)  a user's input held during a turn (heldclicks.h): replayed
//                 once the turn has ended, in its place among the waiting
//                 actions; it opens a turn of its own only if it exchanges.
// What waits runs as soon as the outermost turn ends, before anything else.
// A handler that gives up the link drops what its owner left waiting, so no
// waiting click talks to a link that was closed.
// Plain data and standard functions only: the program without a window
// links the link layer too.
#include <deque>
#include <functional>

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
    };

    bool busy() const { return depth_ > 0; }
    bool tryNow(const std::function<void()>& action);
    void run(std::function<void()> action, const void* owner = nullptr);
    void hold(std::function<void()> replay);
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
