// tumblorb2: a falling-ball arcade game, run over the calculator layer.
#include "calc/front/boot.h"
#include "game/ball.h"
#include "game/bonus.h"
#include "game/display.h"
#include "game/flow.h"
#include "game/rows.h"

int main(int argc, char** argv) {
    return calc::boot(argc, argv,
                      {"tumblorb2", "a falling-ball arcade game for one or two players", false, &tumblorb2::main});
}
