// The balls: their record, one ball step in the one-ball and in the two-ball
// modes, the moves with their clamping and blocking, the touch test between
// the two balls, and the end-of-frame test of whether a ball is lost.
//
// A ball's image is 8 x 8; its x stays within 0 to BALL_X_MAX and its y within
// 0 to BALL_Y_MAX, so the image is always wholly on screen.
#pragma once
#include <cstdint>

#include "game/display.h"

constexpr uint8_t BALL_NORMAL = 0;
constexpr uint8_t BALL_GHOST = 1;  // passes through platforms, never lost
constexpr uint8_t BALL_FAST = 2;   // takes every step twice

constexpr int16_t BALL_X_MAX = 120;
constexpr int16_t BALL_Y_MAX = 56;
constexpr int16_t BALL_TOUCH_SQ = 81;  // balls touch within 9 pixels

struct Ball {
    Placement curPos;    // where the ball is now
    Placement prevPos;   // where it was at the start of this frame
    Placement olderPos;  // where it was one frame earlier
    uint32_t score;
    uint8_t state;  // BALL_NORMAL, BALL_GHOST or BALL_FAST
};

extern const Sprite8 ballSprite1;  // a mostly black disc
extern const Sprite8 ballSprite2;  // a mostly grey disc

// The two balls of a game (kept by the game flow); ball2 plays only in the
// two-ball modes.
extern Ball ball1;
extern Ball ball2;
// Which ball was lost: 0 ball1, 1 ball2 (written by lostBall).
extern uint8_t loser;

void initBall(Ball* ball, int16_t x, int16_t y, const Sprite8* sprite);
// Shifts the trail: olderPos takes prevPos's place, prevPos takes curPos's.
void rememberPos(Ball* ball);
// A move clamped into the bounds, taken back when check is true and the ball
// then overlaps a filled cell.
void moveX(Ball* ball, bool check, int8_t dx);
void moveY(Ball* ball, bool check, int8_t dy);
// A one-pixel fall; a ghost falls through platforms.
void fallOne(Ball* ball);
// A one-pixel fall that the other ball also stops.
void fallPair(Ball* ball, const Ball* other);
// One ball step of the one-ball modes: rise with the rows, fall twice, score,
// then one side move (left wins over right).
void stepSolo(Ball* ball, bool left, bool right);
// One ball step of the two-ball modes: the same, blocked by the other ball.
void stepPair(Ball* ball, const Ball* other, bool left, bool right);
// True when the two balls' top-left corners are within 9 pixels.
bool ballsTouch(const Ball* a, const Ball* b);
// True when a ball (balls is 1 or 2) that is not a ghost overlaps a filled
// cell; sets loser to the ball found, ball1 first.
bool lostBall(uint8_t balls);
