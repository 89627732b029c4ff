// Ball steps against small playfields: rising with a platform, falling through
// gaps, the clamps, side moves, the top edge, ghosts, and two balls blocking
// each other.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "game/ball.h"
#include "game/rows.h"

namespace {

using Cells = std::vector<std::pair<int, int>>;  // (display row, cell)

// A playfield standing at rowScroll = scroll, as the rows leave it after the
// step's rise, with the given cells filled.
void field(uint8_t scroll, const Cells& cells) {
    clearRows();
    rowHead = 2;  // not 0, so that display rows and ring rows differ
    rowScroll = scroll;
    for (auto [row, cell] : cells) rows[(rowHead + row) % ROW_RING][cell] = CELL_FILLED;
}

template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& param_info) {
    std::string n = param_info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

struct SoloCase {
    const char* name;
    uint8_t scroll;
    Cells cells;
    int16_t x, y;
    uint8_t state;
    bool left, right;
    int16_t wantX, wantY;
    bool wantLost;
};

// With rowScroll 1, display row 2's band covers lines 32 to 37; with rowScroll
// 10, display row 1's band covers lines 7 to 12, reaching a ball at y 0.
const SoloCase SOLO_CASES[] = {
    {"rides up with its platform", 1, {{2, 7}}, 56, 25, BALL_NORMAL, false, false, 56, 24, false},
    {"second fall stopped by the platform", 1, {{2, 7}}, 56, 24, BALL_NORMAL, false, false, 56, 24, false},
    {"falls over a gap", 1, {}, 56, 25, BALL_NORMAL, false, false, 56, 26, false},
    {"falls through a one-cell gap", 1, {{2, 6}, {2, 8}}, 56, 25, BALL_NORMAL, false, false, 56, 26, false},
    {"held on a cell it half covers", 1, {{2, 8}}, 60, 25, BALL_NORMAL, false, false, 60, 24, false},
    {"x 0 holding left stays", 1, {}, 0, 30, BALL_NORMAL, true, false, 0, 31, false},
    {"x 120 holding right stays", 1, {}, 120, 30, BALL_NORMAL, false, true, 120, 31, false},
    {"y 56 over a gap stays", 1, {}, 56, 56, BALL_NORMAL, false, false, 56, 56, false},
    {"left wins over right", 1, {}, 60, 30, BALL_NORMAL, true, true, 59, 31, false},
    {"right alone", 1, {}, 60, 30, BALL_NORMAL, false, true, 61, 31, false},
    {"side move into a platform taken back", 1, {{2, 6}}, 56, 30, BALL_NORMAL, true, false, 56, 31, false},
    {"pushed against the top edge is lost", 10, {{1, 7}}, 56, 0, BALL_NORMAL, false, false, 56, 0, true},
    {"a side move clear of the row saves it", 10, {{1, 8}}, 57, 0, BALL_NORMAL, true, false, 56, 0, false},
    {"a side move still on the row does not", 10, {{1, 8}}, 57, 0, BALL_NORMAL, false, true, 57, 0, true},
    {"ghost falls through a platform", 1, {{2, 7}}, 56, 25, BALL_GHOST, false, false, 56, 26, false},
    {"ghost moves into a platform", 1, {{2, 6}}, 56, 30, BALL_GHOST, true, false, 55, 31, false},
    {"ghost at the top edge is not lost", 10, {{1, 7}}, 56, 0, BALL_GHOST, false, false, 56, 2, false},
};

void PrintTo(const SoloCase& c, std::ostream* os) { *os << c.name; }

class SoloStep : public testing::TestWithParam<SoloCase> {};

TEST_P(SoloStep, EndsWhereTheRulesPutIt) {
    const SoloCase& c = GetParam();
    field(c.scroll, c.cells);
    initBall(&ball1, c.x, c.y, &ballSprite1);
    ball1.score = 7;
    ball1.state = c.state;
    stepSolo(&ball1, c.left, c.right);
    EXPECT_EQ(ball1.curPos.x, c.wantX);
    EXPECT_EQ(ball1.curPos.y, c.wantY);
    EXPECT_EQ(ball1.score, 8u);
    EXPECT_EQ(lostBall(1), c.wantLost);
    // The step moves only the current position; the trail is the frame's.
    EXPECT_EQ(ball1.prevPos.x, c.x);
    EXPECT_EQ(ball1.prevPos.y, c.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoloStep, testing::ValuesIn(SOLO_CASES), case_name<SoloCase>);

TEST(SoloStep, GhostSinksToTheBottomThroughAFullFieldAndIsNeverLost) {
    clearRows();
    for (auto& row : rows)
        for (auto& cell : row) cell = CELL_FILLED;
    rowHead = 0;
    rowScroll = 0;
    initBall(&ball1, 56, 0, &ballSprite1);
    for (int step = 0; step < 80; step++) {
        riseRows();
        ball1.state = BALL_GHOST;
        stepSolo(&ball1, false, false);
        ASSERT_FALSE(lostBall(1)) << "step " << step;
    }
    EXPECT_EQ(ball1.curPos.y, 56);
}

struct PairCase {
    const char* name;
    uint8_t scroll;
    Cells cells;
    int16_t ax, ay;
    uint8_t aState;
    int16_t bx, by;
    bool left, right;
    int16_t wantX, wantY;
};

// Only ball A steps; B stands still. Touching means within 9 pixels.
const PairCase PAIR_CASES[] = {
    {"stops on the other ball", 1, {}, 56, 46, BALL_NORMAL, 56, 56, false, false, 56, 46},
    {"rise under the other ball taken back", 1, {}, 56, 30, BALL_NORMAL, 56, 20, false, false, 56, 32},
    {"touching at y 0 ends the rise at y 1", 1, {}, 56, 0, BALL_NORMAL, 60, 8, false, false, 56, 1},
    {"side move into the other ball taken back", 1, {}, 40, 56, BALL_NORMAL, 50, 56, false, true, 40, 56},
    {"side move away from the other ball", 1, {}, 40, 56, BALL_NORMAL, 50, 56, true, false, 39, 56},
    {"side move into a platform taken back", 1, {{2, 6}}, 56, 30, BALL_NORMAL, 100, 0, true, false, 56, 31},
    {"normal ball held by a platform", 1, {{3, 7}}, 56, 46, BALL_NORMAL, 56, 56, false, false, 56, 45},
    {"ghost passes the platform, not the ball", 1, {{3, 7}}, 56, 46, BALL_GHOST, 56, 56, false, false, 56, 46},
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class PairStep : public testing::TestWithParam<PairCase> {};

TEST_P(PairStep, EndsWhereTheRulesPutIt) {
    const PairCase& c = GetParam();
    field(c.scroll, c.cells);
    initBall(&ball1, c.ax, c.ay, &ballSprite1);
    initBall(&ball2, c.bx, c.by, &ballSprite2);
    ball1.state = c.aState;
    stepPair(&ball1, &ball2, c.left, c.right);
    EXPECT_EQ(ball1.curPos.x, c.wantX);
    EXPECT_EQ(ball1.curPos.y, c.wantY);
    EXPECT_EQ(ball1.score, 1u);
    EXPECT_EQ(ball2.curPos.x, c.bx);
    EXPECT_EQ(ball2.curPos.y, c.by);
    EXPECT_EQ(ball2.score, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PairStep, testing::ValuesIn(PAIR_CASES), case_name<PairCase>);

// A ball resting on a platform with the other ball resting on it: its rise
// would touch the upper ball, so it stays and the platform overlaps it.
TEST(PairStep, BallUnderABallIsLostWhicheverItIs) {
    struct Case {
        bool lowerIsBall1;
        uint8_t wantLoser;
    } cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lowerIsBall1 ? "ball1 below" : "ball2 below");
        field(1, {{3, 7}});  // band at lines 48 to 53
        Ball* lower = c.lowerIsBall1 ? &ball1 : &ball2;
        Ball* upper = c.lowerIsBall1 ? &ball2 : &ball1;
        initBall(lower, 56, 41, &ballSprite1);  // one line into the band
        initBall(upper, 56, 31, &ballSprite2);  // 10 above: not touching
        stepPair(&ball1, &ball2, false, false);
        stepPair(&ball2, &ball1, false, false);
        EXPECT_EQ(lower->curPos.y, 41);
        EXPECT_EQ(upper->curPos.y, 31);
        loser = 9;
        EXPECT_TRUE(lostBall(2));
        EXPECT_EQ(loser, c.wantLoser);
    }
    // Alone, the same ball rides up with its platform.
    field(1, {{3, 7}});
    initBall(&ball1, 56, 41, &ballSprite1);
    initBall(&ball2, 100, 0, &ballSprite2);
    stepPair(&ball1, &ball2, false, false);
    EXPECT_EQ(ball1.curPos.y, 40);
    EXPECT_FALSE(lostBall(2));
}

TEST(BallsTouch, WithinNinePixels) {
    struct Case {
        int16_t dx, dy;
        bool touch;
    } cases[] = {
        {0, 0, true},  {9, 0, true},  {10, 0, false}, {-9, 0, true}, {-10, 0, false}, {0, 9, true},
        {0, -10, false}, {6, 6, true}, {7, 6, false},  {5, 7, true},  {-7, -6, false},
    };
    for (const Case& c : cases) {
        initBall(&ball1, 50, 30, &ballSprite1);
        initBall(&ball2, int16_t(50 + c.dx), int16_t(30 + c.dy), &ballSprite2);
        EXPECT_EQ(ballsTouch(&ball1, &ball2), c.touch) << c.dx << "," << c.dy;
        EXPECT_EQ(ballsTouch(&ball2, &ball1), c.touch) << c.dx << "," << c.dy;
    }
}

TEST(LostBall, NamesBall1FirstAndIgnoresBall2WithOneBall) {
    field(10, {{1, 7}, {1, 12}});  // bands at lines 7 to 12 under x 56 and 96
    initBall(&ball1, 56, 0, &ballSprite1);
    initBall(&ball2, 96, 0, &ballSprite2);
    loser = 9;
    EXPECT_TRUE(lostBall(2));
    EXPECT_EQ(loser, 0);

    ball1.curPos.x = 20;  // ball1 clear, ball2 still on its cell
    EXPECT_FALSE(lostBall(1));
    EXPECT_TRUE(lostBall(2));
    EXPECT_EQ(loser, 1);

    ball2.state = BALL_GHOST;
    EXPECT_FALSE(lostBall(2));
}

TEST(Ball, InitAndTrail) {
    initBall(&ball2, 74, 0, &ballSprite2);
    ball2.score = 99;
    ball2.state = BALL_FAST;
    initBall(&ball2, 74, 5, &ballSprite2);
    for (const Placement* p : {&ball2.curPos, &ball2.prevPos, &ball2.olderPos}) {
        EXPECT_EQ(p->x, 74);
        EXPECT_EQ(p->y, 5);
        EXPECT_EQ(p->sprite, &ballSprite2);
    }
    EXPECT_EQ(ball2.score, 0u);
    EXPECT_EQ(ball2.state, BALL_NORMAL);

    ball2.curPos.x = 80;
    ball2.curPos.y = 9;
    rememberPos(&ball2);
    ball2.curPos.x = 81;
    rememberPos(&ball2);
    EXPECT_EQ(ball2.olderPos.x, 80);
    EXPECT_EQ(ball2.olderPos.y, 9);
    EXPECT_EQ(ball2.prevPos.x, 81);
    EXPECT_EQ(ball2.curPos.x, 81);
}

}  // namespace
