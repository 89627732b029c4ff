// Key tests on the matrix, the wait for a press and release, and the busy-wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "game/keys.h"
#include "tests/support/deadlines.h"

using testsupport::DeadlineClock;

namespace {

// Records every read of the matrix; optionally sets the key's state for each
// read from a schedule, switching the machine off when the schedule runs out.
struct Matrix : calc::Driver {
    std::vector<uint16_t> selects;
    std::vector<bool> schedule;
    calc::KeyPos key{0, 0};
    void on_matrix_read(uint16_t select, uint8_t) override {
        selects.push_back(select);
        if (schedule.empty()) return;
        if (selects.size() >= schedule.size()) throw calc::PowerOff{};
        calc::key_set(calc::SRC_SCRIPT, key, schedule[selects.size()]);
    }
};

}  // namespace

TEST(Keys, TableMatchesTheMatrix) {
    struct Case {
        const char* name;
        uint8_t row, col;
    };
    const Case table[] = {
        {"F1", ROW_F1, COL_F1},       {"F2", ROW_F2, COL_F2},       {"F3", ROW_F3, COL_F3},
        {"F4", ROW_F4, COL_F4},       {"F6", ROW_F6, COL_F6},       {"DOWN", ROW_DOWN, COL_DOWN},
        {"ESC", ROW_ESC, COL_ESC},    {"0", ROW_ZERO, COL_ZERO},    {"POINT", ROW_POINT, COL_POINT},
        {"X10X", ROW_X10X, COL_X10X}, {"MINUS", ROW_MINUS, COL_MINUS}, {"EXE", ROW_EXE, COL_EXE},
    };
    for (const Case& c : table) {
        calc::KeyPos k;
        ASSERT_TRUE(calc::key_by_name(c.name, k)) << c.name;
        EXPECT_EQ(k.row, c.row) << c.name;
        EXPECT_EQ(k.col, c.col) << c.name;
    }
    EXPECT_EQ(ROW_F1, 10);
    EXPECT_EQ(COL_F6, 6);
    EXPECT_EQ(ROW_ESC, 7);
    EXPECT_EQ(COL_ESC, 4);
    EXPECT_EQ(ROW_EXE, 1);
    EXPECT_EQ(COL_EXE, 5);
    EXPECT_EQ(COUNT_SETTLE, 10);
    EXPECT_EQ(COUNT_FADE, 2500u);
    EXPECT_EQ(COUNT_INTRO, 20000u);
}

TEST(Keys, OneRowOneKey) {
    calc::power_on_blank();
    Matrix m;
    calc::attach(&m);
    calc::key_set(calc::SRC_SCRIPT, calc::KeyPos{10, 6}, true);  // F6
    calc::key_set(calc::SRC_SCRIPT, calc::KeyPos{9, 1}, true);   // LEFT, in another row
    const calc::ns_t t0 = calc::now();
    EXPECT_TRUE(keyDown(COL_F6, ROW_F6));
    // A row select and a read, with the settling countdown of 10 between them.
    EXPECT_EQ(calc::now() - t0, 2 * calc::COST_PORT + 10 * calc::COST_SETTLE_PASS);
    EXPECT_FALSE(keyDown(COL_F1, ROW_F1));    // same row, other column
    EXPECT_FALSE(keyDown(COL_DOWN, ROW_DOWN));  // LEFT's row, other column
    EXPECT_TRUE(keyDown(1, 9));
    EXPECT_FALSE(keyDown(COL_EXE, ROW_EXE));
    calc::detach_all();
    EXPECT_EQ(m.selects, (std::vector<uint16_t>{1u << 10, 1u << 10, 1u << 9, 1u << 9, 1u << 1}));
}

TEST(Keys, AwaitKeyWaitsForPressAndConfirmedRelease) {
    struct Case {
        const char* what;
        std::vector<bool> reads;  // the key's state at each read
        size_t returnsAfter;      // reads done when awaitKey returns
    };
    const Case cases[] = {
        {"pressed then released", {false, false, true, false}, 4},
        {"held before the call", {true, true, true, false, false}, 5},
        {"release seen once, then down again", {true, true, false, true, true, false, false}, 7},
        {"never released", {true, true, true, true, true, true, true, true}, 0},
    };
    for (const Case& c : cases) {
        calc::power_on_blank();
        Matrix m;
        m.key = calc::KeyPos{ROW_ESC, COL_ESC};
        m.schedule = c.reads;
        m.schedule.push_back(false);  // one read past the case ends it (switch-off)
        calc::key_set(calc::SRC_SCRIPT, m.key, c.reads[0]);
        calc::attach(&m);
        bool returned = false;
        try {
            awaitKey(COL_ESC, ROW_ESC);
            returned = true;
        } catch (const calc::PowerOff&) {
        }
        calc::detach_all();
        if (c.returnsAfter == 0) {
            EXPECT_FALSE(returned) << c.what;
        } else {
            EXPECT_TRUE(returned) << c.what;
            EXPECT_EQ(m.selects.size(), c.returnsAfter) << c.what;
        }
        for (uint16_t s : m.selects) EXPECT_EQ(s, 1u << ROW_ESC) << c.what;
    }
}

TEST(Spin, CountsPassesOfTheBusyWait) {
    calc::power_on_blank();
    calc::ns_t t0 = calc::now();
    spin(0);
    EXPECT_EQ(calc::now(), t0);
    spin(1);
    EXPECT_EQ(calc::now() - t0, calc::COST_SPIN_PASS);
    t0 = calc::now();
    spin(20000);  // an intro picture's wait: a quarter of a second
    EXPECT_EQ(calc::now() - t0, 20000 * calc::COST_SPIN_PASS);
    EXPECT_EQ(20000 * calc::COST_SPIN_PASS, 250 * calc::NS_PER_MS);
    t0 = calc::now();
    spin(0xFFFFFFFFu);  // the most a count holds
    EXPECT_EQ(calc::now() - t0, int64_t(0xFFFFFFFFu) * calc::COST_SPIN_PASS);
}

TEST(Spin, MeetsADriverOnThePassThatReachesItsDeadline) {
    // Passes of 12.5 us: 1 ms is the end of the 80th, 1 ms and 1 ns is met
    // at the end of the 81st, and 100 ms of the 8000th.
    calc::power_on_blank();
    DeadlineClock t;
    t.at = {calc::NS_PER_MS, calc::NS_PER_MS + 1, 100 * calc::NS_PER_MS};
    calc::attach(&t);
    spin(20000);
    calc::detach_all();
    EXPECT_EQ(t.met, (std::vector<calc::ns_t>{1000000, 1012500, 100000000}));
    EXPECT_EQ(calc::now(), 250 * calc::NS_PER_MS);
}

TEST(Keys, ADeadlineInTheSettlingDelayComesOnItsPass) {
    // keyDown: the row select (1 us), ten settling passes of 0.5 us, the read
    // (1 us). A deadline at 3.2 us is met after the fifth pass, at 3.5 us.
    calc::power_on_blank();
    DeadlineClock t;
    t.at = {3200};
    calc::attach(&t);
    keyDown(COL_F1, ROW_F1);
    calc::detach_all();
    EXPECT_EQ(t.met, std::vector<calc::ns_t>{3500});
    EXPECT_EQ(t.reads, std::vector<calc::ns_t>{7000});
}
