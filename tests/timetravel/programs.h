// The two programs' entry points, for the tests that run them in this
// process (their headers cannot be included together: each names its own
// colours).
#pragma once

namespace timetravel {
using ProgramMain = void (*)();
ProgramMain editor_main();  // vellumix::main
ProgramMain game_main();    // tumblorb2::main
}  // namespace timetravel
