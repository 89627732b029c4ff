// The memory image file: created when missing, refused when wrong, written
// atomically, and up to date before every keyboard read.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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
    EXPECT_EQ(out.message.rfind(path + ": ", 0), 0u) << out.message;
    EXPECT_GT(out.message.size(), path.size() + 2);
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
