/*
 * Returns the game's entry point as a pointer for callers to run.
 */
#include "game/flow.h"
#include "tests/timetravel/programs.h"

timetravel::ProgramMain timetravel::game_main() { return &tumblorb2::main; }
