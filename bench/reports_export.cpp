// The command-line export as a user runs it: the real program (bin/zbdt, or
// the one named by ZB_EXPORT_BIN) started from a folder of its own with
// "/o FILE", no display, against the simulated unit at the real line rate in
// both directions. Reports the time from start to exit next to what the wire
// (every byte, both ways) and the prescribed pauses alone take (connect,
// event-log download, one measurement cycle), and their ratio: as measured,
// without the simulator's own lateness (bench/unitlate.h), and without that
// and the program's fixed start cost (BM_ExportStartOnly, measured here too)
// for the exchanges alone (target 1.05).
#include "tools/unitsim/unitsim.h"
#include "unitlate.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

size_t bytesOf(const std::vector<unitsim::ByteChunk>& log) {
    size_t n = 0;
    for (const auto& c : log) n += c.bytes.size();
    return n;
}

// A program folder as an installation has it: the program, its dictionary,
// the banner pictures and config.txt (COM1, no cable check on a pseudo-terminal).
struct ProgramFolder {
    fs::path dir;
    ProgramFolder() {
        char tmpl[] = "/tmp/zb-bench-export-XXXXXX";
        dir = mkdtemp(tmpl);
        const char* other = std::getenv("ZB_EXPORT_BIN");
        const fs::path bin = ZB_BIN_DIR;
        const fs::path program = other && *other ? fs::path(other) : bin / "zbdt";
        fs::copy_file(program, dir / "zbdt");
        // zbdt runs the export in zbdt-cli beside it.
        if (fs::exists(program.parent_path() / "zbdt-cli"))
            fs::copy_file(program.parent_path() / "zbdt-cli", dir / "zbdt-cli");
        fs::copy_file(bin / "EN.dictionary", dir / "EN.dictionary");
        fs::create_directory(dir / "Fonts");
        for (const char* banner : {"LowerTQ.gif", "LowerNU.gif"})
            fs::copy_file(bin / "Fonts" / banner, dir / "Fonts" / banner);
        std::ofstream(dir / "config.txt") << "1\r\nTrue\r\nFalse\r\nEN\r\n";
    }
    ~ProgramFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Runs the program with `args` and COM1 on `port`, no display; its exit code.
int runProgram(const ProgramFolder& f, const std::vector<std::string>& args, const std::string& port) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("ZBDT_COM1=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("ZBDT_COM1=" + port);
    env.push_back("XDG_CONFIG_HOME=" + (f.dir / "cfg").string());
    const std::string program = (f.dir / "zbdt").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())}, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The program's one line on failure is expected here; it is not shown.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pauses the first family's export prescribes: the download's quiet
// wait of 200 ms and 50 ms after it, 20 ms before the counters, 50 + 50 ms
// after them; the measurement cycle's six 10 ms pauses and 20 ms before the
// counters. Connecting has none.
constexpr double kFirstFamilyPausesMs = 200 + 50 + 20 + 50 + 50 + 6 * 10 + 20;

void BM_ExportFirstFamily(benchmark::State& state) {
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ);
    unitsim::fillLogs(cfg.state, unitsim::LogPreset::Month, std::time(nullptr));
    cfg.shaping.pace = true;
    unitsim::Simulator sim(cfg);
    std::string err;
    if (!sim.start(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    ProgramFolder folder;
    const std::string out = (folder.dir / "out.txt").string();
    // The fixed start cost: the median of runs that ask no unit anything.
    std::vector<double> starts;
    for (int i = 0; i < 7; ++i) {
        const auto s0 = std::chrono::steady_clock::now();
        runProgram(folder, {"/o"}, "/nonexistent/zb-bench-tty");
        starts.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count());
    }
    std::sort(starts.begin(), starts.end());
    const double startMs = starts[starts.size() / 2];
    int failures = 0, runs = 0;
    double totalMs = 0, wireMs = 0, lateMs = 0;
    for (auto _ : state) {
        sim.clearLog();
        const auto t0 = std::chrono::steady_clock::now();
        if (runProgram(folder, {"/o", out}, sim.slavePath()) != 0) ++failures;
        const auto t1 = std::chrono::steady_clock::now();
        totalMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        sim.waitIdle(1000);
        wireMs += double(bytesOf(sim.byteLog()) + bytesOf(sim.sentLog())) * 10.0 * 1000.0 / 115200.0;
        lateMs += benchfix::unitLateMs(sim, 115200);
        ++runs;
    }
    const double ideal = wireMs / runs + kFirstFamilyPausesMs;
    state.counters["failures"] = failures;
    state.counters["total_ms"] = totalMs / runs;
    state.counters["wire_plus_pauses_ms"] = ideal;
    state.counters["overhead_ms"] = totalMs / runs - ideal;
    state.counters["ratio"] = (totalMs / runs) / ideal;
    state.counters["unit_late_ms"] = lateMs / runs;
    state.counters["ratio_program"] = ((totalMs - lateMs) / runs) / ideal;
    state.counters["start_ms"] = startMs;
    state.counters["ratio_exchanges"] = ((totalMs - lateMs) / runs - startMs) / ideal;
}

// The program's fixed cost on this path: start, settings and dictionary,
// and a refused command line (no unit is asked, nothing is written).
void BM_ExportStartOnly(benchmark::State& state) {
    ProgramFolder folder;
    int unexpected = 0;
    for (auto _ : state)
        if (runProgram(folder, {"/o"}, "/nonexistent/zb-bench-tty") != 2) ++unexpected;
    state.counters["unexpected_exit"] = unexpected;
}

BENCHMARK(BM_ExportFirstFamily)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_ExportStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

BENCHMARK_MAIN();
