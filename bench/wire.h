#pragma once
// Small measures the link benchmarks share: the bytes that crossed the
// simulated line in both directions, and the CPU and sleeps of the calling
// thread (the program's one thread; the simulated unit runs on its own).
#include "tools/unitsim/unitsim.h"

#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace benchfix {

inline size_t bytesOf(const std::vector<unitsim::ByteChunk>& log) {
    size_t n = 0;
    for (const auto& c : log) n += c.bytes.size();
    return n;
}

// Every byte either way since the simulator's logs were last cleared.
inline size_t wireBytes(const unitsim::Simulator& sim) { return bytesOf(sim.byteLog()) + bytesOf(sim.sentLog()); }

// CPU time of this thread, in seconds.
inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Times this thread went to sleep (voluntary context switches).
inline long threadSleeps() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_nvcsw;
}

} // namespace benchfix
