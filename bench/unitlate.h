#pragma once
// What the simulated unit itself adds beyond the line rate. The simulator
// sends each byte of a reply at its time on the wire, but on a busy machine
// its thread wakes late, and the last byte of a reply leaves later than the
// line rate allows; a unit on a real line adds nothing of the kind. The
// benchmarks report their ratio to wire time and prescribed pauses as
// measured ("ratio") and without that lateness ("ratio_program"), so the
// program's own share can be judged.
#include "tools/unitsim/unitsim.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace benchfix {

// Sum over the replies in the simulator's logs since it was last cleared:
// how much later each reply's last byte left than its command's arrival plus
// the reply's bytes at `baud` (10 bits a byte) allow, in milliseconds.
// Replies are the bytes sent between one command and the next. With the
// program's own record of its writes (in order, one per read of the unit),
// also how much later than the line rate allows each write reached the unit:
// the simulator reads a write when its thread wakes and puts its bytes on
// the wire from then.
inline double unitLateMs(const unitsim::Simulator& sim, int baud,
                         const std::vector<std::chrono::steady_clock::time_point>* writeEnds = nullptr) {
    using namespace std::chrono;
    const auto commands = sim.commands();
    const auto sent = sim.sentLog();
    const auto byteTime = duration_cast<steady_clock::duration>(nanoseconds(10'000'000'000LL / baud));
    double late = 0;
    size_t j = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        const auto from = commands[i].time;
        const auto to = i + 1 < commands.size() ? commands[i + 1].time : steady_clock::time_point::max();
        while (j < sent.size() && sent[j].time < from) ++j;
        size_t bytes = 0;
        steady_clock::time_point last{};
        for (; j < sent.size() && sent[j].time < to; ++j) {
            bytes += sent[j].bytes.size();
            last = sent[j].time;
        }
        if (bytes == 0) continue;
        const auto due = from + byteTime * long(bytes);
        late += std::max(0.0, duration<double, std::milli>(last - due).count());
    }
    if (writeEnds) {
        // Each received chunk is stamped with the moment its first byte
        // arrived; at the line rate that is one byte after the write ended.
        const auto received = sim.byteLog();
        if (received.size() == writeEnds->size())
            for (size_t k = 0; k < received.size(); ++k)
                late += std::max(0.0, duration<double, std::milli>(received[k].time - byteTime - (*writeEnds)[k]).count());
    }
    return late;
}

} // namespace benchfix
