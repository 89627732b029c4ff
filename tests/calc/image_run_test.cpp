// The memory image through the real programs: images that the user may not
// write, that cannot be replaced or that are no regular file are refused at
// the start; SIGINT, SIGTERM and SIGHUP switch the calculator off and save;
// the contrast byte a run leaves in the image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "calc/memory.h"
#include "calc/storage.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t CONTRAST_AT = 0x4E5;  // 0040:00E5
constexpr uint32_t PAGE0 = 0x1A200;

// A blank memory image whose contrast byte is 30 (level 6), a byte that
// power-on keeps.
std::vector<uint8_t> image_with_contrast_30() {
    std::vector<uint8_t> m(calc::MEM_SIZE, 0);
    calc::format_blank_storage(m.data());
    m[CONTRAST_AT] = 30;
    return m;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(ImageRun, AnImageTheUserMayNotWriteIsRefusedAndLeftUntouched) {
    const bool root = ::geteuid() == 0;
    std::string bin = testsupport::reachable_by_test_user(VELLUMIX_BIN);
    if (root) {
        auto probe = testsupport::run_as_test_user(bin, {"--version"});
        if (probe.status != 0) GTEST_SKIP() << "nobody cannot run the program from " << bin << ": " << probe.err;
    }
    struct Case {
        const char* what;
        bool theirs;  // the file belongs to the test user (else to root)
        mode_t mode;
    } cases[] = {
        {"read-only for its owner", true, 0444},
        {"someone else's file that the user may read", false, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.theirs && !root) {
            std::cout << "skipped '" << c.what << "': only root can give a file to someone else\n";
            continue;
        }
        std::string dir = testsupport::temp_dir();
        std::string script = dir + "/s.keys", path = dir + "/memory.img";
        testsupport::write_file(script, "sync\n");
        auto bytes = image_with_contrast_30();
        testsupport::write_bytes(path, bytes);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // The folder is the test user's, so a new file could be renamed over
        // the image: only the start's check stands in the way.
        if (root) {
            ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
            if (c.theirs) {
                ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
            }
        }
        auto r = testsupport::run_as_test_user(bin, {"--headless", "--script", script, "--memory", path});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, path + ": cannot be opened for writing: " + std::strerror(EACCES) + "\n");
        EXPECT_EQ(testsupport::read_bytes(path), bytes);
        EXPECT_EQ(mode_of(path), c.mode);
    }
}

TEST(ImageRun, AnImageThatCannotBeReplacedIsRefusedEvenForRoot) {
    std::string dir = testsupport::temp_dir();
    std::string script = dir + "/s.keys", path = dir + "/memory.img";
    testsupport::write_file(script, "sync\n");
    auto bytes = image_with_contrast_30();
    testsupport::write_bytes(path, bytes);
    auto attr = testsupport::run("/usr/bin/chattr", {"+i", path});
    if (attr.status != 0)
        GTEST_SKIP() << "the immutable attribute cannot be set here (chattr +i: " << attr.err << ")";
    auto r = testsupport::run(VELLUMIX_BIN, {"--headless", "--script", script, "--memory", path});
    testsupport::run("/usr/bin/chattr", {"-i", path});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, path + ": cannot be opened for writing: " + std::strerror(EPERM) + "\n");
    EXPECT_EQ(testsupport::read_bytes(path), bytes);
}

TEST(ImageRun, AnythingButARegularFileIsRefusedWithoutBlocking) {
    std::string dir = testsupport::temp_dir();
    std::string script = dir + "/s.keys";
    testsupport::write_file(script, "sync\n");
    std::string fifo = dir + "/fifo.img", folder = dir + "/folder.img";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directory(folder);
    for (const std::string& path : {fifo, folder}) {
        // A start that blocked would be ended by timeout with status 124.
        auto r = testsupport::run("/usr/bin/timeout",
                                  {"60", VELLUMIX_BIN, "--headless", "--script", script, "--memory", path});
        EXPECT_EQ(r.status, 3) << path;
        EXPECT_EQ(r.err, path + ": not a regular file\n");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_empty(folder));
}

// Ctrl+C, SIGTERM and SIGHUP end a headless run as the end of a script does:
// the calculator is switched off where the program stands, the contrast goes
// back to its power-on value and the memory (with the editor's menu bar in
// display page 0, rows 57 to 63) is saved; the status is 0.
TEST(ImageRun, SigintSigtermAndSighupSwitchTheCalculatorOffAndSave) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::string dir = testsupport::temp_dir();
        std::string script = dir + "/s.keys", path = dir + "/memory.img", ready = dir + "/ready.txt";
        testsupport::write_file(script, "sync\nscreen " + ready + "\nwait 9999999s\n");
        testsupport::write_bytes(path, image_with_contrast_30());
        pid_t pid = testsupport::spawn({VELLUMIX_BIN, "--headless", "--script", script, "--memory", path}, {},
                                       dir + "/out.txt", dir + "/err.txt");
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(ready)) << testsupport::read_file(dir + "/err.txt");
        ::kill(pid, sig);
        int status = testsupport::wait_for(pid, std::chrono::seconds(60));
        EXPECT_EQ(status, 0) << testsupport::read_file(dir + "/err.txt");
        EXPECT_EQ(testsupport::read_file(dir + "/err.txt"), "");
        auto saved = testsupport::read_bytes(path);
        ASSERT_EQ(saved.size(), calc::MEM_SIZE);
        EXPECT_EQ(saved[CONTRAST_AT], 30);
        // Rows 57 to 63 are bytes 1023 - 16y - x/8 of the page: 0 to 111.
        bool bar = false;
        for (uint32_t i = 0; i <= 111; i++) bar = bar || saved[PAGE0 + i] != 0;
        EXPECT_TRUE(bar) << "the final save holds the menu bar the editor drew";
    }
}

// Both programs raise the contrast while they run (grey mode, the game's own
// level); a switch-off leaves the image with the power-on byte, as their own
// exits do, run after run.
TEST(ImageRun, TheContrastByteIsThePowerOnOneAfterEveryRun) {
    struct Case {
        const char* what;
        const char* bin;
        const char* script;
        bool missing;   // the image is made by the first run (power-on byte 38, level 10)
        uint8_t saved;  // after each of three runs
    } cases[] = {
        {"editor switched off", VELLUMIX_BIN, "sync\n", false, 30},
        {"editor switched off, new image", VELLUMIX_BIN, "sync\n", true, 38},
        {"editor left through EXIT", VELLUMIX_BIN, "sync\ntap F6\nsync\ntap F5\nsync\ntap F1\nended\n", false, 30},
#ifdef TUMBLORB2_BIN
        {"game switched off", TUMBLORB2_BIN, "sync\n", false, 30},
        {"game left through F6", TUMBLORB2_BIN, "down F6\nended\n", false, 30},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testsupport::temp_dir();
        std::string script = dir + "/s.keys", path = dir + "/memory.img";
        testsupport::write_file(script, c.script);
        if (!c.missing) testsupport::write_bytes(path, image_with_contrast_30());
        for (int run = 1; run <= 3; run++) {
            auto r = testsupport::run(c.bin, {"--headless", "--script", script, "--memory", path});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(testsupport::read_bytes(path).at(CONTRAST_AT), c.saved) << "after run " << run;
        }
    }
}
