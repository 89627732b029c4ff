// Helpers for tests that run the real programs headless from a key script.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Result {
    int status = -1;  // exit status (128 + signal when killed)
    std::string out;  // standard output
    std::string err;  // standard error
};

// A fresh, empty folder for the running test (under the build's temp area).
std::string temp_dir();

// Run a program with arguments; stdin_text is fed to its standard input. The
// child's XDG_DATA_HOME points into a temp folder unless env_xdg is given, so a
// test never touches the user's real memory image.
Result run(const std::string& bin, const std::vector<std::string>& args, const std::string& stdin_text = "",
           const std::string& env_xdg = "");

// Run as the user that the access tests need: nobody when the tests run as
// root (root ignores mode bits), else the user running the tests.
Result run_as_test_user(const std::string& bin, const std::vector<std::string>& args);
// bin, or, when the tests run as root, a copy of it in a fresh folder, since
// the build may lie where nobody cannot reach it (under /root, say).
std::string reachable_by_test_user(const std::string& bin);

// Write script to DIR/script.keys and run `bin --headless --script that-file
// ARGS...` in DIR (relative screen and memory files land in DIR). DIR is made
// fresh when empty.
Result run_script(const std::string& bin, const std::string& script, const std::vector<std::string>& args = {},
                  std::string dir = "");

// Starts argv (a program on the PATH, or a path) in the background with the
// environment plus `env` (NAME=VALUE, replacing any of the same name),
// standard input from /dev/null, standard output to out_path and standard
// error added to err_path. keep_fd stays open in the child. Returns its
// process id.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_path,
            const std::string& err_path, int keep_fd = -1);

// Exit status of pid, or -1 when it has not ended within `limit` (it is then
// killed).
int wait_for(pid_t pid, std::chrono::milliseconds limit);

std::string read_file(const std::string& path);
std::vector<uint8_t> read_bytes(const std::string& path);
void write_file(const std::string& path, const std::string& text);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A screen written by `screen FILE.txt`: 64 rows of 128 characters.
std::vector<std::string> read_screen(const std::string& path);
// The character of pixel (x, y): '.', '+', '-' or '#'.
inline char px(const std::vector<std::string>& screen, int x, int y) { return screen.at(y).at(x); }

// The folder of the last run_script (where its files are).
const std::string& last_dir();

}  // namespace testsupport
