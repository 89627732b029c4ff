// The real window under a virtual X server: the editor runs in a window (not
// headless) while xdotool sends real X key events, and its script writes the
// screen at the end. The keys must have reached the key matrix through the
// window: the cursor moved right, then painted downwards with SHIFT held.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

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

// Starts argv with the environment plus `env` (NAME=VALUE, replacing any of the
// same name), standard output to out_path, standard error to err_path.
// keep_fd stays open in the child.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_path,
            const std::string& err_path, int keep_fd = -1) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; e++) {
        std::string s = *e;
        bool replaced = false;
        for (const std::string& o : env)
            if (s.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0) replaced = true;
        if (!replaced) envs.push_back(s);
    }
    for (const std::string& o : env) envs.push_back(o);
    std::vector<char*> cargv, cenv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const std::string& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (int fd = 3; fd < 1024; fd++)
            if (fd != keep_fd) close(fd);
        execvpe(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    return pid;
}

// Exit status of pid, or -1 when it has not ended within `limit` (it is then
// killed).
int wait_for(pid_t pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A virtual X server on a display number of its own choosing (-displayfd).
struct VirtualX {
    pid_t pid = -1;
    std::string display;

    std::string start(const fs::path& dir) {
        int fds[2];
        if (pipe(fds) != 0) return "pipe failed";
        pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                    {}, (dir / "xvfb.out").string(), (dir / "xvfb.err").string(), fds[1]);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        auto end = std::chrono::steady_clock::now() + 20s;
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
        display = ":" + number.substr(0, number.find('\n'));
        return "";
    }

    ~VirtualX() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            if (wait_for(pid, 5s) < 0) kill(pid, SIGKILL);
        }
    }
};

// The text screen as 64 rows of 128 characters.
std::vector<std::string> screen_rows(const std::string& text) {
    std::vector<std::string> rows;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) rows.push_back(line);
    return rows;
}

TEST(WindowSmoke, RealKeyEventsMoveAndPaintThroughTheWindow) {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";

    fs::path dir = fs::temp_directory_path() / ("window_smoke_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    VirtualX x;
    std::string started = x.start(dir);
    ASSERT_EQ(started, "");

    fs::path screen = dir / "screen.txt";
    {
        std::ofstream script(dir / "keys.txt");
        script << "# the keys come from the X server; the script only ends the run\n"
               << "wait 8s\n"
               << "screen " << screen.string() << "\n";
    }
    std::vector<std::string> env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11",
                                    // The X and SDL libraries keep some of their
                                    // allocations to the end of the process.
                                    "ASAN_OPTIONS=detect_leaks=0"};
    pid_t editor = spawn({VELLUMIX_BIN, "--memory", (dir / "memory.img").string(), "--script",
                          (dir / "keys.txt").string(), "--scale", "2"},
                         env, (dir / "editor.out").string(), (dir / "editor.err").string());

    // Once the window is there, give it the keyboard and hold the keys: Right
    // alone, then SHIFT and Down together.
    std::vector<std::string> xenv = {"DISPLAY=" + x.display};
    pid_t find = spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vellumix"}, xenv,
                       (dir / "window.id").string(), (dir / "xdotool.err").string());
    ASSERT_EQ(wait_for(find, 20s), 0) << slurp(dir / "xdotool.err") << slurp(dir / "editor.err");
    std::string id = slurp(dir / "window.id");
    id = id.substr(0, id.find('\n'));
    pid_t keys = spawn({"xdotool", "windowfocus", "--sync", id, "sleep", "0.3",  //
                        "keydown", "Right", "sleep", "0.6", "keyup", "Right",    //
                        "keydown", "shift", "keydown", "Down", "sleep", "0.4",   //
                        "keyup", "Down", "keyup", "shift"},
                       xenv, (dir / "xdotool.out").string(), (dir / "xdotool.err").string());
    EXPECT_EQ(wait_for(keys, 20s), 0) << slurp(dir / "xdotool.err");

    ASSERT_EQ(wait_for(editor, 60s), 0) << slurp(dir / "editor.err");
    std::vector<std::string> rows = screen_rows(slurp(screen));
    ASSERT_EQ(rows.size(), 64u);
    for (const std::string& r : rows) ASSERT_EQ(r.size(), 128u);
    auto at = [&](int px, int py) { return rows[size_t(py)][size_t(px)]; };

    // The start-up cursor is gone from (60, 30).
    EXPECT_EQ(at(58, 30), '.');
    EXPECT_EQ(at(62, 30), '.');
    EXPECT_EQ(at(60, 28), '.');
    EXPECT_EQ(at(60, 32), '.');

    // The painted column: the one right of the start with the most black
    // pixels in the picture area (rows 0 to 56).
    int col = -1, most = 0;
    for (int cx = 61; cx < 128; cx++) {
        int n = 0;
        for (int cy = 0; cy < 57; cy++) n += at(cx, cy) == '#';
        if (n > most) most = n, col = cx;
    }
    ASSERT_GE(col, 64) << "the cursor did not move right";
    // Its lowest black pixel is the cursor's lower mark, two below the centre.
    int bottom = 56;
    while (at(col, bottom) != '#') bottom--;
    int cy = bottom - 2;
    ASSERT_GE(cy, 34) << "the cursor did not move down";
    ASSERT_LT(bottom, 57);

    // SHIFT with Down stamped pen 1 in black at each row from 31 down to the
    // cursor centre; the cursor's upper mark inverts the stamp at cy - 2.
    for (int py = 31; py <= cy; py++) EXPECT_EQ(at(col, py), py == cy - 2 ? '.' : '#') << "row " << py;
    EXPECT_EQ(at(col - 2, cy), '#');
    EXPECT_EQ(at(col + 2, cy), '#');
    EXPECT_EQ(at(col, cy + 1), '.');

    // Nothing else in the picture area: the trail (possibly with one stamp at
    // row 30 where SHIFT came first) and the three white-on-white marks, and
    // every pixel in black or white, none grey.
    int black = 0;
    for (int py = 0; py < 57; py++)
        for (int px = 0; px < 128; px++) {
            EXPECT_TRUE(at(px, py) == '.' || at(px, py) == '#') << px << "," << py;
            black += at(px, py) == '#';
        }
    int trail = cy - 31;  // rows 31..cy less the inverted one
    int marks = 3;
    int start_stamp = at(col, 30) == '#' ? 1 : 0;
    EXPECT_EQ(black, trail + marks + start_stamp);

    fs::remove_all(dir);
}

}  // namespace
