// GIF clips of the LCD, decoded back with giflib: the first frame, the frames
// at their moments in the LCD's own colours, the delays adding up to the
// virtual time, the loop, the 30-minute limit and a folder that cannot take
// the file. And where pictures go and how they are named.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/window/clip.h"
#include "calc/front/headless.h"
#include "calc/front/window/shots.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "tests/support/gif.h"
#include "tests/support/run.h"

using namespace calc;
namespace fs = std::filesystem;

namespace {

using testsupport::Clip;
using testsupport::decode;
using testsupport::Rgb;

Rgb lcd_now() {
    Rgb rgb(LCD_W * LCD_H * 3);
    screen_rgb(rgb.data());
    return rgb;
}

// Sets pixel (x, y) of display page 0 (plane 1) and, for grey, leaves page 2
// (plane 2) clear.
void plot(int x, int y, bool plane2) {
    uint32_t off = uint32_t(1023 - 16 * y - x / 8);
    uint8_t bit = uint8_t(0x80 >> (x % 8));
    poke(DISPLAY_BASE + off, uint8_t(peek(DISPLAY_BASE + off) | bit));
    if (plane2) poke(DISPLAY_BASE + 2048 + off, uint8_t(peek(DISPLAY_BASE + 2048 + off) | bit));
}

class ClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        power_on_blank();
        dir = testsupport::temp_dir();
    }
    void TearDown() override { detach_all(); }
    std::string dir;
};

TEST_F(ClipTest, FramesShowTheLcdAtTheirMomentsAndTheDelaysAddUpToTheVirtualTime) {
    // Grey mode, a first picture, and a start at an odd moment.
    outb(2, 0xDB);
    plot(3, 4, true);
    spend(123456789);
    ClipRecorder rec;
    std::string path = dir + "/known.gif";
    Rgb first = lcd_now();
    ASSERT_EQ(rec.start(path, 3), "");
    attach(&rec);
    ns_t t0 = now();
    EXPECT_TRUE(rec.recording());
    EXPECT_FALSE(fs::exists(path)) << "the clip is written beside its path until it ends";

    // A change every d ns, d of odd lengths from 27.3 ms (more than a refresh
    // and the rounding to hundredths) up; the contrast steps too, as in a fade
    // (from level 4: at level 0 grey looks as white as the paper).
    struct Change {
        ns_t at;
        Rgb lcd;
    };
    std::vector<Change> changes;
    ns_t d = 27300000;
    for (int i = 0; i < 60; i++) {
        spend(d);
        plot(10 + i, 20 + i % 30, i % 3 == 0);
        if (i % 7 == 0) poke(CONTRAST_BYTE, uint8_t(18 + 2 * (4 + i / 7 * 3)));
        changes.push_back({now() - t0, lcd_now()});
        d += 1234567;
    }
    spend(500 * NS_PER_MS + 3333333);
    ns_t length = now() - t0;
    EXPECT_EQ(rec.stop(), "");
    detach(&rec);
    EXPECT_FALSE(rec.recording());

    Clip c = decode(path, 3);
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.width, 3 * 128);
    EXPECT_EQ(c.height, 3 * 64);
    EXPECT_TRUE(c.loops);
    ASSERT_FALSE(c.frames.empty());
    EXPECT_EQ(c.frames[0], first);
    EXPECT_NEAR(c.total_cs() * 10.0 * NS_PER_MS, double(length), 10.0 * NS_PER_MS);
    // Every change lasts longer than a refresh: each is one frame of its own.
    EXPECT_EQ(c.frames.size(), changes.size() + 1);

    // Between two changes, past the refresh that sees the first (1/60 s) and
    // clear of the rounding to hundredths, the clip shows what the LCD showed.
    for (size_t i = 0; i + 1 < changes.size(); i++) {
        double from = double(changes[i].at + NS_PER_S / 60 + 5 * NS_PER_MS) / (10.0 * NS_PER_MS);
        double to = double(changes[i + 1].at - 5 * NS_PER_MS) / (10.0 * NS_PER_MS);
        ASSERT_LT(from, to);
        EXPECT_TRUE(c.at_cs((from + to) / 2) == changes[i].lcd) << "change " << i;
    }
    EXPECT_EQ(c.at_cs(c.total_cs() - 0.5), changes.back().lcd);
}

TEST_F(ClipTest, ThePaletteHoldsEveryShadeAtEveryContrastLevel) {
    ClipRecorder rec;
    std::string path = dir + "/palette.gif";
    ASSERT_EQ(rec.start(path, 1), "");
    EXPECT_EQ(rec.stop(), "");
    Clip c = decode(path, 1);
    ASSERT_EQ(c.error, "");
    ASSERT_LE(c.palette.size(), 256u);
    std::set<std::array<uint8_t, 3>> have(c.palette.begin(), c.palette.end());
    // Every level that a contrast byte from 0 to 255 stands for.
    for (int level = -9; level <= 118; level++)
        for (int s = 0; s < 4; s++) {
            std::array<uint8_t, 3> k;
            shade_rgb(Shade(s), level, k.data());
            EXPECT_TRUE(have.count(k)) << "shade " << s << " at level " << level;
        }
    // A clip of no length still has its one frame: the LCD at the start.
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(c.frames[0], lcd_now());
}

TEST_F(ClipTest, ManyShortChangesKeepTheTotalLengthAndAStillScreenNeedsNoFrames) {
    ClipRecorder rec;
    std::string path = dir + "/short.gif";
    ASSERT_EQ(rec.start(path, 2), "");
    attach(&rec);
    ns_t t0 = now();
    // 400 changes at odd moments, many faster than the refresh, with still
    // spells between some.
    for (int i = 0; i < 400; i++) {
        poke(DISPLAY_BASE + uint32_t(i % 1024), uint8_t(i * 37 + 1));
        spend(3000001 + ns_t(i % 9) * 4700003 + (i % 50 == 0 ? 2 * NS_PER_S + 7 : 0));
    }
    ns_t length = now() - t0;
    ASSERT_EQ(rec.stop(), "");
    detach(&rec);
    Clip c = decode(path, 2);
    ASSERT_EQ(c.error, "");
    EXPECT_NEAR(c.total_cs() * 10.0 * NS_PER_MS, double(length), 10.0 * NS_PER_MS);
    // At most one frame a refresh, and none for a still screen.
    EXPECT_LE(c.frames.size(), size_t(length * 60 / NS_PER_S) + 1);
    EXPECT_LE(c.frames.size(), 401u);
    for (size_t i = 0; i + 1 < c.frames.size(); i++) EXPECT_GT(c.delays[i], 0) << "frame " << i;
}

TEST_F(ClipTest, EndsByItselfAfterThirtyMinutesWithTheWholeClipWritten) {
    ClipRecorder rec;
    std::string path = dir + "/long.gif";
    Rgb blank = lcd_now();
    ASSERT_EQ(rec.start(path, 1), "");
    attach(&rec);
    // Still for 12 minutes (longer than one GIF delay can carry), then a
    // change, then on past the limit.
    spend(12 * 60 * NS_PER_S);
    plot(0, 0, false);
    Rgb changed = lcd_now();
    for (int i = 0; i < 20 * 60; i++) spend(NS_PER_S);
    EXPECT_FALSE(rec.recording());
    EXPECT_NE(rec.ended_by_itself().find(path), std::string::npos) << rec.ended_by_itself();
    EXPECT_NE(rec.ended_by_itself().find("30 minutes"), std::string::npos) << rec.ended_by_itself();
    EXPECT_EQ(rec.deadline(), INT64_MAX);
    EXPECT_EQ(rec.stop(), "");

    Clip c = decode(path, 1);
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.total_cs(), 30 * 60 * 100);
    EXPECT_EQ(c.at_cs(5 * 60 * 100), blank);
    EXPECT_EQ(c.at_cs(11.9 * 60 * 100), blank);
    EXPECT_EQ(c.at_cs(13 * 60 * 100), changed);
    EXPECT_EQ(c.at_cs(30 * 60 * 100 - 1), changed);
}

TEST_F(ClipTest, AFolderThatCannotBeWrittenIsOneLineNamingTheFileAndLeavesNothing) {
    // A file where the folder should be: no one, root included, can write there.
    std::string blocker = dir + "/not-a-folder";
    testsupport::write_file(blocker, "x");
    std::string path = blocker + "/clip.gif";
    ClipRecorder rec;
    std::string e = rec.start(path, 3);
    EXPECT_NE(e.find(path), std::string::npos) << e;
    EXPECT_EQ(e.find('\n'), std::string::npos) << e;
    EXPECT_FALSE(rec.recording());
    EXPECT_EQ(rec.deadline(), INT64_MAX);
    EXPECT_EQ(rec.stop(), "");
    size_t files = 0;
    for (auto& entry : fs::directory_iterator(dir)) files += entry.path() != blocker;
    EXPECT_EQ(files, 0u);
}

TEST_F(ClipTest, TheClipGrowsInATemporaryFileBesideItsPathAndTakesItsNameAtTheEnd) {
    std::string path = dir + "/named.gif";
    testsupport::write_file(path + ".tmp", "the user's");
    ClipRecorder rec;
    ASSERT_EQ(rec.start(path, 1), "");
    std::vector<fs::path> during;
    for (auto& entry : fs::directory_iterator(dir)) during.push_back(entry.path());
    EXPECT_EQ(during.size(), 2u);
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(rec.stop(), "");
    std::vector<fs::path> after;
    for (auto& entry : fs::directory_iterator(dir)) after.push_back(entry.path());
    EXPECT_EQ(after.size(), 2u);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(testsupport::read_file(path + ".tmp"), "the user's");
    // A second clip by the same recorder.
    ASSERT_EQ(rec.start(dir + "/again.gif", 1), "");
    ASSERT_EQ(rec.stop(), "");
    EXPECT_EQ(decode(dir + "/again.gif", 1).error, "");
}

// ---- Where pictures go ----

struct EnvGuard {
    std::string name;
    std::string old;
    bool had;
    EnvGuard(const char* n, const std::string& value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        if (o) old = o;
        setenv(n, value.c_str(), 1);
    }
    ~EnvGuard() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// A stand-in xdg-user-dir in its own folder, answering `answer` (or failing).
std::string fake_xdg(const std::string& dir, const std::string& body) {
    fs::create_directories(dir + "/bin");
    std::string p = dir + "/bin/xdg-user-dir";
    testsupport::write_file(p, "#!/bin/sh\n" + body + "\n");
    chmod(p.c_str(), 0755);
    return dir + "/bin";
}

TEST(PicturesFolder, ChosenThenXdgThenHomePicturesThenHere) {
    std::string dir = testsupport::temp_dir();
    fs::create_directories(dir + "/xdg pics");
    fs::create_directories(dir + "/home/Pictures");
    fs::create_directories(dir + "/bare");
    struct Case {
        const char* what;
        std::string xdg;  // the stand-in's body; "" for no xdg-user-dir at all
        std::string home;
        std::string want;
    } cases[] = {
        {"xdg answers", "[ \"$1\" = PICTURES ] && echo '" + dir + "/xdg pics'", dir + "/home", dir + "/xdg pics"},
        {"xdg names no folder", "echo " + dir + "/missing", dir + "/home", dir + "/home/Pictures"},
        {"xdg fails", "exit 1", dir + "/home", dir + "/home/Pictures"},
        {"no xdg", "", dir + "/home", dir + "/home/Pictures"},
        {"no Pictures", "", dir + "/bare", "."},
        // No pictures folder set: xdg-user-dir names the home folder itself.
        {"xdg names home", "echo " + dir + "/home", dir + "/home", dir + "/home/Pictures"},
        {"xdg names home, no Pictures yet", "echo " + dir + "/fresh/", dir + "/fresh", dir + "/fresh/Pictures"},
    };
    fs::create_directories(dir + "/fresh");
    for (const Case& c : cases) {
        std::string bin = c.xdg.empty() ? dir + "/empty-bin" : fake_xdg(dir + "/" + c.what, c.xdg);
        EnvGuard path("PATH", bin);
        EnvGuard home("HOME", c.home);
        EXPECT_EQ(pictures_folder(""), c.want) << c.what;
        EXPECT_EQ(pictures_folder("/some/chosen"), "/some/chosen") << c.what;
    }
    EXPECT_TRUE(fs::is_directory(dir + "/fresh/Pictures")) << "the pictures folder was not made";
    // Messages name pictures by their whole path.
    EXPECT_EQ(whole_path("/a/b/../c"), "/a/c");
    EXPECT_EQ(whole_path("pics/x.png"), (fs::current_path() / "pics/x.png").string());
    EXPECT_EQ(whole_path("."), fs::current_path().string() + "/");
}

TEST(ShotNames, ProgramAndLocalTimeThenTwoThreeWhenTaken) {
    EnvGuard tz("TZ", "UTC");
    tzset();
    std::string dir = testsupport::temp_dir();
    std::time_t when = 1700000000;  // 2023-11-14 22:13:20 UTC
    std::string first = unique_shot_path(dir, "vellumix", "png", when);
    EXPECT_EQ(first, dir + "/vellumix-20231114-221320.png");
    testsupport::write_file(first, "");
    std::string second = unique_shot_path(dir, "vellumix", "png", when);
    EXPECT_EQ(second, dir + "/vellumix-20231114-221320-2.png");
    testsupport::write_file(second, "");
    EXPECT_EQ(unique_shot_path(dir, "vellumix", "png", when), dir + "/vellumix-20231114-221320-3.png");
    // Another ending or program, or the next second, starts afresh.
    EXPECT_EQ(unique_shot_path(dir, "vellumix", "gif", when), dir + "/vellumix-20231114-221320.gif");
    EXPECT_EQ(unique_shot_path(dir, "tumblorb2", "png", when), dir + "/tumblorb2-20231114-221320.png");
    EXPECT_EQ(unique_shot_path(dir + "/", "vellumix", "png", when + 1), dir + "/vellumix-20231114-221321.png");
}

}  // namespace

// ---- Clips of whole runs (--gif) ----

namespace {

using testsupport::colours_of;

}  // namespace

TEST(GifOption, AHeadlessRunsClipShowsItsScreensAtTheirMomentsAndLastsAsLong) {
    // Still screens at 0.3 s, 1.0 s and 1.7 s (the editor's last move after a
    // key is let go comes within a pass of 30 ms); the run ends at 2.0 s.
    std::string script =
        "wait 300ms\nscreen s0.txt\nmemory m0.bin\n"
        "down SHIFT RIGHT\nwait 400ms\nup all\nwait 300ms\nscreen s1.txt\nmemory m1.bin\n"
        "down DOWN\nwait 250ms\nup all\nwait 450ms\nscreen s2.txt\nmemory m2.bin\n"
        "wait 300ms\n";
    auto r = testsupport::run_script(VELLUMIX_BIN, script, {"--memory", "m.img", "--gif", "run.gif", "--gif-scale", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string dir = testsupport::last_dir();
    Clip c = decode(dir + "/run.gif", 2);
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.width, 256);
    EXPECT_TRUE(c.loops);
    EXPECT_NEAR(c.total_cs() * 10.0, 2000.0, 10.0);
    const int at_cs[] = {30, 100, 170};
    for (int i = 0; i < 3; i++) {
        std::string n = std::to_string(i);
        auto saved = testsupport::read_bytes(dir + "/m" + n + ".bin");
        ASSERT_EQ(saved.size(), MEM_SIZE);
        Rgb want = colours_of(testsupport::read_screen(dir + "/s" + n + ".txt"), (saved[CONTRAST_BYTE] - 18) >> 1);
        EXPECT_TRUE(c.at_cs(at_cs[i] - 1) == want) << "screen " << i;
    }
    EXPECT_NE(c.at_cs(29), c.at_cs(99)) << "the clip shows the painting";
}
