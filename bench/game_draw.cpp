// Host cost of drawing one game frame through the layer, against the same
// amount of plain byte work on a host buffer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "calc/front/headless.h"
#include "game/display.h"
#include "game/rows.h"

namespace {

const Sprite8 BALL = {{0x3C, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E, 0x3C},
                      {0x3C, 0x42, 0x81, 0x81, 0x81, 0x81, 0x42, 0x3C}};

void fullPlayfield() {
    calc::power_on_blank();
    clearRows();
    rowHead = 0;
    rowScroll = 5;
    seedRandom(4242);
    for (uint8_t r = 0; r < ROW_RING; ++r) refillRow(r);
}

int filledCells() {
    int n = 0;
    for (uint8_t i = 0; i < ROW_RING; ++i)
        for (uint8_t j = 0; j < ROW_CELLS; ++j) n += rows[i][j];
    return n;
}

// One frame of play: the wipe of the back page, the rows, a ball with its
// trail, a score, and the copy to the screen.
void frame() {
    static const Placement trail[3] = {{56, 20, &BALL}, {57, 19, &BALL}, {58, 18, &BALL}};
    wipePage(backPage);
    drawRows();
    for (const Placement& p : trail) drawPlacement(&p);
    putNum(0, 0, 123456, 6, COLOUR_BLACK);
    present();
}

// The same bytes wiped, OR-ed (two per image row) and copied in a plain array.
struct PlainFrame {
    int imageRows = (filledCells() + 3 + 6) * 2 * 8;
    uint8_t back[4096], screen[4096];
    void operator()() {
        std::memset(back, 0, sizeof back);
        for (int r = 0; r < imageRows; ++r) {
            int at = (r * 37) & 2047;
            back[at] = uint8_t(back[at] | 0x3C);
            back[at + 1] = uint8_t(back[at + 1] | 0xC0);
        }
        std::memcpy(screen, back, sizeof back);
        benchmark::DoNotOptimize(screen);
    }
};

void BM_Frame(benchmark::State& state) {
    fullPlayfield();
    for (auto _ : state) {
        frame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Frame);

void BM_PlainFrame(benchmark::State& state) {
    fullPlayfield();
    static PlainFrame plain;
    for (auto _ : state) {
        plain();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainFrame);

// Both in the same run, 64 of each in every iteration; "ratio" is the game
// frame's time over the plain frame's.
void BM_Frame_vs_plain(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    fullPlayfield();
    static PlainFrame plain;
    double game_s = 0, plain_s = 0;
    for (auto _ : state) {
        auto a = Clock::now();
        for (int i = 0; i < 64; ++i) {
            frame();
            benchmark::ClobberMemory();
        }
        auto b = Clock::now();
        for (int i = 0; i < 64; ++i) {
            plain();
            benchmark::ClobberMemory();
        }
        auto c = Clock::now();
        game_s += std::chrono::duration<double>(b - a).count();
        plain_s += std::chrono::duration<double>(c - b).count();
    }
    state.counters["ratio"] = plain_s > 0 ? game_s / plain_s : 0;
}
BENCHMARK(BM_Frame_vs_plain);

}  // namespace
