// tumblorb2: a falling-ball arcade game, run over the calculator layer.
#include <cstring>

#include "calc/front/boot.h"
#include "game/ball.h"
#include "game/bonus.h"
#include "game/display.h"
#include "game/flow.h"
#include "game/rows.h"

namespace {

// Every piece of the game's static state as it is when the program is loaded
// (tests/calc/program_state_test.cpp keeps this list whole).
void reset_state() {
    loser = 0;
    fadeTop = 16;
    savedContrast = 0;
    stepsPerFrame = 1;
    baseDelay = 0;
    frameDelay = 0;
    ball1 = Ball{};
    ball2 = Ball{};
    bonus = Bonus{};
    std::memset(rows, 0, sizeof rows);
    rowHead = 0;
    rowScroll = 0;
    runMax = 4;
    gapMax = 3;
    gapExtra = 0;
    randState = 0;
}

}  // namespace

int main(int argc, char** argv) {
    return calc::boot(argc, argv,
                      {"tumblorb2", "a falling-ball arcade game for one or two players", false, &tumblorb2::main,
                       &reset_state});
}
