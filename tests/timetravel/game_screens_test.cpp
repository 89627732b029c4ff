// A key script's screens of the game in play. The game draws each frame on
// its back page and copies it onto the displayed page a plane at a time, a
// pass of time after each plane; a picture taken between the two copies shows
// plane 1 of the new frame over plane 2 of the old (the platforms as plane-2
// rows, the ball doubled). Whatever the moment, a `screen` step shows a
// display state that a whole copy leaves, as text and as a picture; at a
// `sync` or right after a `tap` it is the display as it stands then; and the
// run with its screens is the run without them, read for read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/headless.h"
#include "calc/front/run.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "calc/script.h"
#include "game/display.h"
#include "game/flow.h"
#include "tests/support/png.h"
#include "tests/support/run.h"

namespace {

using namespace calc;

std::string planes_of(const LcdState& s) {
    return std::string(reinterpret_cast<const char*>(s.planes), sizeof s.planes);
}

// The two planes a grey screen file shows: '+' plane 1, '-' plane 2, '#'
// both; pixel (x, y) is bit 7 - x mod 8 of byte 1023 - 16 y - x / 8.
std::string planes_of_text(const std::string& path) {
    std::vector<std::string> rows = testsupport::read_screen(path);
    std::string p(2048, '\0');
    for (int y = 0; y < LCD_H; y++)
        for (int x = 0; x < LCD_W; x++) {
            char c = rows[size_t(y)][size_t(x)];
            size_t off = size_t(1023 - 16 * y - x / 8);
            char bit = char(0x80 >> (x % 8));
            if (c == '+' || c == '#') p[off] = char(p[off] | bit);
            if (c == '-' || c == '#') p[1024 + off] = char(p[1024 + off] | bit);
        }
    return p;
}

// Looks at the display after every pass of time: each state in which the
// displayed page equals the back page on both planes, as it does from the
// end of a copy until the next frame's drawing begins, is one a whole copy
// left (in `pictures`, its picture at the contrast of the moment). And every
// key read, with its time and point.
struct Watch : Driver {
    std::set<std::string> whole, pictures;
    std::vector<int64_t> reads;
    LcdState last;
    bool any = false;
    ns_t next = 0;
    void on_time() override {
        next = now() + 1;
        if (!grey_mode() || display_start() != lin(screenPage, 0)) return;
        const uint8_t* shown = mem + lin(screenPage, 0);
        const uint8_t* back = mem + lin(backPage, 0);
        if (std::memcmp(shown, back, 1024) != 0 || std::memcmp(shown + 2048, back + 2048, 1024) != 0) return;
        if (any && display_shows(last)) return;
        take_lcd_state(last);
        any = true;
        whole.insert(planes_of(last));
        std::string rgb(LCD_W * LCD_H * 3, '\0');
        state_rgb(last, reinterpret_cast<uint8_t*>(rgb.data()));
        pictures.insert(rgb);
    }
    void on_matrix_read(uint16_t select, uint8_t result) override {
        reads.insert(reads.end(), {now(), int64_t(points()), select, result});
    }
    int64_t deadline() const override { return next; }
    unsigned wants() const override { return WANTS_MATRIX_READS; }
};

// The run of the script through the run's loop as a front end gives it
// (screens of finished states), or with the script's screens left to show
// the display as it stands (`plain`), under a Watch.
RunOutcome run_game(const std::string& script, uint32_t clock, bool plain, Watch& watch) {
    std::vector<Step> steps;
    std::string e = parse_script(script, "game", steps);
    if (!e.empty()) return {2, e};
    power_on_blank(clock);
    ScriptDriver driver(std::move(steps), "game");
    attach(&driver);
    attach(&watch);
    if (plain) driver.start();
    return run_machine(&tumblorb2::main, plain ? nullptr : &driver);
}

// Into mode F1 or F4 and its play, as the report of the fault had it.
std::string into_play(const char* mode) {
    return std::string("wait 6s\ndown ") + mode + "\nwait 100ms\nup " + mode +
           "\nwait 2s\ndown DOWN\nwait 100ms\nup DOWN\nwait 300ms\n";
}

struct Case {
    const char* name;
    const char* mode;
    uint32_t clock;
    ns_t gap_lo, gap_hi;  // the screens' spacing: fixed when the two are equal, else seeded
    int screens;
};

// N screens (every fourth one also as a picture) at the case's spacing,
// the first right where the play has begun, the ball steered one way and the
// other on the way, with a `tap F6` and some `sync` steps each followed by a
// screen of their own (AT_READ names), ending with the memory.
std::string screens_script(const Case& c, const std::string& dir, std::vector<std::string>& at_read) {
    std::mt19937_64 rng(c.clock ^ uint64_t(c.gap_lo));
    std::string s = into_play(c.mode);
    for (int i = 0; i < c.screens; i++) {
        std::string n = dir + "/s" + std::to_string(i);
        s += "screen " + n + ".txt\n";
        if (i % 4 == 0) s += "screen " + n + ".png\n";
        if (i == 10) {
            s += "tap F6\nscreen " + dir + "/tap.txt\n";
            at_read.push_back("tap.txt");
        }
        if (i % 30 == 5) s += "down F6\n";
        if (i % 30 == 15) s += "up F6\ndown F1\n";
        if (i % 30 == 25) s += "up F1\n";
        if (i % 23 == 11) {
            std::string name = "sync" + std::to_string(i) + ".txt";
            s += "sync\nscreen " + dir + "/" + name + "\n";
            at_read.push_back(name);
        }
        ns_t gap = c.gap_lo == c.gap_hi ? c.gap_lo
                                        : c.gap_lo + ns_t(rng() % uint64_t(c.gap_hi - c.gap_lo + 1));
        s += "wait " + std::to_string(gap) + "ns\n";
    }
    return s + "memory " + dir + "/memory.bin\n";
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GameScreens : public ::testing::TestWithParam<Case> {};

TEST_P(GameScreens, NoScreenShowsPlanesOfTwoCopiesAndAtAReadItIsTheDisplayAsItStands) {
    const Case& c = GetParam();
    std::string plain_dir = testsupport::temp_dir() + "/plain", dir = testsupport::temp_dir() + "/finished";
    std::vector<std::string> at_read, at_read_plain;
    Watch plain_watch, watch;
    std::filesystem::create_directories(plain_dir);
    std::filesystem::create_directories(dir);
    RunOutcome out = run_game(screens_script(c, plain_dir, at_read_plain), c.clock, true, plain_watch);
    ASSERT_EQ(out.status, 0) << out.message;
    out = run_game(screens_script(c, dir, at_read), c.clock, false, watch);
    ASSERT_EQ(out.status, 0) << out.message;
    ASSERT_GT(watch.whole.size(), size_t(c.screens) / 4) << "the game hardly played";

    // The display as it stands at each screen's moment catches copies half
    // done: the case shows the fault.
    int plain_mixed = 0;
    for (int i = 0; i < c.screens; i++)
        plain_mixed += !plain_watch.whole.count(planes_of_text(plain_dir + "/s" + std::to_string(i) + ".txt"));
    EXPECT_GT(plain_mixed, 0) << "no screen of the plain run fell inside a copy";

    int mixed = 0, first = -1, pictures = 0, mixed_pictures = 0;
    for (int i = 0; i < c.screens; i++) {
        std::string n = dir + "/s" + std::to_string(i);
        if (!watch.whole.count(planes_of_text(n + ".txt"))) {
            mixed++;
            if (first < 0) first = i;
        }
        if (i % 4 != 0) continue;
        testsupport::Picture p;
        ASSERT_EQ(testsupport::read_png(n + ".png", p), "");
        ASSERT_EQ(p.w, LCD_W);
        ASSERT_EQ(p.h, LCD_H);
        pictures++;
        mixed_pictures += !watch.pictures.count(std::string(p.rgb.begin(), p.rgb.end()));
    }
    EXPECT_EQ(mixed, 0) << "of " << c.screens << " screens; the first is " << dir << "/s" << first << ".txt";
    EXPECT_EQ(mixed_pictures, 0) << "of " << pictures << " pictures";

    // At a read the screen is the display as it stands, as the plain run
    // shows it; and the program read the same keys at the same moments and
    // left the same memory.
    ASSERT_EQ(at_read, at_read_plain);
    for (const std::string& name : at_read)
        EXPECT_EQ(testsupport::read_file(dir + "/" + name), testsupport::read_file(plain_dir + "/" + name)) << name;
    EXPECT_TRUE(watch.reads == plain_watch.reads) << "the program's key reads differ";
    EXPECT_TRUE(testsupport::read_file(dir + "/memory.bin") == testsupport::read_file(plain_dir + "/memory.bin"));
}

INSTANTIATE_TEST_SUITE_P(Plays, GameScreens,
                         ::testing::Values(Case{"hard_every_50ms", "F4", 2, 50 * NS_PER_MS, 50 * NS_PER_MS, 60},
                                           Case{"hard_seeded_1_to_50ms", "F4", 1700000000, NS_PER_MS,
                                                50 * NS_PER_MS, 150},
                                           Case{"one_player_seeded_2_to_20ms", "F1", 2, 2 * NS_PER_MS,
                                                20 * NS_PER_MS, 150},
                                           Case{"one_player_every_50ms", "F1", 1700000000, 50 * NS_PER_MS,
                                                50 * NS_PER_MS, 60}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The same through the program as users run it: `tumblorb2 --headless
// --script` in mode F4 with a screen every 50 ms, as the fault was reported,
// at both clocks; each screen is one the same run in this process shows, and
// a state a whole copy left.
TEST(GameScreensOfTheProgram, HardModeEvery50msShowsOnlyWholeCopies) {
    for (uint32_t clock : {2u, 1700000000u}) {
        SCOPED_TRACE("--clock " + std::to_string(clock));
        std::string script = into_play("F4");
        for (int i = 0; i < 40; i++)
            script += "screen s" + std::to_string(i) + ".txt\nscreen s" + std::to_string(i) + ".png\nwait 50ms\n";
        testsupport::Result r =
            testsupport::run_script(TUMBLORB2_BIN, script, {"--clock", std::to_string(clock), "--memory", "m.img"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string bin_dir = testsupport::last_dir();

        std::string dir = testsupport::temp_dir() + "/in-process";
        std::filesystem::create_directories(dir);
        std::string here = script;
        for (size_t at = 0; (at = here.find("screen s", at)) != std::string::npos; at += 8)
            here.insert(at + 7, dir + "/");
        Watch watch;
        HeadlessRun run;
        run.script = here;
        run.clock = clock;
        run.memory_path = dir + "/m.img";
        RunOutcome out = run_headless(run, [&] {
            attach(&watch);
            tumblorb2::main();
        });
        ASSERT_EQ(out.status, 0) << out.message;
        for (int i = 0; i < 40; i++) {
            std::string n = "/s" + std::to_string(i);
            EXPECT_EQ(testsupport::read_file(bin_dir + n + ".txt"), testsupport::read_file(dir + n + ".txt")) << n;
            EXPECT_EQ(testsupport::read_bytes(bin_dir + n + ".png"), testsupport::read_bytes(dir + n + ".png")) << n;
            EXPECT_TRUE(watch.whole.count(planes_of_text(bin_dir + n + ".txt")))
                << bin_dir << n << ".txt shows planes of two copies";
        }
    }
}

}  // namespace
