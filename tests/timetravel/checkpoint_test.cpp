// Checkpoints are taken and used: a run of a minute of virtual time holds
// checkpoints, and an undo or redo near its end is rebuilt from one of them,
// not by a replay from power-on, with the straight run's result all the
// same. The programs run in this process, so the run's own counts can be read.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calc/front/headless.h"
#include "calc/front/snapshot.h"
#include "calc/memory.h"
#include "tests/support/run.h"
#include "tests/timetravel/programs.h"

namespace {

struct Case {
    const char* name;
    const char* program;
    void (*main)();
    uint32_t clock;
    std::string travel;    // ends in undo or redo steps, a wait and `screen SCREEN`
    std::string straight;  // the same timeline without them
    size_t rebuilds;       // the undos and redos of `travel`
};

// SCREEN in a script stands for the screen file of the run.
std::string with_screen(std::string script, const std::string& path) {
    const std::string mark = "SCREEN";
    for (size_t at = script.find(mark); at != std::string::npos; at = script.find(mark, at + path.size()))
        script.replace(at, mark.size(), path);
    return script;
}

struct Outcome {
    calc::RunOutcome run;
    std::string screen;
    std::vector<uint8_t> memory;  // after the switch-off
};

Outcome run_in_process(const Case& c, const std::string& script, const std::string& screen) {
    // Each run starts from the programs' statics as loaded, as a new process would.
    calc::reset_program_state();
    calc::HeadlessRun run{with_screen(script, screen), c.name, "", c.clock, c.program};
    void (*main)() = c.main;
    Outcome o;
    o.run = calc::run_headless(run, [main] { main(); });
    o.memory.assign(calc::mem, calc::mem + calc::MEM_SIZE);
    o.screen = testsupport::read_file(screen);
    return o;
}

std::vector<Case> cases() {
    // About a minute of strokes, one every three seconds.
    std::string strokes = "sync\n";
    const char* arrows[] = {"RIGHT", "DOWN", "LEFT", "UP"};
    for (int i = 0; i < 20; i++)
        strokes += std::string("down SHIFT\nhold ") + std::to_string(3 + i % 5) + " " + arrows[i % 4] +
                   "\nup SHIFT\nwait 3s\n";
    const std::string last = "down SHIFT\nhold 6 RIGHT DOWN\nup SHIFT\nwait 1500ms\n";
    // About a minute of one-player games, each lost and left with ESC; then
    // a two-player game with both balls steered.
    std::string games;
    for (int i = 0; i < 12; i++)
        games += std::string("down F1\ntap DOWN\nup F1\ndown ") + (i % 2 ? "F1" : "F6") +
                 "\nwait 300ms\nup " + (i % 2 ? "F1" : "F6") + "\nwait 2s\ntap ESC\n";
    games += "down F2\ntap X10X\nup F2\nwait 200ms\ndown 0\nwait 150ms\nup 0\n";
    const std::string steer = "down EXE\nwait 150ms\nup EXE\n";
    const std::string end = "wait 200ms\nscreen SCREEN\n";
    return {
        {"the editor's last stroke undone", "vellumix", timetravel::editor_main(), 9, strokes + last + "undo\n" + end,
         strokes + end, 1},
        {"the editor's last stroke undone and redone", "vellumix", timetravel::editor_main(), 9,
         strokes + last + "undo\nwait 700ms\nredo\n" + end, strokes + last + end, 2},
        {"the game's last move undone", "tumblorb2", timetravel::game_main(), 1700000000,
         games + steer + "undo\n" + end, games + end, 1},
    };
}

TEST(TimeTravelCheckpoints, AnUndoAMinuteInIsRebuiltFromACheckpoint) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::string dir = testsupport::temp_dir() + "/";
        Outcome travel = run_in_process(c, c.travel, dir + "travel.txt");
        ASSERT_EQ(travel.run.status, 0) << travel.run.message;
        Outcome straight = run_in_process(c, c.straight, dir + "straight.txt");
        ASSERT_EQ(straight.run.status, 0) << straight.run.message;

        EXPECT_GE(travel.run.checkpoints, 1u);
        EXPECT_EQ(travel.run.rebuilds_from_checkpoint, c.rebuilds);
        EXPECT_EQ(travel.run.rebuilds_from_power_on, 0u);
        // A straight run keeps no timeline at all.
        EXPECT_EQ(straight.run.checkpoints, 0u);
        EXPECT_EQ(straight.run.rebuilds_from_checkpoint + straight.run.rebuilds_from_power_on, 0u);

        EXPECT_EQ(travel.screen, straight.screen);
        size_t differ = 0, first = 0;
        for (size_t i = calc::MEM_SIZE; i-- > 0;) {
            if (travel.memory[i] == straight.memory[i]) continue;
            differ++;
            first = i;
        }
        EXPECT_EQ(differ, 0u) << "the memory differs in " << differ << " bytes, the first at " << first;
    }
}

}  // namespace
