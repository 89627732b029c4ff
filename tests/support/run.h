// Helpers for tests that run the real programs headless from a key script.
#pragma once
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

// Write script to DIR/script.keys and run `bin --headless --script that-file
// ARGS...` in DIR (relative screen and memory files land in DIR). DIR is made
// fresh when empty.
Result run_script(const std::string& bin, const std::string& script, const std::vector<std::string>& args = {},
                  std::string dir = "");

// Start a program in the background with arguments, in folder cwd (none: the
// test's own), standard input from /dev/null and standard output and error to
// the files given. Returns its process id.
int spawn(const std::string& bin, const std::vector<std::string>& args, const std::string& out_path,
          const std::string& err_path, const std::string& cwd = "");
// Exit status of a spawned program as Result::status gives it, or -1 when it
// has not ended within limit_ms of real time (it is then killed).
int wait_for(int pid, int limit_ms);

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
