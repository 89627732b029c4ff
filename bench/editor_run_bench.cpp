// Virtual seconds of the editor per real second, headless: its main loop idle
// and painting, and the screens that poll the keys (the file browser, the
// YES/NO question, and HELP, INFO and the messages, which wait for EXE). Each
// is measured bare (under a stopwatch alone) and, as *_script, through a key
// script with the drivers of `vellumix --headless --script`, beside a bare run
// in the same iteration.
#include <benchmark/benchmark.h>

#include "bench/virtual_rate.h"
#include "calc/keyboard.h"
#include "editor/browser.h"
#include "editor/editor.h"
#include "editor/gfx/keys.h"

namespace {

using benchrate::measure;
using benchrate::measure_scripted;
constexpr calc::ns_t S = calc::NS_PER_S;

void nothing() {}

// SHIFT and an arrow held: the cursor paints its way to the edge and goes on
// stamping there.
void hold_shift_and_right() {
    calc::key_set(calc::SRC_SCRIPT, calc::KEY_POS_SHIFT, true);
    calc::key_set(calc::SRC_SCRIPT, calc::KEY_POS_RIGHT, true);
}

void browser() { choose_file(0, f_menu[1]); }
void yes_no_question() { yes_no(); }
void wait_for_exe() { waitkey_b(KEY_EXE); }

void BM_editor_idle(benchmark::State& state) { measure(state, 0, 60 * S, nothing, vellumix::main); }
BENCHMARK(BM_editor_idle)->Unit(benchmark::kMillisecond);

void BM_editor_painting(benchmark::State& state) {
    measure(state, 0, 60 * S, hold_shift_and_right, vellumix::main);
}
BENCHMARK(BM_editor_painting)->Unit(benchmark::kMillisecond);

void BM_editor_browser(benchmark::State& state) { measure(state, S, 30 * S, nothing, browser); }
BENCHMARK(BM_editor_browser)->Unit(benchmark::kMillisecond);

void BM_editor_yes_no(benchmark::State& state) { measure(state, 0, 30 * S, nothing, yes_no_question); }
BENCHMARK(BM_editor_yes_no)->Unit(benchmark::kMillisecond);

void BM_editor_wait_for_exe(benchmark::State& state) { measure(state, 0, 30 * S, nothing, wait_for_exe); }
BENCHMARK(BM_editor_wait_for_exe)->Unit(benchmark::kMillisecond);

void BM_editor_idle_script(benchmark::State& state) { measure_scripted(state, 0, 60 * S, nothing, vellumix::main); }
BENCHMARK(BM_editor_idle_script)->Unit(benchmark::kMillisecond);

void BM_editor_painting_script(benchmark::State& state) {
    measure_scripted(state, 0, 60 * S, hold_shift_and_right, vellumix::main);
}
BENCHMARK(BM_editor_painting_script)->Unit(benchmark::kMillisecond);

void BM_editor_browser_script(benchmark::State& state) { measure_scripted(state, S, 30 * S, nothing, browser); }
BENCHMARK(BM_editor_browser_script)->Unit(benchmark::kMillisecond);

void BM_editor_yes_no_script(benchmark::State& state) { measure_scripted(state, 0, 30 * S, nothing, yes_no_question); }
BENCHMARK(BM_editor_yes_no_script)->Unit(benchmark::kMillisecond);

void BM_editor_wait_for_exe_script(benchmark::State& state) {
    measure_scripted(state, 0, 30 * S, nothing, wait_for_exe);
}
BENCHMARK(BM_editor_wait_for_exe_script)->Unit(benchmark::kMillisecond);

}  // namespace
