// The bonus item: its spawn and the order of random draws in a game step, its
// rise and disappearance, the pickup test, and each type's effect over its
// length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calc/front/headless.h"
#include "game/ball.h"
#include "game/bonus.h"
#include "game/flow.h"
#include "game/rows.h"

namespace {

// The generator written out from its definition: state * 22695477 + 1, result
// bits 16 to 30, pick(n) = r * n / 32768.
struct Model {
    uint32_t state;
    int pick(int n) {
        state = state * 22695477u + 1u;
        uint32_t r = (state >> 16) & 0x7FFFu;
        return int(r * uint32_t(n) / 32768u);
    }
    // A refill: runs of 1 to runs cells and gaps of 1 to gaps cells from cell 0,
    // each cut at 16; the gap after the last run is drawn even with no room.
    std::string refill(int runs, int gaps) {
        std::string cells(16, '.');
        int p = 0;
        while (p < 16) {
            int end = std::min(16, p + pick(runs) + 1);
            for (; p < end; p++) cells[p] = '#';
            end = std::min(16, p + pick(gaps) + 1);
            p = end;
        }
        return cells;
    }
};

std::string ring_row(uint8_t r) {
    std::string s;
    for (uint8_t c : rows[r]) s += c == CELL_FILLED ? '#' : '.';
    return s;
}

int filled_cells() {
    int n = 0;
    for (auto& row : rows)
        for (uint8_t c : row) n += c == CELL_FILLED;
    return n;
}

class BonusTest : public testing::Test {
protected:
    void SetUp() override {
        calc::power_on_blank(1234);
        setupSolo();  // empty field, rowScroll 0, no bonus
    }
    // A bonus taken by ball1, its effect about to run.
    void taken(uint8_t type) {
        bonus.type = type;
        bonus.placement.sprite = bonusSprite(type);
        bonus.timer = int16_t(-bonusTime(type));
        bonus.owner = &ball1;
    }
};

TEST_F(BonusTest, TypesHaveTheirLabelsAndLengths) {
    struct Row {
        uint8_t type;
        const char* label;
        int16_t steps;
    } table[] = {
        {BONUS_100, "100", 1},      {BONUS_DESTROY, "DESTROY", 1}, {BONUS_FASTER, "FASTER BALL", 500},
        {BONUS_GHOST, "GHOST", 200}, {BONUS_HOLE, "HOLE", 250},     {BONUS_SLOWER, "SLOWER", 500},
        {BONUS_X2, "X2", 500},
    };
    for (const Row& r : table) {
        EXPECT_STREQ(bonusLabel(r.type), r.label);
        EXPECT_EQ(bonusTime(r.type), r.steps) << r.label;
    }
}

TEST_F(BonusTest, SpawnDrawsTheTypeThenAnOddXBelowTheScreen) {
    seedRandom(0x5A17);
    Model m{0x5A17};
    for (int i = 0; i < 300; i++) {
        spawnBonus(&bonus);
        int type = m.pick(7);
        int x = 2 * m.pick(26) + 33;
        ASSERT_EQ(bonus.type, type) << "spawn " << i;
        ASSERT_EQ(bonus.placement.x, x) << "spawn " << i;
        ASSERT_EQ(bonus.placement.y, 66);
        ASSERT_EQ(bonus.placement.sprite, bonusSprite(bonus.type));
        ASSERT_EQ(bonus.timer, bonusTime(bonus.type));
        ASSERT_TRUE(x % 2 == 1 && x >= 33 && x <= 83) << x;
    }
}

// At the step where rowScroll reaches 8 the bonus (when none is about) takes
// its two numbers first, then the refill of the top row draws its runs and gaps.
TEST_F(BonusTest, ScrollStepDrawsBonusNumbersBeforeTheRefill) {
    for (bool spawns : {true, false}) {
        SCOPED_TRACE(spawns ? "no bonus about" : "a bonus floating");
        setupSolo();
        seedRandom(777);
        Model m{777};
        if (!spawns) {
            bonus.timer = 100;
            bonus.placement.y = 40;
        }
        for (int i = 0; i < 7; i++) scrollStep(&bonus);
        EXPECT_EQ(filled_cells(), 0);
        EXPECT_EQ(randState, 777u);  // nothing drawn before the eighth step
        scrollStep(&bonus);
        ASSERT_EQ(rowScroll, 8);
        if (spawns) {
            int type = m.pick(7);
            int x = 2 * m.pick(26) + 33;
            EXPECT_EQ(bonus.type, type);
            EXPECT_EQ(bonus.placement.x, x);
            EXPECT_EQ(bonus.placement.y, 65);  // spawned at 66, risen in the same step
        } else {
            EXPECT_EQ(bonus.placement.y, 32);
        }
        EXPECT_EQ(ring_row(rowHead), m.refill(4, 3));
        EXPECT_EQ(randState, m.state);
    }
}

// Spawned at y 66, the bonus rises one line a step, its spawn step included,
// and is gone at the step that takes it above -7: the 74th.
TEST_F(BonusTest, UntakenBonusLeavesAfter74StepsAndBlocksOthers) {
    rowScroll = 7;
    scrollStep(&bonus);
    ASSERT_GT(bonus.timer, 0);
    const uint8_t type = bonus.type;
    const int16_t x = bonus.placement.x, timer = bonus.timer;
    for (int step = 2; step <= 73; step++) {
        scrollStep(&bonus);
        ASSERT_EQ(bonus.placement.y, 66 - step);
        ASSERT_EQ(bonus.timer, timer) << "step " << step;
        ASSERT_EQ(bonus.type, type);
        ASSERT_EQ(bonus.placement.x, x);
    }
    EXPECT_EQ(bonus.placement.y, -7);
    scrollStep(&bonus);
    EXPECT_EQ(bonus.timer, 0);
    // The next one comes at the next step where rowScroll reaches 8.
    while (rowScroll != 7) {
        scrollStep(&bonus);
        ASSERT_EQ(bonus.timer, 0);
    }
    scrollStep(&bonus);
    EXPECT_GT(bonus.timer, 0);
    EXPECT_EQ(bonus.placement.y, 65);
}

TEST_F(BonusTest, TakenWhenTheImagesOverlap) {
    struct Case {
        int16_t x, y;
        bool takes;
    } cases[] = {
        {41, 30, true},  {34, 30, true}, {33, 30, false}, {48, 30, true}, {49, 30, false},
        {41, 23, true},  {41, 22, false}, {41, 37, true}, {41, 38, false}, {48, 37, true},
        {49, 38, false},
    };
    for (const Case& c : cases) {
        bonus.type = BONUS_HOLE;
        bonus.timer = 250;
        bonus.placement = Placement{41, 30, bonusSprite(BONUS_HOLE)};
        bonus.owner = nullptr;
        initBall(&ball1, c.x, c.y, &ballSprite1);
        ball1.score = 10;
        takeBonus(&ball1, &bonus);
        if (c.takes) {
            EXPECT_EQ(ball1.score, 60u) << c.x << "," << c.y;
            EXPECT_EQ(bonus.timer, -250);
            EXPECT_EQ(bonus.owner, &ball1);
        } else {
            EXPECT_EQ(ball1.score, 10u) << c.x << "," << c.y;
            EXPECT_EQ(bonus.timer, 250);
            EXPECT_EQ(bonus.owner, nullptr);
        }
    }
}

TEST_F(BonusTest, HundredGivesOneHundredAndFiftyInAll) {
    bonus = Bonus{{50, 40, bonusSprite(BONUS_100)}, BONUS_100, 1, nullptr};
    initBall(&ball1, 50, 40, &ballSprite1);
    takeBonus(&ball1, &bonus);
    updateBonus(&bonus);
    updateBonus(&bonus);
    EXPECT_EQ(ball1.score, 150u);
    EXPECT_EQ(bonus.timer, 0);
}

TEST_F(BonusTest, XTwoGivesAPointAStepForFiveHundredSteps) {
    taken(BONUS_X2);
    for (int i = 0; i < 600; i++) updateBonus(&bonus);
    EXPECT_EQ(ball1.score, 500u);
    EXPECT_EQ(bonus.timer, 0);
}

// State effects hold for the effect's steps: the frame start clears the state,
// each step of the effect sets it again.
TEST_F(BonusTest, FasterAndGhostSetTheStateEveryStepOfTheirLength) {
    struct Case {
        uint8_t type, state;
        int steps;
    } cases[] = {{BONUS_FASTER, BALL_FAST, 500}, {BONUS_GHOST, BALL_GHOST, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(bonusLabel(c.type));
        initBall(&ball1, 56, 20, &ballSprite1);  // clear of every platform
        taken(c.type);
        for (int i = 1; i <= c.steps; i++) {
            ball1.state = BALL_NORMAL;
            updateBonus(&bonus);
            ASSERT_EQ(ball1.state, c.state) << "step " << i;
        }
        EXPECT_EQ(bonus.timer, 0);
        ball1.state = BALL_NORMAL;
        updateBonus(&bonus);
        EXPECT_EQ(ball1.state, BALL_NORMAL);
    }
}

TEST_F(BonusTest, GhostLastsWhileItsBallIsInsideAPlatform) {
    rows[(rowHead + 2) % ROW_RING][7] = CELL_FILLED;  // band at lines 33 to 38
    initBall(&ball1, 56, 30, &ballSprite1);            // inside it
    taken(BONUS_GHOST);
    for (int i = 0; i < 200 + 5; i++) updateBonus(&bonus);
    EXPECT_EQ(bonus.timer, -1);
    EXPECT_EQ(ball1.state, BALL_GHOST);
    ball1.curPos.y = 40;  // out of the platform
    ball1.state = BALL_NORMAL;
    updateBonus(&bonus);
    EXPECT_EQ(ball1.state, BALL_GHOST);  // the last step still makes it a ghost
    EXPECT_EQ(bonus.timer, 0);
}

// The refill at the step where "HOLE" first runs still has gaps of 1 to 3;
// later refills 1 to 5, until the step after the effect ends.
TEST_F(BonusTest, HoleWidensTheGapsOfLaterRefills) {
    seedRandom(4242);
    rowScroll = 7;
    taken(BONUS_HOLE);
    int gapsOverThree = 0;
    for (int step = 1; step <= 260; step++) {
        Model m{randState};
        uint8_t refilled = rowHead;
        bool refill = rowScroll == 7;
        int gaps = gapMax + gapExtra;
        scrollStep(&bonus);
        if (refill) {
            if (step > 250) {  // the effect is over: a new bonus draws first
                m.pick(7);
                m.pick(26);
            }
            std::string want = m.refill(4, gaps);
            ASSERT_EQ(ring_row(refilled), want) << "step " << step;
            ASSERT_EQ(gaps, step == 1 || step > 250 ? 3 : 5) << "step " << step;
            for (size_t p = want.find('.'); p != std::string::npos;) {
                size_t end = want.find('#', p);
                if (end == std::string::npos) end = 16;
                if (end - p > 3) gapsOverThree++;
                p = want.find('.', end);
            }
        }
        EXPECT_EQ(gapExtra, step <= 250 ? 2 : 0) << "step " << step;
    }
    EXPECT_GT(gapsOverThree, 0);
}

TEST_F(BonusTest, SlowerAddsFiveHundredToTheFrameWaitEachStep) {
    setupHard();
    taken(BONUS_SLOWER);
    initBall(&ball1, 56, 20, &ballSprite1);
    updateFrame(1);
    EXPECT_EQ(frameDelay, 1000 + 2 * 500);  // two steps a frame in mode F4
}

// "DESTROY" runs in the step after its pickup; a refill in that same step
// comes first and is cleared too.
TEST_F(BonusTest, DestroyClearsEveryRowIncludingTheSameStepsRefill) {
    for (auto& row : rows)
        for (auto& cell : row) cell = CELL_FILLED;
    rows[rowHead][3] = CELL_EMPTY;
    rowScroll = 7;
    taken(BONUS_DESTROY);
    const uint32_t before = randState;
    scrollStep(&bonus);
    EXPECT_NE(randState, before);  // the refill did draw
    EXPECT_EQ(filled_cells(), 0);
    EXPECT_EQ(bonus.timer, 0);
}

// A bonus both balls touch goes to ball1; its effect starts with the next
// frame's first step.
TEST_F(BonusTest, BothBallsTouchingBall1TakesItAndTheEffectStartsNextFrame) {
    setupPair();
    initBall(&ball1, 36, 56, &ballSprite1);
    initBall(&ball2, 46, 56, &ballSprite2);
    bonus = Bonus{{40, 52, bonusSprite(BONUS_X2)}, BONUS_X2, 500, nullptr};
    updateFrame(2);  // the bonus rises to 50, overlapping both balls
    EXPECT_EQ(bonus.timer, -500);
    EXPECT_EQ(bonus.owner, &ball1);
    EXPECT_EQ(ball1.score, 2u + 50u);
    EXPECT_EQ(ball2.score, 2u);
    updateFrame(2);
    EXPECT_EQ(bonus.timer, -498);
    EXPECT_EQ(ball1.score, 2u + 50u + 2u + 2u);
    EXPECT_EQ(ball2.score, 4u);
}

// "FASTER BALL" doubles every ball step: 4 points a frame in mode F4.
TEST_F(BonusTest, FasterBallScoresPerFrame) {
    struct Case {
        void (*setup)();
        uint32_t points;
    } cases[] = {{setupSolo, 2}, {setupHard, 4}};
    for (const Case& c : cases) {
        c.setup();
        initBall(&ball1, 56, 20, &ballSprite1);
        taken(BONUS_FASTER);
        updateFrame(1);
        EXPECT_EQ(ball1.score, c.points);
        EXPECT_EQ(ball1.state, BALL_FAST);
    }
}

}  // namespace
