// Creating a 2084-byte picture file at the start of zone 1 while 500 KiB of
// files lie behind it, against a plain memmove (and memset) of the same bytes
// in the same run. The counter "vs_memmove" is the ratio of the two times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "calc/front/headless.h"
#include "calc/memory.h"
#include "editor/zones/zones.h"

namespace {

constexpr uint32_t BEHIND = 500 * 1024;
constexpr uint16_t PICTURE = 2084;

// A blank memory whose zone 2 holds 500 KiB of files.
void fill_zone_two() {
    calc::power_on_blank();
    mem_zone_base = 0;
    uint32_t left = BEHIND;
    char name[3] = {'F', 'A', 0};
    while (left > 0) {
        uint16_t size = uint16_t(left > 60000 ? 60000 : left);
        if (left - size != 0 && left - size < 14) size = uint16_t(size - 14);
        create_mem_zone(2, name, size, 0);
        left -= size;
        name[1]++;
    }
}

void BM_CreatePictureBeforeHalfAMegabyte(benchmark::State& state) {
    fill_zone_two();
    std::vector<uint8_t> plain(BEHIND + PICTURE, 0x5A);
    double zone_seconds = 0, plain_seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int16_t r = create_mem_zone(1, "PIC", PICTURE, 0);
        auto t1 = std::chrono::steady_clock::now();
        std::memmove(plain.data() + PICTURE, plain.data(), BEHIND);
        std::memset(plain.data(), 0, PICTURE);
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        if (r != 0) {
            state.SkipWithError("create_mem_zone refused the picture");
            break;
        }
        double zs = std::chrono::duration<double>(t1 - t0).count();
        zone_seconds += zs;
        plain_seconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(zs);
        // Untimed: delete it again, so every pass starts alike.
        create_mem_zone(1, "PIC", 0, 3);
    }
    state.counters["vs_memmove"] = plain_seconds > 0 ? zone_seconds / plain_seconds : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * BEHIND);
}
BENCHMARK(BM_CreatePictureBeforeHalfAMegabyte)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PlainMemmoveOfTheSameBytes(benchmark::State& state) {
    std::vector<uint8_t> plain(BEHIND + PICTURE, 0x5A);
    for (auto _ : state) {
        std::memmove(plain.data() + PICTURE, plain.data(), BEHIND);
        std::memset(plain.data(), 0, PICTURE);
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BEHIND);
}
BENCHMARK(BM_PlainMemmoveOfTheSameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
