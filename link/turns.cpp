#include "link/turns.h"

#include <utility>

namespace zb::link {

bool ExchangeTurns::tryNow(const std::function<void()>& action) {
    if (busy()) return false;
    const Turn turn(*this);
    action();
    return true;
}

void ExchangeTurns::run(std::function<void()> action, const void* owner) {
    if (busy()) {
        waiting_.push_back({[this, action = std::move(action)] {
                                const Turn turn(*this);
                                action();
                            },
                            owner});
        return;
    }
    const Turn turn(*this);
    action();
}

void ExchangeTurns::hold(std::function<void()> action) { waiting_.push_back({std::move(action), nullptr}); }

void ExchangeTurns::whenFree(std::function<void()> action) {
    if (busy()) hold(std::move(action));
    else action();
}

void ExchangeTurns::dropWaiting(const void* owner) {
    std::erase_if(waiting_, [owner](const Waiting& w) { return w.owner == owner; });
}

void ExchangeTurns::leave() {
    if (--depth_ == 0) runWaiting();
}

void ExchangeTurns::runWaiting() {
    // In the order they came; each may open a turn of its own (whose end
    // carries on with the next) or leave more waiting.
    while (!busy() && !waiting_.empty()) {
        const std::function<void()> next = std::move(waiting_.front().action);
        waiting_.pop_front();
        next();
    }
}

} // namespace zb::link
