#include "calc/storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "calc/memory.h"

namespace calc {

namespace {
std::string g_path;  // empty: no file behind the memory
int g_fd = -1;       // the image as it stands on disk, held with an advisory lock
bool g_told = false; // a failed save has been reported on standard error
std::string g_failure; // why the last save failed, "" after a good one
ImageKeeper g_keeper = nullptr;

std::string err(const std::string& path, const std::string& what) { return path + ": " + what; }

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// mkdir -p
bool make_folders(const std::string& dir) {
    if (dir.empty() || dir == "." || dir == "/") return true;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (!make_folders(folder_of(dir))) return false;
    return ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool read_all(int fd, uint8_t* p, size_t n, size_t& got) {
    got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) break;
        got += size_t(r);
    }
    return true;
}

// A run that was killed while it saved leaves its new file, named after the
// image and its process id, behind. Once the image is held, such files of
// processes that no longer run are removed.
void remove_stale_saves(const std::string& path) {
    std::string dir = folder_of(path);
    std::string prefix = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1) + ".tmp.";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string pid = name.substr(prefix.size());
        if (pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        long n = std::stol(pid);
        if (n <= 0 || (::kill(pid_t(n), 0) != 0 && errno == ESRCH)) ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
}

// The image must be writable where it lies: its folder is made now and a new
// file is tried in it, so that a run never goes on to lose its changes.
std::string check_writable(const std::string& path) {
    std::string dir = folder_of(path);
    if (!make_folders(dir)) return err(path, std::string("cannot create its folder: ") + std::strerror(errno));
    std::string probe = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return err(path, std::string("cannot be written in its folder: ") + std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
    return "";
}

void start_tracking() {
    storage_range(mem, watch_lo, watch_hi);
    watch_dirty = false;
}
}  // namespace

std::string default_image_path() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/vellumix/memory.img";
}

void open_blank() {
    g_path.clear();
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    clear_memory();
    format_blank_storage(mem);
    start_tracking();
}

std::string open_image(const std::string& path) {
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    g_path.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return err(path, std::string("cannot open: ") + std::strerror(errno));
        // No image yet: a blank memory, written to this path at the end.
        std::string w = check_writable(path);
        if (!w.empty()) return w;
        clear_memory();
        format_blank_storage(mem);
        g_path = path;
        start_tracking();
        return "";
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return err(path, "not a regular file");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return err(path, "in use by another running program");
    }
    if (st.st_size != off_t(MEM_SIZE)) {
        ::close(fd);
        return err(path, "is " + std::to_string(st.st_size) + " bytes, but a memory image is exactly " +
                             std::to_string(MEM_SIZE) + " bytes");
    }
    std::vector<uint8_t> buf(MEM_SIZE);
    size_t got = 0;
    if (!read_all(fd, buf.data(), MEM_SIZE, got) || got != MEM_SIZE) {
        int e = errno;
        ::close(fd);
        return err(path, std::string("cannot read: ") + (got != MEM_SIZE ? "short read" : std::strerror(e)));
    }
    std::string fault = check_storage(buf.data());
    if (!fault.empty()) {
        ::close(fd);
        return err(path, fault);
    }
    std::string w = check_writable(path);
    if (!w.empty()) {
        ::close(fd);
        return w;
    }
    std::memcpy(mem, buf.data(), MEM_SIZE);
    remove_stale_saves(path);
    g_fd = fd;
    g_path = path;
    start_tracking();
    return "";
}

std::string save_image() {
    if (g_path.empty()) return "";
    std::string dir = folder_of(g_path);
    if (!make_folders(dir)) return err(g_path, std::string("cannot create its folder: ") + std::strerror(errno));
    std::string tmp = g_path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return err(g_path, std::string("cannot write: ") + std::strerror(errno));
    // The new file is locked before it appears under the image's name, so the
    // image at that name is held by this program at every moment.
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && write_all(fd, mem, MEM_SIZE) && ::fsync(fd) == 0;
    int e = errno;
    if (!ok || ::rename(tmp.c_str(), g_path.c_str()) != 0) {
        if (ok) e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return err(g_path, std::string("cannot write: ") + std::strerror(e));
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    if (g_fd >= 0) ::close(g_fd);
    g_fd = fd;
    if (g_keeper) {
        std::string kept = g_keeper(mem, MEM_SIZE);
        if (!kept.empty()) return err(g_path, kept);
    }
    watch_dirty = false;
    g_failure.clear();
    return "";
}

void set_image_keeper(ImageKeeper keeper) { g_keeper = keeper; }

void sync_image() {
    if (!watch_dirty || g_path.empty()) return;
    std::string e = save_image();
    if (e.empty()) return;
    // A failed save is tried again at the next change and at the end of the
    // run, not at every key read; the old image on disk stays whole meanwhile.
    watch_dirty = false;
    g_failure = e;
    if (!g_told) std::fprintf(stderr, "%s (tried again at the next change)\n", e.c_str());
    g_told = true;
}

std::string save_failure() { return g_failure; }

std::string close_image() {
    std::string e;
    if (!g_path.empty()) e = save_image();
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    g_path.clear();
    g_told = false;
    g_failure.clear();
    watch_lo = watch_hi = 0;
    return e;
}

}  // namespace calc
