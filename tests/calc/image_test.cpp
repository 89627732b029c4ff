// The memory image file: created when missing, refused when wrong, written
// atomically, and up to date before every keyboard read.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "calc/storage.h"
#include "tests/support/run.h"

using namespace calc;
namespace fs = std::filesystem;

namespace {
RunOutcome run_on(const std::string& image, const std::string& script, const std::function<void()>& fn) {
    HeadlessRun r;
    r.script = script;
    r.memory_path = image;
    return run_headless(r, fn);
}

std::vector<uint8_t> blank_image() {
    std::vector<uint8_t> m(MEM_SIZE, 0);
    format_blank_storage(m.data());
    return m;
}
}  // namespace

TEST(MemoryImage, AMissingImageStartsBlankAndIsCreatedWithItsFolder) {
    std::string path = testsupport::temp_dir() + "/deep/er/memory.img";
    auto out = run_on(path, "wait 1s\n", [] {});
    ASSERT_EQ(out.status, 0) << out.message;
    auto bytes = testsupport::read_bytes(path);
    ASSERT_EQ(bytes.size(), MEM_SIZE);
    EXPECT_EQ(check_storage(bytes.data()), "");
    auto blank = blank_image();
    EXPECT_TRUE(std::equal(bytes.begin() + BLANK_DIRECTORY, bytes.begin() + BLANK_STORAGE_START + 16,
                           blank.begin() + BLANK_DIRECTORY))
        << "the zone storage of a blank memory";
    EXPECT_EQ(bytes[ZONE_BASE_WORD] | bytes[ZONE_BASE_WORD + 1] << 8, BLANK_ZONE_BASE);
}

TEST(MemoryImage, ImagesOfAnotherSizeAreRefusedAndLeftUntouched) {
    std::string dir = testsupport::temp_dir();
    for (size_t size : {size_t(0), size_t(1000), size_t(MEM_SIZE + 1)}) {
        std::string path = dir + "/m" + std::to_string(size) + ".img";
        std::vector<uint8_t> bytes(size, 0xA5);
        testsupport::write_bytes(path, bytes);
        bool ran = false;
        auto out = run_on(path, "wait 1s\n", [&] { ran = true; });
        EXPECT_EQ(out.status, 3);
        EXPECT_EQ(out.message, path + ": is " + std::to_string(size) +
                                   " bytes, but a memory image is exactly 1048576 bytes");
        EXPECT_FALSE(ran);
        EXPECT_EQ(testsupport::read_bytes(path), bytes);
    }
}

TEST(MemoryImage, AnImageThatAnotherProgramHoldsIsRefused) {
    std::string path = testsupport::temp_dir() + "/memory.img";
    testsupport::write_bytes(path, blank_image());
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    auto out = run_on(path, "wait 1s\n", [] {});
    EXPECT_EQ(out.status, 3);
    EXPECT_EQ(out.message, path + ": in use by another running program");
    ::close(fd);
    auto again = run_on(path, "wait 1s\n", [] {});
    EXPECT_EQ(again.status, 0) << again.message;
}

TEST(MemoryImage, ADamagedImageIsRefusedWithItsFirstFault) {
    std::string path = testsupport::temp_dir() + "/memory.img";
    auto bytes = blank_image();
    // Zone 1's directory entry claims a file that is not there.
    bytes[BLANK_DIRECTORY + 5 * 1 + 3] = 1;
    testsupport::write_bytes(path, bytes);
    auto out = run_on(path, "wait 1s\n", [] {});
    EXPECT_EQ(out.status, 3);
    const std::string plain = path + ": not a memory image of this calculator, or its zone storage is damaged: ";
    EXPECT_EQ(out.message.rfind(plain, 0), 0u) << out.message;
    EXPECT_GT(out.message.size(), plain.size()) << "the fault itself follows";
    EXPECT_EQ(testsupport::read_bytes(path), bytes);
}

TEST(MemoryImage, AStorageChangeIsOnDiskBeforeTheNextKeyboardRead) {
    std::string dir = testsupport::temp_dir();
    std::string path = dir + "/memory.img";
    testsupport::write_bytes(path, blank_image());
    uint32_t spare = BLANK_DIRECTORY + 85;  // a directory byte that nothing reads
    std::vector<uint8_t> seen;
    auto out = run_on(path, "wait 1s\n", [&] {
        poke(spare, 0x42);
        seen.push_back(testsupport::read_bytes(path)[spare]);  // not yet: no key read so far
        outw(0x13, 0x400);
        inb(0x13);
        seen.push_back(testsupport::read_bytes(path)[spare]);
        poke(spare, 0x43);
        calc::Regs r;
        r.set_ah(0x0B);
        int86(0x21, r);  // a console request counts as a keyboard read too
        seen.push_back(testsupport::read_bytes(path)[spare]);
    });
    ASSERT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x00, 0x42, 0x43}));
    // Only the image is left in the folder: every save went through a new file
    // that was renamed over the old one.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"memory.img"}));
}

TEST(MemoryImage, StorageSurvivesAndThePowerOnStateIsFresh) {
    std::string path = testsupport::temp_dir() + "/memory.img";
    auto first = run_on(path, "wait 1s\n", [] {
        poke(BLANK_DIRECTORY + 85, 0x77);
        poke(0x1A200 + 5, 0xFF);  // display memory
        outb(2, 0xDB);
    });
    ASSERT_EQ(first.status, 0) << first.message;
    uint8_t spare = 0, display = 1;
    auto second = run_on(path, "wait 1s\n", [&] {
        spare = peek(BLANK_DIRECTORY + 85);
        display = peek(0x1A200 + 5);
    });
    ASSERT_EQ(second.status, 0) << second.message;
    EXPECT_EQ(spare, 0x77);
    EXPECT_EQ(display, 0);
}

TEST(MemoryImage, NewFilesLeftByAKilledSaveAreRemovedOnceTheImageIsHeld) {
    std::string dir = testsupport::temp_dir();
    std::string path = dir + "/memory.img";
    testsupport::write_bytes(path, blank_image());
    // The id of a process that has ended, and that of one that still runs.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    std::string stale = path + ".tmp." + std::to_string(gone);
    std::string live = path + ".tmp." + std::to_string(getppid());
    std::string other = dir + "/other.img.tmp." + std::to_string(gone);
    for (const std::string& f : {stale, live, other}) testsupport::write_file(f, "half a save");
    auto out = run_on(path, "wait 1s\n", [] {});
    ASSERT_EQ(out.status, 0) << out.message;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live)) << "a save of a running program is not touched";
    EXPECT_TRUE(fs::exists(other)) << "nor is another image's";
}

TEST(MemoryImage, AnImageThatCannotBeWrittenWhereItLiesIsRefusedAtTheStart) {
    // No new file can be made in /proc, not even by root: the run would lose
    // every change, so it does not start.
    std::string path = "/proc/vellumix-test-" + std::to_string(getpid()) + ".img";
    bool ran = false;
    auto out = run_on(path, "wait 1s\n", [&] { ran = true; });
    EXPECT_EQ(out.status, 3);
    EXPECT_EQ(out.message.rfind(path + ": cannot be written in its folder: ", 0), 0u) << out.message;
    EXPECT_FALSE(ran);

    std::string dir = testsupport::temp_dir();
    testsupport::write_file(dir + "/plain", "a file, not a folder");
    auto under_file = run_on(dir + "/plain/memory.img", "wait 1s\n", [&] { ran = true; });
    EXPECT_EQ(under_file.status, 3);
    EXPECT_FALSE(ran);
}

TEST(MemoryImage, ASaveThatFailsDuringTheRunIsReportedAtTheEndAndTheRunGoesOn) {
    std::string dir = testsupport::temp_dir() + "/images";
    fs::create_directories(dir);
    std::string path = dir + "/memory.img";
    testsupport::write_bytes(path, blank_image());
    int reads = 0;
    auto out = run_on(path, "wait 1s\n", [&] {
        // The folder vanishes and a file takes its name: no save can succeed.
        fs::remove_all(dir);
        testsupport::write_file(dir, "in the way");
        poke(BLANK_DIRECTORY + 85, 0x42);
        for (int i = 0; i < 3; i++) {
            outw(0x13, 0x400);
            inb(0x13);
            reads++;
        }
    });
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.message, path + ": cannot create its folder: Not a directory");
}

namespace {
constexpr uint32_t SPARE = BLANK_DIRECTORY + 85;  // a directory byte that nothing reads

// A change of the zone storage and a keyboard read: a save during the run.
void change_and_read(uint8_t value) {
    poke(SPARE, value);
    outw(0x13, 0x400);
    inb(0x13);
}

// Names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Another open file description of path can take the lock (false: the image
// is held).
bool lock_is_free(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return true;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}
}  // namespace

TEST(MemoryImage, SavesReplaceTheFileBehindSymbolicLinksAndLeaveTheLinks) {
    struct Link {
        std::string at, target;  // at: relative to the test folder; target as stored in the link
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
        std::string real;  // the file the saves must replace, relative to the test folder
        bool exists;       // the real file is there before the run
    } cases[] = {
        {"a link beside its file", {{"a/link.img", "memory.img"}}, "a/memory.img", true},
        {"a relative link counts from its own folder", {{"a/link.img", "../b/memory.img"}}, "b/memory.img", true},
        {"an absolute link", {{"a/link.img", "@/b/memory.img"}}, "b/memory.img", true},
        {"a chain of two links", {{"a/link.img", "../b/next.img"}, {"b/next.img", "memory.img"}}, "b/memory.img", true},
        {"a link to nothing yet: the image is made where it points",
         {{"a/link.img", "../b/memory.img"}},
         "b/memory.img",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testsupport::temp_dir();
        fs::create_directories(dir + "/a");
        fs::create_directories(dir + "/b");
        if (c.exists) testsupport::write_bytes(dir + "/" + c.real, blank_image());
        for (const Link& l : c.links) {
            std::string target = l.target[0] == '@' ? dir + l.target.substr(1) : l.target;
            fs::create_symlink(target, dir + "/" + l.at);
        }
        auto out = run_on(dir + "/a/link.img", "wait 1s\n", [] {
            change_and_read(0x42);
            change_and_read(0x43);
        });
        ASSERT_EQ(out.status, 0) << out.message;
        for (const Link& l : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir + "/" + l.at)) << l.at;
            std::string target = l.target[0] == '@' ? dir + l.target.substr(1) : l.target;
            if (fs::is_symlink(dir + "/" + l.at)) {
                EXPECT_EQ(fs::read_symlink(dir + "/" + l.at).string(), target);
            }
        }
        auto bytes = testsupport::read_bytes(dir + "/" + c.real);
        ASSERT_EQ(bytes.size(), MEM_SIZE);
        EXPECT_EQ(bytes[SPARE], 0x43);
        // No new file was left beside the links or the real file.
        std::vector<std::string> want_a, want_b;
        for (const std::string& f : {c.real, c.links[0].at, c.links.size() > 1 ? c.links[1].at : std::string()}) {
            if (f.empty()) continue;
            (f[0] == 'a' ? want_a : want_b).push_back(f.substr(2));
        }
        std::sort(want_a.begin(), want_a.end());
        std::sort(want_b.begin(), want_b.end());
        EXPECT_EQ(names_in(dir + "/a"), want_a);
        EXPECT_EQ(names_in(dir + "/b"), want_b);
    }
}

TEST(MemoryImage, LinksThatLoopAreRefused) {
    std::string dir = testsupport::temp_dir();
    fs::create_symlink("y.img", dir + "/x.img");
    fs::create_symlink("x.img", dir + "/y.img");
    bool ran = false;
    auto out = run_on(dir + "/x.img", "wait 1s\n", [&] { ran = true; });
    EXPECT_EQ(out.status, 3);
    EXPECT_EQ(out.message, dir + "/x.img: cannot open: " + std::strerror(ELOOP));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(fs::is_symlink(dir + "/x.img"));
    EXPECT_TRUE(fs::is_symlink(dir + "/y.img"));
}

TEST(MemoryImage, ASaveKeepsTheModeOwnerAndGroupOfTheFileItReplaces) {
    const bool root = ::geteuid() == 0;
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604), mode_t(0660)}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        std::string path = testsupport::temp_dir() + "/memory.img";
        testsupport::write_bytes(path, blank_image());
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        // Root may give the file away; the saves must keep it with its owner.
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
        struct stat before;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        mode_t during = 0;
        auto out = run_on(path, "wait 1s\n", [&] {
            change_and_read(0x42);
            struct stat st;
            if (::stat(path.c_str(), &st) == 0) during = st.st_mode & 07777;
        });
        ASSERT_EQ(out.status, 0) << out.message;
        struct stat after;
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(testsupport::read_bytes(path)[SPARE], 0x42) << "the saves replaced the file";
        EXPECT_EQ(during, mode);
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
    }
}

TEST(MemoryImage, AMissingImageIsMadeAtTheStartWithTheUsualModeAndHeld) {
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(027)}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        std::string dir = testsupport::temp_dir();
        std::string path = dir + "/new/memory.img";
        mode_t old_mask = ::umask(mask);
        bool made = false, held = false, sound = false;
        mode_t mode = 0;
        auto out = run_on(path, "wait 1s\n", [&] {
            // Before the program has changed anything, the blank image is on
            // disk and held, so a second program on the same path is refused.
            struct stat st;
            made = ::stat(path.c_str(), &st) == 0 && st.st_size == off_t(MEM_SIZE);
            mode = st.st_mode & 07777;
            held = !lock_is_free(path);
            if (made) sound = check_storage(testsupport::read_bytes(path).data()).empty();
        });
        ::umask(old_mask);
        ASSERT_EQ(out.status, 0) << out.message;
        EXPECT_TRUE(made);
        EXPECT_TRUE(held);
        EXPECT_TRUE(sound);
        EXPECT_EQ(mode, 0666 & ~mask);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << "and the saves keep it";
        EXPECT_EQ(names_in(dir + "/new"), (std::vector<std::string>{"memory.img"}));
    }
}

namespace {
// What the hook between the open and the lock does to the image at its path.
std::string g_hook_path;
int g_hook_calls = 0;
enum class Meddle { REPLACE, REMOVE } g_meddle;

void meddle_once() {
    if (g_hook_calls++ != 0) return;
    if (g_meddle == Meddle::REMOVE) {
        ::unlink(g_hook_path.c_str());
        return;
    }
    // Another program's save: a new file renamed over the path.
    auto bytes = blank_image();
    bytes[SPARE] = 0x22;
    testsupport::write_bytes(g_hook_path + ".other", bytes);
    ::rename((g_hook_path + ".other").c_str(), g_hook_path.c_str());
}
}  // namespace

TEST(MemoryImage, AFileReplacedBetweenTheOpenAndTheLockIsLeftForTheOneNowAtThePath) {
    struct Case {
        const char* what;
        Meddle meddle;
        uint8_t loaded;  // the spare byte the program finds
    } cases[] = {
        {"replaced by another program's save", Meddle::REPLACE, 0x22},
        {"removed: a blank image is made", Meddle::REMOVE, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testsupport::temp_dir();
        std::string path = dir + "/memory.img";
        auto bytes = blank_image();
        bytes[SPARE] = 0x11;
        testsupport::write_bytes(path, bytes);
        g_hook_path = path;
        g_hook_calls = 0;
        g_meddle = c.meddle;
        image_open_hook = meddle_once;
        uint8_t seen = 0xFF;
        bool held = false;
        auto out = run_on(path, "wait 1s\n", [&] {
            seen = peek(SPARE);
            held = !lock_is_free(path);  // the lock is on the file that has the name
        });
        image_open_hook = nullptr;
        ASSERT_EQ(out.status, 0) << out.message;
        EXPECT_EQ(seen, c.loaded);
        EXPECT_TRUE(held);
        EXPECT_EQ(testsupport::read_bytes(path)[SPARE], c.loaded);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"memory.img"}));
    }
}

TEST(MemoryImage, ASwitchOffSavesThePowerOnContrastAndAProgramsOwnEndWhatItLeft) {
    // A contrast byte of 30 (level 6) in the image is kept at power-on; each
    // raise request adds 2.
    struct Case {
        const char* what;
        const char* script;
        bool returns;  // the program ends by itself after raising the contrast
        int status;
        uint8_t saved;
    } cases[] = {
        {"the script ends while the program runs", "wait 1s\n", false, 0, 30},
        {"a script step fails while the program runs", "wait 1s\nended\n", false, 1, 30},
        {"the program returns by itself", "wait 1s\nended\n", true, 0, 30 + 7 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = testsupport::temp_dir() + "/memory.img";
        auto bytes = blank_image();
        bytes[0x4E5] = 30;
        testsupport::write_bytes(path, bytes);
        auto out = run_on(path, c.script, [&] {
            calc::Regs r;
            for (int i = 0; i < 7; i++) {
                r.ax = 0x2200;
                r.bx = 0;
                int86(0x7C, r);
            }
            if (c.returns) return;
            for (;;) calc::spend(NS_PER_MS);
        });
        EXPECT_EQ(out.status, c.status) << out.message;
        EXPECT_EQ(testsupport::read_bytes(path)[0x4E5], c.saved);
    }
}
