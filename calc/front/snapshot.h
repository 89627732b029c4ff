// A snapshot of a run: everything the program can see or that decides what
// it does next, copied from the host's side while the program's fiber is
// suspended, and put back into the same fiber later to go on from there.
//
//   the 1 MiB memory, the devices' state (calc/state.h's CALC_STATE), the
//   programs' statics (CALC_PROGRAM_STATE) and the suspended fiber's used
//   stack and context (calc/fiber.h).
//
// take and put are raw copies into buffers kept from the last take, cheap
// enough for a front end or a network peer to take one every frame. The
// timeline's own checkpoints (calc/front/timeline.cpp) share unchanged memory
// pages between them instead.
//
// A snapshot belongs to the run (and process) that took it: the stack it
// holds names the addresses of that run's fiber.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/fiber.h"

namespace calc {

struct Snapshot {
    std::vector<uint8_t> memory, devices, program;
    FiberImage fiber;
    size_t bytes() const { return memory.size() + devices.size() + program.size() + fiber.bytes(); }
};

// Host side, the program suspended (or returned).
void take_snapshot(Snapshot& into);
// Puts it all back; the drivers' deadlines and wants are asked again (the
// clock went back with it). The memory image is not written here: a caller
// that goes on from it decides when the image follows.
void put_snapshot(const Snapshot& from);

// The parts one at a time, for the checkpoints.
void take_devices(std::vector<uint8_t>& devices, std::vector<uint8_t>& program);
void put_devices(const std::vector<uint8_t>& devices, const std::vector<uint8_t>& program);

// The programs' statics as the process loaded them (before any program ran),
// and putting them back (a run from power-on).
const std::vector<uint8_t>& program_state_at_load();
void reset_program_state();

}  // namespace calc
