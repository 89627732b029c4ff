// The bonus item: at most one on the field at a time. It is put in below the
// screen, rises with the rows, and a ball that touches it takes it for 50
// points; its effect then runs for a fixed number of game steps.
//
// timer > 0: the bonus floats on the field, the value is its effect's length;
// timer < 0: it has been taken and its effect runs -timer more steps;
// timer = 0: no bonus and no effect.
#pragma once
#include <cstdint>

#include "game/ball.h"
#include "game/display.h"

constexpr uint8_t BONUS_100 = 0;       // owner's score + 100, once
constexpr uint8_t BONUS_DESTROY = 1;   // every platform vanishes
constexpr uint8_t BONUS_FASTER = 2;    // the owner is fast
constexpr uint8_t BONUS_GHOST = 3;     // the owner is a ghost
constexpr uint8_t BONUS_HOLE = 4;      // refilled rows get wider gaps
constexpr uint8_t BONUS_SLOWER = 5;    // each step adds to the frame's wait
constexpr uint8_t BONUS_X2 = 6;        // owner's score + 1 per step
constexpr uint8_t BONUS_TYPES = 7;

constexpr int16_t BONUS_SPAWN_Y = 66;    // just below the screen
constexpr int16_t BONUS_GONE_Y = -7;     // above this the bonus has left the top
constexpr uint32_t BONUS_TAKE_POINTS = 50;
constexpr uint32_t BONUS_100_POINTS = 100;
constexpr int16_t BONUS_SLOWER_COUNT = 500;  // busy-wait passes per step
constexpr int8_t BONUS_HOLE_EXTRA = 2;

struct Bonus {
    Placement placement;
    uint8_t type;
    int16_t timer;
    Ball* owner;  // the ball that took it; meaningful while timer < 0
};

// The one bonus of a game (kept by the game flow).
extern Bonus bonus;

// The type's name ("100", "DESTROY", ...), its effect length in steps, and its
// sprite. Types outside 0 to 6 give the first type's.
const char* bonusLabel(uint8_t type);
int16_t bonusTime(uint8_t type);
const Sprite8* bonusSprite(uint8_t type);

void resetBonus(Bonus* b);
// A new bonus below the screen: a random type, then a random odd x from 33 to 83.
void spawnBonus(Bonus* b);
// The bonus's part of a game step: a floating bonus rises, a taken one runs
// its effect.
void updateBonus(Bonus* b);
// The pickup test: a ball whose image overlaps the floating bonus takes it.
void takeBonus(Ball* ball, Bonus* b);
