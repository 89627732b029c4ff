// Virtual seconds of the game per real second, headless: in play (one ball
// and two), and on the screens that poll one key at a time (the title menu,
// and the key-help and end screens, which wait in awaitKey).
#include <benchmark/benchmark.h>

#include "bench/virtual_rate.h"
#include "game/display.h"
#include "game/flow.h"
#include "game/keys.h"

namespace {

using benchrate::measure;
constexpr calc::ns_t S = calc::NS_PER_S;

// No key is held: the ball falls where the gaps let it until a platform
// pushes it against the top, and the next game starts at once.
void BM_game_play_one_ball(benchmark::State& state) {
    measure(state, 0, 60 * S, openScreen, [] {
        setupSolo();
        playLoop(1);
    });
}
BENCHMARK(BM_game_play_one_ball)->Unit(benchmark::kMillisecond);

void BM_game_play_two_balls(benchmark::State& state) {
    measure(state, 0, 60 * S, openScreen, [] {
        setupPair();
        playLoop(2);
    });
}
BENCHMARK(BM_game_play_two_balls)->Unit(benchmark::kMillisecond);

// The title menu tests F1, F2, F3, F4 and F6 in turn; measured after its
// fade-in.
void BM_game_title_menu(benchmark::State& state) {
    measure(state, S, 30 * S, openScreen, [] { titleMenu(); });
}
BENCHMARK(BM_game_title_menu)->Unit(benchmark::kMillisecond);

// The key-help and end screens wait in awaitKey for one key.
void BM_game_await_key(benchmark::State& state) {
    measure(state, 0, 30 * S, openScreen, [] { awaitKey(COL_ESC, ROW_ESC); });
}
BENCHMARK(BM_game_await_key)->Unit(benchmark::kMillisecond);

}  // namespace
