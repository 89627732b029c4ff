// The front-end-neutral parts of the front ends: the host's hold on the
// matrix with its tap rule, the bindings of host keys, shortcuts and pads, the
// keypad's layout and hit test, the font, the pacing and the title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/front/bindings.h"
#include "calc/front/font.h"
#include "calc/front/headless.h"
#include "calc/front/host_keys.h"
#include "calc/front/keypad.h"
#include "calc/front/pacer.h"
#include "calc/front/paint.h"
#include "calc/front/title.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/shared.h"

namespace {

using namespace calc;

// The key tests run against the emulated machine: a host press goes through HostKeys into the key
// matrix, and the test reads it back through port 0x13 as a calculator program would, then reports
// that read so that a waiting tap can go. Their time is the machine's virtual clock, which moves
// when a test spends it, and a tap's time limit is acted on when expire is called. Machine and
// matrix are shared by the tests, so those that use them begin with power_on_blank. The others
// compare functions with tables of expected results, and the pacer gets a hand-moved clock in
// place of real time.
bool same(KeyPos a, KeyPos b) { return a.row == b.row && a.col == b.col; }

// Bit n of the selection picks row n, so 0x0002 reads row 1 and 0x0400 row 10; a set bit in the
// answer is a held key. The write has to come first, because the read answers for the rows
// selected last. The pair also costs a little virtual time.
uint8_t read_rows(uint16_t select) {
    outw(0x13, select);
    return inb(0x13);
}

// ---- The host's hold on the matrix ----

class HostKeysTest : public ::testing::Test {
protected:
    // The machine is powered on first, then the host's holds are dropped, so a test starts with
    // neither keys nor expiries from the one before. The pause test calls this itself to get the
    // same clean start for each of its cases.
    void SetUp() override {
        power_on_blank();
        keys.reset();
    }
    // The program reads rows as the window's driver would pass them on.
    uint8_t program_reads(uint16_t select) {
        uint8_t r = read_rows(select);
        // Reported after the port was read, not before: rows_read may let a waiting tap go, and
        // the program's own read must still see that key.
        keys.rows_read(select);
        return r;
    }
    HostKeys keys;
    const HostId kbd_x{HostKind::KEYBOARD, 27};
    // The two shift keys are separate sources, though a test can bind both to the one SHIFT key of
    // the calculator.
    const HostId kbd_shift_l{HostKind::KEYBOARD, 225}, kbd_shift_r{HostKind::KEYBOARD, 229};
    const HostId mouse{HostKind::MOUSE, 0};
};

// The read between press and release is what matters: row 1 has been seen, so the release has
// nothing to wait for. The entry is dropped and no expiry is left, which next_expiry reports as
// INT64_MAX.
TEST_F(HostKeysTest, AKeyIsDownWhileHeldAndGoesAtOnceOnceItsRowWasRead) {
    keys.press(kbd_x, KEY_POS_X10X, now());
    EXPECT_TRUE(key_held(KEY_POS_X10X));
    EXPECT_EQ(program_reads(0x0002), 0x10);
    spend(NS_PER_MS);
    keys.release(kbd_x, now());
    EXPECT_FALSE(key_held(KEY_POS_X10X));
    EXPECT_EQ(keys.size(), 0u);
    EXPECT_EQ(keys.next_expiry(), INT64_MAX);
}

// Press and release come with no read between them, so the key outlives its release. It ends with
// the first read of its own row, here before the time limit runs out.
TEST_F(HostKeysTest, ATapIsHeldUntilItsRowIsReadOnce) {
    keys.press(kbd_x, KEY_POS_X10X, now());
    keys.release(kbd_x, now());
    EXPECT_TRUE(key_held(KEY_POS_X10X));
    // Reads of other rows leave it waiting.
    program_reads(0x0400);
    // Rows 10 and 9 are reported as read, but the key is in row 1, so it still counts as unseen.
    program_reads(0x0200);
    // One millisecond short of the 50 ms limit. The two reads above add only microseconds, so
    // expire must still leave the key down.
    spend(49 * NS_PER_MS);
    keys.expire(now());
    EXPECT_TRUE(key_held(KEY_POS_X10X));
    // The first read of row 1 sees it, the next does not.
    EXPECT_EQ(program_reads(0x0002), 0x10);
    EXPECT_EQ(program_reads(0x0002), 0x00);
    EXPECT_FALSE(key_held(KEY_POS_X10X));
}

// The limit runs from the release, not from the press: pressed at 0 and let go at 30 ms, the key
// goes at 80 ms, not at 50 ms.
TEST_F(HostKeysTest, ATapThatNoReadSeesGoesFiftyMillisecondsAfterItWasLetGo) {
    keys.press(kbd_x, KEY_POS_X10X, now());
    spend(30 * NS_PER_MS);  // held a while, its row never read
    ns_t let_go = now();
    keys.release(kbd_x, let_go);
    EXPECT_EQ(keys.next_expiry(), let_go + 50 * NS_PER_MS);
    // One nanosecond before the limit the key is still held. The spend(1) below reaches the limit
    // exactly, and that is enough for it to go, so the bound itself counts as expired.
    spend(50 * NS_PER_MS - 1);
    keys.expire(now());
    EXPECT_TRUE(key_held(KEY_POS_X10X));
    spend(1);
    keys.expire(now());
    EXPECT_FALSE(key_held(KEY_POS_X10X));
    EXPECT_EQ(keys.next_expiry(), INT64_MAX);
    EXPECT_EQ(program_reads(0x0002), 0x00);
}

// The second press must cancel the expiry left by the first release. Otherwise the key, let go at
// 0 and pressed again at 20 ms, would drop out at 50 ms under a finger that still holds it.
TEST_F(HostKeysTest, PressedAgainWhileItsTapWaitsItStaysHeldUntilTheNextRelease) {
    keys.press(kbd_x, KEY_POS_X10X, now());
    keys.release(kbd_x, now());
    spend(20 * NS_PER_MS);
    keys.press(kbd_x, KEY_POS_X10X, now());
    EXPECT_EQ(keys.next_expiry(), INT64_MAX);  // nothing waits: it is held
    // Well past the first release's limit, so an expiry that had survived the second press would
    // show here.
    spend(100 * NS_PER_MS);
    keys.expire(now());
    EXPECT_EQ(program_reads(0x0002), 0x10);
    EXPECT_EQ(program_reads(0x0002), 0x10);  // still held
    // The row has been read since the second press, so this release takes effect at once and the
    // next read finds nothing.
    keys.release(kbd_x, now());
    EXPECT_EQ(program_reads(0x0002), 0x00);
}

// The calculator key stays down until its last holder lets go. The read of row 8 marks it as seen
// beforehand; without it the last release would leave a tap waiting and the final check would
// fail.
TEST_F(HostKeysTest, AKeyHeldBySeveralSourcesGoesWithTheLastOfThem) {
    keys.press(kbd_shift_l, KEY_POS_SHIFT, now());
    keys.press(kbd_shift_r, KEY_POS_SHIFT, now());
    keys.press(mouse, KEY_POS_SHIFT, now());
    program_reads(0x0100);
    keys.release(kbd_shift_l, now());
    EXPECT_TRUE(key_held(KEY_POS_SHIFT));
    keys.release(mouse, now());
    EXPECT_TRUE(key_held(KEY_POS_SHIFT));
    keys.release(kbd_shift_r, now());
    EXPECT_FALSE(key_held(KEY_POS_SHIFT));
}

// Entries are counted by source and key together: one pad direction holding F1 and 0 makes two,
// and pressing 0 again leaves it at two. A release names only the source and lets go of both, but
// each key follows the tap rule by its own row.
TEST_F(HostKeysTest, OneSourceCanHoldTwoKeysAndLetsGoOfBoth) {
    const HostId pad_left{HostKind::PAD, 0};
    keys.press(pad_left, KEY_POS_F1, now());
    keys.press(pad_left, KEY_POS_0, now());
    keys.press(pad_left, KEY_POS_0, now());  // a repeat adds nothing
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(program_reads(0x0400), 0x40);
    // Released with row 10 seen and row 1 not: F1 goes, "0" waits for its row.
    keys.release(pad_left, now());
    EXPECT_FALSE(key_held(KEY_POS_F1));
    EXPECT_TRUE(key_held(KEY_POS_0));
    EXPECT_EQ(program_reads(0x0002), 0x40);
    EXPECT_FALSE(key_held(KEY_POS_0));
}

// toggle_latch returns the state it leaves: true once latched, false once let go. The latch is a
// hold of its own, so neither the mouse's release nor letting go of all mouse holds ends it.
// SHIFT's row is read while it is latched, so the second toggle frees the key at once.
TEST_F(HostKeysTest, ARightClickLatchesAKeyUntilTheNextRightClick) {
    EXPECT_TRUE(keys.toggle_latch(KEY_POS_SHIFT, now()));
    EXPECT_TRUE(keys.latched(KEY_POS_SHIFT));
    keys.press(mouse, KEY_POS_RIGHT, now());
    EXPECT_EQ(program_reads(0x0100), 0x40);
    EXPECT_EQ(program_reads(0x0200), 0x08);
    keys.release(mouse, now());
    keys.release_kind(HostKind::MOUSE, now());
    EXPECT_TRUE(key_held(KEY_POS_SHIFT));  // the mouse's release is not the latch's
    EXPECT_FALSE(keys.toggle_latch(KEY_POS_SHIFT, now()));
    EXPECT_FALSE(keys.latched(KEY_POS_SHIFT));
    EXPECT_FALSE(key_held(KEY_POS_SHIFT));
}

TEST_F(HostKeysTest, LettingGoOfAKindLeavesTheOtherKindsHolding) {
    const HostId pad_a{HostKind::PAD, 8};
    keys.press(kbd_x, KEY_POS_X10X, now());
    keys.press(pad_a, KEY_POS_DOWN, now());
    // 0x07FF selects rows 0 to 10, so both keys count as seen and the keyboard's goes at once
    // instead of waiting as a tap.
    program_reads(0x07FF);
    keys.release_kind(HostKind::KEYBOARD, now());
    EXPECT_FALSE(key_held(KEY_POS_X10X));
    EXPECT_TRUE(key_held(KEY_POS_DOWN));
    EXPECT_TRUE(keys.holds(pad_a));
    EXPECT_FALSE(keys.holds(kbd_x));
}

// Presses and releases are still accepted while frozen, but the matrix shows them only when the
// freeze ends. X10X was read before the freeze, so its release needs no further wait; F6 is still
// held at the end, so it goes down then.
TEST_F(HostKeysTest, WhileFrozenTheMatrixStaysAsItWasAndCatchesUpAfterwards) {
    keys.press(kbd_x, KEY_POS_X10X, now());
    program_reads(0x0002);
    keys.set_frozen(true);
    keys.release(kbd_x, now());
    keys.press(mouse, KEY_POS_F6, now());
    EXPECT_TRUE(key_held(KEY_POS_X10X));
    EXPECT_FALSE(key_held(KEY_POS_F6));
    keys.set_frozen(false);
    EXPECT_FALSE(key_held(KEY_POS_X10X));
    EXPECT_TRUE(key_held(KEY_POS_F6));
}

// What a pause leaves: the keys held when it ends are pressed then, keys
// held before it and let go during it are let go then (a tap whose row was
// never read still waits for a read), and everything else done during the
// pause is dropped, so that a key tapped during it does not act afterwards.
TEST_F(HostKeysTest, APauseDropsWhatWasDoneDuringItAndTakesTheKeysHeldWhenItEnds) {
    // GONE means no hold is left, HELD that the key stays down however long it takes, and WAITS
    // that it is a released tap which one read or its expiry ends.
    enum Outcome { GONE, HELD, WAITS };
    struct Case {
        const char* what;
        // What happens before the freeze and what happens inside it, run as two steps so that the
        // same actions can be tried on either side of the pause's start.
        std::function<void()> before, during;
        Outcome outcome;
        ns_t expiry;  // when a waiting tap goes, from the pause (INT64_MAX: none waits)
    };
    auto press = [this] { keys.press(kbd_x, KEY_POS_X10X, now()); };
    auto release = [this] { keys.release(kbd_x, now()); };
    auto read = [this] { program_reads(0x0002); };
    auto latch = [this] { keys.toggle_latch(KEY_POS_X10X, now()); };
    // Chains two actions, left one first. The returned function holds copies of both, since the
    // parameters are gone by the time a case runs it.
    auto both = [](std::function<void()> a, std::function<void()> b) { return [=] { a(), b(); }; };
    auto nothing = [] {};
    const Case cases[] = {
        {"tapped during the pause", nothing, both(press, release), GONE, INT64_MAX},
        {"pressed during the pause and held", nothing, press, HELD, INT64_MAX},
        {"held before, its row unread, let go during", press, release, WAITS, TAP_HOLD_NS},
        {"held before and read, let go during", both(press, read), release, GONE, INT64_MAX},
        // Let go 20 ms before the pause: it waits on from then.
        {"a tap waiting before, tapped again during", both(both(press, release), [] { spend(20 * NS_PER_MS); }),
         both(press, release), WAITS, TAP_HOLD_NS - 20 * NS_PER_MS},
        {"held before and read, let go and pressed again during", both(press, read), both(release, press), HELD,
         INT64_MAX},
        {"latched and let go again during", nothing, both(latch, latch), GONE, INT64_MAX},
        {"latched during", nothing, latch, HELD, INT64_MAX},
    };
    for (const Case& c : cases) {
        SetUp();
        // The clock starts at zero at power-on. A second later, an expiry reckoned from zero
        // instead of from the release can no longer match by chance.
        spend(NS_PER_S);
        c.before();
        bool held_before = key_held(KEY_POS_X10X);
        // Taken after the case's first part, which may itself spend time. In the case with a tap
        // let go 20 ms earlier, the expected expiry is therefore 20 ms less than a full hold after
        // this moment.
        ns_t paused = now();
        keys.set_frozen(true);
        c.during();  // no virtual time passes in a pause
        EXPECT_EQ(key_held(KEY_POS_X10X), held_before) << c.what << ": the matrix changed during the pause";
        keys.set_frozen(false);
        EXPECT_EQ(key_held(KEY_POS_X10X), c.outcome != GONE) << c.what;
        // INT64_MAX stands for no expiry and is compared as it is; adding the pause's time to it
        // would overflow.
        EXPECT_EQ(keys.next_expiry(), c.expiry == INT64_MAX ? INT64_MAX : paused + c.expiry) << c.what;
        if (c.outcome == GONE) {
            EXPECT_EQ(keys.size(), 0u) << c.what;
            EXPECT_EQ(program_reads(0x0002), 0x00) << c.what;
        } else if (c.outcome == WAITS) {
            EXPECT_EQ(program_reads(0x0002), 0x10) << c.what;  // seen once
            EXPECT_EQ(program_reads(0x0002), 0x00) << c.what;
        } else {
            EXPECT_EQ(program_reads(0x0002), 0x10) << c.what;
            // Longer than a tap may wait, so a key that was kept only as a waiting tap would have
            // gone by the read below.
            spend(100 * NS_PER_MS);
            keys.expire(now());
            EXPECT_EQ(program_reads(0x0002), 0x10) << c.what << ": still held";
        }
    }
}

// Reset takes the host's presses and latches out of the matrix, unread rows or not. The key set
// for SRC_SCRIPT belongs to another source and must stay, or a reset of the front end would break
// a running script.
TEST_F(HostKeysTest, ResetLetsGoOfEverythingItHeld) {
    keys.press(kbd_x, KEY_POS_X10X, now());
    keys.toggle_latch(KEY_POS_EXE, now());
    key_set(SRC_SCRIPT, KEY_POS_F2, true);
    keys.reset();
    EXPECT_FALSE(key_held(KEY_POS_X10X));
    EXPECT_FALSE(key_held(KEY_POS_EXE));
    EXPECT_TRUE(key_held(KEY_POS_F2));  // the script's keys are its own
    EXPECT_EQ(keys.size(), 0u);
}

// Follows the answer through a key's life: true while a held key or a released tap is still
// unseen, false once its row has been read. A front end can use it to decide whether reads need to
// be passed on at all.
TEST_F(HostKeysTest, ReadsMatterOnlyWhileAKeyWaitsToBeSeen) {
    EXPECT_FALSE(keys.waits_for_reads());
    keys.press(kbd_x, KEY_POS_X10X, now());
    EXPECT_TRUE(keys.waits_for_reads());
    program_reads(0x0400);  // another row: still unseen
    EXPECT_TRUE(keys.waits_for_reads());
    program_reads(0x0002);
    EXPECT_FALSE(keys.waits_for_reads());  // held and seen: reads change nothing
    // A repeat of a key already seen must not mark it unseen again, or a held key would ask for
    // reads with each repeat.
    keys.press(kbd_x, KEY_POS_X10X, now());  // a key repeat
    EXPECT_FALSE(keys.waits_for_reads());
    keys.press(mouse, KEY_POS_F6, now());
    keys.release(mouse, now());  // a tap waiting for its row
    EXPECT_TRUE(keys.waits_for_reads());
    program_reads(0x0400);
    EXPECT_FALSE(keys.waits_for_reads());
    keys.release(kbd_x, now());
    EXPECT_FALSE(keys.waits_for_reads());
}

// A front end that passes on reads only while waits_for_reads() says so holds
// the matrix exactly as one that passes on every read, step for step, through
// holds, taps, repeats, latches and expiries.
TEST_F(HostKeysTest, ReadsPassedOnOnlyWhileWaitedForHoldTheSameKeys) {
    // Plays 3000 steps and returns what each read gave and how the matrix and the next expiry
    // stood after each step. The two runs differ only in which reads they pass on, so the first
    // difference in the lists marks the step where they part.
    auto run = [&](bool every_read) {
        keys.reset();
        std::vector<std::string> seen;
        // A fixed seed and unsigned arithmetic, which wraps by definition, give both runs the same
        // sequence of steps.
        uint32_t r = 12345;
        for (int step = 0; step < 3000; step++) {
            r = r * 1103515245u + 12345u;
            // A percentage: 15 in 100 steps press, 15 release, 3 toggle the latch, 7 let time pass
            // and the other 60 read a row. Few sources and only two pressed keys make holds
            // overlap often.
            uint32_t pick = (r >> 16) % 100;
            HostId id{HostKind((r >> 8) % 3), int((r >> 4) % 3)};
            KeyPos k = (r >> 12) % 2 ? KEY_POS_X10X : KEY_POS_F6;
            if (pick < 15) {
                keys.press(id, k, now());
            } else if (pick < 30) {
                keys.release(id, now());
            } else if (pick < 33) {
                keys.toggle_latch(KEY_POS_EXE, now());
            } else if (pick < 40) {
                // Steps of 20 ms against a hold of 50 ms: a waiting tap survives two of them and
                // goes at the third, unless a read takes it first.
                spend(20 * NS_PER_MS);
                keys.expire(now());
            } else {
                uint16_t select = (r >> 20) % 2 ? 0x0002 : 0x0400;
                // Asked before the read is passed on, since rows_read can itself change the
                // answer.
                bool told = every_read || keys.waits_for_reads();
                uint8_t got = read_rows(select);
                if (told) keys.rows_read(select);
                seen.push_back(std::to_string(got));
            }
            // The rows are noted after every step, not just after reads, so a key that stays down
            // too long is caught even if no read happens to show it.
            seen.push_back(std::to_string(keys_held_row(1)) + "/" + std::to_string(keys_held_row(10)) + "/" +
                           std::to_string(keys.next_expiry()));
        }
        return seen;
    };
    power_on_blank();
    std::vector<std::string> every = run(true);
    // Powered on again so that the clock restarts; the expiries are recorded as absolute times and
    // could not match otherwise.
    power_on_blank();
    EXPECT_EQ(run(false), every);
}

// ---- Host keys, shortcuts and pads ----

TEST(Bindings, EveryHostKeyOfTheTableHoldsItsCalculatorKey) {
    struct Case {
        HostKey host;
        KeyPos key;
    };
    const Case cases[] = {
        {HostKey::LEFT, KEY_POS_LEFT},   {HostKey::UP, KEY_POS_UP},         {HostKey::DOWN, KEY_POS_DOWN},
        {HostKey::RIGHT, KEY_POS_RIGHT}, {HostKey::SHIFT, KEY_POS_SHIFT},   {HostKey::F1, KEY_POS_F1},
        {HostKey::F2, KEY_POS_F2},       {HostKey::F3, KEY_POS_F3},         {HostKey::F4, KEY_POS_F4},
        {HostKey::F5, KEY_POS_F5},       {HostKey::F6, KEY_POS_F6},         {HostKey::ENTER, KEY_POS_EXE},
        {HostKey::ESCAPE, KEY_POS_ESC},  {HostKey::DIGIT0, KEY_POS_0},      {HostKey::PERIOD, KEY_POS_POINT},
        {HostKey::MINUS, KEY_POS_MINUS}, {HostKey::X, KEY_POS_X10X},
    };
    for (const Case& c : cases) {
        KeyPos k{};
        ASSERT_TRUE(matrix_key_of(c.host, k)) << int(c.host);
        EXPECT_TRUE(same(k, c.key)) << int(c.host);
    }
    // Keys with no calculator key of their own must be refused, or a press of a shortcut such as
    // F8 would also reach the running program.
    for (HostKey h : {HostKey::F7, HostKey::F8, HostKey::F12, HostKey::P, HostKey::PAUSE, HostKey::NONE}) {
        KeyPos k{};
        EXPECT_FALSE(matrix_key_of(h, k)) << int(h);
    }
}

// P acts only with Ctrl and Enter only with Alt, because plain Enter is the EXE key and has to
// reach the calculator. F11 acts with Alt held too, so a modifier it does not need is no obstacle.
// F1, and X with Ctrl, trigger nothing.
TEST(Bindings, ShortcutsNeedTheirModifiersAndLeaveTheCalculatorKeysAlone) {
    struct Case {
        HostKey key;
        uint8_t mods;
        Action action;
    };
    const Case cases[] = {
        {HostKey::F8, 0, Action::FAST_FORWARD},       {HostKey::F9, 0, Action::KEYPAD},
        {HostKey::F10, 0, Action::RECORD},            {HostKey::F11, 0, Action::FULL_SCREEN},
        {HostKey::F12, 0, Action::SCREENSHOT},        {HostKey::PAUSE, 0, Action::PAUSE},
        {HostKey::P, MOD_CTRL, Action::PAUSE},        {HostKey::P, 0, Action::NONE},
        {HostKey::ENTER, MOD_ALT, Action::FULL_SCREEN}, {HostKey::ENTER, 0, Action::NONE},
        {HostKey::ENTER, MOD_CTRL, Action::NONE},     {HostKey::F11, MOD_ALT, Action::FULL_SCREEN},
        {HostKey::F1, 0, Action::NONE},               {HostKey::X, MOD_CTRL, Action::NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortcut_of(c.key, c.mods), c.action) << int(c.key) << " mods " << int(c.mods);
}

// The keys a pad input presses, in the table's order.
std::vector<std::pair<int, int>> pressed_by(std::string_view program, int pad, PadInput in) {
    std::vector<std::pair<int, int>> out;
    for (const PadBinding& b : pad_bindings(program))
        if (b.pad == pad && b.input == in) out.push_back({b.key.row, b.key.col});
    return out;
}

// Turns the expected keys into the same row and column pairs that pressed_by returns, so the two
// can be compared directly.
std::vector<std::pair<int, int>> keys_of(std::initializer_list<KeyPos> ks) {
    std::vector<std::pair<int, int>> out;
    for (KeyPos k : ks) out.push_back({k.row, k.col});
    return out;
}

// One input may press several keys: left on the first pad holds F1 and 0 together. Stick and
// direction pad must agree for each pad. The second pad steers only, and a third has no bindings.
TEST(Bindings, TheGamesPadsSteerBothBallsAndChooseOnTheTitleMenu) {
    using P = PadInput;
    struct Case {
        int pad;
        P in;
        std::vector<std::pair<int, int>> keys;
    };
    const Case cases[] = {
        {0, P::DPAD_LEFT, keys_of({KEY_POS_F1, KEY_POS_0})},
        {0, P::STICK_LEFT, keys_of({KEY_POS_F1, KEY_POS_0})},
        {0, P::DPAD_RIGHT, keys_of({KEY_POS_F6, KEY_POS_POINT})},
        {0, P::STICK_RIGHT, keys_of({KEY_POS_F6, KEY_POS_POINT})},
        {1, P::DPAD_LEFT, keys_of({KEY_POS_MINUS})},
        {1, P::STICK_LEFT, keys_of({KEY_POS_MINUS})},
        {1, P::DPAD_RIGHT, keys_of({KEY_POS_EXE})},
        {1, P::STICK_RIGHT, keys_of({KEY_POS_EXE})},
        {0, P::A, keys_of({KEY_POS_DOWN})},
        {0, P::B, keys_of({KEY_POS_X10X})},
        {0, P::BACK, keys_of({KEY_POS_ESC})},
        {0, P::LEFT_SHOULDER, keys_of({KEY_POS_F1})},
        {0, P::RIGHT_SHOULDER, keys_of({KEY_POS_F2})},
        {0, P::LEFT_TRIGGER, keys_of({KEY_POS_F3})},
        {0, P::RIGHT_TRIGGER, keys_of({KEY_POS_F4})},
        {0, P::START, keys_of({KEY_POS_F6})},
        {1, P::A, {}},
        {2, P::DPAD_LEFT, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(pressed_by("tumblorb2", c.pad, c.in), c.keys) << c.pad << "/" << int(c.in);
}

TEST(Bindings, TheEditorsPadMovesPaintsAndChooses) {
    using P = PadInput;
    struct Case {
        P in;
        std::vector<std::pair<int, int>> keys;
    };
    const Case cases[] = {
        {P::DPAD_LEFT, keys_of({KEY_POS_LEFT})},   {P::DPAD_RIGHT, keys_of({KEY_POS_RIGHT})},
        {P::DPAD_UP, keys_of({KEY_POS_UP})},       {P::DPAD_DOWN, keys_of({KEY_POS_DOWN})},
        {P::A, keys_of({KEY_POS_SHIFT})},          {P::B, keys_of({KEY_POS_EXE})},
        {P::LEFT_SHOULDER, keys_of({KEY_POS_F1})}, {P::RIGHT_SHOULDER, keys_of({KEY_POS_F6})},
        {P::BACK, keys_of({KEY_POS_ESC})},         {P::START, {}},
    };
    // Only the first pad is bound for this program, and a program name the table does not know
    // gets no bindings at all.
    for (const Case& c : cases) EXPECT_EQ(pressed_by("vellumix", 0, c.in), c.keys) << int(c.in);
    EXPECT_TRUE(pressed_by("vellumix", 1, P::DPAD_LEFT).empty());
    EXPECT_TRUE(pad_bindings("another").empty());
}

// Two marks keep a stick that trembles near one of them from pressing again and again. At
// PAD_PRESS_AT - 1 a resting stick stays unpressed, while a pushed one holds down to
// PAD_RELEASE_AT and lets go one below it. The negative direction mirrors this, and both ends of
// the 16-bit range are tried, as -32768 has no positive counterpart in 16 bits.
TEST(Bindings, AStickPressesPastOneMarkAndLetsGoBelowALowerOne) {
    struct Case {
        int value;
        bool positive, was, pushed;
    };
    const Case cases[] = {
        {PAD_PRESS_AT, true, false, true},        {PAD_PRESS_AT - 1, true, false, false},
        {-PAD_PRESS_AT, false, false, true},      {-PAD_PRESS_AT, true, false, false},
        {PAD_RELEASE_AT, true, true, true},       {PAD_RELEASE_AT - 1, true, true, false},
        {-PAD_RELEASE_AT + 1, false, true, false}, {32767, true, false, true},
        {-32768, false, false, true},             {0, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stick_pushed(c.value, c.positive, c.was), c.pushed) << c.value << " " << c.positive << c.was;
}

// A pad's number decides which keys it presses, so it must not shift when another pad leaves.
// After pad 40 goes, 41 keeps slot 1 and the newcomer 42 takes the free slot 0. There are four
// slots; -1 answers for a pad already numbered, an unknown one and a fifth.
TEST(Bindings, PadsAreNumberedInTheOrderTheyCameAndFreeNumbersAreReused) {
    PadSlots slots;
    EXPECT_EQ(slots.add(40), 0);
    EXPECT_EQ(slots.add(41), 1);
    EXPECT_EQ(slots.add(41), -1);  // it has one
    EXPECT_EQ(slots.remove(40), 0);
    EXPECT_EQ(slots.slot_of(41), 1);  // the second pad stays second
    EXPECT_EQ(slots.add(42), 0);
    EXPECT_EQ(slots.remove(99), -1);
    EXPECT_EQ(slots.add(43), 2);
    EXPECT_EQ(slots.add(44), 3);
    EXPECT_EQ(slots.add(45), -1);  // all taken
}

// ---- The keypad's layout ----

TEST(Keypad, HoldsEveryKeyOfTheProgramsOnceWithItsLabels) {
    struct Want {
        KeyPos key;
        const char *label, *host;
    };
    const Want want[] = {
        {KEY_POS_F1, "F1", "F1"},          {KEY_POS_F2, "F2", "F2"},
        {KEY_POS_F3, "F3", "F3"},          {KEY_POS_F4, "F4", "F4"},
        {KEY_POS_F5, "F5", "F5"},          {KEY_POS_F6, "F6", "F6"},
        {KEY_POS_SHIFT, "SHIFT", "Shift"}, {KEY_POS_ESC, "ESC", "Esc"},
        {KEY_POS_EXE, "EXE", "Enter"},     {KEY_POS_0, "0", "0"},
        {KEY_POS_POINT, "POINT", "."},     {KEY_POS_X10X, "X10X", "X"},
        {KEY_POS_MINUS, "MINUS", "-"},     {KEY_POS_LEFT, "\u2190", "\u2190"},
        {KEY_POS_UP, "\u2191", "\u2191"},  {KEY_POS_DOWN, "\u2193", "\u2193"},
        {KEY_POS_RIGHT, "\u2192", "\u2192"},
    };
    // Equal counts, together with each wanted key being found exactly once below, also rule out
    // any key on the keypad that is not in this list.
    ASSERT_EQ(keypad_keys().size(), std::size(want));
    for (const Want& w : want) {
        int found = 0;
        for (const PadKey& k : keypad_keys())
            if (same(k.key, w.key)) {
                found++;
                EXPECT_STREQ(k.label, w.label);
                EXPECT_STREQ(k.host_label, w.host);
            }
        EXPECT_EQ(found, 1) << w.label;
    }
}

// Both sides are twice the centre, which keeps the halves out of integer arithmetic. For F2, s =
// 1: its slot begins 21 units into the LCD and its centre lies at 31.5, so the doubled value is 2
// * BEZEL + 63. That sum is odd, so a key's width must be odd as well to sit exactly centred.
TEST(Keypad, FunctionKeysSitCentredUnderTheirSlotsOfTheMenuBar) {
    const KeyPos fkeys[] = {KEY_POS_F1, KEY_POS_F2, KEY_POS_F3, KEY_POS_F4, KEY_POS_F5, KEY_POS_F6};
    for (int s = 0; s < 6; s++)
        for (const PadKey& k : keypad_keys())
            if (same(k.key, fkeys[s])) {
                // Slot s spans LCD x 21s to 21s + 20 (centre 21s + 10.5); the
                // LCD starts BEZEL units in.
                EXPECT_EQ(2 * k.box.x + k.box.w, 2 * (BEZEL + 21 * s) + 21) << "F" << s + 1;
                EXPECT_LE(k.box.w, 21);
                EXPECT_EQ(k.box.y, LCD_AREA_H) << "directly under the LCD area";
            }
}

TEST(Keypad, KeysLieInsideTheKeypadApartAndHoldTheirLabels) {
    auto keys = keypad_keys();
    for (size_t i = 0; i < keys.size(); i++) {
        const Rect& b = keys[i].box;
        EXPECT_GE(b.x, 0);
        EXPECT_LE(b.x + b.w, FRAME_W);
        EXPECT_GE(b.y, LCD_AREA_H);
        EXPECT_LE(b.y + b.h, FRAME_H);
        // At scale 1 both labels are one unit per font pixel.
        EXPECT_LE(text_width(keys[i].label) + 2, b.w) << keys[i].label;
        EXPECT_LE(text_width(keys[i].host_label) + 2, b.w) << keys[i].host_label;
        EXPECT_LE(LABEL_TOP + 2 * GLYPH_H + HOST_LABEL_BOTTOM, b.h + 1) << keys[i].label;
        // Starting after i tries each pair once and never compares a key with itself.
        for (size_t j = i + 1; j < keys.size(); j++) {
            const Rect& o = keys[j].box;
            // Right and lower edges are exclusive, so boxes that merely touch count as apart.
            bool apart = b.x + b.w <= o.x || o.x + o.w <= b.x || b.y + b.h <= o.y || o.y + o.h <= b.y;
            EXPECT_TRUE(apart) << keys[i].label << " overlaps " << keys[j].label;
        }
    }
}

// With the keypad the frame is 144 by 158 units, and the scale is the smaller whole quotient. For
// 719 x 790 that is 4, since 719 / 144 is just under 5; the frame is then 576 x 632, which leaves
// margins of 71 and 79. At the lowest scale of 1 a window of 50 x 30 is too small, and the offsets
// become negative, (50 - 144) / 2 = -47, so the frame stays centred but is cut off.
TEST(Keypad, TheFrameTakesTheLargestScaleThatFitsAndIsCentred) {
    struct Case {
        int w, h;
        bool keypad;
        int scale, x, y;
    };
    const Case cases[] = {
        {720, 790, true, 5, 0, 0},       // exactly scale 5
        {719, 790, true, 4, 71, 79},     // one pixel short: 4, centred
        {1000, 790, true, 5, 140, 0},    // wider: centred across
        {720, 400, false, 5, 0, 0},      // without the keypad 144 x 80 a unit
        {720, 790, false, 5, 0, 195},
        {1280, 800, true, 5, 280, 5},
        {1920, 1080, false, 13, 24, 20},
        {50, 30, true, 1, -47, -64},     // never below 1
    };
    for (const Case& c : cases) {
        Frame f = fit_frame(c.w, c.h, c.keypad);
        EXPECT_EQ(f.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(f.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(f.y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(f.lcd.x, c.x + BEZEL * c.scale);
        EXPECT_EQ(f.lcd.y, c.y + BEZEL * c.scale);
        EXPECT_EQ(f.lcd.w, 128 * c.scale);
        EXPECT_EQ(f.lcd.h, 64 * c.scale);
    }
    int w = 0, h = 0;
    frame_size(5, true, w, h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 790);
    frame_size(3, false, w, h);
    EXPECT_EQ(w, 432);
    EXPECT_EQ(h, 240);
}

// The wanted scale is an upper limit: 2 stays 2 where 3 would fit, while 5 becomes 3 in 640 x 480,
// because 480 / 158 allows no more. The result does not fall below 1, even in 100 x 100. A usable
// area of 0 x 0 sets no limit, so the wanted 9 stands.
TEST(Keypad, TheStartScaleIsLoweredToFitTheUsableArea) {
    struct Case {
        int wanted;
        bool keypad;
        int uw, uh, scale;
    };
    const Case cases[] = {
        {5, true, 1280, 800, 5},  {16, true, 1280, 800, 5}, {5, true, 640, 480, 3}, {5, false, 640, 480, 4},
        {2, true, 640, 480, 2},   {5, true, 100, 100, 1},   {9, true, 0, 0, 9},      {16, false, 2304, 1280, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(start_scale(c.wanted, c.keypad, c.uw, c.uh), c.scale) << c.wanted << " in " << c.uw << "x" << c.uh;
}

TEST(Keypad, AHitFindsTheKeyUnderThePointerAtAnyScaleAndPlace) {
    for (int scale : {1, 3, 5}) {
        int w = 0, h = 0;
        frame_size(scale, true, w, h);
        // The extra 100 x 40 pixels are less than one more unit of scale needs, even at scale 1,
        // so the scale holds and the frame moves to (50, 20). A hit test that forgot the frame's
        // offset would fail here.
        Frame f = fit_frame(w + 100, h + 40, true);  // a frame off the window's corner
        ASSERT_EQ(f.scale, scale);
        for (const PadKey& k : keypad_keys()) {
            Rect d = f.device(k.box);
            // The first pixel, the last one and the middle of the key. The last is at x + w - 1,
            // because x + w already lies outside.
            for (auto [px, py] : {std::pair{d.x, d.y}, {d.x + d.w - 1, d.y + d.h - 1}, {d.x + d.w / 2, d.y + d.h / 2}}) {
                const PadKey* hit = keypad_hit(f, px, py);
                ASSERT_NE(hit, nullptr) << k.label << " at scale " << scale;
                EXPECT_TRUE(same(hit->key, k.key)) << k.label;
            }
            // Every key has bezel on its left.
            EXPECT_EQ(keypad_hit(f, d.x - 1, d.y + d.h / 2), nullptr) << k.label;
        }
        // The LCD and the bezel between keys are no key.
        EXPECT_EQ(keypad_hit(f, f.lcd.x + 10, f.lcd.y + 10), nullptr);
        EXPECT_EQ(keypad_hit(f, f.x + 1 * scale, f.y + (LCD_AREA_H + 1) * scale), nullptr);
        // With the keypad hidden, a point where a key would otherwise be drawn must hit nothing.
        Frame hidden = fit_frame(w, h, false);
        Rect d = f.device(keypad_keys()[0].box);
        EXPECT_EQ(keypad_hit(hidden, d.x + 1, d.y + 1), nullptr);
    }
}

// ---- The font ----

TEST(Font, EveryLabelHasItsGlyphsAndWidthsCountCharacters) {
    for (const PadKey& k : keypad_keys())
        for (std::string_view s : {std::string_view(k.label), std::string_view(k.host_label)})
            for (size_t i = 0; i < s.size();) {
                uint8_t rows[GLYPH_H];
                int w = 0;
                uint32_t cp = next_codepoint(s, i);
                EXPECT_TRUE(glyph_rows(cp, rows, w)) << s << " U+" << std::hex << cp;
            }
    for (char c : std::string("PAUSED")) {
        uint8_t rows[GLYPH_H];
        int w = 0;
        EXPECT_TRUE(glyph_rows(uint8_t(c), rows, w)) << c;
    }
    EXPECT_EQ(text_width(""), 0);
    // Letters and digits are three units wide with one unit between characters and none after the
    // last: 3 + 1 + 3 for "F1", and 5 * 3 + 4 = 19 for "POINT".
    EXPECT_EQ(text_width("F1"), 7);
    EXPECT_EQ(text_width("POINT"), 19);
    EXPECT_EQ(text_width("\u2190"), 5);                // three bytes, one glyph five wide
    EXPECT_EQ(text_width("\u2190A\xFF"), 5 + 1 + 3 + 1 + 3);  // an unknown byte is a blank
}

// Bad input must still move the reading position on, or the loops over a text would not end. The
// two bytes of the cut-short arrow come out together as one U+FFFD, and a stray continuation byte
// as another without swallowing the Z after it.
TEST(Font, MalformedTextIsOneUnknownCharacterABadByte) {
    struct Case {
        std::string text;
        std::vector<uint32_t> cps;
    };
    const Case cases[] = {
        {"A\u2192", {'A', 0x2192}},
        {"\xE2\x86", {0xFFFD}},        // cut short
        {"\x80Z", {0xFFFD, 'Z'}},      // a stray continuation byte
        {"\xC3\xA9", {0xE9}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        for (size_t i = 0; i < c.text.size();) got.push_back(next_codepoint(c.text, i));
        EXPECT_EQ(got, c.cps);
    }
    // Filled with ones beforehand, so the zeros below prove that a missing glyph is written as a
    // blank and the caller's old contents are not left behind. Its width of 3 keeps the text after
    // it in place.
    uint8_t rows[GLYPH_H] = {1, 1, 1, 1, 1};
    int w = 0;
    EXPECT_FALSE(glyph_rows(0xE9, rows, w));
    EXPECT_EQ(w, 3);
    for (uint8_t r : rows) EXPECT_EQ(r, 0);
}

TEST(Font, TextPixelsFollowTheGlyphRows) {
    // "-.\u2192": the minus is the middle row of the first cell, the point
    // the middle of the bottom row of the second, the right arrow five wide
    // from x 8.
    std::set<std::pair<int, int>> got;
    // Gathered into a set, so the order in which pixels are reported does not matter. The cells
    // begin at x 0, 4 and 8, each three units and a gap after the last; the point's pixel is thus
    // at x 5.
    text_pixels("-.\u2192", [&](int x, int y) { got.insert({x, y}); });
    std::set<std::pair<int, int>> want = {{0, 2}, {1, 2}, {2, 2}, {5, 4},  {10, 0}, {11, 1}, {8, 2},
                                          {9, 2}, {10, 2}, {11, 2}, {12, 2}, {11, 3}, {10, 4}};
    EXPECT_EQ(got, want);
}

// ---- Pacing ----

struct FakeClock {
    // Starts away from zero, so a pacer that took the clock's reading itself for the time since
    // its start would fail. The pacers hold a function that refers to this clock, so moving t is
    // seen by their next call.
    ns_t t = 1'000'000'000;
};

// wait_before takes the virtual time the program is about to reach and returns how much real time
// must still pass first. After 60 ms of real time, 10 ms and 60 ms are both due, while 70 ms has
// 10 ms to wait.
TEST(Pacer, VirtualTimeIsHeldToRealTime) {
    FakeClock c;
    Pacer p([&] { return c.t; });
    p.start(0);
    EXPECT_EQ(p.wait_before(10 * NS_PER_MS), 10 * NS_PER_MS);
    c.t += 4 * NS_PER_MS;
    EXPECT_EQ(p.wait_before(10 * NS_PER_MS), 6 * NS_PER_MS);
    c.t += 6 * NS_PER_MS;
    EXPECT_EQ(p.wait_before(10 * NS_PER_MS), 0);
    // Behind by 50 ms: no wait, and the lag is kept (the program catches up).
    c.t += 50 * NS_PER_MS;
    EXPECT_EQ(p.wait_before(10 * NS_PER_MS), 0);
    EXPECT_EQ(p.wait_before(60 * NS_PER_MS), 0);
    EXPECT_EQ(p.wait_before(70 * NS_PER_MS), 10 * NS_PER_MS);
}

// The lag is cut inside wait_before, so the first call changes what the later ones return. Without
// the cut, the program would race through two whole seconds after a stall.
TEST(Pacer, ALagBeyondTheLimitIsForgivenDownToTheLimit) {
    FakeClock c;
    Pacer p([&] { return c.t; });
    p.start(0);
    c.t += 2 * NS_PER_S;  // the host stalled for two seconds
    EXPECT_EQ(p.wait_before(0), 0);
    // Now the program is only MAX_LAG_NS behind: 100 ms run at once, the
    // 20 ms after them wait.
    EXPECT_EQ(p.wait_before(Pacer::MAX_LAG_NS), 0);
    EXPECT_EQ(p.wait_before(Pacer::MAX_LAG_NS + 20 * NS_PER_MS), 20 * NS_PER_MS);
}

TEST(Pacer, FastForwardRunsFourTimesRealTimeFromWhereItStarts) {
    FakeClock c;
    Pacer p([&] { return c.t; });
    p.start(0);
    c.t += 100 * NS_PER_MS;
    // The second argument is the virtual time at the switch, from which the new rate counts. Going
    // from 100 to 500 ms is 400 ms of virtual time, at four times the speed 100 ms of real time.
    // Switching back counts afresh from 500 ms, so what ran fast is not waited for afterwards.
    p.set_fast(true, 100 * NS_PER_MS);
    EXPECT_TRUE(p.fast());
    EXPECT_EQ(p.wait_before(500 * NS_PER_MS), 100 * NS_PER_MS);  // 400 ms of virtual time in 100 ms
    c.t += 100 * NS_PER_MS;
    EXPECT_EQ(p.wait_before(500 * NS_PER_MS), 0);
    p.set_fast(false, 500 * NS_PER_MS);
    EXPECT_EQ(p.wait_before(530 * NS_PER_MS), 30 * NS_PER_MS);
}

TEST(Pacer, APauseIsNotCaughtUpAfterwards) {
    FakeClock c;
    Pacer p([&] { return c.t; });
    p.start(0);
    c.t += 200 * NS_PER_MS;
    p.set_paused(true, 200 * NS_PER_MS);
    EXPECT_TRUE(p.paused());
    c.t += 30 * NS_PER_S;
    // Real time is counted anew from the end of the pause, at an unchanged virtual 200 ms. If the
    // 30 s counted as lag, the program would run on unpaced here instead of waiting its 20 ms.
    p.set_paused(false, 200 * NS_PER_MS);
    EXPECT_EQ(p.wait_before(220 * NS_PER_MS), 20 * NS_PER_MS);
}

// ---- The title ----

// A title state with the fields the title and the bezel's line show.
TitleState title_state(std::string program, std::string image, bool paused = false, bool fast = false,
                       bool recording = false, std::string notice = "", std::string failure = "") {
    TitleState s;
    s.program = program;
    s.image = image;
    s.paused = paused;
    s.fast = fast;
    s.recording = recording;
    s.notice = notice;
    s.save_failure = failure;
    return s;
}

// Parts appear in a fixed order: program, image, PAUSED, fast-forward, REC, notice, save failure.
// One that is empty or off leaves out its separator too. The image is shown by its last path
// component only, so "a/b.img" reads "b.img".
TEST(Title, NamesTheProgramTheImageAndTheState) {
    struct Case {
        TitleState s;
        std::string want;
    };
    const std::string d = " \u2014 ";
    const Case cases[] = {
        {title_state("vellumix", "/home/u/.local/share/vellumix/memory.img"), "vellumix" + d + "memory.img"},
        {title_state("tumblorb2", ""), "tumblorb2"},
        {title_state("tumblorb2", "", true), "tumblorb2" + d + "PAUSED"},
        {title_state("vellumix", "pics.img", false, true, true), "vellumix" + d + "pics.img" + d + "fast-forward" + d + "REC"},
        {title_state("vellumix", "a/b.img", false, false, false, "screenshot vellumix-20250101-120000.png"),
         "vellumix" + d + "b.img" + d + "screenshot vellumix-20250101-120000.png"},
        {title_state("vellumix", "b.img", true, false, false, "", "cannot write b.img: No space left on device"),
         "vellumix" + d + "b.img" + d + "PAUSED" + d + "memory image NOT SAVED: cannot write b.img: No space left on device"},
    };
    for (const Case& c : cases) EXPECT_EQ(title_text(c.s), c.want);
}

// The bezel's line of notices is what the title shows besides the program,
// the image and PAUSED, in the bezel's own characters.
TEST(Title, TheBezelsLineHoldsTheTitlesNoticesAndTheLegacyNameIsAscii) {
    struct Case {
        TitleState s;
        std::string line;
    };
    auto state = [](bool paused, bool fast, bool recording, std::string notice, std::string failure) {
        return title_state("vellumix", "/home/u/m.img", paused, fast, recording, notice, failure);
    };
    const Case cases[] = {
        {state(false, false, false, "", ""), ""},
        {state(true, false, false, "", ""), ""},
        {state(true, true, false, "", ""), "fast-forward"},
        {state(false, true, true, "screenshot /home/u/Pictures/v.png", ""),
         "fast-forward - REC - screenshot /home/u/Pictures/v.png"},
        {state(false, false, false, "", "cannot write m.img: No space left on device"),
         "memory image NOT SAVED: cannot write m.img: No space left on device"},
    };
    for (const Case& c : cases) EXPECT_EQ(notice_line(c.s), c.line) << title_text(c.s);

    EXPECT_EQ(title_ascii("vellumix \u2014 memory.img \u2014 REC"), "vellumix - memory.img - REC");
    // One question mark for each character, not each byte: the accented letter is two bytes in
    // UTF-8 and becomes a single "?". The long dash is the exception and turns into a hyphen. In
    // the next case a tab and a stray byte are replaced as well.
    EXPECT_EQ(title_ascii("tumblorb2 \u2014 caf\u00e9.img"), "tumblorb2 - caf?.img");
    EXPECT_EQ(title_ascii("a\tb\x80"), "a?b?");
}

TEST(Paint, TheLineOfNoticesSitsUnderTheLcdAndFitsTheFrameAtAnyScale) {
    const std::string short_line = "fast-forward - REC";
    const std::string long_line = "screenshot /home/someone/Pictures/vellumix-20250101-120000-2.png";
    std::string huge = "memory image NOT SAVED: cannot write /" + std::string(300, 'x') + "/end.img: gone";
    for (int scale : {1, 2, 3, 5, 9}) {
        for (bool keypad : {true, false}) {
            int w = 0, h = 0;
            frame_size(scale, keypad, w, h);
            // Odd margins, too small to raise the scale, so the frame does not begin at the
            // window's corner and the centring has to cope with rounding.
            Frame f = fit_frame(w + 31, h + 17, keypad);
            ASSERT_EQ(f.scale, scale);
            for (const std::string& line : {short_line, long_line, huge}) {
                NoticeLayout l = notice_layout(f, line);
                // Text widths are in font pixels; l.px is how many device pixels one of them
                // takes. The bounds below are all in device pixels and leave one unit free at
                // either side of the frame.
                int tw = text_width(l.text) * l.px;
                // Between the LCD and the keypad (or the frame's foot), inside the frame.
                EXPECT_GE(l.y, f.lcd.y + f.lcd.h) << line << " at " << scale;
                EXPECT_LE(l.y + GLYPH_H * l.px, f.y + LCD_AREA_H * scale) << line << " at " << scale;
                EXPECT_GE(l.x, f.x + scale) << line << " at " << scale;
                EXPECT_LE(l.x + tw, f.x + (FRAME_W - 1) * scale) << line << " at " << scale;
                EXPECT_GE(l.px, 1);
                // The text may shrink below the frame's scale to fit, but it never grows beyond
                // it.
                EXPECT_LE(l.px, scale);
                // Centred, within a device pixel.
                EXPECT_LE(std::abs((l.x - f.x) - (f.x + FRAME_W * scale - (l.x + tw))), 1) << line;
                if (l.text != line) {
                    // Cut: its start and its end, as large as one device pixel allows.
                    EXPECT_EQ(l.px, 1) << line;
                    // None of the sample lines contains three dots itself, so the first ones found
                    // are the cut.
                    size_t dots = l.text.find("...");
                    ASSERT_NE(dots, std::string::npos) << l.text;
                    EXPECT_EQ(line.compare(0, dots, l.text, 0, dots), 0) << l.text;
                    std::string tail = l.text.substr(dots + 3);
                    // What follows the dots must be the line's own end, so the reason for a
                    // failure or the name of a file stays readable when the middle is dropped.
                    EXPECT_EQ(line.compare(line.size() - tail.size(), tail.size(), tail), 0) << l.text;
                    // Two more characters would no longer fit into the frame's width less its two
                    // margins, so no more was taken out than the room required.
                    EXPECT_GT(text_width(l.text + "xx"), (FRAME_W - 2) * scale) << "cut more than needed";
                }
            }
            // A short line takes the frame's own scale.
            EXPECT_EQ(notice_layout(f, short_line).px, scale);
            EXPECT_EQ(notice_layout(f, short_line).text, short_line);
        }
    }
    // At scale 5 the screenshot line fits whole, at a smaller font pixel.
    int w = 0, h = 0;
    // The room here is (144 - 2) * 5 = 710 device pixels. The line would be too wide at the
    // frame's own scale, and a smaller font pixel is tried before any text is cut.
    frame_size(5, true, w, h);
    NoticeLayout l = notice_layout(fit_frame(w, h, true), long_line);
    EXPECT_EQ(l.text, long_line);
    EXPECT_LT(l.px, 5);
}

}  // namespace

// Typing is one rule for every front end: Enter and Delete with their codes,
// printable ASCII with letters as capitals, nothing else; and only while the
// BIOS handler is in vector 9 and the calculator is not paused.
TEST(Typing, TheHostsKeysTypeTheCalculatorsCodes) {
    calc::power_on_blank();
    // At power-on vector 9 holds the BIOS handler.
    EXPECT_TRUE(calc::typing_allowed(false));
    EXPECT_FALSE(calc::typing_allowed(true));
    // With the BIOS handler out of vector 9, typed characters must not be accepted even though
    // nothing is paused; actint9 puts it back and typing works again.
    desactint9();
    EXPECT_FALSE(calc::typing_allowed(false));
    actint9();
    EXPECT_TRUE(calc::typing_allowed(false));
    calc::type_enter();
    calc::type_delete();
    // Space and "~" are the first and last printable ASCII characters, 0x1F and 0x7F lie just
    // outside them and 0xE9 is beyond ASCII; those three must leave nothing in the buffer. The
    // lower-case a arrives as a capital. Characters carry a scan code of 0, while Delete has a
    // character of 0 and only its scan code.
    for (int c : {int('a'), int('Z'), int('7'), int(' '), int('~'), 0x1F, 0x7F, 0xE9}) calc::type_char(c);
    const std::vector<std::pair<uint8_t, uint8_t>> want = {{28, 28}, {0, 83}, {'A', 0}, {'Z', 0},
                                                            {'7', 0},  {' ', 0}, {'~', 0}};
    std::vector<std::pair<uint8_t, uint8_t>> got;
    // kbuf_pop fills both variables and returns false once the buffer is empty, which ends the
    // loop. Draining it completely also shows that nothing was typed beyond the wanted list.
    for (uint8_t ch, scan; calc::kbuf_pop(ch, scan);) got.push_back({ch, scan});
    EXPECT_EQ(got, want);
}
