// Running a powered-on machine: the program under its drivers, to the end.
#pragma once
#include <functional>

#include "calc/front/headless.h"

namespace calc {

class ScriptDriver;

// Runs program with the attached drivers (script may be null) until it returns
// or the machine is switched off; detaches the drivers and closes the memory
// image (its final save).
RunOutcome run_machine(const std::function<void()>& program, ScriptDriver* script);

}  // namespace calc
