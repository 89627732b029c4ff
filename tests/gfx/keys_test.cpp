// Key matrix reading: the code table of getkey_b, the arrow byte, and the
// waiting and emptying routines.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "editor/gfx/keys.h"
#include "tests/support/deadlines.h"

namespace {

using calc::KeyPos;
using testsupport::DeadlineClock;

void hold(std::initializer_list<KeyPos> keys) {
    calc::key_release_all(calc::SRC_SCRIPT);
    for (KeyPos k : keys) calc::key_set(calc::SRC_SCRIPT, k, true);
}

class Keys : public ::testing::Test {
protected:
    void SetUp() override { calc::power_on_blank(); }
    void TearDown() override { calc::key_release_all(calc::SRC_SCRIPT); }
};

TEST_F(Keys, ADeadlineInTheSettlingDelayComesOnItsPass) {
    // A row read: the row select (1 us), twenty settling passes of 0.5 us,
    // the read (1 us). A deadline at 3.2 us is met after the fifth pass, at
    // 3.5 us, one at 10.5 us right on the end of the nineteenth.
    DeadlineClock t;
    t.at = {3200, 10500};
    calc::attach(&t);
    getkey_a();
    calc::detach_all();
    EXPECT_EQ(t.met, (std::vector<calc::ns_t>{3500, 10500}));
    EXPECT_EQ(t.reads, std::vector<calc::ns_t>{12000});
}

TEST_F(Keys, GetkeyBCodes) {
    // Matrix position rRcC is bit 7 - C of row R's byte.
    struct Case {
        const char* what;
        std::vector<KeyPos> keys;
        uint8_t code;
    } cases[] = {
        {"none", {}, 0},
        {"F1", {{10, 1}}, 67},
        {"F2", {{10, 2}}, 35},
        {"F3", {{10, 3}}, 19},
        {"F4", {{10, 4}}, 11},
        {"F5", {{10, 5}}, 7},
        {"F6", {{10, 6}}, 5},
        {"SHIFT", {{8, 1}}, 65},
        {"EXE", {{1, 5}}, 8},
        {"ESC", {{7, 4}}, 10},
        {"MINUS", {{1, 4}}, 12},
        {"POINT", {{1, 2}}, 36},
        {"0", {{1, 1}}, 68},
        {"F1 with SHIFT: row 8 hides row 10", {{10, 1}, {8, 1}}, 65},
        {"F1 with F2 add their bits", {{10, 1}, {10, 2}}, 99},
        {"row 8 key 0x04 gives F6's code", {{8, 5}}, 5},
        {"row 1 key 0x01 gives F6's code", {{1, 7}}, 5},
        {"row 10 key 0x01 gives nothing", {{10, 7}}, 0},
        {"row 8 key 0x01 counts as empty", {{8, 7}}, 0},
        {"row 7 key 0x02 counts as empty", {{7, 6}}, 0},
        {"row 7 key 0x04", {{7, 5}}, 6},
        {"row 1 key 0x80", {{1, 0}}, 132},
        {"arrows are not codes", {{9, 1}, {9, 4}}, 0},
        {"ESC hides F3", {{7, 4}, {10, 3}}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calc::key_release_all(calc::SRC_SCRIPT);
        for (KeyPos k : c.keys) calc::key_set(calc::SRC_SCRIPT, k, true);
        EXPECT_EQ(getkey_b(), c.code);
    }
}

TEST_F(Keys, GetkeyAIsRowNineUnchanged) {
    EXPECT_EQ(getkey_a(), 0);
    hold({calc::KEY_POS_UP, calc::KEY_POS_LEFT});
    EXPECT_EQ(getkey_a(), 0x60);
    hold({calc::KEY_POS_RIGHT, calc::KEY_POS_DOWN});
    EXPECT_EQ(getkey_a(), ARROW_RIGHT | ARROW_DOWN);
    hold({{9, 7}, calc::KEY_POS_UP, calc::KEY_POS_F1});
    EXPECT_EQ(getkey_a(), ARROW_UP | 0x01);
}

TEST_F(Keys, RowReadSettlesBeforeReading) {
    // One row read: a port write, twenty settling passes, a port read.
    calc::ns_t t0 = calc::now();
    getkey_a();
    EXPECT_EQ(calc::now() - t0, 2 * calc::COST_PORT + 20 * calc::COST_SETTLE_PASS);
    // getkey_b stops at the first row that yields a code.
    hold({calc::KEY_POS_SHIFT});
    t0 = calc::now();
    EXPECT_EQ(getkey_b(), KEY_SHIFT);
    EXPECT_EQ(calc::now() - t0, 2 * calc::COST_PORT + 20 * calc::COST_SETTLE_PASS);
}

// Runs routine under a key script; returns the outcome.
calc::RunOutcome run(const char* script, void (*routine)()) {
    calc::HeadlessRun r;
    r.script = script;
    return calc::run_headless(r, routine);
}

TEST(KeysWaiting, WaitkeyBReturnsOnPressNotRelease) {
    static calc::ns_t returned_at;
    returned_at = -1;
    // EXE goes down after 2 s and stays down: the routine must return with it
    // held, and only then. ESC held before is ignored.
    auto out = run("down ESC\nwait 2s\nup ESC\ndown EXE\nended\n", [] {
        waitkey_b(KEY_EXE);
        returned_at = calc::now();
    });
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_GE(returned_at, 2 * calc::NS_PER_S);
    EXPECT_LT(returned_at, 2 * calc::NS_PER_S + calc::NS_PER_MS);
}

TEST(KeysWaiting, EmptykeyWaitsUntilNothingIsHeld) {
    static calc::ns_t returned_at;
    returned_at = -1;
    auto out = run("down F3 r0c0\nwait 1s\nup F3\nwait 1s\nup r0c0\nended\n", [] {
        emptykey();
        returned_at = calc::now();
    });
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_GE(returned_at, 2 * calc::NS_PER_S);
    EXPECT_LT(returned_at, 2 * calc::NS_PER_S + calc::NS_PER_MS);
}

TEST_F(Keys, EmptyBufDropsEveryWaitingCharacter) {
    empty_buf();  // nothing waiting: returns at once
    EXPECT_TRUE(calc::kbuf_empty());
    ASSERT_TRUE(calc::kbuf_push('A', 0x1E));
    ASSERT_TRUE(calc::kbuf_push(0, 83));
    ASSERT_TRUE(calc::kbuf_push('7', 0x08));
    empty_buf();
    EXPECT_TRUE(calc::kbuf_empty());
}

}  // namespace
