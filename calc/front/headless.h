// Running a program (or any routine) headless from a key script, in-process.
// After run_headless returns, calc::mem and the devices hold the final state.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "calc/program.h"

namespace calc {

struct HeadlessRun {
    std::string script;                  // the script's text
    std::string script_name = "script";  // used in messages: "script:LINE: ..."
    std::string memory_path;             // empty: blank memory, nothing saved
    uint32_t clock = 0;                  // calendar clock at power-on
    // For a script with undo, redo or session steps: the program's name
    // (its static state is found by its marker, calc/state.h); without a
    // name those steps fail.
    std::string program;
};

struct RunOutcome {
    int status = 0;       // as the program's exit status (0, 1, 3)
    std::string message;  // the error line, if any
    // A run that kept a timeline: its rebuilds (undo, redo, a resumed
    // session), from a checkpoint and from power-on, and the checkpoints it
    // held at the end.
    size_t rebuilds_from_checkpoint = 0, rebuilds_from_power_on = 0, checkpoints = 0;
    // The host's real time of its slowest move (from being asked to the
    // hand-over), and the most the timeline held.
    int64_t slowest_move_ns = 0;
    size_t timeline_bytes = 0;
};

RunOutcome run_headless(const HeadlessRun& run, const std::function<void()>& program);

// Power on with a blank memory and no drivers: for unit tests that call
// routines directly. Keys can be held with key_set(SRC_SCRIPT, ...).
void power_on_blank(uint32_t clock = 0);

}  // namespace calc
