// The work of one frame in its order: which keys steer which ball, the rows
// rising before the balls step, and the first ball stepping first.
#include <gtest/gtest.h>

#include <vector>

#include "calc/front/headless.h"
#include "calc/keyboard.h"
#include "game/ball.h"
#include "game/bonus.h"
#include "game/flow.h"
#include "game/rows.h"

namespace {

// Balls start at y 0 over an empty field, so every frame they only fall and
// move sideways: one step a frame with one ball, two with two.
TEST(FrameKeys, EachPlayersKeysSteerTheirOwnBall) {
    struct Case {
        const char* what;
        uint8_t balls;
        std::vector<const char*> held;
        int dx1, dx2;
    };
    const Case cases[] = {
        {"0 moves ball1 left", 2, {"0"}, -2, 0},
        {"POINT moves ball1 right", 2, {"POINT"}, 2, 0},
        {"MINUS moves ball2 left", 2, {"MINUS"}, 0, -2},
        {"EXE moves ball2 right", 2, {"EXE"}, 0, 2},
        {"left wins for each player", 2, {"0", "POINT", "MINUS", "EXE"}, -2, -2},
        {"the one-player keys do nothing with two balls", 2, {"F1", "F6"}, 0, 0},
        {"F1 moves left", 1, {"F1"}, -1, 0},
        {"F6 moves right", 1, {"F6"}, 1, 0},
        {"F1 wins over F6", 1, {"F1", "F6"}, -1, 0},
        {"the two-player keys do nothing with one ball", 1, {"0", "POINT", "MINUS", "EXE"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calc::power_on_blank();
        if (c.balls == 2) {
            setupPair();
        } else {
            setupSolo();
            initBall(&ball2, 74, 0, &ballSprite2);  // left over from an earlier game
        }
        for (const char* name : c.held) {
            calc::KeyPos k;
            ASSERT_TRUE(calc::key_by_name(name, k)) << name;
            calc::key_set(calc::SRC_SCRIPT, k, true);
        }
        const int16_t x1 = ball1.curPos.x, x2 = ball2.curPos.x;
        updateFrame(c.balls);
        EXPECT_EQ(ball1.curPos.x - x1, c.dx1);
        EXPECT_EQ(ball2.curPos.x - x2, c.dx2);
    }
}

// A ball resting on a platform rides up with it, one line a step, because the
// rows rise before the ball steps; it is lost at the step in which the
// platform pushes it against the top edge. The platform's band starts at line
// 33 and the ball (lines 25 to 32) rests on it: line 0 is reached after 25
// steps, and at the 26th step the band overlaps the ball.
TEST(FrameOrder, RowsRiseBeforeTheBallSteps) {
    struct Case {
        const char* what;
        void (*setup)();
        int steps;  // per frame
    };
    const Case cases[] = {{"one player", setupSolo, 1}, {"one player hard", setupHard, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calc::power_on_blank();
        c.setup();
        rows[(rowHead + 2) % ROW_RING][7] = CELL_FILLED;  // display row 2 at y 32, under x 56 to 63
        initBall(&ball1, 56, 25, &ballSprite1);
        int steps = 0;
        bool lost = false;
        while (!lost && steps < 40) {
            updateFrame(1);
            steps += c.steps;
            lost = lostBall(1);
            if (!lost) {
                ASSERT_EQ(ball1.curPos.y, steps < 25 ? 25 - steps : 0) << "after step " << steps;
            }
        }
        EXPECT_TRUE(lost);
        EXPECT_EQ(steps, 26);
        EXPECT_EQ(ball1.curPos.y, 0);
    }
}

// Two balls one above the other, 10 lines apart over an empty field, falling
// for one frame of two steps. The lower one always ends at y 43; the upper one
// ends one line higher when it is ball1, which steps first and so is stopped
// by the lower ball before that one has moved away.
TEST(FrameOrder, Ball1StepsFirstInEachStep) {
    struct Case {
        bool upperIsBall1;
        int16_t upperEnds;
    };
    for (const Case& c : {Case{true, 31}, Case{false, 32}}) {
        SCOPED_TRACE(c.upperIsBall1 ? "ball1 above" : "ball2 above");
        calc::power_on_blank();
        setupPair();
        Ball* upper = c.upperIsBall1 ? &ball1 : &ball2;
        Ball* lower = c.upperIsBall1 ? &ball2 : &ball1;
        upper->curPos.y = 30;
        lower->curPos.y = 40;
        upper->curPos.x = lower->curPos.x = 56;
        updateFrame(2);
        EXPECT_EQ(upper->curPos.y, c.upperEnds);
        EXPECT_EQ(lower->curPos.y, 43);
        EXPECT_EQ(ball1.score, 2u);
        EXPECT_EQ(ball2.score, 2u);
    }
}

}  // namespace
