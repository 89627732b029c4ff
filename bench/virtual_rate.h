// How fast the host runs a stretch of a program's virtual time: virtual
// seconds per real second, over a span of virtual time that a stopwatch driver
// cuts out of a run.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/front/run.h"
#include "calc/front/signals.h"
#include "calc/machine.h"
#include "calc/script.h"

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

// One bare run: a blank power-on, setup(), then body() (called again
// whenever it returns) under a stopwatch alone. Returns the real seconds of
// the span.
inline double run_bare(calc::ns_t lead, calc::ns_t span, const std::function<void()>& setup,
                       const std::function<void()>& body) {
    calc::power_on_blank();
    setup();
    Stopwatch watch(lead, span);
    calc::attach(&watch);
    try {
        for (;;) body();
    } catch (const calc::PowerOff&) {
    }
    calc::detach_all();
    return watch.real_s;
}

// The key script of a scripted run, as a user writes one to look at a
// screen: wait for it, sync with its first key read, then wait on past the
// span (the stopwatch switches the machine off first).
inline std::vector<calc::Step> span_script(calc::ns_t lead, calc::ns_t span) {
    std::string text = "wait " + std::to_string(lead) + "ns\nsync\nwait " + std::to_string(span + calc::NS_PER_S) +
                       "ns\nsync\n";
    std::vector<calc::Step> steps;
    calc::parse_script(text, "bench", steps);
    return steps;
}

// The same run as `PROGRAM --headless --script FILE` makes it: a blank
// memory, the key script's driver and the switch-off signals' driver attached
// as the start-up attaches them, and the program run under them to the
// switch-off; the stopwatch, attached last, asks for nothing but its two
// deadlines. Returns the real seconds of the span.
inline double run_scripted(calc::ns_t lead, calc::ns_t span, const std::function<void()>& setup,
                           const std::function<void()>& body) {
    calc::power_on_blank();
    calc::ScriptDriver script(span_script(lead, span), "bench");
    calc::attach(&script);
    calc::attach(calc::signal_driver());
    Stopwatch watch(lead, span);
    calc::attach(&watch);
    calc::RunOutcome out = calc::run_machine(
        [&] {
            setup();
            for (;;) body();
        },
        &script);
    if (out.status != 0 || watch.real_s == 0) throw std::runtime_error("the scripted run failed: " + out.message);
    return watch.real_s;
}

// Every iteration: one bare run; the counter virtual_s_per_real_s sums up the
// iterations.
inline void measure(benchmark::State& state, calc::ns_t lead, calc::ns_t span, const std::function<void()>& setup,
                    const std::function<void()>& body) {
    double virt = 0, real = 0;
    for (auto _ : state) {
        real += run_bare(lead, span, setup, body);
        virt += double(span) / double(calc::NS_PER_S);
    }
    state.counters["virtual_s_per_real_s"] = real > 0 ? virt / real : 0;
}

// Every iteration: one run through a key script and one bare run, the one
// first and then the other first in turn, so that both meet the same load of
// the host. Counters: the scripted run's virtual_s_per_real_s, the bare run's
// bare_virtual_s_per_real_s, and script_vs_bare, how many times longer the
// scripted run took.
inline void measure_scripted(benchmark::State& state, calc::ns_t lead, calc::ns_t span,
                             const std::function<void()>& setup, const std::function<void()>& body) {
    double virt = 0, scripted = 0, bare = 0;
    bool bare_first = false;
    for (auto _ : state) {
        if (bare_first) bare += run_bare(lead, span, setup, body);
        scripted += run_scripted(lead, span, setup, body);
        if (!bare_first) bare += run_bare(lead, span, setup, body);
        bare_first = !bare_first;
        virt += double(span) / double(calc::NS_PER_S);
    }
    state.counters["virtual_s_per_real_s"] = scripted > 0 ? virt / scripted : 0;
    state.counters["bare_virtual_s_per_real_s"] = bare > 0 ? virt / bare : 0;
    state.counters["script_vs_bare"] = bare > 0 ? scripted / bare : 0;
}

}  // namespace benchrate
