// tumblorb2: a falling-ball arcade game, run over the calculator layer.
#include "calc/program.h"
#include "game/flow.h"

int main(int argc, char** argv) {
    return calc::boot(argc, argv,
                      {"tumblorb2", "a falling-ball arcade game for one or two players", false, &tumblorb2::main});
}
