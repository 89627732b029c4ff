// Virtual seconds of the game per real second, headless: in play (one ball
// and two), and on the screens that poll one key at a time (the title menu,
// and the key-help and end screens, which wait in awaitKey). Each is measured
// bare (under a stopwatch alone) and, as *_script, through a key script with
// the drivers of `tumblorb2 --headless --script`, beside a bare run in the
// same iteration.
#include <benchmark/benchmark.h>

#include "bench/virtual_rate.h"
#include "game/display.h"
#include "game/flow.h"
#include "game/keys.h"

namespace {

using benchrate::measure;
using benchrate::measure_scripted;
constexpr calc::ns_t S = calc::NS_PER_S;

// No key is held: the ball falls where the gaps let it until a platform
// pushes it against the top, and the next game starts at once.
void play_one_ball() {
    setupSolo();
    playLoop(1);
}

void play_two_balls() {
    setupPair();
    playLoop(2);
}

// The title menu tests F1, F2, F3, F4 and F6 in turn; measured after its
// fade-in.
void title_menu() { titleMenu(); }

// The key-help and end screens wait in awaitKey for one key.
void await_key() { awaitKey(COL_ESC, ROW_ESC); }

void BM_game_play_one_ball(benchmark::State& state) { measure(state, 0, 60 * S, openScreen, play_one_ball); }
BENCHMARK(BM_game_play_one_ball)->Unit(benchmark::kMillisecond);

void BM_game_play_two_balls(benchmark::State& state) { measure(state, 0, 60 * S, openScreen, play_two_balls); }
BENCHMARK(BM_game_play_two_balls)->Unit(benchmark::kMillisecond);

void BM_game_title_menu(benchmark::State& state) { measure(state, S, 30 * S, openScreen, title_menu); }
BENCHMARK(BM_game_title_menu)->Unit(benchmark::kMillisecond);

void BM_game_await_key(benchmark::State& state) { measure(state, 0, 30 * S, openScreen, await_key); }
BENCHMARK(BM_game_await_key)->Unit(benchmark::kMillisecond);

void BM_game_play_one_ball_script(benchmark::State& state) {
    measure_scripted(state, 0, 60 * S, openScreen, play_one_ball);
}
BENCHMARK(BM_game_play_one_ball_script)->Unit(benchmark::kMillisecond);

void BM_game_play_two_balls_script(benchmark::State& state) {
    measure_scripted(state, 0, 60 * S, openScreen, play_two_balls);
}
BENCHMARK(BM_game_play_two_balls_script)->Unit(benchmark::kMillisecond);

void BM_game_title_menu_script(benchmark::State& state) { measure_scripted(state, S, 30 * S, openScreen, title_menu); }
BENCHMARK(BM_game_title_menu_script)->Unit(benchmark::kMillisecond);

void BM_game_await_key_script(benchmark::State& state) { measure_scripted(state, 0, 30 * S, openScreen, await_key); }
BENCHMARK(BM_game_await_key_script)->Unit(benchmark::kMillisecond);

}  // namespace
