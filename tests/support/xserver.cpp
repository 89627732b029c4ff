/*
 * Starts and stops a virtual X server and runs xdotool against it, with child processes handled by
 * spawn and wait_for. The server picks its own display number and reports it through a pipe, and
 * that number becomes the DISPLAY value for later calls. What the children print goes to files in
 * the caller's folder, from which the error messages are built.
 */
#include "tests/support/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string VirtualX::start(const fs::path& dir, const std::string& screen) {
    // Only width and height are taken here: "800x600x24" gives 800 and 600, and the whole string
    // goes on to Xvfb.
    if (std::sscanf(screen.c_str(), "%dx%d", &width, &height) != 2) return "bad screen " + screen;
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
                {}, (dir / "xvfb.out").string(), (dir / "xvfb.err").string(), fds[1]);
    // The parent's copy of the write end must go, or read would never report end of file if Xvfb
    // exits early.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + 20s;
    // The number may come in pieces, so only the newline completes it; the 200 ms poll lets the 20
    // s limit be checked again.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        if (poll(&p, 1, 200) > 0) {
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
        }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos)
        return "Xvfb did not start: " + slurp(dir / "xvfb.err");
    display = std::string(":").append(number, 0, number.find('\n'));
    return "";
}

VirtualX::~VirtualX() {
    // pid is still -1 when start never reached spawn, and kill(-1) would signal every process it
    // may.
    if (pid > 0) {
        kill(pid, SIGTERM);
        if (wait_for(pid, 5s) < 0) kill(pid, SIGKILL);
    }
}

std::string xdotool(const fs::path& dir, const std::vector<std::string>& args, std::string* out,
                    const std::string& display) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    pid_t pid = spawn(argv, env, (dir / "xdotool.out").string(), (dir / "xdotool.err").string());
    int st = wait_for(pid, 20s);
    // Copied before the status check, so the caller gets the output of a failed call too.
    if (out) *out = slurp(dir / "xdotool.out");
    if (st != 0) {
        std::string what;
        for (const std::string& a : args) what += " " + a;
        return "xdotool" + what + " failed: " + slurp(dir / "xdotool.err");
    }
    return "";
}

}  // namespace testsupport
