// The files a run makes besides its memory image (screens, memory dumps,
// clips, shots, the recording's copy of the image): each is written into a
// new file beside its name and renamed over it when whole, so that a kill
// never leaves part of one; none may be the run's own memory image; a clip's
// file is checked at the start; a script is read a line at a time, with lines
// of at most 64 KiB.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calc/memory.h"
#include "calc/storage.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

ino_t inode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A process id that no process has now.
pid_t dead_pid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    int st;
    waitpid(child, &st, 0);
    return child;
}

// A file name as a script message quotes it: at most 60 characters.
std::string cut60(const std::string& s) { return s.size() > 60 ? s.substr(0, 60) + "\u2026" : s; }

std::vector<uint8_t> blank_image() {
    std::vector<uint8_t> m(calc::MEM_SIZE, 0);
    calc::format_blank_storage(m.data());
    return m;
}

// Runs bin with args (standard error into err), ended after `limit`; the exit
// status (-1 when it had to be ended) and the most memory it held at once.
struct Measured {
    int status = -1;
    long max_rss_kb = 0;
    std::string err;
};
// A program that grows past kill_above_kb is ended at once too (so that a
// fault cannot take the machine's memory).
long resident_kb(pid_t pid) {
    std::string statm;
    try {
        statm = testsupport::read_file("/proc/" + std::to_string(pid) + "/statm");
    } catch (...) {
        return 0;
    }
    long pages = 0, resident = 0;
    if (std::sscanf(statm.c_str(), "%ld %ld", &pages, &resident) != 2) return 0;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

Measured run_measured(const std::string& bin, const std::vector<std::string>& args, std::chrono::seconds limit,
                      long kill_above_kb = 1L << 30) {
    std::string err_path = testsupport::temp_dir() + "/err";
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(err, 2);
        std::vector<char*> argv = {const_cast<char*>(bin.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    Measured m;
    auto end = std::chrono::steady_clock::now() + limit;
    int st = 0;
    rusage ru{};
    for (;;) {
        pid_t r = wait4(pid, &st, WNOHANG, &ru);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > end || resident_kb(pid) > kill_above_kb) {
            kill(pid, SIGKILL);
            wait4(pid, &st, 0, &ru);
            m.max_rss_kb = ru.ru_maxrss;
            m.err = testsupport::read_file(err_path);
            return m;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    m.max_rss_kb = ru.ru_maxrss;
    m.err = testsupport::read_file(err_path);
    return m;
}

}  // namespace

// ---- The one writer of whole files ----

TEST(OutputFiles, AFileIsReplacedByANewOneThatKeepsItsModeAndLeavesNothingElse) {
    std::string dir = testsupport::temp_dir(), path = dir + "/dump.bin";
    testsupport::write_file(path, "the old dump");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ino_t before = inode_of(path);
    ASSERT_EQ(calc::write_host_file(path, "new", 3), "");
    EXPECT_EQ(testsupport::read_file(path), "new");
    EXPECT_NE(inode_of(path), before) << "written in place";
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"dump.bin"});
    // A new file gets the usual mode.
    mode_t mask = ::umask(022);
    ASSERT_EQ(calc::write_host_file(dir + "/fresh.txt", "x", 1), "");
    ::umask(mask);
    EXPECT_EQ(mode_of(dir + "/fresh.txt"), 0644u);
}

TEST(OutputFiles, ALinkIsFollowedAndStaysALink) {
    std::string dir = testsupport::temp_dir();
    fs::create_directories(dir + "/real");
    testsupport::write_file(dir + "/real/screen.txt", "old");
    fs::create_symlink("real/screen.txt", dir + "/link.txt");
    ASSERT_EQ(calc::write_host_file(dir + "/link.txt", "new", 3), "");
    EXPECT_TRUE(fs::is_symlink(dir + "/link.txt"));
    EXPECT_EQ(testsupport::read_file(dir + "/real/screen.txt"), "new");
    EXPECT_EQ(names_in(dir + "/real"), std::set<std::string>{"screen.txt"});
}

TEST(OutputFiles, WhatIsNoRegularFileIsWrittenAsItStandsAndAFolderIsRefused) {
    // /dev/null is written to, never replaced by a file of ours.
    auto dev_before = names_in("/dev");
    ASSERT_EQ(calc::write_host_file("/dev/null", "x", 1), "");
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(names_in("/dev"), dev_before);

    std::string dir = testsupport::temp_dir();
    fs::create_directories(dir + "/sub");
    EXPECT_EQ(calc::write_host_file(dir + "/sub", "x", 1), "cannot write " + dir + "/sub: " + std::strerror(EISDIR));
    EXPECT_EQ(calc::write_host_file(dir + "/none/a.txt", "x", 1),
              "cannot write " + dir + "/none/a.txt: " + std::strerror(ENOENT));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"sub"});
    EXPECT_TRUE(fs::is_empty(dir + "/sub"));
}

// A read-only file is not replaced behind its user's back, though its
// folder would let a new file be renamed over it (run as nobody for root,
// whom modes do not stop).
TEST(OutputFiles, AFileItsUserMayNotWriteIsNotReplaced) {
    const bool root = ::geteuid() == 0;
    std::string bin = testsupport::reachable_by_test_user(TUMBLORB2_BIN);  // a run with no memory image
    std::string dir = testsupport::temp_dir(), path = dir + "/kept.txt";
    testsupport::write_file(path, "kept");
    testsupport::write_file(dir + "/s.keys", "sync\nscreen " + path + "\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    if (root) {
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    auto before = names_in(dir);
    auto r = testsupport::run_as_test_user(bin, {"--headless", "--script", dir + "/s.keys"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, dir + "/s.keys:2: " + cut60("screen " + path) + ": cannot write " + cut60(path) + ": " +
                         std::strerror(EACCES) + "\n");
    EXPECT_EQ(testsupport::read_file(path), "kept");
    EXPECT_EQ(names_in(dir), before);
}

// A killed run's part of a file is removed by the next write of that file;
// the parts of running processes and every file of other names stay.
TEST(OutputFiles, PartsLeftByProcessesThatAreGoneAreRemoved) {
    std::string dir = testsupport::temp_dir();
    std::string dead = std::to_string(dead_pid()), alive = std::to_string(::getppid());
    std::vector<std::string> stale = {"s.txt." + dead + "-0.part", "s.txt." + dead + "-12.part"};
    std::vector<std::string> kept = {
        "s.txt." + alive + "-0.part",  // a running process's
        "s.txt.tmp",     "s.txt." + dead + "-0.partial", "s.txt." + dead + ".part", "s.txt.x-0.part",
        "s.txt." + dead + "-0-1.part", "other.txt." + dead + "-0.part", "s.txt",
    };
    for (const auto& n : stale) testsupport::write_file(dir + "/" + n, "half");
    for (const auto& n : kept) testsupport::write_file(dir + "/" + n, "user's");
    ASSERT_EQ(calc::write_host_file(dir + "/s.txt", "new", 3), "");
    EXPECT_EQ(names_in(dir), std::set<std::string>(kept.begin(), kept.end()));
    for (const auto& n : kept)
        if (n != "s.txt") {
            EXPECT_EQ(testsupport::read_file(dir + "/" + n), "user's") << n;
        }
    EXPECT_EQ(testsupport::read_file(dir + "/s.txt"), "new");
}

// ---- What a script may not write ----

// A `memory` or `screen` step that names the run's own memory image, by any
// name that leads to it, is refused before the run: status 2, one line naming
// the script line, the image untouched and nothing made.
TEST(ScriptFiles, AStepThatWouldWriteOverTheMemoryImageIsRefusedBeforeTheRun) {
    struct Case {
        const char* what;
        const char* image;  // the --memory file in the test's folder
        const char* step;
        const char* named;  // the file as the message quotes it
    } cases[] = {
        {"memory, the same name", "m.img", "memory m.img", "m.img"},
        {"memory, another spelling", "m.img", "memory ./sub/../m.img", "./sub/../m.img"},
        {"memory, the absolute path", "m.img", "memory DIR/m.img", "DIR/m.img"},
        {"memory, a symbolic link to it", "m.img", "memory link.img", "link.img"},
        {"memory, a hard link to it", "m.img", "memory hard.img", "hard.img"},
        {"screen, the same name", "m.png", "screen m.png", "m.png"},
        {"screen, a symbolic link to it", "m.img", "screen shot.png", "shot.png"},
        {"memory, the image given through a link", "via.img", "memory m.img", "m.img"},
    };
    auto image = blank_image();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testsupport::temp_dir();
        fs::create_directories(dir + "/sub");
        std::string real = std::string(c.image) == "m.png" ? "m.png" : "m.img";
        testsupport::write_bytes(dir + "/" + real, image);
        fs::create_symlink(real, dir + "/link.img");
        fs::create_symlink(real, dir + "/shot.png");
        fs::create_symlink(real, dir + "/via.img");
        fs::create_hard_link(dir + "/" + real, dir + "/hard.img");
        auto before = names_in(dir);
        auto with_dir = [&](std::string s) {
            for (size_t at; (at = s.find("DIR")) != std::string::npos;) s.replace(at, 3, dir);
            return s;
        };
        auto r = testsupport::run_script(VELLUMIX_BIN, "sync\n" + with_dir(c.step) + "\n",
                                         {"--memory", c.image}, dir);
        EXPECT_EQ(r.status, 2);
        std::string kind = std::string(c.step).substr(0, std::string(c.step).find(' '));
        EXPECT_EQ(r.err, dir + "/script.keys:2: " + kind + " file '" + cut60(with_dir(c.named)) +
                             "' is the memory image of this run; write into another file\n");
        EXPECT_EQ(testsupport::read_bytes(dir + "/" + real), image);
        before.insert("script.keys");
        before.insert("xdg");
        auto after = names_in(dir);
        after.insert("xdg");
        EXPECT_EQ(after, before);
    }
}

// A memory image that is not there yet (the run would make it) is covered by
// every name that would lead to it too: another spelling of a relative name,
// and a symbolic link that leads to where it will be. Nothing is made.
TEST(ScriptFiles, AStepNamingAMemoryImageNotMadeYetIsRefusedToo) {
    struct Case {
        const char* what;
        const char* image;
        const char* step;
    } cases[] = {
        {"memory, ./ before the name", "m.img", "memory ./m.img"},
        {"memory, the bare name for ./m.img", "./m.img", "memory m.img"},
        {"memory, a link to the image to be", "m.img", "memory link.img"},
        {"memory, a link to a link to it", "m.img", "memory link2.img"},
        {"screen, a link to the image to be", "m.png", "screen shot.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testsupport::temp_dir();
        fs::create_symlink("m.img", dir + "/link.img");
        fs::create_symlink("link.img", dir + "/link2.img");
        fs::create_symlink("m.png", dir + "/shot.png");
        auto before = names_in(dir);
        auto r = testsupport::run_script(VELLUMIX_BIN, "sync\n" + std::string(c.step) + "\n", {"--memory", c.image}, dir);
        EXPECT_EQ(r.status, 2);
        std::string step = c.step;
        std::string kind = step.substr(0, step.find(' ')), named = step.substr(step.find(' ') + 1);
        EXPECT_EQ(r.err, dir + "/script.keys:2: " + kind + " file '" + named +
                             "' is the memory image of this run; write into another file\n");
        before.insert("script.keys");
        before.insert("xdg");
        auto after = names_in(dir);
        after.insert("xdg");
        EXPECT_EQ(after, before);
    }
}

TEST(ScriptFiles, TheDefaultImageAndAScriptFromStandardInputAreCoveredToo) {
    std::string dir = testsupport::temp_dir();
    std::string xdg = dir + "/xdg", image = xdg + "/vellumix/memory.img";
    fs::create_directories(xdg + "/vellumix");
    testsupport::write_bytes(image, blank_image());
    auto r = testsupport::run(VELLUMIX_BIN, {"--headless", "--script", "-"}, "sync\n\nmemory " + image + "\n", xdg);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "stdin:3: memory file '" + cut60(image) + "' is the memory image of this run; write into another file\n");
    EXPECT_EQ(testsupport::read_bytes(image), blank_image());
    // Another file is written as always, and a run without an image has none
    // to refuse.
    r = testsupport::run(VELLUMIX_BIN, {"--headless", "--script", "-"}, "sync\nmemory " + dir + "/copy.img\n", xdg);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::read_bytes(dir + "/copy.img").size(), calc::MEM_SIZE);
    r = testsupport::run(TUMBLORB2_BIN, {"--headless", "--script", "-"}, "sync\nmemory " + image + "\n", xdg);
    EXPECT_EQ(r.status, 0) << r.err;
}

// A kill at any write or rename of a run leaves every file it writes either
// as it was or whole as the run makes it, never a part, and the next run
// writing it removes the killed run's parts.
TEST(ScriptFiles, AKillAtAnyWriteLeavesEachFileOldOrWholeNeverPart) {
    auto probe = testsupport::run("/usr/bin/strace", {"-qq", "-o", "/dev/null", "/bin/true"});
    if (probe.status != 0) GTEST_SKIP() << "strace cannot trace here: " << probe.err;
    const std::vector<std::string> outputs = {"dump.bin", "s.txt", "s.png", "m.img"};
    // A script that paints, then writes a screen, the memory and a screen.
    auto script = [](const std::string& dir) {
        return "sync\ndown SHIFT RIGHT\nwait 200ms\nup all\nsync\nscreen " + dir + "/s.txt\nmemory " + dir +
               "/dump.bin\nscreen " + dir + "/s.png\n";
    };
    auto prepare = [&](const std::string& dir) {
        testsupport::write_bytes(dir + "/m.img", blank_image());
        testsupport::write_file(dir + "/dump.bin", "the old dump");
        testsupport::write_file(dir + "/s.txt", "the old screen");
        testsupport::write_file(dir + "/s.png", "the old picture");
        testsupport::write_file(dir + "/s.keys", script(dir));
    };
    auto args = [](const std::string& dir) {
        return std::vector<std::string>{VELLUMIX_BIN, "--headless", "--script", dir + "/s.keys",
                                        "--memory",   dir + "/m.img", "--clock", "1000"};
    };
    // What an uninterrupted run leaves (the same run, so the same files).
    std::string whole_dir = testsupport::temp_dir();
    prepare(whole_dir);
    std::vector<std::string> old, whole;
    for (const auto& n : outputs) old.push_back(testsupport::read_file(whole_dir + "/" + n));
    auto a = args(whole_dir);
    auto done = testsupport::run(a[0], std::vector<std::string>(a.begin() + 1, a.end()));
    ASSERT_EQ(done.status, 0) << done.err;
    for (const auto& n : outputs) whole.push_back(testsupport::read_file(whole_dir + "/" + n));
    for (size_t i = 0; i < outputs.size(); i++) ASSERT_NE(old[i], whole[i]) << outputs[i];

    // The sanitizers' leak check cannot run under a tracer.
    const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
    for (const char* call : {"write", "rename,renameat,renameat2"}) {
        int killed = 0;
        for (int n = 1; n <= 40; n++) {
            SCOPED_TRACE(std::string("killed at ") + call + " " + std::to_string(n));
            std::string dir = testsupport::temp_dir();
            prepare(dir);
            std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                             std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(n)};
            for (const auto& x : args(dir)) argv.push_back(x);
            pid_t pid = testsupport::spawn(argv, env, dir + "/out", dir + "/err");
            int status = testsupport::wait_for(pid, std::chrono::seconds(120));
            ::unlink((dir + "/out").c_str());
            ::unlink((dir + "/err").c_str());
            ASSERT_NE(status, -1) << "the run did not end";
            for (size_t i = 0; i < outputs.size(); i++) {
                std::string now = testsupport::read_file(dir + "/" + outputs[i]);
                EXPECT_TRUE(now == old[i] || now == whole[i]) << outputs[i] << " is " << now.size() << " bytes";
            }
            if (status == 0) break;  // no more calls to kill at
            killed++;
            // The next run on the same files removes what the killed one left.
            auto again_args = args(dir);
            again_args.erase(again_args.begin());
            auto again = testsupport::run(VELLUMIX_BIN, again_args);
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(names_in(dir), (std::set<std::string>{"dump.bin", "s.txt", "s.png", "m.img", "s.keys"}));
            for (size_t i = 0; i < outputs.size(); i++)
                EXPECT_EQ(testsupport::read_file(dir + "/" + outputs[i]), whole[i]) << outputs[i];
        }
        // Each of the three files and the image's save was cut short once.
        EXPECT_GE(killed, 4) << call;
    }
}

// ---- The script as a stream ----

// A line over 64 KiB stops the read at once with its number and status 2: an
// endless line (/dev/zero) too, and no more than a line is held.
TEST(ScriptFiles, AnOverlongLineStopsTheReadAtOnceAndHoldsLittleMemory) {
    std::string dir = testsupport::temp_dir();
    testsupport::write_file(dir + "/short.keys", "jump\n");
    testsupport::write_file(dir + "/long.keys", "sync\n# " + std::string(8u << 20, 'x') + "\nsync\n");
    const std::string too_long = ": line too long (a line holds at most 65536 bytes)\n";
    auto base = run_measured(VELLUMIX_BIN, {"--headless", "--script", dir + "/short.keys"}, std::chrono::seconds(60));
    ASSERT_EQ(base.status, 2) << base.err;
    auto line = run_measured(VELLUMIX_BIN, {"--headless", "--script", dir + "/long.keys"}, std::chrono::seconds(60),
                             base.max_rss_kb + 256 * 1024);
    EXPECT_EQ(line.status, 2);
    EXPECT_EQ(line.err, dir + "/long.keys:2" + too_long);
    auto zero = run_measured(VELLUMIX_BIN, {"--headless", "--script", "/dev/zero"}, std::chrono::seconds(60),
                             base.max_rss_kb + 256 * 1024);
    EXPECT_EQ(zero.status, 2) << "a run that had to be ended has status -1";
    EXPECT_EQ(zero.err, "/dev/zero:1" + too_long);
    // Holding the 8 MiB line once would cost 8 MiB more than a one-word script.
    EXPECT_LT(line.max_rss_kb, base.max_rss_kb + 4096) << "base " << base.max_rss_kb << " kB";
    EXPECT_LT(zero.max_rss_kb, base.max_rss_kb + 4096) << "base " << base.max_rss_kb << " kB";
    // From standard input the same.
    auto r = testsupport::run(TUMBLORB2_BIN, {"--headless", "--script", "-"}, "sync\n\n" + std::string(70000, 'w'));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "stdin:3" + too_long);
}

// ---- The clip's file, checked at the start ----

// A folder, or a place whose folder is missing, is no file or takes no new
// file: refused at the start with status 2, before the memory image is made,
// and nothing is left behind.
TEST(GifOption, AFolderOrAPlaceWhereNoFileCanBeMadeIsRefusedAtTheStart) {
    const bool root = ::geteuid() == 0;
    std::string bin = testsupport::reachable_by_test_user(VELLUMIX_BIN);
    struct Case {
        const char* what;
        const char* gif;
        std::string reason;
        bool as_test_user = false;
    } cases[] = {
        {"a folder", "clips", "it names a folder, not a file"},
        {"a folder, with a slash", "clips/", "it names a folder, not a file"},
        {"a link to a folder", "to-clips", "it names a folder, not a file"},
        {"a missing folder", "missing/run.gif", "its folder DIR/missing does not exist"},
        {"a file as the folder", "plain/run.gif", "DIR/plain is not a folder"},
        {"a folder that takes no new file", "locked/run.gif",
         std::string("no file can be made in its folder DIR/locked (") + std::strerror(EACCES) + ")", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testsupport::temp_dir();
        fs::create_directories(dir + "/clips");
        fs::create_directories(dir + "/locked");
        fs::create_symlink("clips", dir + "/to-clips");
        testsupport::write_file(dir + "/plain", "");
        testsupport::write_file(dir + "/s.keys", "sync\n");
        ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0555), 0);
        if (root) {
            ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
        }
        auto before = names_in(dir);
        std::string gif = dir + "/" + c.gif;
        std::vector<std::string> args = {"--headless", "--script", dir + "/s.keys", "--memory", dir + "/new.img",
                                         "--gif", gif};
        auto r = c.as_test_user ? testsupport::run_as_test_user(bin, args) : testsupport::run(bin, args);
        std::string reason = c.reason;
        for (size_t at; (at = reason.find("DIR")) != std::string::npos;) reason.replace(at, 3, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "vellumix: --gif: cannot write " + gif + ": " + reason + "\n");
        EXPECT_EQ(names_in(dir), before);
        EXPECT_TRUE(fs::is_empty(dir + "/clips"));
        EXPECT_TRUE(fs::is_empty(dir + "/locked"));
    }
    // A file in a folder that takes one is made as before.
    std::string dir = testsupport::temp_dir();
    fs::create_directories(dir + "/clips");
    testsupport::write_file(dir + "/s.keys", "sync\n");
    auto r = testsupport::run(VELLUMIX_BIN, {"--headless", "--script", dir + "/s.keys", "--gif", dir + "/clips/run.gif"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(dir + "/clips"), std::set<std::string>{"run.gif"});
}
