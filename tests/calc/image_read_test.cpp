// The image entry points of a tool beside the programs: reading an image
// without holding or writing anything, and making a missing one in one step.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "calc/memory.h"
#include "calc/storage.h"
#include "tests/support/run.h"

using namespace calc;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> image_with(uint8_t mark) {
    std::vector<uint8_t> m(MEM_SIZE, 0);
    format_blank_storage(m.data());
    m[0x500] = mark;  // outside the zone storage
    return m;
}

std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ReadImage, LoadsALockedReadOnlyImageAndHoldsNothing) {
    std::string dir = testsupport::temp_dir(), path = dir + "/memory.img";
    testsupport::write_bytes(path, image_with(0x5A));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Another program holds it, as a running editor does.
    int held = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(read_image(path), "");
    EXPECT_EQ(mem[0x500], 0x5A);
    // Nothing is behind the memory now: a save writes nothing, and the
    // folder holds the image alone.
    mem[0x501] = 1;
    EXPECT_EQ(save_image(), "");
    EXPECT_EQ(close_image(), "");
    EXPECT_EQ(testsupport::read_bytes(path), image_with(0x5A));
    EXPECT_EQ(listing(dir), std::vector<std::string>{"memory.img"});
    ::close(held);
}

TEST(ReadImage, RefusesAsTheStartDoesAndAMissingImageIsNoSuchImage) {
    std::string dir = testsupport::temp_dir();
    testsupport::write_file(dir + "/short.img", "abc");
    auto damaged = image_with(0);
    damaged[0x4E0] = 0xFF;  // the zone directory's place
    testsupport::write_bytes(dir + "/damaged.img", damaged);
    fs::create_directory(dir + "/folder.img");
    EXPECT_EQ(read_image(dir + "/none.img"), dir + "/none.img: no such memory image");
    EXPECT_EQ(read_image(dir + "/short.img"),
              dir + "/short.img: is 3 bytes, but a memory image is exactly 1048576 bytes");
    EXPECT_EQ(read_image(dir + "/folder.img"), dir + "/folder.img: not a regular file");
    EXPECT_EQ(read_image(dir + "/damaged.img").rfind(dir + "/damaged.img: not a memory image of this calculator", 0),
              0u);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"damaged.img", "folder.img", "short.img"}));
}

TEST(CreateImage, MakesTheImageWholeOrLeavesAnExistingOneAlone) {
    std::string dir = testsupport::temp_dir(), path = dir + "/new/memory.img";
    auto want = image_with(0x77);
    std::copy(want.begin(), want.end(), mem);
    bool appeared = true;
    ASSERT_EQ(create_image(path, appeared), "");
    EXPECT_FALSE(appeared);
    EXPECT_EQ(testsupport::read_bytes(path), want);
    EXPECT_EQ(listing(dir + "/new"), std::vector<std::string>{"memory.img"});
    // An image there by now is not replaced.
    auto other = image_with(0x11);
    std::copy(other.begin(), other.end(), mem);
    ASSERT_EQ(create_image(path, appeared), "");
    EXPECT_TRUE(appeared);
    EXPECT_EQ(testsupport::read_bytes(path), want);
    // Through a link to nothing, the file is made where the link points.
    std::string target = dir + "/real.img", link = dir + "/link.img";
    fs::create_symlink(target, link);
    ASSERT_EQ(create_image(link, appeared), "");
    EXPECT_FALSE(appeared);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testsupport::read_bytes(target), other);
    open_blank();
}
