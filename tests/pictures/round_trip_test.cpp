// A picture made in the real vellumix goes out as a PNG and comes back in as
// another file that the editor opens to the same screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pictures/fixture.h"

using namespace pictures_test;
using Screen = std::vector<std::string>;

namespace {

std::string repeat(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

// From start-up at (60, 30): a black line right to (70, 30), a grey one down
// to (70, 38), then menu page 3 and SAVE into a new file PIC.
const std::string DRAW_AND_SAVE = "wait 100ms\ndown SHIFT\n" + repeat("tap RIGHT\n", 10) +
                                  "up SHIFT\ntap F2\ntap F2\ntap F6\ndown SHIFT\n" + repeat("tap DOWN\n", 8) +
                                  "up SHIFT\ntap F6\nwait 200ms\n"
                                  "tap F3\nwait 200ms\ntap F2\ntype PIC\ncode 28\ntap EXE\nwait 200ms\ntap F1\n"
                                  "wait 200ms\n";

}  // namespace

TEST(RoundTrip, AnExportedPictureImportsBackToTheSameFile) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    auto run = testsupport::run_script(VELLUMIX_BIN, DRAW_AND_SAVE, {"--memory", mem}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    Screen saved = picture_rows(testsupport::read_bytes(mem), "PIC");
    ASSERT_EQ(saved[30][65], '#');
    ASSERT_EQ(saved[35][70], '+');

    // In the LCD colours and in the plain ones, each under a new name.
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "lcd");
        std::vector<std::string> extra;
        if (plain) extra.push_back("--plain");
        std::string name = plain ? "PLAIN" : "COPY";
        auto out = [&](const std::string& file, const std::string& pic) {
            std::vector<std::string> args = {"export", pic, dir + "/" + file, "--memory", mem};
            args.insert(args.end(), extra.begin(), extra.end());
            return tool(args);
        };
        auto r = out(name + "1.png", "PIC");
        ASSERT_EQ(r.status, 0) << r.err;
        r = tool({"import", dir + "/" + name + "1.png", name, "--memory", mem});
        ASSERT_EQ(r.status, 0) << r.err;
        auto img = testsupport::read_bytes(mem);
        uint32_t a = find_file(img, "PIC"), b = find_file(img, name);
        ASSERT_NE(b, 0u);
        // The whole file past the name is the same: size, header, mark, planes.
        EXPECT_TRUE(std::equal(img.begin() + a + 11, img.begin() + a + 2084, img.begin() + b + 11));
        EXPECT_EQ(browser_test::diff(picture_rows(img, name), saved), "");
        r = out(name + "2.png", name);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(testsupport::read_bytes(dir + "/" + name + "1.png") ==
                    testsupport::read_bytes(dir + "/" + name + "2.png"));
    }

    // LOAD of COPY (the first entry), then of PIC (the next): the same screen,
    // the cursor at the start-up place in both.
    const std::string load = "tap F4\nwait 200ms\n";
    run = testsupport::run_script(VELLUMIX_BIN,
                                  "wait 100ms\ntap F6\n" + load + "tap F1\nwait 200ms\nscreen copy.txt\n" + load +
                                      "tap DOWN\nwait 200ms\ntap F1\nwait 200ms\nscreen pic.txt\n",
                                  {"--memory", mem}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    Screen copy = testsupport::read_screen(dir + "/copy.txt");
    Screen pic = testsupport::read_screen(dir + "/pic.txt");
    EXPECT_EQ(browser_test::diff(copy, pic), "");
    EXPECT_EQ(copy[30][65], '#');
    EXPECT_EQ(copy[35][70], '+');
}
