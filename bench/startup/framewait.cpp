// Starts a program and prints, in milliseconds from its start, when the X
// server mapped its first top-level window and when that window first showed
// its complete frame; then ends the program. It is the clock of
// scripts/startup-bench.sh: a user waits from starting the program to seeing
// its window drawn whole.
//   startup_framewait [--timeout SECONDS] [--settle MS] PROGRAM [ARGUMENTS...]
// Output: one line "MAPPED_MS FRAME_MS FRAMES".
//
// The complete frame is the window's contents once it has stopped changing:
// from the map on, the clock watches the window's damage (the X DAMAGE
// extension) and takes a picture of the window (GetImage) each time it was
// drawn on, until nothing has been drawn for --settle milliseconds (500 by
// default). The last picture is the complete frame; its time is the moment
// the drawing shown by the first picture equal to it was reported. FRAMES
// counts the different pictures seen on the way.
// Exit 0 with the times on stdout; 1 when the program ended, or the time ran
// out, before its window was drawn; 2 on a usage or display error.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The window's pixels now, or an empty text when they cannot be read.
std::string picture(xcb_connection_t* c, xcb_window_t w) {
    Reply<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free};
    if (!g) return {};
    Reply<xcb_get_image_reply_t> img{
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, g->width, g->height, ~0u),
                            nullptr),
        &std::free};
    if (!img) return {};
    std::string bytes(reinterpret_cast<const char*>(xcb_get_image_data(img.get())),
                      size_t(xcb_get_image_data_length(img.get())));
    return std::to_string(g->width) + 'x' + std::to_string(g->height) + ':' + bytes;
}

struct Seen {
    double at;
    std::string pixels;
};

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    double timeoutMs = 30000, settleMs = 500;
    while (first + 1 < argc && argv[first][0] == '-') {
        if (std::strcmp(argv[first], "--timeout") == 0) timeoutMs = std::atof(argv[first + 1]) * 1000;
        else if (std::strcmp(argv[first], "--settle") == 0) settleMs = std::atof(argv[first + 1]);
        else break;
        first += 2;
    }
    if (first >= argc || argv[first][0] == '-') {
        std::fprintf(stderr, "usage: startup_framewait [--timeout SECONDS] [--settle MS] PROGRAM [ARGUMENTS...]\n");
        return 2;
    }

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_framewait: cannot open the display\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "startup_framewait: the display has no DAMAGE extension\n");
        return 2;
    }
    xcb_discard_reply(c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION).sequence);
    // Top-level windows are the root's children: their maps are reported to
    // a client that selects the root's substructure.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (Reply<xcb_generic_error_t> err{
            xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)),
            &std::free}) {
        std::fprintf(stderr, "startup_framewait: cannot watch the root window (error %d)\n", err->error_code);
        return 2;
    }

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("startup_framewait: fork");
        return 2;
    }
    if (pid == 0) {
        execv(argv[first], argv + first);
        std::fprintf(stderr, "startup_framewait: cannot start %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }

    xcb_window_t window = XCB_NONE;
    double mapped = 0, lastDrawn = 0;
    bool drawn = false;  // drawn on since the last picture
    double drawnAt = 0;  // when that drawing was reported
    std::vector<Seen> seen;
    const auto finish = [&](int code) {
        endChild(pid);
        xcb_disconnect(c);
        return code;
    };
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && window == XCB_NONE) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (m->event == root && !m->override_redirect) {
                    mapped = lastDrawn = drawnAt = nowMs();
                    window = m->window;
                    // Every drawing on the window from now on is reported;
                    // what was drawn before is in the first picture.
                    xcb_damage_create(c, xcb_generate_id(c), window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    drawn = true;
                }
            } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
                auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
                // Cleared before the picture: whatever is drawn after it is
                // reported again.
                xcb_damage_subtract(c, d->damage, XCB_NONE, XCB_NONE);
                drawn = true;
                drawnAt = nowMs();
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "startup_framewait: the display connection broke\n");
            return finish(2);
        }
        if (drawn) {
            drawn = false;
            std::string pixels = picture(c, window);
            lastDrawn = nowMs();
            // The picture shows the drawing reported last (a window is drawn
            // in one go: each paint is flushed to it at once), so its time is
            // when that was reported, not when the picture came back.
            if (!pixels.empty() && (seen.empty() || seen.back().pixels != pixels))
                seen.push_back({drawnAt, std::move(pixels)});
            continue;
        }
        const double now = nowMs();
        if (window != XCB_NONE && !seen.empty() && now - lastDrawn >= settleMs) {
            // The complete frame and the first time it was seen.
            const std::string& last = seen.back().pixels;
            double at = seen.back().at;
            for (const Seen& s : seen)
                if (s.pixels == last) {
                    at = s.at;
                    break;
                }
            std::printf("%.3f %.3f %zu\n", mapped - start, at - start, seen.size());
            std::fflush(stdout);
            return finish(0);
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "startup_framewait: %s ended before its window was drawn\n", argv[first]);
            xcb_disconnect(c);
            return 1;
        }
        const double left = start + timeoutMs - now;
        if (left <= 0) {
            std::fprintf(stderr, "startup_framewait: no %s of %s within %.0f s\n",
                         window == XCB_NONE ? "window" : "settled frame", argv[first], timeoutMs / 1000);
            return finish(1);
        }
        // Wake for the display, for the settling time, and now and then to
        // notice the program's end.
        double wait = left < 50 ? left : 50;
        if (window != XCB_NONE && settleMs - (now - lastDrawn) < wait) wait = settleMs - (now - lastDrawn);
        poll(&fd, 1, int(wait) + 1);
    }
}
