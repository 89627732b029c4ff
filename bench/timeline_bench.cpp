// Time travel on the path users run: the real programs, in this process,
// headless under key scripts with realistic key rates, keeping the run's
// timeline as the window does.
//
//   BM_undo_*: a long session, a key press, then undos and redos at its end.
//     slowest_move_ms: the slowest move (the first undo included), from its
//     being asked to the hand-over; timeline_MiB: the most the timeline held
//     (checkpoints, log); plain_run_s: the whole run's real time.
//   BM_snapshot_and_restore: one raw take_snapshot and put_snapshot in a
//     two-player game, beside a plain copy of the 1 MiB memory (ratio).
//   BM_rerun_8_frames: from a snapshot in a two-player game, the game run on
//     for 8 frames and put back, again and again: what a rollback of 8
//     frames costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/front/snapshot.h"
#include "calc/front/run.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "calc/script.h"

// The two programs' entries (their headers do not go together in one file).
namespace vellumix {
void main();
}
namespace tumblorb2 {
void main();
}

namespace {

using Clock = std::chrono::steady_clock;

// Two players together: F2 held a moment (the title menu reads one key at a
// time), the help screen's X10X pressed and let go.
const std::string START2 = "down F2\nwait 100ms\nup F2\nwait 1500ms\ndown X10X\nwait 100ms\nup X10X\nwait 500ms\n";

// The editor for `hours`: a stroke about every 9 s (SHIFT with an arrow held
// 0.1 to 0.8 s), now and then a cursor move or a menu page.
std::string editor_session(double hours) {
    std::mt19937 r(7);
    const char* arrows[] = {"RIGHT", "LEFT", "UP", "DOWN"};
    std::string s = "sync\n";
    double t = 0;
    while (t < hours * 3600) {
        int kind = int(r() % 10);
        const char* a = arrows[r() % 4];
        int held = 100 + int(r() % 700);
        if (kind < 7)
            s += "down SHIFT\nwait 50ms\ndown " + std::string(a) + "\nwait " + std::to_string(held) + "ms\nup " + a +
                 "\nup SHIFT\n";
        else if (kind < 9)
            s += "down " + std::string(a) + "\nwait " + std::to_string(held / 2) + "ms\nup " + a + "\n";
        else
            s += "tap F6\nwait 300ms\ntap F6\n";
        int gap = 4000 + int(r() % 10000);
        s += "wait " + std::to_string(gap) + "ms\n";
        t += (held + gap + 400) / 1000.0;
    }
    return s;
}

// The game for `minutes` of two-player play (F2, together): both players
// steer (0 and POINT, MINUS and EXE), ESC held for the title menu again.
std::string game_session(double minutes) {
    std::mt19937 r(11);
    const char* keys[] = {"0", "POINT", "MINUS", "EXE"};
    std::string s;
    double t = 0;
    while (t < minutes * 60) {
        s += START2;
        for (int i = 0; i < 16; i++) {
            const char* k = keys[r() % 4];
            int held = 150 + int(r() % 750), gap = 100 + int(r() % 500);
            s += "down " + std::string(k) + "\nwait " + std::to_string(held) + "ms\nup " + k + "\nwait " +
                 std::to_string(gap) + "ms\n";
            t += (held + gap) / 1000.0;
        }
        // ESC held through the end screen (however long the game still
        // lasts): it goes back to the title menu.
        s += "down ESC\nwait 20s\nup ESC\nwait 500ms\n";
        t += 20.5 + 2.2;
    }
    return s;
}

void undo_after(benchmark::State& state, void (*program)(), const char* name, const std::string& session,
                const std::string& key) {
    std::string script = session + key;
    for (int i = 0; i < 5; i++) script += "undo\nredo\n";
    script += "undo\n";
    for (auto _ : state) {
        calc::HeadlessRun run{script, "session", "", 1700000000, name};
        auto t0 = Clock::now();
        calc::RunOutcome out = calc::run_headless(run, program);
        double run_s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (out.status != 0) {
            state.SkipWithError(out.message.c_str());
            return;
        }
        state.SetIterationTime(double(out.slowest_move_ns) / 1e9);
        state.counters["slowest_move_ms"] = double(out.slowest_move_ns) / 1e6;
        state.counters["timeline_MiB"] = double(out.timeline_bytes) / (1 << 20);
        state.counters["plain_run_s"] = run_s;
        state.counters["from_checkpoint"] = double(out.rebuilds_from_checkpoint);
        state.counters["from_power_on"] = double(out.rebuilds_from_power_on);
        // The same session without its undos keeps no timeline: what the
        // timeline costs the run.
        calc::HeadlessRun bare{session + key, "session", "", 1700000000, ""};
        auto t1 = Clock::now();
        calc::run_headless(bare, program);
        double bare_s = std::chrono::duration<double>(Clock::now() - t1).count();
        state.counters["run_vs_no_timeline"] = bare_s > 0 ? run_s / bare_s : 0;
    }
}

void BM_undo_editor_after_1_hour(benchmark::State& state) {
    static const std::string s = editor_session(1);
    undo_after(state, &vellumix::main, "vellumix", s, "down RIGHT\nwait 100ms\nup RIGHT\n");
}
void BM_undo_editor_after_50_hours(benchmark::State& state) {
    static const std::string s = editor_session(50);
    undo_after(state, &vellumix::main, "vellumix", s, "down RIGHT\nwait 100ms\nup RIGHT\n");
}
void BM_undo_game_after_10_minutes(benchmark::State& state) {
    static const std::string s = game_session(10);
    undo_after(state, &tumblorb2::main, "tumblorb2", s, START2 + "wait 2s\ndown 0\nwait 300ms\nup 0\n");
}
void BM_undo_game_after_2_hours(benchmark::State& state) {
    static const std::string s = game_session(120);
    undo_after(state, &tumblorb2::main, "tumblorb2", s, START2 + "wait 2s\ndown 0\nwait 300ms\nup 0\n");
}
BENCHMARK(BM_undo_editor_after_1_hour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_undo_editor_after_50_hours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_undo_game_after_10_minutes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_undo_game_after_2_hours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A driver that, in a two-player game, does `work` in its turn at `at`: the
// program suspended there, as a front end or a peer finds it between frames.
struct InGame : calc::Driver {
    calc::ns_t at;
    std::function<void()> work;
    bool done = false;
    void on_time() override {
        if (done) return;
        done = true;
        work();
        throw calc::PowerOff{};
    }
    int64_t deadline() const override { return done ? INT64_MAX : at; }
    unsigned wants() const override { return 0; }
};

void in_two_player_game(calc::ns_t at, std::function<void()> work) {
    std::vector<calc::Step> steps;
    calc::parse_script(START2 + "down POINT EXE\nwait 60s\n", "bench", steps);
    calc::power_on_blank(1700000000);
    calc::ScriptDriver script(std::move(steps), "bench");
    InGame d;
    d.at = at;
    d.work = std::move(work);
    calc::attach(&script);
    calc::attach(&d);
    calc::run_machine(&tumblorb2::main, &script);
}

void BM_snapshot_and_restore(benchmark::State& state) {
    double snap_s = 0, plain_s = 0;
    int64_t n = 0;
    size_t bytes = 0;
    in_two_player_game(5 * calc::NS_PER_S, [&] {
        calc::Snapshot s;
        std::vector<uint8_t> copy(calc::MEM_SIZE);
        for (auto _ : state) {
            auto t0 = Clock::now();
            calc::take_snapshot(s);
            calc::put_snapshot(s);
            auto t1 = Clock::now();
            std::memcpy(copy.data(), calc::mem, calc::MEM_SIZE);
            benchmark::DoNotOptimize(copy.data());
            auto t2 = Clock::now();
            snap_s += std::chrono::duration<double>(t1 - t0).count();
            plain_s += std::chrono::duration<double>(t2 - t1).count();
            n++;
        }
        bytes = s.bytes();
    });
    state.counters["snapshot_us"] = n ? snap_s / double(n) * 1e6 : 0;
    state.counters["ratio_to_memcpy"] = plain_s > 0 ? snap_s / plain_s : 0;
    state.counters["snapshot_KiB"] = double(bytes) / 1024;
}
BENCHMARK(BM_snapshot_and_restore)->Unit(benchmark::kMicrosecond);

// The game's frame with two balls is about 20 ms of virtual time.
constexpr calc::ns_t FRAME = 20 * calc::NS_PER_MS;

// Runs on for 8 frames from a snapshot, then puts it back: a driver whose
// deadline is 8 frames on, again and again.
struct Rollback : calc::Driver {
    benchmark::State* state = nullptr;
    calc::Snapshot snap;
    calc::ns_t back_at = 0;
    Clock::time_point t0;
    double total = 0;
    int64_t rounds = 0;
    bool started = false;
    void on_time() override {
        if (!started) {
            started = true;
            calc::take_snapshot(snap);
            back_at = calc::now() + 8 * FRAME;
            t0 = Clock::now();
            return;
        }
        calc::put_snapshot(snap);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        rounds++;
        if (!state->KeepRunning()) throw calc::PowerOff{};
        t0 = Clock::now();
    }
    int64_t deadline() const override { return started ? back_at : 5 * calc::NS_PER_S; }
    unsigned wants() const override { return 0; }
};

void BM_rerun_8_frames(benchmark::State& state) {
    std::vector<calc::Step> steps;
    calc::parse_script(START2 + "down POINT EXE\nwait 60s\n", "bench", steps);
    calc::power_on_blank(1700000000);
    calc::ScriptDriver script(std::move(steps), "bench");
    Rollback r;
    r.state = &state;
    calc::attach(&script);
    calc::attach(&r);
    calc::run_machine(&tumblorb2::main, &script);
    state.counters["rollback_8_frames_ms"] = r.rounds ? r.total / double(r.rounds) * 1e3 : 0;
}
BENCHMARK(BM_rerun_8_frames)->Unit(benchmark::kMillisecond);

}  // namespace
