#include "tests/support/xwin.h"

#include <fcntl.h>
#include <png.h>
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

bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_path,
            const std::string& err_path, int keep_fd) {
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
        std::this_thread::sleep_for(10ms);
    }
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string VirtualX::start(const fs::path& dir, const std::string& screen) {
    if (std::sscanf(screen.c_str(), "%dx%d", &width, &height) != 2) return "bad screen " + screen;
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"}, {},
                (dir / "xvfb.out").string(), (dir / "xvfb.err").string(), fds[1]);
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
    if (number.find('\n') == std::string::npos) return "Xvfb did not start: " + slurp(dir / "xvfb.err");
    display = ":" + number.substr(0, number.find('\n'));
    return "";
}

VirtualX::~VirtualX() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        if (wait_for(pid, 5s) < 0) kill(pid, SIGKILL);
    }
}

std::string xdotool(const std::string& display, const fs::path& dir, const std::vector<std::string>& args,
                    std::string* out) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    static int n = 0;
    std::string base = (dir / ("xdotool" + std::to_string(getpid()) + "-" + std::to_string(n++))).string();
    pid_t pid = spawn(argv, {"DISPLAY=" + display}, base + ".out", base + ".err");
    int st = wait_for(pid, 30s);
    if (out) *out = slurp(base + ".out");
    std::string err = slurp(base + ".err");
    fs::remove(base + ".out");
    fs::remove(base + ".err");
    if (st != 0) {
        std::string what;
        for (const std::string& a : args) what += " " + a;
        return "xdotool" + what + " failed: " + err;
    }
    return "";
}

std::string window_title(const std::string& display, const fs::path& dir, const std::string& id) {
    std::string base = (dir / ("xprop" + std::to_string(getpid()))).string();
    pid_t pid = spawn({"xprop", "-id", id, "_NET_WM_NAME"}, {"DISPLAY=" + display}, base + ".out", base + ".err");
    if (wait_for(pid, 20s) != 0) return "";
    // _NET_WM_NAME(UTF8_STRING) = "vellumix — memory.img"
    std::string s = slurp(base + ".out");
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
        std::ofstream(log) << r;
        _exit(r.empty() ? 0 : 1);
    }
    int st = wait_for(pid, 180s);
    if (st == 0) return "";
    return "the child ended with status " + std::to_string(st) + ": " + slurp(log);
}

std::string read_png(const std::string& path, Picture& out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return "cannot read " + path + ": " + img.message;
    img.format = PNG_FORMAT_RGB;
    out.w = int(img.width);
    out.h = int(img.height);
    out.rgb.assign(PNG_IMAGE_SIZE(img), 0);
    if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) {
        std::string e = "cannot decode " + path + ": " + img.message;
        png_image_free(&img);
        return e;
    }
    return "";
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
                                    "ASAN_OPTIONS=detect_leaks=0"};
    pid = spawn(argv, env, (dir / "program.out").string(), (dir / "program.err").string());
    std::string out;
    std::string e = xdotool(display, dir, {"search", "--sync", "--onlyvisible", "--name", title}, &out);
    if (!e.empty()) return e + err();
    id = out.substr(0, out.find('\n'));
    if (focus) return xdotool(display, dir, {"windowfocus", "--sync", id});
    return "";
}

int ProgramWindow::wait(std::chrono::milliseconds limit) {
    int st = wait_for(pid, limit);
    pid = -1;
    return st;
}

std::string ProgramWindow::err() const { return slurp(dir / "program.err"); }

ProgramWindow::~ProgramWindow() {
    if (pid > 0) wait_for(pid, 0ms);
}

}  // namespace xwin
