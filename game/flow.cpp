/*
 * Runs the program from opening to closing: the intro pictures, then a menu loop that plays one
 * game per choice until the player quits. Each mode sets up the shared balls, bonus, rows and
 * pace, shows a key-help screen, runs frames until a ball is lost, and ends on a result screen.
 * These stages hand their results on through globals, so a set-up must come before playLoop, and
 * the result screen before the next set-up. Screens are built on the back page and appear at
 * present().
 */
#include "game/flow.h"
#include "calc/state.h"

#include "game/art.h"
#include "game/display.h"
#include "game/keys.h"
#include "game/rows.h"

CALC_PROGRAM_STATE uint8_t stepsPerFrame = 1;
CALC_PROGRAM_STATE int16_t baseDelay = 0;
CALC_PROGRAM_STATE int16_t frameDelay = 0;

CALC_PROGRAM_STATE Ball ball1;
// A one-player set-up leaves ball2 as it was, so code on that path must not rely on it.
CALC_PROGRAM_STATE Ball ball2;
CALC_PROGRAM_STATE Bonus bonus;

namespace {

// x and y are pixels. An x that is a multiple of 5 falls on a character cell: 15 is cell 3, one
// blank after "F1".
struct Text {
    const char* s;
    int16_t x, y;
    uint8_t colour;
};

const Text TITLE_TEXTS[] = {
    {"TUMBLORB2", 0, 0, COLOUR_BLACK},
    {"WELCOME", 0, 6, COLOUR_BLACK},
    {"F1", 0, 12, COLOUR_GREY},
    {": 1 PLAYER", 15, 12, COLOUR_BLACK},
    {"F2", 0, 18, COLOUR_GREY},
    {": 2 PLAYERS COOP", 15, 18, COLOUR_BLACK},
    {"F3", 0, 24, COLOUR_GREY},
    {": 2 PLAYERS ENNEMY", 15, 24, COLOUR_BLACK},
    {"F4", 0, 32, COLOUR_GREY},
    {": 1 PLAYER HARD", 15, 32, COLOUR_BLACK},
    {"F6", 0, 48, COLOUR_GREY},
    {": QUIT", 15, 48, COLOUR_BLACK},
};

// The grey key name fills the blank cells 6 to 9 of each "PRESS" line.
const Text HELP_SOLO_TEXTS[] = {
    {"KEYBOARD: F1 AND F6", 0, 0, COLOUR_BLACK},
    {"PRESS      FOR BEGIN...", 0, 6, COLOUR_BLACK},
    {"DOWN", 30, 6, COLOUR_GREY},
};

const Text HELP_PAIR_TEXTS[] = {
    {"KEYBOARD: LEFT AND RIGHT", 0, 0, COLOUR_BLACK},
    {"PLAYER 1: 0 AND POINT", 0, 6, COLOUR_BLACK},
    {"PLAYER 2: MINUS AND EXE", 0, 12, COLOUR_BLACK},
    {"PRESS      FOR BEGIN...", 0, 18, COLOUR_BLACK},
    {"X10X", 30, 18, COLOUR_GREY},
};

const Text END_SCORE_TEXTS[] = {
    {"YOU LOSE.", 0, 0, COLOUR_BLACK},
    {"YOUR SCORE IS:", 0, 6, COLOUR_BLACK},
    {"PRESS    ...", 0, 12, COLOUR_BLACK},
    {"ESC", 30, 12, COLOUR_GREY},
};

// The losing player's number (1 for ball1, 2 for ball2, as the key-help screen
// names them) lands in the blank cell 7 of "PLAYER   LOSE.".
const Text END_VERSUS_TEXTS[] = {
    {"PLAYER   LOSE.", 0, 0, COLOUR_BLACK},
    {"PRESS    ...", 0, 6, COLOUR_BLACK},
    {"ESC", 30, 6, COLOUR_GREY},
};

// A new screen on the back page: wipe it and draw the texts.
void wipeAndDraw(const Text* texts, uint8_t count) {
    // Drawing only sets pixels, so without the wipe the previous screen would show through.
    wipePage(backPage);
    for (uint8_t i = 0; i < count; i++) putStr(texts[i].x, texts[i].y, texts[i].s, texts[i].colour);
}

// Expands to two arguments, the table and its length. It needs a real array, since sizeof on a
// pointer gives a wrong count, and at most 255 entries.
#define TEXTS(table) table, uint8_t(sizeof(table) / sizeof(table[0]))

// All rows start empty; platforms come in only as scrollStep refills the ring.
void setupField() {
    clearRows();
    rowScroll = 0;
    rowHead = 0;
    seedFromClock();
    runMax = 4;
    gapMax = 3;
    gapExtra = 0;
}

// firstDelay serves the first frame only, because playLoop reloads frameDelay from baseDelay after
// each wait.
void setupPace(uint8_t steps, int16_t firstDelay, int16_t delay) {
    frameDelay = firstDelay;
    baseDelay = delay;
    stepsPerFrame = steps;
}

// Expects the contrast to be down already and leaves it down, so the next picture is swapped in
// unseen.
void showPicture(const uint8_t (&picture)[2][ART_PLANE_BYTES]) {
    loadPlane(picture[0], backPage);
    loadPlane(picture[1], uint16_t(backPage + PLANE2_SEG));
    present();
    fadeIn();
    spin(COUNT_INTRO);
    fadeOut();
}

}  // namespace

namespace tumblorb2 {

void main() {
    openScreen();
    intro();
    for (;;) {
        uint8_t choice = titleMenu();
        if (choice == CHOICE_SOLO)
            playSolo();
        else if (choice == CHOICE_COOP)
            playCoop();
        else if (choice == CHOICE_VERSUS)
            playVersus();
        else if (choice == CHOICE_HARD)
            playHard();
        else
            break;
    }
    closeScreen();
}

}  // namespace tumblorb2

void intro() {
    fadeOut();
    for (const auto& picture : ART_INTRO) showPicture(picture);
    // The screen stays blank at the lowest contrast until the title fades in.
    wipePage(backPage);
    present();
}

uint8_t titleMenu() {
    wipeAndDraw(TEXTS(TITLE_TEXTS));
    present();
    fadeIn();
    uint8_t choice = 0;
    // Keys are tested by level, not by press: one still held when the menu opens counts at once,
    // and of several held the first tested wins.
    while (choice == 0) {
        if (keyDown(COL_F1, ROW_F1))
            choice = CHOICE_SOLO;
        else if (keyDown(COL_F2, ROW_F2))
            choice = CHOICE_COOP;
        else if (keyDown(COL_F3, ROW_F3))
            choice = CHOICE_VERSUS;
        else if (keyDown(COL_F4, ROW_F4))
            choice = CHOICE_HARD;
        else if (keyDown(COL_F6, ROW_F6))
            choice = CHOICE_QUIT;
    }
    fadeOut();
    return choice;
}

void setupSolo() {
    initBall(&ball1, SOLO_START_X, 0, &ballSprite1);
    setupField();
    setupPace(1, 0, 0);
    resetBonus(&bonus);
}

void setupHard() {
    initBall(&ball1, SOLO_START_X, 0, &ballSprite1);
    setupField();
    setupPace(2, 1000, 1000);
    resetBonus(&bonus);
}

void setupPair() {
    initBall(&ball1, PAIR_START_X1, 0, &ballSprite1);
    initBall(&ball2, PAIR_START_X2, 0, &ballSprite2);
    setupField();
    setupPace(2, 0, 500);
    resetBonus(&bonus);
}

void playSolo() {
    setupSolo();
    helpSolo();
    playLoop(1);
    endScore();
}

void playHard() {
    setupHard();
    helpSolo();
    playLoop(1);
    endScore();
}

void playCoop() {
    setupPair();
    helpPair();
    playLoop(2);
    endScore();
}

void playVersus() {
    setupPair();
    helpPair();
    playLoop(2);
    endVersus();
}

// No fade-out after a help screen: play starts at full contrast.
void helpSolo() {
    wipeAndDraw(TEXTS(HELP_SOLO_TEXTS));
    present();
    fadeIn();
    awaitKey(COL_DOWN, ROW_DOWN);
}

void helpPair() {
    wipeAndDraw(TEXTS(HELP_PAIR_TEXTS));
    present();
    fadeIn();
    awaitKey(COL_X10X, ROW_X10X);
}

void endScore() {
    fadeOut();
    wipeAndDraw(TEXTS(END_SCORE_TEXTS));
    // "YOUR SCORE IS:" fills cells 0 to 13, so x = 75 (cell 15) leaves one blank before the
    // number.
    putNum(75, 6, ball1.score, 8, COLOUR_GREY);
    present();
    fadeIn();
    awaitKey(COL_ESC, ROW_ESC);
    fadeOut();
}

void endVersus() {
    fadeOut();
    wipeAndDraw(TEXTS(END_VERSUS_TEXTS));
    // loser counts from 0: 0 prints as 1, and 1 as 2.
    putNum(35, 0, uint32_t(loser) + 1, 1, COLOUR_GREY);
    present();
    fadeIn();
    awaitKey(COL_ESC, ROW_ESC);
    fadeOut();
}

uint8_t playLoop(uint8_t balls) {
    for (;;) {
        updateFrame(balls);
        drawFrame(balls);
        // The count is widened with its sign.
        spin(uint32_t(int32_t(frameDelay)));
        // Reloading after the wait limits a step's increase to one frame: 500 added to a base of
        // 500 gives one wait of 1000, then 500 again.
        frameDelay = baseDelay;
        // Tested after drawing, so the frame in which the ball is lost is still shown.
        if (lostBall(balls)) return loser;
    }
}

void updateFrame(uint8_t balls) {
    if (balls == 2) {
        ball1.state = BALL_NORMAL;
        ball2.state = BALL_NORMAL;
        // Positions are remembered once per frame, before any step, so the trail is spaced by
        // frames even when a frame runs two steps.
        rememberPos(&ball1);
        rememberPos(&ball2);
        bool left1 = keyDown(COL_ZERO, ROW_ZERO);
        bool right1 = keyDown(COL_POINT, ROW_POINT);
        bool left2 = keyDown(COL_MINUS, ROW_MINUS);
        bool right2 = keyDown(COL_EXE, ROW_EXE);
        stepsPair(&bonus, &ball1, left1, right1, &ball2, left2, right2);
    } else {
        ball1.state = BALL_NORMAL;
        rememberPos(&ball1);
        bool left = keyDown(COL_F1, ROW_F1);
        bool right = keyDown(COL_F6, ROW_F6);
        stepsSolo(&ball1, &bonus, left, right);
    }
    // Both balls may touch the bonus; ball1 looks first.
    if (bonus.timer > 0) takeBonus(&ball1, &bonus);
    // The timer is read again because ball1's turn may have changed it.
    if (balls == 2 && bonus.timer > 0) takeBonus(&ball2, &bonus);
}

void drawFrame(uint8_t balls) {
    wipePage(backPage);
    drawRows();
    drawPlacement(&ball1.curPos);
    drawPlacement(&ball1.prevPos);
    drawPlacement(&ball1.olderPos);
    putNum(0, 0, ball1.score, 6, COLOUR_BLACK);
    if (balls == 2) {
        drawPlacement(&ball2.curPos);
        drawPlacement(&ball2.prevPos);
        drawPlacement(&ball2.olderPos);
        // Six characters of 5 pixels from x = 98 end exactly at the right edge, 128.
        putNum(98, 0, ball2.score, 6, COLOUR_BLACK);
    }
    if (bonus.timer > 0) drawPlacement(&bonus.placement);
    present();
}

// The rows rise before the ball moves. The state is read after the first move, so a ball made fast
// by that move gets its second one in the same step.
void stepsSolo(Ball* ball, Bonus* b, bool left, bool right) {
    for (uint8_t i = 0; i < stepsPerFrame; i++) {
        scrollStep(b);
        stepSolo(ball, left, right);
        if (ball->state == BALL_FAST) stepSolo(ball, left, right);
    }
}

// The rows rise once for both balls. ballA finishes its one or two moves first, so ballB steps
// against ballA's new position.
void stepsPair(Bonus* b, Ball* ballA, bool leftA, bool rightA, Ball* ballB, bool leftB, bool rightB) {
    for (uint8_t i = 0; i < stepsPerFrame; i++) {
        scrollStep(b);
        stepPair(ballA, ballB, leftA, rightA);
        if (ballA->state == BALL_FAST) stepPair(ballA, ballB, leftA, rightA);
        stepPair(ballB, ballA, leftB, rightB);
        if (ballB->state == BALL_FAST) stepPair(ballB, ballA, leftB, rightB);
    }
}

void scrollStep(Bonus* b) {
    riseRows();
    // True once in 16 steps. The top row then lies at y = -8, wholly off screen, so its cells can
    // change unseen; 8 steps later rowHead advances and the row re-enters at the bottom, at y =
    // 64.
    if (rowScroll == 8) {
        // The bonus draws its random numbers before the refill does.
        if (b->timer == 0) spawnBonus(b);
        refillRow(rowHead);
    }
    // A refill uses the gapExtra of the step before; "HOLE" sets it again.
    gapExtra = 0;
    // Must follow the refill and the reset: clearing gapExtra any later would wipe out what this
    // call sets for the next step's refill.
    updateBonus(b);
}
