// How the pictures tool reaches the memory image: the reading commands open
// it read-only and unlocked (a file the user may only read, an immutable one,
// one that the editor holds), the changing ones lock it; an import onto a
// missing image makes it in one step, whatever moment a kill comes at; and
// the temporary files of a killed writer are removed by the next one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/pictures/fixture.h"

using namespace pictures_test;
namespace fs = std::filesystem;

namespace {

// PIC: black at (0, 0), the rest white.
void one_picture() {
    uint8_t p1[1024] = {}, p2[1024] = {};
    p1[1023] = 0x80;
    p2[1023] = 0x80;
    store_picture("PIC", p1, p2);
}

const char* const LISTED = "\"PIC\"          2084  picture\n1 file, 538572 bytes free\n";

// Runs the reading commands on the image, and checks what each says and
// makes; out is a folder for the PNGs that the process may write.
void reading_commands_work(const std::function<testsupport::Result(const std::vector<std::string>&)>& run,
                           const std::string& mem, const std::string& out) {
    auto r = run({"list", "--memory", mem});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, LISTED);
    r = run({"check", "--memory", mem});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, mem + ": sound, 1 file in zone 1\n");
    r = run({"export", "PIC", out + "/pic.png", "--memory", mem, "--plain"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_rgb_png(out + "/pic.png").at(0, 0), 0u);
    r = run({"export-all", out + "/all", "--memory", mem});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder_listing(out + "/all"), std::vector<std::string>{"PIC.png"});
}

testsupport::Result direct(const std::vector<std::string>& args) { return tool(args); }

}  // namespace

TEST(ReadOnly, AFileTheUserMayOnlyReadInAFolderTheyCannotWrite) {
    const bool root = ::geteuid() == 0;
    std::string bin = testsupport::reachable_by_test_user(VELLUMIX_PICTURES_BIN);
    std::string dir = testsupport::temp_dir();
    auto run = [&](const std::vector<std::string>& args) { return testsupport::run_as_test_user(bin, args); };
    if (root && run({"--version"}).status != 0) GTEST_SKIP() << "nobody cannot run the tool from " << bin;
    // The image 0444 in a folder 0555 (root's, when root: nobody may not
    // write it either way), the PNGs into a folder that all may write.
    std::string images = dir + "/images", out = dir + "/out", mem = images + "/mem.img";
    fs::create_directory(images);
    fs::create_directory(out);
    make_image(mem, one_picture);
    auto before = testsupport::read_bytes(mem);
    ASSERT_EQ(::chmod(mem.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(images.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
    reading_commands_work(run, mem, out);
    // Changing it is refused.
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"delete", "PIC", "--memory", mem}}) {
        auto r = run(args);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.err, mem + ": cannot be opened for writing: " + std::strerror(EACCES) + "\n");
    }
    EXPECT_EQ(testsupport::read_bytes(mem), before);
    EXPECT_EQ(folder_listing(images), std::vector<std::string>{"mem.img"});
    ::chmod(images.c_str(), 0755);
}

TEST(ReadOnly, AnImmutableImage) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, one_picture);
    auto attr = testsupport::run("/usr/bin/chattr", {"+i", mem});
    if (attr.status != 0) GTEST_SKIP() << "the immutable attribute cannot be set here (chattr +i: " << attr.err << ")";
    fs::create_directory(dir + "/out");
    reading_commands_work(direct, mem, dir + "/out");
    auto r = tool({"delete", "PIC", "--memory", mem});
    testsupport::run("/usr/bin/chattr", {"-i", mem});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, mem + ": cannot be opened for writing: " + std::strerror(EPERM) + "\n");
}

TEST(ReadOnly, WhileTheEditorHoldsTheImage) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img", ready = dir + "/ready.txt";
    make_image(mem, one_picture);
    testsupport::write_file(dir + "/s.keys", "sync\nscreen " + ready + "\nwait 9999999s\n");
    pid_t editor = testsupport::spawn({VELLUMIX_BIN, "--headless", "--script", dir + "/s.keys", "--memory", mem}, {},
                                      dir + "/editor.out", dir + "/editor.err");
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready)) << testsupport::read_file(dir + "/editor.err");
    fs::create_directory(dir + "/out");
    reading_commands_work(direct, mem, dir + "/out");
    write_rgb_png(dir + "/black.png", 128, 64, [](int, int) { return 0u; });
    auto r = tool({"import", dir + "/black.png", "NEW", "--memory", mem});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, mem + ": in use by another running program\n");
    ::kill(editor, SIGTERM);
    EXPECT_EQ(testsupport::wait_for(editor, std::chrono::seconds(60)), 0)
        << testsupport::read_file(dir + "/editor.err");
}

TEST(ImportOntoAMissingImage, EveryKillPointLeavesNoImageOrTheWholeNewOne) {
    // The import is killed at the n-th call of each system call that touches
    // files, for every n until it runs to the end. LeakSanitizer cannot run
    // under ptrace, hence its option.
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    std::string dir = testsupport::temp_dir();
    write_rgb_png(dir + "/black.png", 128, 64, [](int, int) { return 0u; });
    auto strace = [&](const std::string& inject, const std::string& mem) {
        std::vector<std::string> args = {"-f", "-o", "/dev/null", "-e", "inject=" + inject,
                                         "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", VELLUMIX_PICTURES_BIN,
                                         "import", dir + "/black.png", "PIC", "--memory", mem};
        return testsupport::run("/usr/bin/strace", args);
    };
    auto probe = strace("getppid:error=EPERM", dir + "/probe/mem.img");
    if (probe.status != 0) GTEST_SKIP() << "strace cannot trace here: " << probe.err;

    const std::vector<std::string> calls = {"openat", "write", "fsync", "fchmod", "fchown", "flock", "link",
                                            "rename", "unlink", "mkdir", "close", "getdents64"};
    std::map<std::string, int> kills;
    int whole = 0, none = 0;
    for (const std::string& call : calls) {
        for (int n = 1;; n++) {
            SCOPED_TRACE(call + " " + std::to_string(n));
            std::string run_dir = dir + "/" + call + "-" + std::to_string(n);
            fs::create_directory(run_dir);
            std::string mem = run_dir + "/new/mem.img";
            auto r = strace(call + ":signal=KILL:when=" + std::to_string(n), mem);
            bool killed = r.status != 0;
            if (fs::exists(mem)) {
                auto img = testsupport::read_bytes(mem);
                ASSERT_EQ(img.size(), calc::MEM_SIZE) << "a torn image";
                ASSERT_NE(find_file(img, "PIC"), 0u) << "an image without the new picture";
                EXPECT_EQ(picture_rows(img, "PIC"), std::vector<std::string>(64, std::string(128, '#')));
                whole++;
            } else {
                none++;
            }
            if (!killed) {
                EXPECT_EQ(r.out, mem + ": \"PIC\" made from " + dir + "/black.png\n");
                break;
            }
            kills[call]++;
            ASSERT_LT(n, 2000) << "the import never ends";
        }
    }
    // Kills came both before the image appeared and after.
    EXPECT_GT(none, 0);
    EXPECT_GT(whole, int(calls.size()));
    EXPECT_GT(kills["link"], 0);
    EXPECT_GT(kills["fsync"], 0);
}

TEST(StaleTemporaryFiles, AreRemovedByTheNextWriterOfTheirKind) {
    // A process id that runs no process (above any pid_max), and this test's
    // own, which runs.
    const std::string dead = "999999999", alive = std::to_string(::getpid());
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img", out = dir + "/out";
    make_image(mem, one_picture);
    fs::create_directory(out);
    write_rgb_png(dir + "/black.png", 128, 64, [](int, int) { return 0u; });
    auto leave = [](const std::string& path) { testsupport::write_file(path, "left by a killed run"); };
    leave(mem + ".tmp." + dead);
    leave(mem + ".tmp." + alive);
    leave(out + "/PIC.png.tmp." + dead);
    leave(out + "/OLD.png.tmp." + dead);
    leave(out + "/PIC.png.tmp." + alive);
    leave(out + "/notes.txt.tmp." + dead);  // not a PNG's: not export-all's
    // The part of a PNG that a killed export was writing.
    leave(out + "/PIC.png." + dead + "-0.part");
    leave(out + "/OLD.png." + dead + "-0.part");

    // Readers remove nothing.
    ASSERT_EQ(tool({"list", "--memory", mem}).status, 0);
    ASSERT_EQ(tool({"check", "--memory", mem}).status, 0);
    EXPECT_EQ(folder_listing(dir), (std::vector<std::string>{"black.png", "mem.img", "mem.img.tmp." + alive,
                                                             "mem.img.tmp." + dead, "out"}));
    // export removes its own file's, export-all those of every PNG.
    ASSERT_EQ(tool({"export", "PIC", out + "/PIC.png", "--memory", mem}).status, 0);
    EXPECT_EQ(folder_listing(out),
              (std::vector<std::string>{"OLD.png." + dead + "-0.part", "OLD.png.tmp." + dead, "PIC.png",
                                        "PIC.png.tmp." + alive, "notes.txt.tmp." + dead}));
    ASSERT_EQ(tool({"export-all", out, "--memory", mem, "--force"}).status, 0);
    // (a part is removed when its own file is next written: OLD.png is not)
    EXPECT_EQ(folder_listing(out), (std::vector<std::string>{"OLD.png." + dead + "-0.part", "PIC.png",
                                                             "PIC.png.tmp." + alive, "notes.txt.tmp." + dead}));
    // A change of the image removes the image's.
    ASSERT_EQ(tool({"import", dir + "/black.png", "NEW", "--memory", mem}).status, 0);
    EXPECT_EQ(folder_listing(dir), (std::vector<std::string>{"black.png", "mem.img", "mem.img.tmp." + alive, "out"}));
    // So does an import that makes the image.
    std::string fresh = dir + "/new.img";
    leave(fresh + ".tmp." + dead);
    ASSERT_EQ(tool({"import", dir + "/black.png", "NEW", "--memory", fresh}).status, 0);
    EXPECT_FALSE(fs::exists(fresh + ".tmp." + dead));
}
