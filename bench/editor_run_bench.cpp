// Virtual seconds of the editor per real second, headless: its main loop idle
// and painting, and the screens that poll the keys (the file browser, the
// YES/NO question, and HELP, INFO and the messages, which wait for EXE).
#include <benchmark/benchmark.h>

#include "bench/virtual_rate.h"
#include "calc/keyboard.h"
#include "editor/browser.h"
#include "editor/editor.h"
#include "editor/gfx/keys.h"

namespace {

using benchrate::measure;
constexpr calc::ns_t S = calc::NS_PER_S;

void nothing() {}

void BM_editor_idle(benchmark::State& state) { measure(state, 0, 60 * S, nothing, vellumix::main); }
BENCHMARK(BM_editor_idle)->Unit(benchmark::kMillisecond);

// SHIFT and an arrow held: the cursor paints its way to the edge and goes on
// stamping there.
void BM_editor_painting(benchmark::State& state) {
    measure(
        state, 0, 60 * S,
        [] {
            calc::key_set(calc::SRC_SCRIPT, calc::KEY_POS_SHIFT, true);
            calc::key_set(calc::SRC_SCRIPT, calc::KEY_POS_RIGHT, true);
        },
        vellumix::main);
}
BENCHMARK(BM_editor_painting)->Unit(benchmark::kMillisecond);

void BM_editor_browser(benchmark::State& state) {
    measure(state, S, 30 * S, nothing, [] { choose_file(0, f_menu[1]); });
}
BENCHMARK(BM_editor_browser)->Unit(benchmark::kMillisecond);

void BM_editor_yes_no(benchmark::State& state) {
    measure(state, 0, 30 * S, nothing, [] { yes_no(); });
}
BENCHMARK(BM_editor_yes_no)->Unit(benchmark::kMillisecond);

void BM_editor_wait_for_exe(benchmark::State& state) {
    measure(state, 0, 30 * S, nothing, [] { waitkey_b(KEY_EXE); });
}
BENCHMARK(BM_editor_wait_for_exe)->Unit(benchmark::kMillisecond);

}  // namespace
