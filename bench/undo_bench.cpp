// Undo after a long session, on the path users run: the real programs,
// headless, under a session script made with realistic key rates. Each
// iteration runs the session twice, both keeping the run's timeline: once
// ending in a key press and then UNDOS undos, each followed by a redo, once
// ending in the key press and a redo with nothing to redo. The time counted
// is the difference over the 2 x UNDOS rebuilds: one rebuild of the state
// before that key press (from the latest checkpoint, or from power-on), which
// is what an undo costs in the window too. The plain run's own time is a
// counter beside it.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path work_dir() {
    static fs::path d = [] {
        fs::path p = fs::temp_directory_path() / ("undo-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return d;
}

// Seconds that bin takes to run the script (the run must succeed).
double run_seconds(const char* bin, const std::string& script, const std::vector<std::string>& more) {
    fs::path s = work_dir() / "session.keys", img = work_dir() / "bench.img";
    std::ofstream(s) << script;
    fs::remove(img);
    std::vector<std::string> args = {bin, "--headless", "--script", s.string(), "--clock", "1700000000"};
    args.insert(args.end(), more.begin(), more.end());
    for (std::string& a : args)
        if (a == "IMG") a = img.string();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto t0 = Clock::now();
    pid_t pid;
    if (posix_spawn(&pid, bin, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    auto t1 = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

// An hour in the editor: strokes (SHIFT and an arrow held 0.1 to 0.8 s),
// cursor moves, menu pages, with 0.3 to 2 s between them.
std::string editor_hour() {
    std::mt19937 r(7);
    const char* arrows[] = {"RIGHT", "LEFT", "UP", "DOWN"};
    std::string s;
    double t = 0;
    while (t < 3600) {
        int kind = int(r() % 10);
        const char* a = arrows[r() % 4];
        int held = 100 + int(r() % 700);
        if (kind < 7) {
            s += "down SHIFT\nwait 50ms\ndown " + std::string(a) + "\nwait " + std::to_string(held) + "ms\nup " + a +
                 "\nup SHIFT\n";
        } else if (kind < 9) {
            s += "down " + std::string(a) + "\nwait " + std::to_string(held / 2) + "ms\nup " + a + "\n";
        } else {
            s += "tap F6\nwait 300ms\ntap F6\n";
        }
        int gap = 300 + int(r() % 1700);
        s += "wait " + std::to_string(gap) + "ms\n";
        t += (held + gap + 350) / 1000.0;
    }
    return s;
}

// Ten minutes of the game, one player: each game steered left and right
// (0.15 to 0.9 s a key, 0.1 to 0.6 s between), ESC as soon as it is lost, and
// the next game chosen on the title menu at once.
std::string game_ten_minutes() {
    std::mt19937 r(11);
    std::string s;
    double t = 0;
    while (t < 600) {
        s += "tap F1\ntap DOWN\n";
        for (int i = 0; i < 12; i++) {
            const char* k = r() % 2 ? "F1" : "F6";
            int held = 150 + int(r() % 750), gap = 100 + int(r() % 500);
            s += "down " + std::string(k) + "\nwait " + std::to_string(held) + "ms\nup " + k + "\nwait " +
                 std::to_string(gap) + "ms\n";
            t += (held + gap) / 1000.0;
        }
        s += "tap ESC\nwait 500ms\n";
        t += 1.5;
    }
    return s;
}

void undo_after(benchmark::State& state, const char* bin, const std::string& session, const std::string& key,
                const std::vector<std::string>& more) {
    constexpr int UNDOS = 10;
    std::string plain = session + key + "redo\n", undone = session + key;
    for (int i = 0; i < UNDOS; i++) undone += "undo\nredo\n";
    double plain_s = 0;
    for (auto _ : state) {
        double a = run_seconds(bin, undone, more), b = run_seconds(bin, plain, more);
        if (a < 0 || b < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        plain_s = b;
        state.SetIterationTime(a > b ? (a - b) / (2 * UNDOS) : 0);
    }
    state.counters["plain_run_ms"] = plain_s * 1000;
}

void BM_undo_editor_after_1_hour(benchmark::State& state) {
    static const std::string s = editor_hour();
    undo_after(state, VELLUMIX_BIN, s, "down RIGHT\nwait 100ms\nup RIGHT\n", {"--memory", "IMG"});
}
BENCHMARK(BM_undo_editor_after_1_hour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_undo_game_after_10_minutes(benchmark::State& state) {
    static const std::string s = game_ten_minutes();
    undo_after(state, TUMBLORB2_BIN, s, "tap F1\nwait 2s\ndown F6\nwait 300ms\nup F6\n", {});
}
BENCHMARK(BM_undo_game_after_10_minutes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
