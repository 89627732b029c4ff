// The state of the layer's devices (the clock, the drivers' table, the
// display, the keys, the console, the storage watch) lies in one section of
// the program, so that the timeline can copy it whole at a checkpoint and put
// it back later. The memory itself is copied on its own.
#pragma once
#include <cstddef>

#define CALC_STATE __attribute__((section("calc_state")))

extern "C" char __start_calc_state[];
extern "C" char __stop_calc_state[];

namespace calc {
inline char* layer_state() { return __start_calc_state; }
inline size_t layer_state_size() { return size_t(__stop_calc_state - __start_calc_state); }
}  // namespace calc
