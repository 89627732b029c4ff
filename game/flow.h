// The game's spine: opening, the intro pictures, the title menu, the four
// modes (each: set-up, key-help screen, play until a ball is lost, end screen)
// and closing.
//
// A frame reads the keys once, runs stepsPerFrame game steps (each: the rows
// and the bonus rise, then the balls step), takes the bonus, draws everything
// on the back page, shows it, and busy-waits frameDelay passes.
//
// Pace, in virtual time per game step with a full playfield (five rows of
// platforms, the balls with their trails, the scores), over the layer's
// drawing costs (calc/clock.h) and a spin pass of 12.5 us:
//   F1      1 step a frame, no wait               about 21 ms a step (~47 a second)
//   F2, F3  2 steps a frame, 500 passes (6.25 ms)  about 15 ms a step
//   F4      2 steps a frame, 1000 passes (12.5 ms) about 17 ms a step
// The first frame of F2 and F3 waits nothing. "SLOWER" adds 500 passes to the
// wait for each step it runs.
#pragma once
#include <cstdint>

#include "game/ball.h"
#include "game/bonus.h"

namespace tumblorb2 {
// The whole program; returns when F6 is chosen on the title menu.
void main();
}  // namespace tumblorb2

// Game-wide state, set by the mode's set-up before each game.
extern uint8_t stepsPerFrame;  // game steps per frame
extern int16_t baseDelay;      // busy-wait passes every frame waits
extern int16_t frameDelay;     // this frame's wait; "SLOWER" raises it

// The title menu's choices: the number of the F key.
constexpr uint8_t CHOICE_SOLO = 1;
constexpr uint8_t CHOICE_COOP = 2;
constexpr uint8_t CHOICE_VERSUS = 3;
constexpr uint8_t CHOICE_HARD = 4;
constexpr uint8_t CHOICE_QUIT = 6;

// Start places.
constexpr int16_t SOLO_START_X = 56;
constexpr int16_t PAIR_START_X1 = 36;
constexpr int16_t PAIR_START_X2 = 74;

void intro();
// Draws the title menu, fades it in, and polls F1, F2, F3, F4, F6 in that
// order until one is down; fades out and returns its CHOICE_ number.
uint8_t titleMenu();

void setupSolo();
void setupHard();
void setupPair();

void playSolo();
void playHard();
void playCoop();
void playVersus();

// Key-help screens; each returns once its start key was pressed and released.
void helpSolo();
void helpPair();
// End screens; each returns once ESC was pressed and released, faded out.
void endScore();
void endVersus();

// Runs frames until a ball is lost (balls is 1 or 2); returns loser.
uint8_t playLoop(uint8_t balls);
void updateFrame(uint8_t balls);
void drawFrame(uint8_t balls);
void stepsSolo(Ball* ball, Bonus* b, bool left, bool right);
void stepsPair(Bonus* b, Ball* ballA, bool leftA, bool rightA, Ball* ballB, bool leftB, bool rightB);
// The playfield's and the bonus's part of one game step.
void scrollStep(Bonus* b);
