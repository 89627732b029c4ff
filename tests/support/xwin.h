// Helpers for the tests of the real window: a virtual X server of its own
// (-displayfd, so parallel runs never share a display), child processes,
// xdotool, window pictures (ImageMagick's import) and PNG files.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace xwin {

namespace fs = std::filesystem;

bool on_path(const std::string& tool);

// Starts argv with the environment plus `env` (NAME=VALUE, replacing any of
// the same name), standard output to out_path, standard error appended to
// err_path. keep_fd stays open in the child.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_path,
            const std::string& err_path, int keep_fd = -1);

// Exit status of pid (128 + signal when killed), or -1 when it has not ended
// within `limit` (it is then killed).
int wait_for(pid_t pid, std::chrono::milliseconds limit);

std::string slurp(const fs::path& p);

// A virtual X server on a display number of its own choosing.
struct VirtualX {
    pid_t pid = -1;
    std::string display;  // ":N"
    int width = 0, height = 0;
    // screen: "WxHxD". Returns "" or what went wrong.
    std::string start(const fs::path& dir, const std::string& screen = "800x600x24");
    ~VirtualX();
};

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

// An RGB picture.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;  // w * h triples
    const uint8_t* at(int x, int y) const { return &rgb[3 * (size_t(y) * size_t(w) + size_t(x))]; }
};
// Reads a PNG as RGB (any PNG colour type). "" or what went wrong.
std::string read_png(const std::string& path, Picture& out);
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
    ~ProgramWindow();
};

}  // namespace xwin
