/*
 * Drives and observes windows by running xdotool, xprop and import as children and reading back
 * what they leave in dir. ProgramWindow::start launches a program, waits for its window and keeps
 * the id and display that title_shows then reads with; wait or the destructor collects the
 * process. in_child forks the test itself instead, so that its body runs with the state set up so
 * far.
 */
#include "tests/support/xwin.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace xwin {

using namespace std::chrono_literals;

std::string xdotool(const std::string& display, const fs::path& dir, const std::vector<std::string>& args,
                    std::string* out) {
    return testsupport::xdotool(dir, args, out, display);
}

std::string window_title(const std::string& display, const fs::path& dir, const std::string& id) {
    // The process id in the name keeps test processes that share dir from reading each other's
    // titles.
    std::string base = (dir / ("xprop" + std::to_string(getpid()))).string();
    pid_t pid = spawn({"xprop", "-id", id, "_NET_WM_NAME"}, {"DISPLAY=" + display}, base + ".out", base + ".err");
    if (wait_for(pid, 20s) != 0) return "";
    // _NET_WM_NAME(UTF8_STRING) = "vellumix — memory.img"
    std::string s = slurp(base + ".out");
    // The outermost quotes bound the value, so quotes inside the title survive: "a\"b" between
    // them becomes a"b below. An empty title gives "" just as a failed read does.
    size_t a = s.find('"'), b = s.rfind('"');
    if (a == std::string::npos || b <= a) return "";
    std::string t = s.substr(a + 1, b - a - 1);
    std::string unescaped;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == '\\' && i + 1 < t.size()) i++;
        unescaped += t[i];
    }
    return unescaped;
}

std::string window_geometry(const std::string& display, const fs::path& dir, const std::string& id, Geometry& g) {
    std::string out;
    std::string e = xdotool(display, dir, {"getwindowgeometry", "--shell", id}, &out);
    if (!e.empty()) return e;
    std::istringstream in(out);
    std::string line;
    // Other keys are passed over, and a key that is not printed leaves its field of g as the
    // caller had it.
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq);
        int v = std::atoi(line.c_str() + eq + 1);
        if (k == "X") g.x = v;
        if (k == "Y") g.y = v;
        if (k == "WIDTH") g.w = v;
        if (k == "HEIGHT") g.h = v;
    }
    return g.w > 0 && g.h > 0 ? "" : "no geometry in: " + out;
}

std::string in_child(const fs::path& dir, const std::function<std::string()>& body) {
    fs::path log = dir / ("child" + std::to_string(getpid()) + ".log");
    fs::remove(log);
    pid_t pid = fork();
    if (pid == 0) {
        std::string r = body();
        // The temporary stream is closed at the end of this statement, which puts the reason on
        // disk; _exit flushes nothing, so a stream still open there would lose it. The path was
        // fixed before the fork, so parent and child agree on it.
        std::ofstream(log) << r;
        _exit(r.empty() ? 0 : 1);
    }
    int st = wait_for(pid, 180s);
    if (st == 0) return "";
    return "the child ended with status " + std::to_string(st) + ": " + slurp(log);
}

std::string grab_window(const std::string& display, const fs::path& dir, const std::string& id, Picture& out) {
    std::string png = (dir / ("grab" + std::to_string(getpid()) + ".png")).string();
    fs::remove(png);
    pid_t pid = spawn({"import", "-window", id, png}, {"DISPLAY=" + display}, (dir / "import.out").string(),
                      (dir / "import.err").string());
    if (wait_for(pid, 30s) != 0) return "import failed: " + slurp(dir / "import.err");
    return read_png(png, out);
}

std::string ProgramWindow::start(const VirtualX& x, const fs::path& d, const std::string& bin,
                                 const std::vector<std::string>& args, const std::string& title, bool focus) {
    display = x.display;
    dir = d;
    std::vector<std::string> argv = {bin};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                                    // The X and SDL libraries keep some of their
                                    // allocations to the end of the process.
                                    "ASAN_OPTIONS=detect_leaks=0",
                                    // No key file of the user's.
                                    "XDG_CONFIG_HOME=" + (dir / "config").string()};
    pid = spawn(argv, env, (dir / "program.out").string(), (dir / "program.err").string());
    std::string out;
    std::string e = xdotool(display, dir, {"search", "--sync", "--onlyvisible", "--name", title}, &out);
    if (!e.empty()) return e + err();
    // Several windows may match the title; the first line printed is the one used from here on.
    id = out.substr(0, out.find('\n'));
    if (focus) return xdotool(display, dir, {"windowfocus", "--sync", id});
    return "";
}

int ProgramWindow::wait(std::chrono::milliseconds limit) {
    int st = wait_for(pid, limit);
    // The process has been collected and its number may be given to another, so the destructor
    // must not wait for it again.
    pid = -1;
    return st;
}

std::string ProgramWindow::err() const { return slurp(dir / "program.err"); }

bool ProgramWindow::title_shows(const std::string& part, std::string& seen, bool want) const {
    for (int i = 0; i < 200; i++) {
        seen = window_title(display, dir, id);
        // With want false, a title that cannot be read also counts as no longer holding part.
        if ((seen.find(part) != std::string::npos) == want) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

bool await_file(const fs::path& p, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(p) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    // A file exists from the moment it is opened, before its contents are complete.
    std::this_thread::sleep_for(50ms);
    return fs::exists(p);
}

ProgramWindow::~ProgramWindow() {
    if (pid > 0) wait_for(pid, 0ms);
}

}  // namespace xwin
