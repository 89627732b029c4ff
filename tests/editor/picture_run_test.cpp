// SAVE and LOAD through the real editor, headless, on a memory image that
// lasts from one run to the next.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "tests/support/run.h"

using namespace browser_test;
using Screen = std::vector<std::string>;

namespace {

const char MAGIC[] = "zelq7-BMP";

std::string repeat(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

// The cursor's four marks at (x, y) inverted on a screen file: both planes
// flip, so '.' and '#' swap, and '+' and '-'.
void invert_cursor(Screen& s, int x, int y) {
    const int mx[4] = {x - 2, x + 2, x, x}, my[4] = {y, y, y + 2, y - 2};
    for (int i = 0; i < 4; ++i) {
        char& c = s.at(size_t(my[i])).at(size_t(mx[i]));
        c = c == '.' ? '#' : c == '#' ? '.' : c == '+' ? '-' : '+';
    }
}

// The first file of zone 1 in a memory image: its header's address.
uint32_t first_zone1_file(const std::vector<uint8_t>& img) {
    uint32_t dir = (uint32_t(img.at(0x4E0) | img.at(0x4E1) << 8) + 0x1D2) * 16;
    return uint32_t(img.at(dir + 7)) * 4096 + uint32_t(img.at(dir + 5) | img.at(dir + 6) << 8);
}

// From start-up: a black line right to (70, 30), a grey one down to (70, 38),
// INV (so all four shades show), then menu page 3.
const std::string DRAW = "wait 100ms\ndown SHIFT\n" + repeat("tap RIGHT\n", 10) +
                         "up SHIFT\ntap F2\ntap F2\ntap F6\n"
                         "down SHIFT\n" + repeat("tap DOWN\n", 8) +
                         "up SHIFT\ntap F3\ntap F6\nwait 200ms\n";
// SAVE into a new file NAME on page 3.
std::string save_new(const std::string& name) {
    return "tap F3\nwait 200ms\ntap F2\ntype " + name + "\ncode 28\ntap EXE\nwait 200ms\ntap F1\nwait 200ms\n";
}
// LOAD of the entry the browser opens on, on page 3.
const std::string LOAD = "tap F4\nwait 200ms\ntap F1\nwait 200ms\n";

TEST(PictureRun, SaveClearLoadGivesThePictureBack) {
    std::string script = DRAW + "screen before.txt\n" + save_new("PIC") +
                         // cursor to (65, 35); CLEA in grey; back to page 3
                         repeat("tap LEFT\n", 5) + repeat("tap UP\n", 3) +
                         "tap F6\ntap F4\ntap F1\ntap F6\nwait 200ms\nscreen cleared.txt\n" + LOAD +
                         "screen after.txt\n";
    std::string dir = testsupport::temp_dir();
    auto res = testsupport::run_script(VELLUMIX_BIN, script, {"--memory", dir + "/mem.img"}, dir);
    ASSERT_EQ(res.status, 0) << res.err;

    Screen before = testsupport::read_screen(dir + "/before.txt");
    Screen cleared = testsupport::read_screen(dir + "/cleared.txt");
    Screen after = testsupport::read_screen(dir + "/after.txt");

    // CLEA left nothing of the picture: grey, but the cursor's marks at (65, 35).
    Screen grey(57, std::string(128, '+'));
    grey.resize(64);
    for (int y = 57; y < 64; ++y) grey[size_t(y)] = cleared[size_t(y)];
    invert_cursor(grey, 65, 35);
    EXPECT_EQ(diff(cleared, grey), "");

    // LOAD: the picture as saved, both planes, all 64 rows (page 3's bar in
    // both), the cursor where it stands now.
    Screen want = before;
    invert_cursor(want, 70, 38);
    Screen without_cursor = want;
    invert_cursor(want, 65, 35);
    EXPECT_EQ(diff(after, want), "");

    // The file holds the picture without the cursor.
    auto img = testsupport::read_bytes(dir + "/mem.img");
    ASSERT_EQ(img.size(), 0x100000u);
    uint32_t h = first_zone1_file(img);
    EXPECT_EQ(img[h] | img[h + 1] << 8, 2084);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img[h + 3])), "PIC");
    EXPECT_EQ(diff(picture_of(&img[h + 21]), without_cursor), "");
}

TEST(PictureRun, APictureSavedInOneRunOpensInTheNext) {
    std::string dir = testsupport::temp_dir();
    auto one = testsupport::run_script(VELLUMIX_BIN, DRAW + "screen before.txt\n" + save_new("KEPT"),
                                       {"--memory", dir + "/mem.img"}, dir);
    ASSERT_EQ(one.status, 0) << one.err;
    auto two = testsupport::run_script(VELLUMIX_BIN, "wait 100ms\ntap F6\n" + LOAD + "screen next.txt\n",
                                       {"--memory", dir + "/mem.img"}, dir);
    ASSERT_EQ(two.status, 0) << two.err;

    // The second run's cursor stands at the start-up place (60, 30).
    Screen want = testsupport::read_screen(dir + "/before.txt");
    invert_cursor(want, 70, 38);
    invert_cursor(want, 60, 30);
    EXPECT_EQ(diff(testsupport::read_screen(dir + "/next.txt"), want), "");
}

TEST(PictureRun, BytesOfTheWhiteStartUpPicture) {
    std::string dir = testsupport::temp_dir();
    auto res = testsupport::run_script(VELLUMIX_BIN, "wait 100ms\ntap F6\nwait 100ms\n" + save_new("WHITE"),
                                       {"--memory", dir + "/mem.img"}, dir);
    ASSERT_EQ(res.status, 0) << res.err;
    auto img = testsupport::read_bytes(dir + "/mem.img");
    ASSERT_EQ(img.size(), 0x100000u);
    uint32_t h = first_zone1_file(img);
    ASSERT_EQ(img[h] | img[h + 1] << 8, 2084);
    EXPECT_EQ(img[h + 2], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img[h + 3])), "WHITE");
    const uint8_t* d = &img[h + 21];
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(std::memcmp(d + 1, MAGIC, 9), 0);
    EXPECT_EQ(d[2058], 0);
    EXPECT_EQ(d[2059], 0);
    // Rows 0 to 56 white in both planes (no cursor); rows 57 to 63 page 3's bar.
    Screen want(64, std::string(128, '.'));
    draw_bar(want, "CON+CON-SAVELOADEXIT << ");
    EXPECT_EQ(diff(picture_of(d), want), "");
    for (int k = 0; k < 16 * 57; ++k) {
        ASSERT_EQ(d[10 + 1023 - k], 0) << "plane 1, byte " << 1023 - k;
        ASSERT_EQ(d[1034 + 1023 - k], 0) << "plane 2, byte " << 1023 - k;
    }
}

}  // namespace
