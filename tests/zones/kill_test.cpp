// A process that changes the zone storage through the layer, saving after
// every step, is killed with SIGKILL at random moments, many times over the
// same image. Every image left on disk must pass the check and be exactly the
// memory that the process had reached at one of its steps: the last one it
// reported, or the one it was saving.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "calc/storage.h"
#include "tests/support/run.h"
#include "tests/zones/fixture.h"
#include "tests/zones/worker/steps.h"

extern char** environ;

namespace {

constexpr uint32_t STEPS = 25;

uint64_t digest(const uint8_t* m) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t i = 0; i < calc::MEM_SIZE; i++) h = (h ^ m[i]) * 1099511628211ull;
    return h;
}

// The memory after each step, replayed in this process from the image on disk.
std::vector<uint64_t> replay(const std::string& path, uint32_t seed) {
    if (std::filesystem::exists(path)) {
        auto bytes = testsupport::read_bytes(path);
        std::memcpy(calc::mem, bytes.data(), calc::MEM_SIZE);
    } else {
        calc::clear_memory();
        calc::format_blank_storage(calc::mem);
    }
    mem_zone_base = 0;
    std::vector<uint64_t> states{digest(calc::mem)};
    for (uint32_t n = 1; n <= STEPS; n++) {
        worker::step(seed, n);
        states.push_back(digest(calc::mem));
    }
    return states;
}

struct Outcome {
    int last_step = 0;  // the last step the worker reported saved
    bool finished = false;
};

// Run the worker, killing it after delay (or letting it finish when negative).
Outcome run_worker(const std::string& path, uint32_t seed, std::chrono::microseconds delay) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string seed_s = std::to_string(seed), steps_s = std::to_string(STEPS);
    std::vector<char*> argv{const_cast<char*>(ZONE_WORKER_BIN), const_cast<char*>(path.c_str()),
                            seed_s.data(), steps_s.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, ZONE_WORKER_BIN, &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start the worker");
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (delay.count() >= 0) {
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    Outcome o;
    o.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    size_t line_start = 0;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\n') {
            o.last_step = std::stoi(text.substr(line_start, i - line_start));
            line_start = i + 1;
        }
    return o;
}

TEST(KillTest, EveryImageLeftOnDiskIsOneTheWorkerReached) {
    std::string dir = testsupport::temp_dir();
    std::string path = dir + "/memory.img";

    // One run to the end shows how long a run lasts; the kills fall inside it.
    auto states = replay(path, 1);
    auto t0 = std::chrono::steady_clock::now();
    Outcome full = run_worker(path, 1, std::chrono::microseconds(-1));
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_TRUE(full.finished);
    ASSERT_EQ(full.last_step, int(STEPS));
    ASSERT_EQ(digest(testsupport::read_bytes(path).data()), states[STEPS]);

    std::mt19937 rng(99);
    int interrupted = 0;
    for (uint32_t run = 2; run <= 41; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        states = replay(path, run);
        auto delay = std::chrono::microseconds(rng() % uint32_t(span.count() + 1));
        Outcome o = run_worker(path, run, delay);
        if (!o.finished) interrupted++;
        auto image = testsupport::read_bytes(path);
        ASSERT_EQ(image.size(), calc::MEM_SIZE);
        ASSERT_EQ(calc::check_storage(image.data()), "");
        uint64_t d = digest(image.data());
        bool reached = d == states[size_t(o.last_step)] ||
                       (o.last_step < int(STEPS) && d == states[size_t(o.last_step) + 1]);
        ASSERT_TRUE(reached) << "killed after step " << o.last_step << " reported";
    }
    EXPECT_GT(interrupted, 0);
}

}  // namespace
