/*
 * Picks the folder that pictures and clips go to and builds file names in it that no existing file
 * has. The folder comes from the caller's choice, then from a helper program's answer, then from
 * the home directory, with the current folder as the last resort. No state is kept between calls,
 * so each search without a chosen folder starts the helper again and waits for it to exit.
 */
#include "calc/front/window/shots.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "calc/display.h"
#include "calc/storage.h"

extern char** environ;

namespace calc {

namespace {

bool is_folder(const std::string& p) {
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a dangling symbolic link also counts as a taken name.
bool exists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// The first line that `xdg-user-dir PICTURES` prints, or "" when the program
// is missing or fails. It is started directly, with no shell between.
std::string xdg_pictures() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    char prog[] = "xdg-user-dir", arg[] = "PICTURES";
    char* argv[] = {prog, arg, nullptr};
    pid_t pid = -1;
    int r = posix_spawnp(&pid, prog, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's copy of the write end must go before the reading starts, or read would never
    // report the end of the output.
    close(fds[1]);
    std::string out;
    if (r == 0) {
        char buf[512];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) != 0) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Past 8192 bytes the output is still read but dropped, so the child never blocks on a
            // full pipe; out ends at no more than 8191 + 512 = 8703 bytes.
            if (out.size() < 8192) out.append(buf, size_t(n));
        }
    }
    close(fds[0]);
    if (r != 0) return "";
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return "";
    size_t nl = out.find('\n');
    if (nl != std::string::npos) out.resize(nl);
    return out;
}

}  // namespace

std::string pictures_folder(const std::string& chosen) {
    if (!chosen.empty()) return chosen;
    std::string xdg = xdg_pictures();
    const char* home = std::getenv("HOME");
    std::string pics = home && *home ? std::string(home) + "/Pictures" : "";
    if (is_folder(xdg)) {
        // Without HOME there is nothing to compare with, so the answer is taken as it is; past
        // this test pics is never empty.
        if (!home || !*home || !same_host_file(xdg, home)) return xdg;
        // No pictures folder is set: the usual one, made when missing (a
        // folder that cannot be made is named by the write that fails).
        mkdir(pics.c_str(), 0777);
        return pics;
    }
    if (is_folder(pics)) return pics;
    return ".";
}

std::string whole_path(const std::string& path) {
    std::error_code e;
    std::filesystem::path p = std::filesystem::absolute(path, e);
    if (e) return path;
    // Works on the text alone: from /tmp/x, "../y/./z" gives /tmp/y/z, with no symbolic link
    // resolved.
    std::string s = p.lexically_normal().string();
    return s;
}

std::string unique_shot_path(const std::string& folder, const std::string& program, const std::string& ext,
                             std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string dot = !ext.empty() && ext[0] == '.' ? ext : "." + ext;
    std::string base = folder.empty() ? "" : (folder.back() == '/' ? folder : folder + "/");
    base += program + "-" + stamp;
    std::string p = base + dot;
    // With a.png and a-2.png present, the result is a-3.png.
    for (int n = 2; exists(p); n++) p = base + "-" + std::to_string(n) + dot;
    return p;
}

}  // namespace calc
