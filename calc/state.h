// Where the state of a run lies, so that a snapshot can copy it whole and put
// it back later (with the 1 MiB memory, copied on its own, and the program's
// stack, calc/fiber.h):
//
//   CALC_STATE           the layer's devices: the clock, the display, the
//                        keys, the console, the storage watch. Only the
//                        machine's own fields, no host pointers or host
//                        bookkeeping (the drivers' table lies elsewhere), so
//                        that the same run holds the same bytes on every
//                        build.
//   CALC_PROGRAM_STATE   every writable static of the programs (editor/ and
//                        game/): the marker goes on each definition, and the
//                        linker gathers them into one section.
#pragma once
#include <cstddef>

#define CALC_STATE __attribute__((section("calc_state")))
#define CALC_PROGRAM_STATE __attribute__((section("program_state")))

extern "C" char __start_calc_state[];
extern "C" char __stop_calc_state[];
extern "C" char __start_program_state[];
extern "C" char __stop_program_state[];

namespace calc {
inline char* layer_state() { return __start_calc_state; }
inline size_t layer_state_size() { return size_t(__stop_calc_state - __start_calc_state); }
inline char* program_state() { return __start_program_state; }
inline size_t program_state_size() { return size_t(__stop_program_state - __start_program_state); }
}  // namespace calc
