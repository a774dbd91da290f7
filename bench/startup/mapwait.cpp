// Starts a program and prints the time from its start to the moment the X
// server maps its first top-level window, in milliseconds; then ends the
// program. It is the clock of scripts/startup-bench.sh: a user waits from
// starting the program to seeing its window.
//   startup_mapwait [--timeout SECONDS] PROGRAM [ARGUMENTS...]
// Exit 0 with the time on stdout; 1 when the program ended, or the time ran
// out, before a window was mapped; 2 on a usage or display error.
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void endChild(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    double timeoutMs = 30000;
    if (argc > 2 && std::strcmp(argv[1], "--timeout") == 0) {
        timeoutMs = std::atof(argv[2]) * 1000;
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: startup_mapwait [--timeout SECONDS] PROGRAM [ARGUMENTS...]\n");
        return 2;
    }

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_mapwait: cannot open the display\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    // Top-level windows are the root's children: their maps are reported to
    // a client that selects the root's substructure.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> err{
            xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)),
            &std::free}) {
        std::fprintf(stderr, "startup_mapwait: cannot watch the root window (error %d)\n", err->error_code);
        return 2;
    }

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("startup_mapwait: fork");
        return 2;
    }
    if (pid == 0) {
        execv(argv[first], argv + first);
        std::fprintf(stderr, "startup_mapwait: cannot start %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }

    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                reinterpret_cast<xcb_map_notify_event_t*>(e)->event == root &&
                                !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
            std::free(e);
            if (mapped) {
                const double took = nowMs() - start;
                std::printf("%.3f\n", took);
                std::fflush(stdout);
                endChild(pid);
                xcb_disconnect(c);
                return 0;
            }
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "startup_mapwait: the display connection broke\n");
            endChild(pid);
            return 2;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "startup_mapwait: %s ended before it showed a window\n", argv[first]);
            xcb_disconnect(c);
            return 1;
        }
        const double left = start + timeoutMs - nowMs();
        if (left <= 0) {
            std::fprintf(stderr, "startup_mapwait: no window of %s within %.0f s\n", argv[first], timeoutMs / 1000);
            endChild(pid);
            xcb_disconnect(c);
            return 1;
        }
        // Wake for the display, and now and then to notice the program's end.
        poll(&fd, 1, left < 50 ? int(left) + 1 : 50);
    }
}
