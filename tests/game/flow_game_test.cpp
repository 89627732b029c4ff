// A whole game of the real program, headless under a key script with a fixed
// clock: intro, title menu, help screen, play with keys, end screen, back to
// the title and out with F6. The same script is run in-process too, where the
// game's state can be watched: both runs must give the same screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/headless.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "game/ball.h"
#include "game/flow.h"
#include "tests/game/flow_screen.h"
#include "tests/support/run.h"

namespace {

using flowtest::end_score_screen;
using flowtest::GREY;
using flowtest::help_solo_screen;
using flowtest::Screen;
using flowtest::title_screen;

const char* const CLOCK = "1700000000";

// Screen and memory files land under prefix. F1 is the first key the title
// menu tests, so a tap of it is seen; F6 comes after F1 in the same matrix
// row, so it is held rather than tapped. ESC is read only by the end screen:
// its tap waits for the game to be lost.
std::string game_script(const std::string& prefix) {
    return "tap F1\n"
           "screen " + prefix + "title.txt\n"
           "tap DOWN\n"
           "screen " + prefix + "help.txt\n"
           "down F6\n"
           "wait 400ms\n"
           "screen " + prefix + "play1.txt\n"
           "up F6\n"
           "down F1\n"
           "wait 400ms\n"
           "screen " + prefix + "play2.txt\n"
           "up F1\n"
           "tap ESC\n"
           "screen " + prefix + "end.txt\n"
           "sync\n"  // the end screen sees ESC released
           "sync\n"  // the title menu's first key test
           "screen " + prefix + "again.txt\n"
           "down F6\n"
           "ended\n"
           "screen " + prefix + "closed.txt\n"
           "memory " + prefix + "memory.bin\n";
}

const char* const SHOTS[] = {"title.txt", "help.txt", "play1.txt", "play2.txt", "end.txt", "again.txt", "closed.txt"};

Screen read(const std::string& path) { return flowtest::split_screen(testsupport::read_file(path)); }

// Watches ball1 at every key read: where it stood when a steering key was
// first and last seen held.
struct Watch : calc::Driver {
    struct Span {
        int first = -1, last = -1;
    } right, left;
    void on_matrix_read(uint16_t, uint8_t) override {
        note(calc::key_held(calc::KEY_POS_F6), right);
        note(calc::key_held(calc::KEY_POS_F1), left);
    }
    static void note(bool held, Span& s) {
        if (!held) return;
        if (s.first < 0) s.first = ball1.curPos.x;
        s.last = ball1.curPos.x;
    }
};

class WholeGame : public testing::Test {
protected:
    testsupport::Result binary(const std::string& dir = "") {
        return testsupport::run_script(TUMBLORB2_BIN, game_script(""), {"--clock", CLOCK}, dir);
    }
};

TEST_F(WholeGame, RealProgramPlaysAGameAndGivesEverythingBack) {
    testsupport::Result r = binary();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dir = testsupport::last_dir() + "/";

    auto expect_screen = [&](const char* file, const Screen& want) {
        Screen got = read(dir + file);
        EXPECT_TRUE(got == want) << file << "\n" << flowtest::diff(got, want);
    };
    expect_screen("title.txt", title_screen());
    expect_screen("help.txt", help_solo_screen());
    expect_screen("again.txt", title_screen());  // ESC leads back to the title menu
    expect_screen("closed.txt", flowtest::blank_screen());

    // Play shows the score in six cells at (0, 0) and the rows below it.
    Screen play = read(dir + "play1.txt");
    EXPECT_NE(play, help_solo_screen());
    EXPECT_NE(play, flowtest::blank_screen());

    // The end screen's number is read back through the font and must fit it.
    Screen end = read(dir + "end.txt");
    uint32_t score = 0;
    for (int k = 0; k < 8; k++) {
        for (char d = '0'; d <= '9'; d++) {
            Screen probe = flowtest::blank_screen();
            flowtest::paint_text(probe, 75 + 5 * k, 6, std::string(1, d), GREY);
            bool match = true;
            for (int y = 6; y < 11 && match; y++)
                for (int x = 75 + 5 * k; x < 79 + 5 * k && match; x++) match = probe[y][x] == end[y][x];
            if (match) score = score * 10 + uint32_t(d - '0');
        }
    }
    EXPECT_GT(score, 0u);
    expect_screen("end.txt", end_score_screen(score));

    // Given back: the keyboard vector, an empty key buffer, the contrast of
    // power-on, and both pages wiped.
    std::vector<uint8_t> mem = testsupport::read_bytes(dir + "memory.bin");
    ASSERT_EQ(mem.size(), calc::MEM_SIZE);
    EXPECT_EQ(mem[calc::VECTOR9] | mem[calc::VECTOR9 + 1] << 8, calc::BIOS_KBD_OFF);
    EXPECT_EQ(mem[calc::VECTOR9 + 2] | mem[calc::VECTOR9 + 3] << 8, calc::BIOS_KBD_SEG);
    EXPECT_EQ(mem[calc::KBUF_READ], mem[calc::KBUF_WRITE]);
    EXPECT_EQ(mem[calc::CONTRAST_BYTE], calc::CONTRAST_POWER_ON);
    for (uint32_t a = calc::DISPLAY_BASE; a < calc::DISPLAY_BASE + 4 * 1024; a++)
        ASSERT_EQ(mem[a], 0) << std::hex << a;

    // The game keeps nothing: no memory image was written anywhere.
    std::error_code ec;
    EXPECT_TRUE(!std::filesystem::exists(dir + "xdg", ec) || std::filesystem::is_empty(dir + "xdg", ec));
}

TEST_F(WholeGame, SameScriptAndClockGiveTheSameGameEveryRun) {
    testsupport::Result a = binary();
    ASSERT_EQ(a.status, 0) << a.err;
    const std::string dirA = testsupport::last_dir() + "/";
    testsupport::Result b = binary();
    ASSERT_EQ(b.status, 0) << b.err;
    const std::string dirB = testsupport::last_dir() + "/";
    for (const char* f : SHOTS) EXPECT_EQ(testsupport::read_file(dirA + f), testsupport::read_file(dirB + f)) << f;
    EXPECT_TRUE(testsupport::read_file(dirA + "memory.bin") == testsupport::read_file(dirB + "memory.bin"));

    // In-process, the same game frame for frame; there ball1 can be watched.
    const std::string dirC = testsupport::temp_dir() + "/";
    Watch watch;
    calc::HeadlessRun run;
    run.script = game_script(dirC);
    run.clock = uint32_t(std::stoul(CLOCK));
    calc::RunOutcome out = calc::run_headless(run, [&] {
        calc::attach(&watch);
        tumblorb2::main();
    });
    ASSERT_EQ(out.status, 0) << out.message;
    for (const char* f : SHOTS) EXPECT_EQ(testsupport::read_file(dirC + f), testsupport::read_file(dirA + f)) << f;
    EXPECT_TRUE(read(dirC + "end.txt") == end_score_screen(ball1.score));
    EXPECT_GT(watch.right.last, watch.right.first);  // F6 steered right
    EXPECT_LT(watch.left.last, watch.left.first);    // F1 steered left
    EXPECT_FALSE(calc::grey_mode());
    EXPECT_EQ(calc::display_start(), calc::DISPLAY_BASE);
    EXPECT_EQ(calc::contrast_level(), 10);
}

// Mode F3 through the real program: F3 is held (the menu tests F1 and F2 in
// its row first), the two-player help screen waits for X10X, and the end
// screen names the player whose ball was lost, 1 or 2.
TEST_F(WholeGame, VersusGameEndsNamingTheLosingPlayer) {
    const std::string script =
        "down F3\n"
        "tap X10X\n"
        "up F3\n"
        "screen help.txt\n"
        "down POINT MINUS\n"
        "tap ESC\n"
        "screen end.txt\n"
        "up all\n"
        "down F6\n"
        "ended\n";
    testsupport::Result r = testsupport::run_script(TUMBLORB2_BIN, script, {"--clock", "99"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dir = testsupport::last_dir() + "/";
    const Screen help = flowtest::help_pair_screen();
    Screen got = read(dir + "help.txt");
    EXPECT_TRUE(got == help) << flowtest::diff(got, help);

    Screen end = read(dir + "end.txt");
    const bool named = end == flowtest::end_versus_screen(1) || end == flowtest::end_versus_screen(2);
    EXPECT_TRUE(named) << testsupport::read_file(dir + "end.txt");
}

}  // namespace
