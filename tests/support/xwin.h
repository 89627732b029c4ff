// More helpers for the tests of the real window, over those of xserver.h:
// xdotool on a given display, window titles and sizes, child processes that
// open the window, window pictures (ImageMagick's import), PNG files, and a
// program started in a window.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/png.h"
#include "tests/support/xserver.h"

namespace xwin {

namespace fs = std::filesystem;

// The basics (child processes, Xvfb, xdotool, PNG files) are the test support's.
using testsupport::on_path;
using testsupport::Picture;
using testsupport::read_png;
using testsupport::slurp;
using testsupport::spawn;
using testsupport::VirtualX;
using testsupport::wait_for;

// Runs xdotool with args on display to its end; "" or what went wrong. Its
// standard output goes to *out.
std::string xdotool(const std::string& display, const fs::path& dir, const std::vector<std::string>& args,
                    std::string* out = nullptr);

// The window's title (_NET_WM_NAME, as UTF-8), "" when it cannot be read.
std::string window_title(const std::string& display, const fs::path& dir, const std::string& id);

// Position and size of a window, from xdotool.
struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};
std::string window_geometry(const std::string& display, const fs::path& dir, const std::string& id, Geometry& g);

// Runs body in a child process and returns what went wrong there ("" when all
// was well). The window's libraries (X, SDL, D-Bus, GL) keep allocations to
// the end of the process; the child leaves with _exit, before the leak checker
// would count them against the test program.
std::string in_child(const fs::path& dir, const std::function<std::string()>& body);

// Waits (up to `limit`) until a file the program writes is there, and a
// moment more for its writing to end.
bool await_file(const fs::path& p, std::chrono::milliseconds limit = std::chrono::seconds(60));

// The window's contents as it shows now (ImageMagick's import).
std::string grab_window(const std::string& display, const fs::path& dir, const std::string& id, Picture& out);

// One of the programs in a window on a virtual X server, with the keyboard
// focus given to it.
struct ProgramWindow {
    pid_t pid = -1;
    std::string id;  // the X window id
    std::string display;
    fs::path dir;
    // Starts bin with args (stdout and stderr to DIR/NAME.out and .err) and
    // waits until a visible window whose title matches `title` is there.
    std::string start(const VirtualX& x, const fs::path& dir, const std::string& bin,
                      const std::vector<std::string>& args, const std::string& title, bool focus = true);
    // Exit status, or -1 after `limit` (killed then).
    int wait(std::chrono::milliseconds limit);
    std::string err() const;
    // Waits (some 4 s at most) until the title holds `part`, or with `want`
    // false until it no longer does; `seen` is the title last read.
    bool title_shows(const std::string& part, std::string& seen, bool want = true) const;
    ~ProgramWindow();
};

}  // namespace xwin
