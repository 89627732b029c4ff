/*
 * Runs the bonus through its life, with the sign of timer as its state. spawnBonus stores the
 * effect's length as a positive timer, takeBonus negates it when a ball overlaps the item, and
 * updateBonus counts it back up to 0 while applying the effect. The flow clears ball states,
 * gapExtra and frameDelay as it goes, so FASTER, GHOST, HOLE and SLOWER set theirs anew at each
 * step.
 */
#include "game/bonus.h"

#include "game/flow.h"
#include "game/rows.h"

namespace {

// Framed letters: B, D, F, G, H, S and x2.
const Sprite8 BONUS_SPRITES[BONUS_TYPES] = {
    {{0xFF, 0xB9, 0xBD, 0xBD, 0xBD, 0xBD, 0xB9, 0xFF}, {0xC3, 0xB9, 0x24, 0x38, 0x24, 0x38, 0x81, 0xC3}},
    {{0xFF, 0xB9, 0xBD, 0xA5, 0xA5, 0xBD, 0xB9, 0xFF}, {0xC3, 0xB9, 0x24, 0x24, 0x24, 0x38, 0x81, 0xC3}},
    {{0xFF, 0xBD, 0xBD, 0xB9, 0xB9, 0xA1, 0xA1, 0xFF}, {0xC3, 0xBD, 0x20, 0x38, 0x20, 0x20, 0x81, 0xC3}},
    {{0xFF, 0x9D, 0xBD, 0xAD, 0xAD, 0xBD, 0x99, 0xFF}, {0xC3, 0x9D, 0x20, 0x2C, 0x24, 0x18, 0x81, 0xC3}},
    {{0xFF, 0xA5, 0xA5, 0xBD, 0xBD, 0xA5, 0xA5, 0xFF}, {0xC3, 0xA5, 0x24, 0x3C, 0x24, 0x24, 0x81, 0xC3}},
    {{0xFF, 0x9D, 0xB1, 0xB9, 0x9D, 0x8D, 0xB9, 0xFF}, {0xC3, 0x9D, 0x20, 0x10, 0x08, 0x04, 0xB9, 0xC3}},
    {{0xFF, 0x81, 0xD5, 0xF7, 0xF7, 0xD7, 0x87, 0xFF}, {0xC3, 0x81, 0x54, 0x22, 0x54, 0x06, 0x81, 0xC3}},
};

const char* const BONUS_LABELS[BONUS_TYPES] = {"100", "DESTROY", "FASTER BALL", "GHOST", "HOLE", "SLOWER", "X2"};

// A length of 1 makes a one-time effect: once taken, the timer is -1, and the next updateBonus
// brings it to 0 and applies the effect.
const int16_t BONUS_TIMES[BONUS_TYPES] = {1, 1, 500, 200, 250, 500, 500};

uint8_t known(uint8_t type) { return type < BONUS_TYPES ? type : 0; }

}  // namespace

const char* bonusLabel(uint8_t type) { return BONUS_LABELS[known(type)]; }
int16_t bonusTime(uint8_t type) { return BONUS_TIMES[known(type)]; }
const Sprite8* bonusSprite(uint8_t type) { return &BONUS_SPRITES[known(type)]; }

void resetBonus(Bonus* b) {
    b->timer = 0;
    b->owner = &ball1;  // only takeBonus starts an effect, but never leave it dangling
}

void spawnBonus(Bonus* b) {
    b->type = uint8_t(pick(BONUS_TYPES));
    b->placement.sprite = bonusSprite(b->type);
    b->placement.y = BONUS_SPAWN_Y;
    b->placement.x = int16_t(2 * pick(26) + 33);
    b->timer = bonusTime(b->type);
}

void updateBonus(Bonus* b) {
    if (b->timer > 0) {
        b->placement.y = int16_t(b->placement.y - 1);
        // The item starts at y 66 and rises one pixel a step, so if no ball takes it, it goes at y
        // -8, after 74 steps.
        if (b->placement.y < BONUS_GONE_Y) b->timer = 0;
        return;
    }
    if (b->timer == 0) return;
    b->timer = int16_t(b->timer + 1);
    Ball* owner = b->owner;
    switch (b->type) {
        case BONUS_100:
            owner->score += BONUS_100_POINTS;
            break;
        case BONUS_DESTROY:
            clearRows();
            break;
        case BONUS_FASTER:
            owner->state = BALL_FAST;
            break;
        case BONUS_GHOST:
            owner->state = BALL_GHOST;
            // The ghost lasts while its ball is still inside a platform.
            if (b->timer == 0 && cellHit(owner->curPos.x, owner->curPos.y)) b->timer = -1;
            break;
        case BONUS_HOLE:
            gapExtra = BONUS_HOLE_EXTRA;
            break;
        case BONUS_SLOWER:
            // This adds up only within a frame, as playLoop restores baseDelay after each wait:
            // two steps in F2 make 500 + 500 + 500 = 1500 passes.
            frameDelay = int16_t(frameDelay + BONUS_SLOWER_COUNT);
            break;
        case BONUS_X2:
            owner->score += 1;
            break;
        default:
            break;
    }
}

// Call this only while timer is above 0: negating a running effect's timer would set the bonus
// afloat again.
void takeBonus(Ball* ball, Bonus* b) {
    int16_t bx = b->placement.x, by = b->placement.y;
    int16_t x = ball->curPos.x, y = ball->curPos.y;
    // Both images are 8 pixels wide: with the ball at x 40, a bonus at x 47 still shares a column,
    // one at 48 does not.
    if (x + 7 < bx || bx + 7 < x || y + 7 < by || by + 7 < y) return;
    ball->score += BONUS_TAKE_POINTS;
    b->owner = ball;
    b->timer = int16_t(-b->timer);
}
