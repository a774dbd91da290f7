#pragma once
// The command-line export as a user runs it: a program folder of its own
// (the program, its dictionary, the banner pictures and config.txt for COM1
// with no cable check on a pseudo-terminal) and the program started from it
// with no display, its time from start to exit and, when asked, its peak
// resident memory (zbdt-cli's: zbdt hands over to it in the same process).
//
// The peak is taken by a helper, the benchmark program itself started anew
// (measuringHelperMain, to be called first in main): a process spawned from
// the benchmark would start with the benchmark's own peak (the system keeps
// the largest resident set of a process across its exec, and a spawned child
// runs in its parent's memory until then); the helper is small, so the
// program it forks starts from next to nothing, and the helper hands on the
// peak its wait reports.
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace benchfix {

namespace fs = std::filesystem;

// ZB_EXPORT_BIN names another build's zbdt to compare (zbdt-cli beside it).
struct ExportProgramFolder {
    fs::path dir;
    ExportProgramFolder() {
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
    ~ExportProgramFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    ExportProgramFolder(const ExportProgramFolder&) = delete;
    ExportProgramFolder& operator=(const ExportProgramFolder&) = delete;
};

// `<benchmark> --zb-measure FD PROGRAM ARGS...`: runs PROGRAM (forked from
// this small process), writes its peak resident set in kB and a line break
// to descriptor FD, and ends with its exit status (128 + the signal that
// ended it). -1 for any other command line: the benchmark runs.
inline int measuringHelperMain(int argc, char** argv) {
    if (argc < 4 || std::string(argv[1]) != "--zb-measure") return -1;
    const int fd = std::atoi(argv[2]);
    const pid_t pid = ::fork();
    if (pid < 0) return 125;
    if (pid == 0) {
        ::close(fd);
        ::execve(argv[3], argv + 3, environ);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return 125;
    const std::string peak = std::to_string(usage.ru_maxrss) + "\n";
    if (::write(fd, peak.data(), peak.size()) != ssize_t(peak.size())) return 125;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct ExportRun {
    int code = -1;       // exit status; -1 when it did not start or a signal ended it
    double ms = 0;       // from start to exit
    double peakRssMb = 0;  // the process's peak resident set
};

// Runs the program with `args` and COM1 on `port`, no display; its one line
// on failure is expected in some runs and not shown. With `measure`, through
// the helper above (the benchmark's main must call measuringHelperMain).
inline ExportRun runExportProgram(const ExportProgramFolder& f, const std::vector<std::string>& args,
                                  const std::string& port, bool measure = false) {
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
    std::string self = "/proc/self/exe", flag = "--zb-measure", peakFd = "3";
    std::vector<char*> argv, envp;
    if (measure) argv = {self.data(), flag.data(), peakFd.data()};
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int peakPipe[2] = {-1, -1};
    if (measure && ::pipe2(peakPipe, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (measure) posix_spawn_file_actions_adddup2(&actions, peakPipe[1], 3);
    ExportRun run;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (measure) ::close(peakPipe[1]);
    int status = 0;
    const bool ended = spawned == 0 && ::waitpid(pid, &status, 0) == pid;
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (measure) {
        char text[32] = {};
        const ssize_t n = ::read(peakPipe[0], text, sizeof text - 1);
        ::close(peakPipe[0]);
        if (n > 0) run.peakRssMb = std::atof(text) / 1024.0;  // kB
    }
    if (ended) run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace benchfix
