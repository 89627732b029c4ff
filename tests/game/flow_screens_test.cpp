// The game's screens run in-process under key scripts: the title menu and its
// key order, the key-help screens, the end screens after real frames, and the
// frame picture, including a one-ball game after a two-ball game.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/headless.h"
#include "game/ball.h"
#include "game/bonus.h"
#include "game/display.h"
#include "game/flow.h"
#include "game/rows.h"
#include "tests/game/flow_screen.h"

namespace {

using flowtest::BLACK;
using flowtest::Screen;

Screen shown() { return flowtest::split_screen(calc::screen_text()); }

#define EXPECT_SCREEN(want)                                   \
    do {                                                      \
        Screen got_ = shown();                                \
        EXPECT_TRUE(got_ == (want)) << flowtest::diff(got_, (want)); \
    } while (0)

calc::RunOutcome run(const std::string& script, const std::function<void()>& fn) {
    calc::HeadlessRun r;
    r.script = script;
    r.clock = 86400 * 3 + 17;
    return calc::run_headless(r, fn);
}

TEST(TitleMenu, LowestHeldFKeyWinsAndTheMenuIsDrawn) {
    struct Case {
        const char* held;
        uint8_t choice;
    } cases[] = {
        {"F6 F4 F3 F2 F1", CHOICE_SOLO}, {"F6 F4 F3 F2", CHOICE_COOP}, {"F6 F4 F3", CHOICE_VERSUS},
        {"F6 F4", CHOICE_HARD},          {"F6", CHOICE_QUIT},           {"F5 F6", CHOICE_QUIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        uint8_t choice = 0;
        calc::RunOutcome out = run(std::string("down ") + c.held + "\nended\n", [&] {
            openScreen();
            choice = titleMenu();
        });
        ASSERT_EQ(out.status, 0) << out.message;
        EXPECT_EQ(choice, c.choice);
        EXPECT_SCREEN(flowtest::title_screen());
        EXPECT_EQ(calc::contrast_level(), 1);  // faded out
    }
}

TEST(TitleMenu, F5AndOtherKeysDoNothing) {
    uint8_t choice = 0;
    calc::ns_t chosen = 0;
    calc::RunOutcome out = run("down F5 ESC DOWN X10X EXE\nwait 3s\ndown F4\nended\n", [&] {
        openScreen();
        choice = titleMenu();
        chosen = calc::now();
    });
    ASSERT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(choice, CHOICE_HARD);
    EXPECT_GE(chosen, 3 * calc::NS_PER_S);
}

struct HelpCase {
    const char* name;
    void (*help)();
    const char* start;  // its start key
    const char* other;  // the other screen's start key
    Screen (*screen)();
};

TEST(HelpScreens, DrawnAndLeftByTheirOwnStartKeyOnly) {
    const HelpCase cases[] = {
        {"one-player", helpSolo, "DOWN", "X10X", flowtest::help_solo_screen},
        {"two-player", helpPair, "X10X", "DOWN", flowtest::help_pair_screen},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.name);
        calc::ns_t left = 0;
        std::string script = std::string("down ") + c.other + " ESC F1\nwait 2s\ntap " + c.start + "\nended\n";
        calc::RunOutcome out = run(script, [&] {
            openScreen();
            c.help();
            left = calc::now();
        });
        ASSERT_EQ(out.status, 0) << out.message;
        EXPECT_GE(left, 2 * calc::NS_PER_S);
        EXPECT_SCREEN(c.screen());
        EXPECT_EQ(calc::contrast_level(), 16);  // no fade-out: play starts at full contrast
    }
}

// Right after a two-ball set-up, with rowScroll 8 the game's first frame
// rises the rows to 10: display row 1's band reaches lines 7 to 12, under the
// balls at y 0 where its cells are filled (ball1 at x 36: cells 4 and 5;
// ball2 at x 74: cells 9 and 10).
void arrangeLoss(bool ball1Lost, bool ball2Lost) {
    rowScroll = 8;
    uint8_t ring = uint8_t((rowHead + 1) % ROW_RING);
    if (ball1Lost) rows[ring][4] = rows[ring][5] = CELL_FILLED;
    if (ball2Lost) rows[ring][9] = rows[ring][10] = CELL_FILLED;
}

// loser is 0 or 1; the screen names the players 1 and 2, as the key-help
// screen does.
TEST(EndScreens, VersusNamesTheLosingPlayerPlayer1WhenBoth) {
    struct Case {
        bool lost1, lost2;
        uint8_t loser;
        int player;
    } cases[] = {{true, false, 0, 1}, {false, true, 1, 2}, {true, true, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lost1 << c.lost2);
        uint8_t result = 9;
        calc::RunOutcome out = run("tap ESC\nended\n", [&] {
            openScreen();
            setupPair();
            arrangeLoss(c.lost1, c.lost2);
            result = playLoop(2);
            endVersus();
        });
        ASSERT_EQ(out.status, 0) << out.message;
        EXPECT_EQ(result, c.loser);
        EXPECT_SCREEN(flowtest::end_versus_screen(c.player));
        EXPECT_EQ(calc::contrast_level(), 1);
    }
}

// Mode F2's end screen shows ball1's score also when ball2 was lost. One frame
// of two steps gives each ball 2 points.
TEST(EndScreens, ScoreIsBall1sWhicheverBallWasLost) {
    uint8_t result = 9;
    calc::RunOutcome out = run("tap ESC\nended\n", [&] {
        openScreen();
        setupPair();
        ball2.score = 700;
        arrangeLoss(false, true);
        result = playLoop(2);
        endScore();
    });
    ASSERT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ball2.score, 702u);
    EXPECT_SCREEN(flowtest::end_score_screen("       2"));
}

TEST(EndScreens, ScoreWiderThanItsCellsShowsItsLastDigits) {
    calc::RunOutcome out = run("tap ESC\nended\n", [&] {
        openScreen();
        ball1.score = 4123456789u;
        endScore();
    });
    ASSERT_EQ(out.status, 0) << out.message;
    EXPECT_SCREEN(flowtest::end_score_screen("23456789"));
}

const uint8_t CELL_P1[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
const uint8_t CELL_P2[8] = {0x00, 0xFF, 0x99, 0x33, 0x66, 0xCC, 0xFF, 0x00};

// The frame as it should look: filled cells, ball1's trail and score, ball2's
// when two balls play, the floating bonus.
Screen frame_picture(uint8_t balls) {
    Screen s = flowtest::blank_screen();
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 16; j++)
            if (rows[(rowHead + i) % 5][j] == CELL_FILLED) flowtest::paint_sprite(s, 8 * j, 16 * i - rowScroll, CELL_P1, CELL_P2);
    auto ball = [&](const Ball& b) {
        for (const Placement* p : {&b.curPos, &b.prevPos, &b.olderPos})
            flowtest::paint_sprite(s, p->x, p->y, p->sprite->plane1, p->sprite->plane2);
    };
    ball(ball1);
    flowtest::paint_text(s, 0, 0, flowtest::number_text(ball1.score, 6), BLACK);
    if (balls == 2) {
        ball(ball2);
        flowtest::paint_text(s, 98, 0, flowtest::number_text(ball2.score, 6), BLACK);
    }
    if (bonus.timer > 0)
        flowtest::paint_sprite(s, bonus.placement.x, bonus.placement.y, bonus.placement.sprite->plane1,
                               bonus.placement.sprite->plane2);
    return s;
}

TEST(Frame, TwoBallFrameShowsBothBallsTrailsScoresAndTheBonus) {
    calc::power_on_blank();
    openScreen();
    setupPair();
    for (int j = 0; j < 16; j += 3) rows[(rowHead + 3) % 5][j] = CELL_FILLED;
    rowScroll = 5;
    ball1.score = 123;
    ball2.score = 98765;
    ball1.prevPos.y = 4;
    ball1.olderPos.y = 9;
    ball2.olderPos.x = 70;
    bonus = Bonus{{61, 40, bonusSprite(BONUS_GHOST)}, BONUS_GHOST, 200, &ball1};
    drawFrame(2);
    EXPECT_SCREEN(frame_picture(2));
}

// After a two-ball game ball2 keeps its place and score, but in a one-ball
// game it is not drawn, cannot take the bonus and cannot be lost.
TEST(Frame, OneBallGameAfterATwoBallGameLeavesBall2Alone) {
    calc::RunOutcome out = run("ended\n", [&] {
        openScreen();
        setupPair();
        arrangeLoss(false, true);
        playLoop(2);
    });
    ASSERT_EQ(out.status, 0) << out.message;
    calc::power_on_blank();
    openScreen();
    setupSolo();
    // Leave ball2 inside a platform and on a floating bonus, away from ball1.
    rows[(rowHead + 2) % 5][12] = CELL_FILLED;  // band at lines 33 to 38, x 96 to 103
    ball2.curPos.x = 96;
    ball2.curPos.y = 32;
    bonus = Bonus{{97, 36, bonusSprite(BONUS_X2)}, BONUS_X2, 500, nullptr};
    const Ball before = ball2;
    updateFrame(1);
    drawFrame(1);
    EXPECT_FALSE(lostBall(1));
    EXPECT_EQ(ball2.curPos.x, before.curPos.x);
    EXPECT_EQ(ball2.curPos.y, before.curPos.y);
    EXPECT_EQ(ball2.score, before.score);
    EXPECT_EQ(bonus.timer, 500);  // still floating, at y 35
    EXPECT_SCREEN(frame_picture(1));
}

}  // namespace
