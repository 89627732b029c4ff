/*
 * Starts programs for the tests, collects what they leave behind and reads and writes their files.
 * run and run_script both end in run_in, which forks, feeds standard input and gathers both
 * outputs until the program closes them. spawn instead returns at once with a process id, to be
 * handed to wait_for, which also ends a program that takes too long. The folders come from
 * temp_dir and lie under one base per test process. File helpers throw when a file cannot be read
 * or written, while a program's own failure is reported as a status.
 */
#include "tests/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {
// Set by run_script before the program starts, so it names the folder even when that run fails.
std::string g_last_dir;

std::string sanitize(std::string s) {
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// The process id keeps test programs that run at the same time out of each other's folders.
fs::path temp_base() { return fs::temp_directory_path() / ("vx-tests-" + std::to_string(::getpid())); }

// The test program's temp folders (memory images of 1 MiB among them) go when
// every test passed; after a failure they stay, to be looked at.
struct TempCleanup : ::testing::Environment {
    void TearDown() override {
        if (!::testing::UnitTest::GetInstance()->Passed()) return;
        std::error_code ec;
        fs::remove_all(temp_base(), ec);
    }
};
// googletest owns the object and deletes it. The variable is there so that the registration
// happens during static initialisation, before the tests run.
[[maybe_unused]] ::testing::Environment* const g_cleanup = ::testing::AddGlobalTestEnvironment(new TempCleanup);
}  // namespace

// The folder is named after the running test plus a counter, so two calls in one test get
// different folders: test B of suite A gives A_B-0, then A_B-1. Outside a test the name is "test".
// A folder left by an earlier process with the same id is cleared first.
std::string temp_dir() {
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? sanitize(std::string(info->test_suite_name()) + "." + info->name()) : "test";
    fs::path base = temp_base();
    fs::path dir = base / (name + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

Result run_as_test_user(const std::string& bin, const std::vector<std::string>& args) {
    if (::geteuid() != 0) return run(bin, args);
    // setpriv changes the user and drops the extra groups before it starts bin, so the status that
    // comes back is that of bin once it has started.
    std::vector<std::string> all = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", bin};
    all.insert(all.end(), args.begin(), args.end());
    return run("/usr/bin/setpriv", all);
}

std::string reachable_by_test_user(const std::string& bin) {
    if (::geteuid() != 0) return bin;
    std::string copy = temp_dir() + "/" + fs::path(bin).filename().string();
    fs::copy_file(bin, copy);
    fs::permissions(copy, fs::perms(0755));
    return copy;
}

namespace {
Result run_in(const std::string& bin, const std::vector<std::string>& args, const std::string& stdin_text,
              const std::string& env_xdg, const std::string& cwd);
}

Result run(const std::string& bin, const std::vector<std::string>& args, const std::string& stdin_text,
           const std::string& env_xdg) {
    return run_in(bin, args, stdin_text, env_xdg, "");
}

namespace {
Result run_in(const std::string& bin, const std::vector<std::string>& args, const std::string& stdin_text,
              const std::string& env_xdg, const std::string& cwd) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
    // An empty env_xdg means a fresh folder, not an unset variable.
    std::string xdg = env_xdg.empty() ? temp_dir() + "/xdg" : env_xdg;
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // If the child kept this write end of its own standard input, it would never see the end
        // of that input.
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(bin.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        // Reached when execv fails. _exit leaves out the exit handlers and the flushing of buffers
        // that the fork copied from the test program.
        _exit(127);
    }
    close(in_pipe[0]);
    // The parent has to give up its write ends, or reading the outputs would never come to an end
    // of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // A child that ends without reading its input then makes write fail with an error instead of
    // killing the test program. The setting stays for the whole process.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    if (stdin_text.empty()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    Result r;
    // Both outputs are watched together, since a child that fills one pipe while the parent waits
    // on the other would stop for good.
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    int open_reads = 2;
    while (open_reads > 0) {
        nfds_t n = in_pipe[1] >= 0 ? 3 : 2;
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char buf[65536];
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                ssize_t k = read(fds[i].fd, buf, sizeof buf);
                if (k <= 0) {
                    close(fds[i].fd);
                    // poll passes over a negative descriptor, so the other output can go on alone.
                    fds[i].fd = -1;
                    open_reads--;
                } else {
                    (i == 0 ? r.out : r.err).append(buf, size_t(k));
                }
            }
        }
        if (n == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t k = write(in_pipe[1], stdin_text.data() + written, stdin_text.size() - written);
            if (k > 0) written += size_t(k);
            if (k < 0 || written == stdin_text.size()) {
                close(in_pipe[1]);
                in_pipe[1] = -1;
            }
        }
    }
    // The child may close both outputs before it has taken all its input.
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    int st = 0;
    waitpid(pid, &st, 0);
    // An exit status of 3 stays 3, and a program killed by SIGKILL (9) gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}
}  // namespace

Result run_script(const std::string& bin, const std::string& script, const std::vector<std::string>& args,
                  std::string dir) {
    if (dir.empty()) dir = temp_dir();
    g_last_dir = dir;
    std::string path = dir + "/script.keys";
    write_file(path, script);
    std::vector<std::string> all = {"--headless", "--script", path};
    all.insert(all.end(), args.begin(), args.end());
    // Relative file names in the script are relative to DIR.
    return run_in(bin, all, "", dir + "/xdg", dir);
}

const std::string& last_dir() { return g_last_dir; }

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_path,
            const std::string& err_path, int keep_fd) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; e++) {
        std::string s = *e;
        bool replaced = false;
        // Names are compared with their '=' included, so DISPLAY=:5 replaces DISPLAY=:0 but leaves
        // a variable such as DISPLAY_X alone.
        for (const std::string& o : env)
            if (s.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0) replaced = true;
        if (!replaced) envs.push_back(s);
    }
    for (const std::string& o : env) envs.push_back(o);
    // These arrays point into the strings of argv and envs, which must not change from here until
    // the exec.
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
        // Closes what the child inherited from the test program, such as open pipe ends that would
        // hold back an end of file elsewhere. With keep_fd at -1 nothing in this range is spared.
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
        // The second waitpid, after the kill, collects the dead child so that no zombie remains.
        // Its status is dropped: the caller gets -1, as when waitpid itself fails.
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::string s = read_file(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> read_screen(const std::string& path) {
    std::string s = read_file(path);
    std::vector<std::string> rows;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) rows.push_back(line);
    // The size is checked here so that tests can index rows and columns directly.
    if (rows.size() != 64) throw std::runtime_error(path + ": not 64 rows");
    for (const std::string& r : rows)
        if (r.size() != 128) throw std::runtime_error(path + ": a row is not 128 characters");
    return rows;
}

}  // namespace testsupport
