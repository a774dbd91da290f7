// The program's entry (zbdt). It only chooses the program that runs in its
// place, from the same folder: an empty command line starts the window
// (zbdt-window), any other the program without a window (zbdt-cli: the
// command-line export and "expert", Qt's core alone). It links no library
// but the C library, so choosing costs next to nothing before the window's
// own start-up begins; the chosen program makes the start-up decision itself.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The command line as the start-up decision reads it (the arguments after
// the program's name joined by single blanks) is empty: no argument, or one
// empty argument.
bool emptyCommandLine(int argc, char** argv) {
    return argc < 2 || (argc == 2 && argv[1][0] == '\0');
}

// `name` in this program's folder; false when this program's own path cannot
// be read (never a name looked up in the working folder or the search path,
// where any file of that name could be started).
bool siblingPath(const char* name, char* out, size_t size) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = '\0';
    char* slash = std::strrchr(self, '/');
    if (!slash) return false;
    slash[1] = '\0';
    return std::snprintf(out, size, "%s%s", self, name) < int(size);
}

} // namespace

int main(int argc, char** argv) {
    const bool window = emptyCommandLine(argc, argv);
    const char* what = window ? "the window program" : "the command-line program";
    char program[PATH_MAX];
    if (!siblingPath(window ? "zbdt-window" : "zbdt-cli", program, sizeof program)) {
        std::fprintf(stderr, "zbdt: cannot find this program's own folder to start %s\n", what);
        return 127;
    }
    argv[0] = program;
    execv(program, argv);
    std::fprintf(stderr, "zbdt: cannot start %s %s: %s\n", what, program, std::strerror(errno));
    return 127;
}
