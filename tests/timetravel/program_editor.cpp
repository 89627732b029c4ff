/*
 * Returns the editor's entry point as a pointer, without running it.
 */
#include "editor/editor.h"
#include "tests/timetravel/programs.h"

timetravel::ProgramMain timetravel::editor_main() { return &vellumix::main; }
