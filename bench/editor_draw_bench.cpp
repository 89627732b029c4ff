// Drawing primitives against a plain memset (or memcpy) of the same bytes,
// and the editor run headless for a minute of its virtual time.
//
// The *_vs_memset benchmarks time both sides in the same run and report
// "ratio": the primitive's time over the memset's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/memory.h"
#include "editor/editor.h"
#include "editor/gfx/draw.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t PLANE1 = 0x1A200;
constexpr uint32_t PLANE2 = 0x1AA00;
constexpr int REPEAT = 256;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times REPEAT calls of prim, then REPEAT calls of base, in every iteration,
// and reports the ratio of their times.
template <class Prim, class Base>
void time_against(benchmark::State& state, Prim prim, Base base) {
    double prim_s = 0, base_s = 0;
    for (auto _ : state) {
        auto a = Clock::now();
        for (int i = 0; i < REPEAT; ++i) prim(i);
        benchmark::ClobberMemory();
        auto b = Clock::now();
        for (int i = 0; i < REPEAT; ++i) {
            base(i);
            benchmark::ClobberMemory();
        }
        auto c = Clock::now();
        prim_s += seconds(b - a);
        base_s += seconds(c - b);
    }
    state.counters["ratio"] = base_s > 0 ? prim_s / base_s : 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * REPEAT);
}

void BM_hLine_row_vs_memset(benchmark::State& state) {
    calc::power_on_blank();
    time_against(
        state, [](int i) { hLine(0, int16_t(i & 63), 127, COLOUR_BLACK); },
        [](int i) {
            // The same 16 bytes of the row in both planes.
            uint32_t off = uint32_t(1008 - 16 * (i & 63));
            std::memset(calc::mem + PLANE1 + off, 0xFF, 16);
            std::memset(calc::mem + PLANE2 + off, 0xFF, 16);
        });
}
BENCHMARK(BM_hLine_row_vs_memset);

// The same against memset as a call of the C library: above, the compiler
// turns each 16-byte memset into one store.
void* (*volatile memset_call)(void*, int, size_t) = std::memset;

void BM_hLine_row_vs_memset_call(benchmark::State& state) {
    calc::power_on_blank();
    time_against(
        state, [](int i) { hLine(0, int16_t(i & 63), 127, COLOUR_BLACK); },
        [](int i) {
            uint32_t off = uint32_t(1008 - 16 * (i & 63));
            memset_call(calc::mem + PLANE1 + off, 0xFF, 16);
            memset_call(calc::mem + PLANE2 + off, 0xFF, 16);
        });
}
BENCHMARK(BM_hLine_row_vs_memset_call);

void BM_ClearPage_vs_memset(benchmark::State& state) {
    calc::power_on_blank();
    time_against(
        state, [](int i) { ClearPage(int16_t(i % 3)); },
        [](int i) { std::memset(calc::mem + PLANE1 + 1024 * (i % 3), 0, 1024); });
}
BENCHMARK(BM_ClearPage_vs_memset);

void BM_CopyPage_vs_memcpy(benchmark::State& state) {
    calc::power_on_blank();
    time_against(
        state, [](int i) { CopyPage(uint16_t(SEG4 + 0x40 * (i & 1)), uint16_t(SEG1 + 0x80 * (i & 1))); },
        [](int i) { std::memcpy(calc::mem + PLANE1 + 0xC00 + 1024 * (i & 1), calc::mem + PLANE1 + 2048 * (i & 1), 1024); });
}
BENCHMARK(BM_CopyPage_vs_memcpy);

// A minute of the editor's virtual time: painting with SHIFT while the cursor
// runs about, and a few commands.
void BM_editor_headless_60s(benchmark::State& state) {
    calc::HeadlessRun run;
    run.script =
        "down SHIFT RIGHT DOWN\nwait 10s\nup all\n"
        "tap F1\ntap F4\ntap F6\n"
        "down SHIFT LEFT\nwait 20s\nup all\n"
        "tap F3\ndown SHIFT UP\nwait 30s\n";
    double real = 0, virt = 0;
    for (auto _ : state) {
        auto a = Clock::now();
        calc::RunOutcome out = calc::run_headless(run, &vellumix::main);
        real += seconds(Clock::now() - a);
        virt += double(calc::now()) / double(calc::NS_PER_S);
        if (out.status != 0) state.SkipWithError(out.message.c_str());
    }
    state.counters["virtual_s"] = virt / double(state.iterations());
    state.counters["virtual_s_per_real_s"] = real > 0 ? virt / real : 0;
}
BENCHMARK(BM_editor_headless_60s)->Unit(benchmark::kMillisecond);

}  // namespace
