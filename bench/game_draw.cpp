// Host cost of drawing one game frame through the layer, against the same
// amount of plain byte work on a host buffer.
#include <benchmark/benchmark.h>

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

void BM_Frame(benchmark::State& state) {
    fullPlayfield();
    const Placement trail[3] = {{56, 20, &BALL}, {57, 19, &BALL}, {58, 18, &BALL}};
    for (auto _ : state) {
        wipePage(backPage);
        drawRows();
        for (const Placement& p : trail) drawPlacement(&p);
        putNum(0, 0, 123456, 6, COLOUR_BLACK);
        present();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Frame);

// The same bytes wiped, OR-ed (two per image row) and copied in a plain array.
void BM_PlainFrame(benchmark::State& state) {
    fullPlayfield();
    const int imageRows = (filledCells() + 3 + 6) * 2 * 8;
    static uint8_t back[4096], screen[4096];
    for (auto _ : state) {
        std::memset(back, 0, sizeof back);
        for (int r = 0; r < imageRows; ++r) {
            int at = (r * 37) & 2047;
            back[at] = uint8_t(back[at] | 0x3C);
            back[at + 1] = uint8_t(back[at + 1] | 0xC0);
        }
        std::memcpy(screen, back, sizeof back);
        benchmark::DoNotOptimize(screen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainFrame);

}  // namespace
