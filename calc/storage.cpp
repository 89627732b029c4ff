#include "calc/storage.h"

#include "calc/clock.h"
#include "calc/display.h"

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
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "calc/memory.h"

namespace calc {

namespace {
std::string g_name;    // the image as the user named it, for messages
std::string g_path;    // the real file (links resolved at start); empty: no file behind the memory
int g_fd = -1;         // the image as it stands on disk, held with an advisory lock
bool g_created = false; // this run made the image at its start
bool g_told = false;   // a failed save has been reported on standard error
std::string g_failure; // why the last save failed, "" after a good one
ImageKeeper g_keeper = nullptr;
bool g_held = false;   // saves held while a state is rebuilt

// Longest chain of links followed at the image's path.
constexpr int MAX_LINKS = 40;
// Starts given up when the image keeps being replaced between its open and
// its lock.
constexpr int MAX_OPEN_TRIES = 100;

std::string err(const std::string& path, const std::string& what) { return path + ": " + what; }
std::string err_no(const std::string& path, const std::string& what, int e) {
    return err(path, what + ": " + std::strerror(e));
}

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

std::string temp_name(const std::string& path) { return path + ".tmp." + std::to_string(::getpid()); }

// The file that path names, through any symbolic links at its end (a link's
// relative target counts from the link's folder). A path that names nothing
// yet, or a link to nothing, gives the place where the image is to be made.
// False with errno set when the links loop or cannot be read.
bool resolve_links(const std::string& path, std::string& out) {
    std::string p = path;
    for (int hops = 0; hops <= MAX_LINKS; hops++) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            out = p;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            out = p;
            return true;
        }
        char target[4096];
        ssize_t n = ::readlink(p.c_str(), target, sizeof target);
        if (n < 0) return false;
        if (size_t(n) >= sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string t(target, size_t(n));
        p = (!t.empty() && t[0] == '/') ? t : folder_of(p) + "/" + t;
    }
    errno = ELOOP;
    return false;
}

// The descriptor's file is the one at path now (not replaced or removed).
bool is_at_path(int fd, const std::string& path) {
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

void sync_folder(const std::string& dir) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Write the memory into a new file at tmp, locked before it can appear under
// the image's name (so the image at that name is held by this program at every
// moment) and synced. The file takes the mode of `like`, and its owner and
// group where the process may set them; without `like`, 0666 less the umask.
// Returns the descriptor, or -1 with errno set (and no file left at tmp).
int write_new_file(const std::string& tmp, const struct stat* like) {
    ::unlink(tmp.c_str());  // a leftover of an earlier process with this id
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, like ? 0600 : 0666);
    if (fd < 0) return -1;
    if (like) {
        if (::fchown(fd, like->st_uid, like->st_gid) != 0 && ::fchown(fd, uid_t(-1), like->st_gid) != 0) {
            // Not this process's to give away: the new file stays its own.
        }
    }
    bool ok = (!like || ::fchmod(fd, like->st_mode & 07777) == 0) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
              write_all(fd, mem, MEM_SIZE) && ::fsync(fd) == 0;
    if (!ok) {
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = e;
        return -1;
    }
    return fd;
}

// Puts the whole new file tmp in place at path, only where nothing lies
// there yet: a hard link (which never replaces a file), or, on a file system
// without hard links, a rename once no file has appeared at path. Returns 0,
// EEXIST when a file is there by now, or the errno of the failure; tmp stays.
int place_new_file(const std::string& tmp, const std::string& path) {
    if (::link(tmp.c_str(), path.c_str()) == 0) return 0;
    int e = errno;
    struct stat st;
    if (e == EEXIST || ::lstat(path.c_str(), &st) == 0) return EEXIST;
    return ::rename(tmp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

bool same_base(const std::string& base, const void* name) { return base == *static_cast<const std::string*>(name); }

// The image must be writable where it lies: its folder is made now and a new
// file is tried in it, so that a run never goes on to lose its changes.
std::string check_writable(const std::string& name, const std::string& path) {
    std::string dir = folder_of(path);
    if (!make_folders(dir)) return err_no(name, "cannot create its folder", errno);
    std::string probe = temp_name(path);
    ::unlink(probe.c_str());
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return err_no(name, "cannot be written in its folder", errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return "";
}

void start_tracking() {
    storage_range(mem, watch_lo, watch_hi);
    watch_dirty = false;
}

void let_go() {
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    g_name.clear();
    g_path.clear();
    g_created = false;
}

// The run is over: the image is let go and nothing more is saved or told.
void end_run() {
    let_go();
    g_told = false;
    g_failure.clear();
    watch_lo = watch_hi = 0;
}

// The image of size bytes open at fd, read whole into buf and checked: ""
// or the line that refuses it (named as name).
std::string read_checked_image(int fd, off_t size, const std::string& name, std::vector<uint8_t>& buf) {
    if (size != off_t(MEM_SIZE))
        return err(name, "is " + std::to_string(size) + " bytes, but a memory image is exactly " +
                             std::to_string(MEM_SIZE) + " bytes");
    buf.assign(MEM_SIZE, 0);
    size_t got = 0;
    if (!read_all(fd, buf.data(), MEM_SIZE, got) || got != MEM_SIZE)
        return err(name, std::string("cannot read: ") + (got != MEM_SIZE ? "short read" : std::strerror(errno)));
    std::string fault = check_storage(buf.data());
    if (!fault.empty())
        return err(name, "not a memory image of this calculator, or its zone storage is damaged: " + fault);
    return "";
}

enum class Try { DONE, AGAIN, REFUSED };

// No image at path yet: a blank memory, made into a file at once (and held),
// so that a second program started on the same path finds it in use. The new
// file is put in place only where nothing has appeared meanwhile.
Try create_image(const std::string& name, const std::string& path, std::string& why) {
    why = check_writable(name, path);
    if (!why.empty()) return Try::REFUSED;
    clear_memory();
    format_blank_storage(mem);
    std::string tmp = temp_name(path);
    int fd = write_new_file(tmp, nullptr);
    if (fd < 0) {
        why = err_no(name, "cannot be created", errno);
        return Try::REFUSED;
    }
    if (int e = place_new_file(tmp, path); e != 0) {
        ::close(fd);
        ::unlink(tmp.c_str());
        if (e == EEXIST) return Try::AGAIN;  // another program made it first: take that one
        why = err_no(name, "cannot be created", e);
        return Try::REFUSED;
    }
    ::unlink(tmp.c_str());
    sync_folder(folder_of(path));
    g_fd = fd;
    g_created = true;
    return Try::DONE;
}

// Open, lock and load the image that lies at path.
Try load_image(const std::string& name, const std::string& path, std::string& why) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return create_image(name, path, why);
        why = err_no(name, "cannot open", errno);
        return Try::REFUSED;
    }
    // A FIFO or a device would block the open or never read as an image.
    if (!S_ISREG(st.st_mode)) {
        why = err(name, "not a regular file");
        return Try::REFUSED;
    }
    // Opened for writing (without truncating or changing it): an image that
    // the program may not write is refused now, not after the run.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP) return Try::AGAIN;  // replaced since it was looked at
        why = err_no(name, "cannot be opened for writing", errno);
        return Try::REFUSED;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = err(name, "not a regular file");
        return Try::REFUSED;
    }
    if (image_open_hook) image_open_hook();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        why = err(name, "in use by another running program");
        return Try::REFUSED;
    }
    // A save of another program may have put a new file at the path between
    // the open and the lock: the lock then holds a file without a name, and
    // the start begins again with the file now at the path.
    if (!is_at_path(fd, path)) {
        ::close(fd);
        return Try::AGAIN;
    }
    std::vector<uint8_t> buf;
    why = read_checked_image(fd, st.st_size, name, buf);
    if (why.empty()) why = check_writable(name, path);
    if (!why.empty()) {
        ::close(fd);
        return Try::REFUSED;
    }
    std::memcpy(mem, buf.data(), MEM_SIZE);
    g_fd = fd;
    return Try::DONE;
}
}  // namespace

void (*image_open_hook)() = nullptr;

void remove_stale_temps(const std::string& dir, bool (*ours)(const std::string& base, const void* arg),
                        const void* arg) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const std::string mark = ".tmp.";
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        size_t at = name.rfind(mark);
        if (at == std::string::npos || at == 0) continue;
        std::string pid = name.substr(at + mark.size());
        if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (!ours(name.substr(0, at), arg)) continue;
        long n = std::stol(pid);
        if (n <= 0 || (::kill(pid_t(n), 0) != 0 && errno == ESRCH)) ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
}

// A run that was killed while it saved leaves its new file, named after the
// image and its process id, behind. Once the image is held, such files of
// processes that no longer run are removed.
void remove_stale_temps_of(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    remove_stale_temps(folder_of(path), same_base, &base);
}

std::string read_image(const std::string& path) {
    let_go();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return err(path, "no such memory image");
        return err_no(path, "cannot open", errno);
    }
    if (!S_ISREG(st.st_mode)) return err(path, "not a regular file");
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return err(path, "no such memory image");
        return err_no(path, "cannot open", errno);
    }
    std::vector<uint8_t> buf;
    std::string why = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ? err(path, "not a regular file")
                                                                      : read_checked_image(fd, st.st_size, path, buf);
    ::close(fd);
    if (!why.empty()) return why;
    std::memcpy(mem, buf.data(), MEM_SIZE);
    start_tracking();
    return "";
}

std::string create_image(const std::string& path, bool& appeared) {
    appeared = false;
    std::string real;
    if (!resolve_links(path, real)) return err_no(path, "cannot open", errno);
    struct stat st;
    if (::lstat(real.c_str(), &st) == 0) {
        appeared = true;
        return "";
    }
    std::string dir = folder_of(real);
    if (!make_folders(dir)) return err_no(path, "cannot create its folder", errno);
    std::string tmp = temp_name(real);
    int fd = write_new_file(tmp, nullptr);
    if (fd < 0) return err_no(path, "cannot be created", errno);
    int e = place_new_file(tmp, real);
    ::unlink(tmp.c_str());
    ::close(fd);
    if (e == EEXIST) {
        appeared = true;
        return "";
    }
    if (e != 0) return err_no(path, "cannot be created", e);
    sync_folder(dir);
    remove_stale_temps_of(real);
    return "";
}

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
    let_go();
    clear_memory();
    format_blank_storage(mem);
    start_tracking();
}

std::string open_image(const std::string& path) {
    let_go();
    for (int attempt = 0; attempt < MAX_OPEN_TRIES; attempt++) {
        // Links are followed once, here: every save replaces the real file.
        std::string real;
        if (!resolve_links(path, real)) return err_no(path, "cannot open", errno);
        std::string why;
        Try t = load_image(path, real, why);
        if (t == Try::REFUSED) return why;
        if (t == Try::AGAIN) continue;
        remove_stale_temps_of(real);
        g_name = path;
        g_path = real;
        start_tracking();
        return "";
    }
    return err(path, "keeps being replaced by another program while it is opened");
}

void discard_image() {
    if (g_created && g_fd >= 0 && is_at_path(g_fd, g_path)) ::unlink(g_path.c_str());
    end_run();
}

void hold_saves(bool held) { g_held = held; }
bool saves_held() { return g_held; }


void restart_memory(const uint8_t* memory) {
    std::memcpy(mem, memory, MEM_SIZE);
    start_tracking();
}

std::string save_image() {
    if (g_path.empty() || g_held) return "";
    std::string dir = folder_of(g_path);
    if (!make_folders(dir)) return err_no(g_name, "cannot create its folder", errno);
    // The new file takes the place, and the mode and owner, of the file it
    // replaces.
    struct stat old;
    bool have_old = g_fd >= 0 && ::fstat(g_fd, &old) == 0;
    std::string tmp = temp_name(g_path);
    int fd = write_new_file(tmp, have_old ? &old : nullptr);
    if (fd < 0) return err_no(g_name, "cannot write", errno);
    if (::rename(tmp.c_str(), g_path.c_str()) != 0) {
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return err_no(g_name, "cannot write", e);
    }
    sync_folder(dir);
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

// The image as a switch-off now would leave it: written while the program
// runs, it holds the contrast of power-on, not the running one (the editor
// raises it while grey mode is on), so that a run killed after the save
// starts the next one as a clean switch-off would. The program's memory is
// as it was once the file is written. Before virtual time has moved no
// program has run since power-on (or nothing was powered on: a tool that
// changes the zone storage itself), and the memory is written as it stands.
std::string save_image_while_running() {
    if (now() == 0) return save_image();
    uint8_t running = mem[CONTRAST_BYTE];
    mem[CONTRAST_BYTE] = contrast_at_switch_off();
    std::string e = save_image();
    mem[CONTRAST_BYTE] = running;
    return e;
}

void sync_image() {
    if (!watch_dirty || g_path.empty() || g_held) return;
    std::string e = save_image_while_running();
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
    // A state left half rebuilt is nobody's: the image keeps what it had.
    if (!g_path.empty() && !g_held) e = save_image();
    g_held = false;
    end_run();
    return e;
}

namespace {
// An output file's new file: PATH.PID-N.part beside it, made with O_EXCL so
// that it is never a file that was there before.
constexpr const char* PART_SUFFIX = ".part";
constexpr int MAX_PART_TRIES = 100;

// PATH.PID-N.part files of processes that no longer run: what a killed run
// left while it wrote PATH. Looked for once a run for each file (a process
// that is gone makes no more of them).
void remove_stale_parts(const std::string& real) {
    static std::unordered_set<std::string> looked;
    if (!looked.insert(real).second) return;
    std::string dir = folder_of(real);
    size_t slash = real.rfind('/');
    std::string prefix = real.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        size_t suffix = std::strlen(PART_SUFFIX);
        if (name.size() <= prefix.size() + suffix || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix, suffix, PART_SUFFIX) != 0)
            continue;
        std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix);
        size_t dash = middle.find('-');
        if (dash == std::string::npos || dash == 0 || dash > 9 || dash + 1 == middle.size() ||
            middle.find_first_not_of("0123456789-") != std::string::npos || middle.find('-', dash + 1) != std::string::npos)
            continue;
        long pid = std::stol(middle.substr(0, dash));
        if (pid > 0 && pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
}

// begin_output's work: 0 or the errno of what failed.
int open_output(const std::string& path, OutputFile& out) {
    out = OutputFile{};
    auto fail = [&](int e) { return e; };
    std::string real;
    if (!resolve_links(path, real)) return fail(errno);
    struct stat st;
    bool exists = ::stat(real.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(errno);
    if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (!path.empty() && path.back() == '/') return fail(exists ? ENOTDIR : ENOENT);
    // A file the user may not write is not replaced behind its back.
    if (exists && ::access(real.c_str(), W_OK) != 0) return fail(errno);
    out.path = real;
    if (exists && !S_ISREG(st.st_mode)) {
        // A FIFO, a terminal, /dev/null: written as it stands, as there is
        // nothing to replace.
        out.fd = ::open(real.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (out.fd < 0) return fail(errno);
        out.direct = true;
        return 0;
    }
    remove_stale_parts(real);
    for (int n = 0; out.fd < 0; n++) {
        out.temp = real + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + PART_SUFFIX;
        out.fd = ::open(out.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (out.fd < 0 && (errno != EEXIST || n >= MAX_PART_TRIES)) {
            int e = errno;
            out = OutputFile{};
            return fail(e);
        }
    }
    if (exists) {
        // The new file takes the mode, and where it may the owner, of the one
        // it replaces.
        if (::fchown(out.fd, st.st_uid, st.st_gid) != 0 && ::fchown(out.fd, uid_t(-1), st.st_gid) != 0) {
            // Not this process's to give away: the new file stays its own.
        }
        if (::fchmod(out.fd, st.st_mode & 07777) != 0) {
            // The umask's mode is kept.
        }
    }
    return 0;
}
}  // namespace

std::string begin_output(const std::string& path, OutputFile& out) {
    int e = open_output(path, out);
    return e == 0 ? "" : "cannot write " + path + ": " + std::strerror(e);
}

std::string commit_output(OutputFile& out, const std::string& path) {
    std::string e;
    if (!out.direct && !out.temp.empty() && ::rename(out.temp.c_str(), out.path.c_str()) != 0) {
        e = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(out.temp.c_str());
    }
    out = OutputFile{};
    return e;
}

void discard_output(OutputFile& out) {
    if (!out.direct && !out.temp.empty()) ::unlink(out.temp.c_str());
    out = OutputFile{};
}

std::string check_output_path(const std::string& path) {
    std::string real;
    if (!resolve_links(path, real)) {
        if (errno != ENOTDIR) return "cannot write " + path + ": " + std::strerror(errno);
        real = path;  // a file where a folder of the path should be: said below
    }
    struct stat st;
    bool slash = !path.empty() && path.back() == '/';
    bool exists = ::stat(real.c_str(), &st) == 0;
    if ((exists && S_ISDIR(st.st_mode)) || slash) return "cannot write " + path + ": it names a folder, not a file";
    if (exists && !S_ISREG(st.st_mode)) return "";  // a FIFO or a device, written as it stands
    if (exists && ::access(real.c_str(), W_OK) != 0) return "cannot write " + path + ": " + std::strerror(errno);
    std::string dir = folder_of(real);
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return "cannot write " + path + ": its folder " + dir + " does not exist";
        return "cannot write " + path + ": its folder " + dir + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return "cannot write " + path + ": " + dir + " is not a folder";
    // A new file is tried where the file will be made, and removed again.
    OutputFile probe;
    int e = open_output(path, probe);
    if (e != 0) return "cannot write " + path + ": no file can be made in its folder " + dir + " (" + std::strerror(e) + ")";
    ::close(probe.fd);
    discard_output(probe);
    return "";
}

namespace {

// Where a name leads, as an absolute path with every link followed, for a
// name that may not be there yet: a link that leads to a file not made yet
// leads to where that file will be.
std::filesystem::path place_of(const std::string& name, std::error_code& ec) {
    namespace fs = std::filesystem;
    fs::path p = fs::absolute(name, ec);
    for (int hops = 0; !ec && hops < 40; hops++) {
        std::error_code missing;  // a name that is not there is no error here
        if (!fs::is_symlink(fs::symlink_status(p, missing))) break;
        fs::path to = fs::read_symlink(p, ec);
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    if (ec) return p;
    return fs::weakly_canonical(p, ec);
}

}  // namespace

bool same_host_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Either is not there yet: the same place once links are followed.
    std::error_code ea, eb;
    std::filesystem::path pa = place_of(a, ea), pb = place_of(b, eb);
    if (ea || eb) return a == b;
    return pa == pb;
}

std::string write_host_file(const std::string& path, const void* data, size_t size) {
    OutputFile out;
    std::string e = begin_output(path, out);
    if (!e.empty()) return e;
    bool ok = write_all(out.fd, static_cast<const uint8_t*>(data), size);
    int code = errno;
    if (::close(out.fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        discard_output(out);
        return "cannot write " + path + ": " + std::strerror(code);
    }
    return commit_output(out, path);
}

int read_host_file(const std::string& path, std::string& out, bool& opened) {
    out.clear();
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    opened = f != nullptr;
    if (!f) return errno != 0 ? errno : EIO;
    char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    int e = std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(f);
    return e;
}

}  // namespace calc
