// Whole pages, the display ports, the fades, and the opening and closing of
// the display.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/headless.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "calc/shared.h"
#include "game/display.h"

namespace {

// Pages 0 and 2 hold the two planes of the screen page, pages 1 and 3 those of the back page. Page
// 4 is a guard behind them that no routine here may write.
constexpr uint32_t PAGE0 = 0x1A200;  // display page n at PAGE0 + 1024 n

// The shifted term keeps the pages apart. 1024 * 7 is a multiple of 256, so without it every page
// would hold the same bytes and a copy from the wrong page would pass. With it, equal offsets in
// neighbouring pages differ by 4.
uint8_t pattern(uint32_t a) { return uint8_t(a * 7 + (a >> 8) + 1); }

void fillDisplayPages() {
    for (uint32_t a = PAGE0; a < PAGE0 + 5 * 1024; ++a) calc::mem[a] = pattern(a);
}

// Stops at the first byte that differs, so true means all 1024 bytes of page n hold the value.
bool pageIs(int n, uint8_t value) {
    for (uint32_t a = PAGE0 + 1024u * n; a < PAGE0 + 1024u * (n + 1); ++a)
        if (calc::mem[a] != value) return false;
    return true;
}

// Only meaningful after fillDisplayPages, since it recomputes the pattern from each address
// instead of keeping a copy.
bool pageUntouched(int n) {
    for (uint32_t a = PAGE0 + 1024u * n; a < PAGE0 + 1024u * (n + 1); ++a)
        if (calc::mem[a] != pattern(a)) return false;
    return true;
}

// Calls back at every charge of virtual time, so a test sees the machine
// between the steps of a routine.
struct EveryStep : calc::Driver {
    std::function<void()> look;
    // Zero makes the first call due at once.
    calc::ns_t next = 0;
    explicit EveryStep(std::function<void()> f) : look(std::move(f)) {}
    void on_time() override {
        look();
        // Asking for the next nanosecond makes the driver due again at the following charge,
        // however small. A later deadline would let short steps pass unseen.
        next = calc::now() + 1;
    }
    int64_t deadline() const override { return next; }
};

}  // namespace

TEST(Pages, WipeCopyAndLoadTouchOnlyTheirPlanes) {
    calc::power_on_blank();
    fillDisplayPages();
    present();  // back page (display pages 1 and 3) onto the screen page (0 and 2)
    for (uint32_t i = 0; i < 1024; ++i) {
        // The expected value is the pattern of the source address, 1024 bytes further on, so a
        // screen page left as it was fails here.
        ASSERT_EQ(calc::mem[PAGE0 + i], pattern(PAGE0 + 1024 + i)) << "plane 1 byte " << i;
        ASSERT_EQ(calc::mem[PAGE0 + 2048 + i], pattern(PAGE0 + 3072 + i)) << "plane 2 byte " << i;
    }
    EXPECT_TRUE(pageUntouched(1));
    EXPECT_TRUE(pageUntouched(3));
    EXPECT_TRUE(pageUntouched(4));

    // The copy above has overwritten pages 0 and 2, so the pattern is laid again before the wipe
    // is judged.
    fillDisplayPages();
    wipePage(backPage);
    EXPECT_TRUE(pageIs(1, 0));
    EXPECT_TRUE(pageIs(3, 0));
    EXPECT_TRUE(pageUntouched(0));
    EXPECT_TRUE(pageUntouched(2));
    EXPECT_TRUE(pageUntouched(4));

    fillDisplayPages();
    uint8_t data[1024];
    // The values repeat every 251 bytes, not every 256, so data shifted by a whole 256-byte block
    // would not compare equal.
    for (int i = 0; i < 1024; ++i) data[i] = uint8_t(255 - i % 251);
    // Segment 0x1AE0 is address 0x1AE00, which is PAGE0 + 3072, the start of page 3.
    loadPlane(data, 0x1AE0);  // plane 2 of the back page
    EXPECT_EQ(std::memcmp(calc::mem + PAGE0 + 3072, data, 1024), 0);
    for (int n : {0, 1, 2, 4}) EXPECT_TRUE(pageUntouched(n)) << "page " << n;
}

TEST(Pages, APlaneLoadedAtTheTopOfMemoryGoesOnFromAddressZero) {
    // Segments whose 1024 bytes end at the top of the megabyte, cross it, or
    // start above it: the bytes land where the loop of pokes put them.
    for (uint16_t segment : {uint16_t(0xFFC0), uint16_t(0xFFE0), uint16_t(0xFFFF)}) {
        calc::power_on_blank();
        for (uint32_t a = 0; a < calc::MEM_SIZE; a++) calc::mem[a] = uint8_t(a * 5 + 1);
        std::vector<uint8_t> model(calc::mem, calc::mem + calc::MEM_SIZE);
        uint8_t data[1024];
        for (int i = 0; i < 1024; ++i) data[i] = uint8_t(i * 7 + 3);
        // The model is written one byte at a time through lin, which gives the wrapped address.
        // For segment 0xFFE0 the start is 0xFFE00, so 512 bytes reach the top and the other 512 go
        // to address 0 onwards.
        for (uint16_t i = 0; i < 1024; ++i) model[calc::lin(segment, i)] = data[i];
        calc::ns_t before = calc::now();
        loadPlane(data, segment);
        // Comparing the whole memory also catches a stray byte outside the 1024 that were loaded.
        EXPECT_EQ(std::memcmp(calc::mem, model.data(), calc::MEM_SIZE), 0) << "segment " << segment;
        // 1024 bytes are charged as 512 words, and the charge is the same whether or not the plane
        // wraps.
        EXPECT_EQ(calc::now() - before, 512 * calc::COST_PAGE_WORD);
    }
}

TEST(Pages, DisplayPorts) {
    calc::power_on_blank();
    struct Case {
        uint16_t segment;
        uint32_t start;
    };
    // The start address is the segment times 16, so 0xFFFF gives 0xFFFF0. Ending on screenPage
    // puts the display back on its usual page.
    for (const Case& c : {Case{backPage, 0x1A600}, Case{0xFFFF, 0xFFFF0}, Case{screenPage, 0x1A200}}) {
        lcdStart(c.segment);
        EXPECT_EQ(calc::display_start(), c.start) << "segment " << c.segment;
    }
    // Grey is switched on first, so the second check sees a real change and not just a mode that
    // was off from the start.
    lcdMode(0xDB);
    EXPECT_TRUE(calc::grey_mode());
    lcdMode(0xC3);
    EXPECT_FALSE(calc::grey_mode());
}

namespace {
// The levels that the fade holds while it waits: every level is held for a
// count of 2500 passes, far longer than anything else.
std::vector<int> heldLevels(const std::function<void()>& fade, calc::ns_t& took) {
    std::vector<int> runs;
    std::vector<int> lengths;
    EveryStep rec([&] {
        int level = calc::contrast_level();
        // A run ends when the level changes, so a level that comes back later is recorded a second
        // time instead of adding to its earlier run.
        if (runs.empty() || runs.back() != level) {
            runs.push_back(level);
            lengths.push_back(0);
        }
        ++lengths.back();
    });
    calc::attach(&rec);
    calc::ns_t t0 = calc::now();
    fade();
    took = calc::now() - t0;
    // rec lives on this stack frame and refers to runs and lengths, so it must be detached before
    // the function returns.
    calc::detach_all();
    std::vector<int> held;
    // Lengths count callbacks, not nanoseconds. A level seen only in passing while the fade sets
    // up is dropped by the limit.
    for (size_t i = 0; i < runs.size(); ++i)
        if (lengths[i] >= 2500) held.push_back(runs[i]);
    return held;
}
}  // namespace

TEST(Fades, StepThroughEveryLevelInHalfASecond) {
    calc::power_on_blank();
    // openScreen is not called in this test, so the top level is set by hand.
    fadeTop = 16;
    std::vector<int> up, down;
    for (int level = 1; level <= 16; ++level) up.push_back(level);
    for (int level = 16; level >= 1; --level) down.push_back(level);

    calc::ns_t took = 0;
    // Whole lists are compared, so a level that is skipped, repeated or out of order fails.
    EXPECT_EQ(heldLevels(fadeIn, took), up);
    EXPECT_EQ(calc::contrast_level(), 16);
    // Half a second over 16 levels is about 31 ms for each.
    EXPECT_GE(took, 500 * calc::NS_PER_MS);
    EXPECT_LE(took, 510 * calc::NS_PER_MS);

    // A second fade-in starts again at level 1.
    EXPECT_EQ(heldLevels(fadeIn, took), up);

    EXPECT_EQ(heldLevels(fadeOut, took), down);
    EXPECT_EQ(calc::contrast_level(), 1);
}

namespace {
struct State {
    bool diverted, screenZero, backZero, grey;
    uint32_t start;
    uint8_t contrastByte;
    bool vectorBack, bufferEmpty;
};

State stateNow() {
    State s;
    // A vector is two words, the offset first and the segment 2 bytes later. Both must match
    // before the keyboard counts as diverted.
    s.diverted = calc::peekw(calc::VECTOR9) == calc::DROP_KBD_OFF && calc::peekw(calc::VECTOR9 + 2) == calc::DROP_KBD_SEG;
    s.vectorBack = calc::peekw(calc::VECTOR9) == calc::BIOS_KBD_OFF && calc::peekw(calc::VECTOR9 + 2) == calc::BIOS_KBD_SEG;
    s.screenZero = pageIs(0, 0) && pageIs(2, 0);
    s.backZero = pageIs(1, 0) && pageIs(3, 0);
    s.grey = calc::grey_mode();
    s.start = calc::display_start();
    s.contrastByte = calc::peek(calc::CONTRAST_BYTE);
    s.bufferEmpty = calc::kbuf_empty();
    return s;
}

// The first step at which a condition holds (steps.size() if never).
size_t firstStep(const std::vector<State>& steps, const std::function<bool(const State&)>& cond) {
    // The result is an index into the snapshots, so comparing two results compares the moments at
    // which two effects first showed.
    for (size_t i = 0; i < steps.size(); ++i)
        if (cond(steps[i])) return i;
    return steps.size();
}
}  // namespace

TEST(OpenClose, OpeningInItsOrder) {
    calc::power_on_blank();
    // Blank pages would already count as wiped in the first snapshot, so they are filled before
    // recording starts.
    fillDisplayPages();
    const uint8_t before = calc::peek(calc::CONTRAST_BYTE);  // the power-on level 10
    std::vector<State> steps;
    EveryStep rec([&] { steps.push_back(stateNow()); });
    calc::attach(&rec);
    openScreen();
    calc::detach_all();
    // An effect that follows the last charge of time is seen by no callback, so one more snapshot
    // is added after the return.
    steps.push_back(stateNow());

    size_t diverted = firstStep(steps, [](const State& s) { return s.diverted; });
    size_t screen = firstStep(steps, [](const State& s) { return s.screenZero; });
    size_t back = firstStep(steps, [](const State& s) { return s.backZero; });
    size_t grey = firstStep(steps, [](const State& s) { return s.grey; });
    size_t bright = firstStep(steps, [before](const State& s) { return s.contrastByte != before; });
    EXPECT_LT(diverted, screen);
    EXPECT_LT(screen, back);
    EXPECT_LT(back, grey);
    // Equality is allowed because no time need be charged between the two changes, and both may
    // then first show in the same snapshot.
    EXPECT_LE(grey, bright);
    EXPECT_EQ(savedContrast, 10);  // read before the game's level is set
    EXPECT_EQ(fadeTop, 16);
    EXPECT_EQ(calc::contrast_level(), 16);
    EXPECT_TRUE(pageUntouched(4));
}

TEST(OpenClose, ClosingInItsOrder) {
    calc::power_on_blank();
    openScreen();
    // openScreen has wiped the pages, so they need new contents for the closing wipes to be
    // visible.
    fillDisplayPages();
    // The start address, contrast and key buffer are all moved away from their closing values, so
    // that each return can be observed.
    lcdStart(backPage);
    contrast(5);
    ASSERT_TRUE(calc::kbuf_push('A', 0x1E));
    // 12 differs from both the current 5 and the power-on 10, so only a restore from savedContrast
    // can produce it.
    savedContrast = 12;
    std::vector<State> steps;
    EveryStep rec([&] { steps.push_back(stateNow()); });
    calc::attach(&rec);
    closeScreen();
    calc::detach_all();
    // Kept out of steps, because the loop below requires the vector and the buffer to be unchanged
    // in every recorded snapshot.
    const State end = stateNow();

    size_t screen = firstStep(steps, [](const State& s) { return s.screenZero; });
    size_t back = firstStep(steps, [](const State& s) { return s.backZero; });
    size_t start = firstStep(steps, [](const State& s) { return s.start == 0x1A200; });
    size_t greyOff = firstStep(steps, [](const State& s) { return !s.grey; });
    // The contrast byte holds twice the level plus 16, so level 12 is stored as 40.
    size_t restored = firstStep(steps, [](const State& s) { return s.contrastByte == 2 * 12 + 16; });
    EXPECT_LT(screen, back);
    EXPECT_LT(back, start);
    EXPECT_LT(start, greyOff);
    EXPECT_LE(greyOff, restored);
    // restored is the latest index in the chain, so finding it inside the list proves that all the
    // earlier effects happened too.
    EXPECT_LT(restored, steps.size());
    // The vector and the key buffer come last, after every other effect.
    for (const State& s : steps) {
        EXPECT_FALSE(s.vectorBack);
        EXPECT_FALSE(s.bufferEmpty);
    }
    EXPECT_TRUE(end.vectorBack);
    EXPECT_TRUE(end.bufferEmpty);
    EXPECT_EQ(calc::contrast_level(), 12);
}

TEST(OpenClose, MemoryAfterAHeadlessRun) {
    // The process id keeps test processes that run at the same time from sharing one dump file.
    const std::string dump = ::testing::TempDir() + "game_open_close_" + std::to_string(::getpid()) + ".mem";
    calc::HeadlessRun run;
    run.script = "ended\nmemory " + dump + "\n";
    bool greyWhileOpen = false, divertedWhileOpen = false;
    int levelWhileOpen = 0;
    calc::RunOutcome out = calc::run_headless(run, [&] {
        // The open state is copied to locals here, because closeScreen undoes it before the checks
        // run.
        openScreen();
        greyWhileOpen = calc::grey_mode();
        divertedWhileOpen = calc::peekw(calc::VECTOR9) == calc::DROP_KBD_OFF;
        levelWhileOpen = calc::contrast_level();
        const Sprite8 block = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                               {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
        putSprite2(60, 30, &block);
        present();
        // With a key waiting, equal read and write positions in the dump show that closing emptied
        // the buffer.
        calc::kbuf_push('Q', 0x10);
        closeScreen();
    });
    ASSERT_EQ(out.status, 0) << out.message;
    EXPECT_TRUE(greyWhileOpen);
    EXPECT_TRUE(divertedWhileOpen);
    EXPECT_EQ(levelWhileOpen, 16);

    std::ifstream in(dump, std::ios::binary);
    std::vector<uint8_t> m((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(m.size(), calc::MEM_SIZE);
    // 4096 bytes are pages 0 to 3, which held the block on both planes before closing.
    for (uint32_t a = PAGE0; a < PAGE0 + 4096; ++a) ASSERT_EQ(m[a], 0) << "display byte " << a;
    EXPECT_EQ(m[calc::VECTOR9] | (m[calc::VECTOR9 + 1] << 8), calc::BIOS_KBD_OFF);
    EXPECT_EQ(m[calc::VECTOR9 + 2] | (m[calc::VECTOR9 + 3] << 8), calc::BIOS_KBD_SEG);
    EXPECT_EQ(m[calc::KBUF_WRITE], m[calc::KBUF_READ]);
    EXPECT_EQ(m[calc::CONTRAST_BYTE], calc::CONTRAST_POWER_ON);
    EXPECT_FALSE(calc::grey_mode());
    EXPECT_EQ(calc::display_start(), 0x1A200u);
    std::remove(dump.c_str());
}
