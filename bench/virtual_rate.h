// How fast the host runs a stretch of a program's virtual time: virtual
// seconds per real second, over a span of virtual time that a stopwatch driver
// cuts out of a run.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/machine.h"

namespace benchrate {

using Clock = std::chrono::steady_clock;

// Starts the real clock `lead` of virtual time after it is attached (so that
// what comes before the stretch to measure, a fade-in say, is left out), and
// switches the machine off `span` later. It asks for no event but its two
// deadlines, so the run goes as it would under a key script that waits.
struct Stopwatch : calc::Driver {
    calc::ns_t start_at, stop_at;
    bool started = false;
    Clock::time_point real_start;
    double real_s = 0;
    Stopwatch(calc::ns_t lead, calc::ns_t span) : start_at(calc::now() + lead), stop_at(start_at + span) {}
    void on_time() override {
        if (!started) {
            started = true;
            real_start = Clock::now();
            return;
        }
        real_s = std::chrono::duration<double>(Clock::now() - real_start).count();
        throw calc::PowerOff{};
    }
    int64_t deadline() const override { return started ? stop_at : start_at; }
    unsigned wants() const override { return 0; }
};

// Every iteration: a blank power-on, setup(), then body() (called again
// whenever it returns) under a stopwatch; the counter virtual_s_per_real_s
// sums up the iterations.
inline void measure(benchmark::State& state, calc::ns_t lead, calc::ns_t span, const std::function<void()>& setup,
                    const std::function<void()>& body) {
    double virt = 0, real = 0;
    for (auto _ : state) {
        calc::power_on_blank();
        setup();
        Stopwatch watch(lead, span);
        calc::attach(&watch);
        try {
            for (;;) body();
        } catch (const calc::PowerOff&) {
        }
        calc::detach_all();
        virt += double(span) / double(calc::NS_PER_S);
        real += watch.real_s;
    }
    state.counters["virtual_s_per_real_s"] = real > 0 ? virt / real : 0;
}

}  // namespace benchrate
