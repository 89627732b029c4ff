// A control for the programs' statics: a static left out of the state
// section (no CALC_PROGRAM_STATE) is neither copied by a checkpoint nor put
// back at a rebuild from power-on, so an undo leaves it as the undone key
// made it. A tiny program here counts presses of EXE into two statics, one
// in the section and one outside it, and writes both counts into the memory.
// After an undo the counter in the section agrees with the straight run of
// the same timeline and the one outside does not: the comparison of a time
// travel run with its straight run catches a static that lacks the marker.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/front/snapshot.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "calc/state.h"
#include "tests/support/run.h"

namespace {

// Volatile: every count is a store into the static itself, never a register
// that the copy of the program's stack would put back with it.
CALC_PROGRAM_STATE volatile uint32_t g_in_section = 0;
volatile uint32_t g_outside = 0;

// Where the program writes the two counts (a byte each).
constexpr uint32_t COUNTS_AT = 0x30000;

// Reads the key matrix row of EXE every 30 ms of virtual time and counts each
// press (a read that finds EXE down after one that did not). Not instrumented
// by AddressSanitizer, so that its locals lie on the program's own stack (which
// the checkpoints copy) even where the sanitizer would keep them apart.
__attribute__((no_sanitize_address)) void counting_program() {
    bool was_down = false;
    for (;;) {
        calc::outw(0x13, uint16_t(1u << calc::KEY_POS_EXE.row));
        bool down = (calc::inb(0x13) & (0x80u >> calc::KEY_POS_EXE.col)) != 0;
        if (down && !was_down) {
            g_in_section = g_in_section + 1;
            g_outside = g_outside + 1;
        }
        was_down = down;
        calc::poke(COUNTS_AT, uint8_t(g_in_section));
        calc::poke(COUNTS_AT + 1, uint8_t(g_outside));
        for (int64_t n = 1000; n > 0;) n -= calc::wait_passes(n);
    }
}

struct Counts {
    calc::RunOutcome run;
    std::vector<uint8_t> memory;  // the `memory` step's dump
};

Counts run_counting(const std::string& script) {
    calc::reset_program_state();  // g_in_section as loaded: 0
    g_outside = 0;
    std::string dump = testsupport::temp_dir() + "/m.bin";
    calc::HeadlessRun run{script + "memory " + dump + "\n", "counting", "", 0, "counting"};
    Counts c;
    c.run = calc::run_headless(run, [] { counting_program(); });
    c.memory = testsupport::read_bytes(dump);
    return c;
}

struct Case {
    const char* name;
    std::string travel, straight;  // the undone press, and the run without it
    unsigned presses;              // kept in the timeline
    bool from_checkpoint;          // the undo's rebuild starts from a checkpoint
};

TEST(TimeTravelStatics, AStaticOutsideTheStateSectionIsCaughtByTheStraightRun) {
    const Case cases[] = {
        // Checkpoints every second: the third press, 3.5 s in, is rebuilt from
        // one taken after the first press.
        {"rebuilt from a checkpoint",
         "wait 500ms\ntap EXE\nwait 1500ms\ntap EXE\nwait 1500ms\ntap EXE\nwait 200ms\nundo\nwait 100ms\n",
         "wait 500ms\ntap EXE\nwait 1500ms\ntap EXE\nwait 1500ms\nwait 100ms\n", 2, true},
        // No checkpoint before the first second: the press at 0.3 s is undone
        // by a replay from power-on, which puts the section back as loaded.
        {"rebuilt from power-on", "wait 300ms\ntap EXE\nwait 200ms\nundo\nwait 100ms\n", "wait 300ms\nwait 100ms\n", 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Counts travel = run_counting(c.travel);
        ASSERT_EQ(travel.run.status, 0) << travel.run.message;
        Counts straight = run_counting(c.straight);
        ASSERT_EQ(straight.run.status, 0) << straight.run.message;
        ASSERT_EQ(travel.memory.size(), calc::MEM_SIZE);
        ASSERT_EQ(straight.memory.size(), calc::MEM_SIZE);
        EXPECT_EQ(travel.run.rebuilds_from_checkpoint, c.from_checkpoint ? 1u : 0u);
        EXPECT_EQ(travel.run.rebuilds_from_power_on, c.from_checkpoint ? 0u : 1u);

        // The straight run counts its presses in both.
        EXPECT_EQ(straight.memory[COUNTS_AT], c.presses);
        EXPECT_EQ(straight.memory[COUNTS_AT + 1], c.presses);
        // The counter in the section agrees with it; the one outside still
        // holds the undone press (and any that the replay made again).
        EXPECT_EQ(travel.memory[COUNTS_AT], straight.memory[COUNTS_AT]);
        EXPECT_GE(travel.memory[COUNTS_AT + 1], c.presses + 1);
        EXPECT_NE(travel.memory[COUNTS_AT + 1], straight.memory[COUNTS_AT + 1]);
        // Everything else is the straight run's.
        travel.memory[COUNTS_AT + 1] = straight.memory[COUNTS_AT + 1];
        EXPECT_TRUE(travel.memory == straight.memory);
    }
}

}  // namespace
