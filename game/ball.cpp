/*
 * Moves the balls one pixel at a time and detects what they run into. Both step functions go
 * through moveOn, which writes the new coordinate first, asks cellHit about the resulting position
 * and puts the old coordinate back if a cell blocks it. The two-ball step also tests ballsTouch
 * after its moves. lostBall reads the positions these moves leave and names the lost ball in
 * loser.
 */
#include "game/ball.h"
#include "calc/state.h"

#include "game/rows.h"

const Sprite8 ballSprite1 = {
    {0x3C, 0x5E, 0xBF, 0xFF, 0xFF, 0xFF, 0x7E, 0x3C},
    {0x18, 0x4E, 0x1E, 0xBF, 0xFF, 0x7E, 0x7E, 0x18},
};

const Sprite8 ballSprite2 = {
    {0x3C, 0x4E, 0x9F, 0xBF, 0xFF, 0xFF, 0x7E, 0x3C},
    {0x18, 0x42, 0x00, 0x81, 0x81, 0x00, 0x42, 0x18},
};

CALC_PROGRAM_STATE uint8_t loser = 0;

void initBall(Ball* ball, int16_t x, int16_t y, const Sprite8* sprite) {
    ball->curPos = Placement{x, y, sprite};
    ball->prevPos = ball->curPos;
    ball->olderPos = ball->curPos;
    ball->score = 0;
    ball->state = BALL_NORMAL;
}

// Only coordinates shift, so the sprite pointers set by initBall stay; olderPos must be filled
// before prevPos is overwritten.
void rememberPos(Ball* ball) {
    ball->olderPos.x = ball->prevPos.x;
    ball->olderPos.y = ball->prevPos.y;
    ball->prevPos.x = ball->curPos.x;
    ball->prevPos.y = ball->curPos.y;
}

// A move of one of the ball's coordinates (at) by d, clamped to 0..max and
// taken back when check is true and the ball then overlaps a filled cell.
static void moveOn(Ball* ball, int16_t* at, int16_t max, bool check, int8_t d) {
    int16_t was = *at;
    int16_t to = int16_t(was + d);
    if (to < 0) to = 0;
    if (to > max) to = max;
    *at = to;
    if (check && cellHit(ball->curPos.x, ball->curPos.y)) *at = was;
}

void moveX(Ball* ball, bool check, int8_t dx) { moveOn(ball, &ball->curPos.x, BALL_X_MAX, check, dx); }

void moveY(Ball* ball, bool check, int8_t dy) { moveOn(ball, &ball->curPos.y, BALL_Y_MAX, check, dy); }

void fallOne(Ball* ball) { moveY(ball, ball->state != BALL_GHOST, 1); }

void fallPair(Ball* ball, const Ball* other) {
    moveY(ball, ball->state != BALL_GHOST, 1);
    // The state is not looked at here, so the other ball stops a ghost too.
    if (ballsTouch(ball, other)) ball->curPos.y = int16_t(ball->curPos.y - 1);
}

// In free fall the net move is one pixel down, y going 30, 29, 30, 31; on a platform both falls
// are taken back and the ball keeps the rise.
void stepSolo(Ball* ball, bool left, bool right) {
    // The rows have already risen this step: rise with them, unblocked.
    if (ball->curPos.y > 0) ball->curPos.y = int16_t(ball->curPos.y - 1);
    fallOne(ball);
    fallOne(ball);
    ball->score += 1;
    bool check = ball->state != BALL_GHOST;
    if (left)
        moveX(ball, check, -1);
    else if (right)
        moveX(ball, check, 1);
}

void stepPair(Ball* ball, const Ball* other, bool left, bool right) {
    moveY(ball, false, -1);
    if (ballsTouch(ball, other)) ball->curPos.y = int16_t(ball->curPos.y + 1);
    fallPair(ball, other);
    fallPair(ball, other);
    ball->score += 1;
    bool check = ball->state != BALL_GHOST;
    if (left) {
        moveX(ball, check, -1);
        if (ballsTouch(ball, other)) ball->curPos.x = int16_t(ball->curPos.x + 1);
    } else if (right) {
        moveX(ball, check, 1);
        if (ballsTouch(ball, other)) ball->curPos.x = int16_t(ball->curPos.x - 1);
    }
}

bool ballsTouch(const Ball* a, const Ball* b) {
    int16_t dx = int16_t(b->curPos.x - a->curPos.x);
    int16_t dy = int16_t(b->curPos.y - a->curPos.y);
    // Comparing squares avoids a root: 9 across and 0 down gives 81 and touches, 7 and 6 gives 85
    // and does not. Within the bounds the largest sum is 17536, which fits 16 bits.
    return int16_t(dx * dx + dy * dy) <= BALL_TOUCH_SQ;
}

bool lostBall(uint8_t balls) {
    if (ball1.state != BALL_GHOST && cellHit(ball1.curPos.x, ball1.curPos.y)) {
        loser = 0;
        return true;
    }
    if (balls == 2 && ball2.state != BALL_GHOST && cellHit(ball2.curPos.x, ball2.curPos.y)) {
        loser = 1;
        return true;
    }
    return false;
}
