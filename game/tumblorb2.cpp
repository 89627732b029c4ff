// tumblorb2: a falling-ball arcade game, run over the calculator layer.
#include "calc/front/boot.h"
#include "game/ball.h"
#include "game/bonus.h"
#include "game/display.h"
#include "game/flow.h"
#include "game/rows.h"

namespace {

// Every piece of the game's static state (tests/calc/program_state_test.cpp
// keeps this list whole).
const calc::StateBlock kState[] = {
    {&loser, sizeof loser},
    {&fadeTop, sizeof fadeTop},
    {&savedContrast, sizeof savedContrast},
    {&stepsPerFrame, sizeof stepsPerFrame},
    {&baseDelay, sizeof baseDelay},
    {&frameDelay, sizeof frameDelay},
    {&ball1, sizeof ball1},
    {&ball2, sizeof ball2},
    {&bonus, sizeof bonus},
    {rows, sizeof rows},
    {&rowHead, sizeof rowHead},
    {&rowScroll, sizeof rowScroll},
    {&runMax, sizeof runMax},
    {&gapMax, sizeof gapMax},
    {&gapExtra, sizeof gapExtra},
    {&randState, sizeof randState},
};

}  // namespace

int main(int argc, char** argv) {
    return calc::boot(argc, argv,
                      {"tumblorb2", "a falling-ball arcade game for one or two players", false, &tumblorb2::main,
                       kState});
}
