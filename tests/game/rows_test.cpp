// The ring of platform rows: the generator, refills, the rise, drawing and
// the collision test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calc/front/headless.h"
#include "calc/memory.h"
#include "game/rows.h"

namespace {

// The generator written out again: state * 22695477 + 1 mod 2^32, bits 16-30.
uint16_t referenceNext(uint32_t& state) {
    state = state * 22695477u + 1u;
    return uint16_t((state >> 16) & 0x7FFF);
}

std::string rowText(uint8_t ring) {
    std::string s;
    for (int j = 0; j < 16; ++j) s += rows[ring][j] ? '1' : '0';
    return s;
}

void setRow(uint8_t ring, const char* cells) {
    for (int j = 0; j < 16; ++j) rows[ring][j] = cells[j] == '1' ? 1 : 0;
}

}  // namespace

TEST(Random, FirstOutputsOfTwoSeeds) {
    // Seed 0: 1, then 22695478 = 0x015A4E36, then 0x8082A52F.
    seedRandom(0);
    EXPECT_EQ(randState, 0u);
    EXPECT_EQ(nextRandom(), 0);
    EXPECT_EQ(nextRandom(), 0x015A);
    EXPECT_EQ(nextRandom(), 0x0082);  // bit 31 of 0x8082A52F is not part of it
    // Seed 12345: 12345 * 22695477 + 1 = 280175663566 = 0x413BC559CE -> 0x3BC559CE.
    seedRandom(12345);
    EXPECT_EQ(nextRandom(), 0x3BC5);

    for (uint16_t seed : {uint16_t(0), uint16_t(12345), uint16_t(0xFFFF)}) {
        seedRandom(seed);
        uint32_t state = seed;
        for (int i = 0; i < 200; ++i) ASSERT_EQ(nextRandom(), referenceNext(state)) << "seed " << seed;
        EXPECT_EQ(randState, state);
    }
}

TEST(Random, SeedTakesTheLowSixteenBitsOfTheCalendar) {
    calc::power_on_blank(0x12345678u);
    randState = 0xDEADBEEF;
    seedFromClock();
    EXPECT_EQ(randState, 0x5678u);
}

TEST(Random, PickBounds) {
    // The state whose successor is 0x7FFF0000 gives r = 32767, the largest.
    randState = 0x42BDEBE3u;
    EXPECT_EQ(pick(4), 3);
    randState = 0;  // successor 1: r = 0
    EXPECT_EQ(pick(4), 0);

    for (int16_t n : {int16_t(1), int16_t(3), int16_t(5), int16_t(16)}) {
        seedRandom(777);
        bool seen[16] = {};
        for (int i = 0; i < 2000; ++i) {
            int16_t v = pick(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
            seen[v] = true;
        }
        for (int v = 0; v < n; ++v) EXPECT_TRUE(seen[v]) << "pick(" << n << ") never gave " << v;
    }
}

// Expected rows worked out from the generator's formula by hand, with the
// state that must remain: two numbers are drawn for every run.
TEST(RefillRow, FixedSeeds) {
    struct Case {
        uint16_t seed;
        int8_t extra;
        const char* cells;
        uint32_t stateAfter;
    };
    const Case cases[] = {
        // The last run would be 4 long but is cut at cell 16; the gap after
        // it has no room and is drawn all the same (12 numbers).
        {0, 0, "1010010010010001", 0x232C6BF4u},
        // The last gap would be 3 long and is cut to one cell.
        {1, 0, "1011011011101110", 0xF9963687u},
        // The row ends exactly with a gap.
        {6, 0, "1000111100111100", 0x43264708u},
        {12345, 0, "1100011000111011", 0x40649751u},
        {0xFFFF, 0, "1110001101100111", 0x35C8AF57u},
        // "HOLE": gaps of 5 and 4 cells.
        {2, 2, "1000001110000111", 0x8A127864u},
        {12345, 2, "1100001100001110", 0xA89281B3u},
    };
    for (const Case& c : cases) {
        runMax = 4;
        gapMax = 3;
        gapExtra = c.extra;
        std::memset(rows, 0xAA, sizeof rows);
        seedRandom(c.seed);
        refillRow(3);
        EXPECT_EQ(rowText(3), c.cells) << "seed " << c.seed << " extra " << int(c.extra);
        EXPECT_EQ(randState, c.stateAfter) << "seed " << c.seed << " extra " << int(c.extra);
        for (uint8_t other : {0, 1, 2, 4})
            for (int j = 0; j < 16; ++j) ASSERT_EQ(rows[other][j], 0xAA) << "ring row " << int(other);
    }
    gapExtra = 0;
}

TEST(RefillRow, RunsAndGapsStayInRange) {
    for (int8_t extra : {int8_t(0), int8_t(2)}) {
        runMax = 4;
        gapMax = 3;
        gapExtra = extra;
        int longestGap = 0;
        for (uint32_t seed = 0; seed < 3000; seed += 7) {
            seedRandom(uint16_t(seed));
            refillRow(0);
            ASSERT_EQ(rows[0][0], 1) << "seed " << seed;
            int j = 0;
            while (j < 16) {
                int run = 0;
                while (j < 16 && rows[0][j] == 1) ++run, ++j;
                ASSERT_GE(run, 1);
                ASSERT_LE(run, 4) << "seed " << seed;
                int gap = 0;
                while (j < 16 && rows[0][j] == 0) ++gap, ++j;
                ASSERT_LE(gap, 3 + extra) << "seed " << seed;
                if (gap > longestGap) longestGap = gap;
            }
        }
        EXPECT_EQ(longestGap, 3 + extra);
    }
    gapExtra = 0;
}

TEST(RiseRows, WrapsWithoutTouchingTheCells) {
    const char* pattern[5] = {"1000000000000001", "1100000000000011", "1110000000000111",
                              "1111000000001111", "1111100000011111"};
    for (uint8_t i = 0; i < 5; ++i) setRow(i, pattern[i]);
    rowHead = 0;
    rowScroll = 0;
    for (int step = 1; step <= 80; ++step) {
        riseRows();
        ASSERT_EQ(rowScroll, step % 16) << "step " << step;
        ASSERT_EQ(rowHead, (step / 16) % 5) << "step " << step;
    }
    EXPECT_EQ(rowHead, 0);
    EXPECT_EQ(rowScroll, 0);
    for (uint8_t i = 0; i < 5; ++i) EXPECT_EQ(rowText(i), pattern[i]);
}

TEST(ClearRows, EmptiesAllEightyCells) {
    std::memset(rows, 1, sizeof rows);
    clearRows();
    for (uint8_t i = 0; i < 5; ++i) EXPECT_EQ(rowText(i), "0000000000000000");
}

class CellHit : public ::testing::Test {
protected:
    void SetUp() override {
        clearRows();
        rowHead = 0;
        rowScroll = 0;
    }
};

TEST_F(CellHit, OneColumnAtAMultipleOfEightTwoOtherwise) {
    rows[0][3] = 1;  // x 24 to 31 of display row 0, band y 1 to 6
    struct Case {
        int16_t x;
        bool hit;
    };
    const Case cases[] = {{16, false}, {17, true}, {24, true}, {31, true}, {32, false}, {0, false}};
    for (const Case& c : cases) EXPECT_EQ(cellHit(c.x, 0), c.hit) << "x " << c.x;
}

TEST_F(CellHit, BoxAtTheTopAgainstTheScroll) {
    for (int j = 0; j < 16; ++j) rows[0][j] = 1;
    rowScroll = 6;  // band -5 to 0
    EXPECT_TRUE(cellHit(40, 0));
    rowScroll = 7;  // band -6 to -1
    EXPECT_FALSE(cellHit(40, 0));
}

TEST_F(CellHit, EachDisplayRowsBandOfSixLines) {
    rowScroll = 3;
    rowHead = 2;
    for (int i = 0; i < 5; ++i) {
        clearRows();
        uint8_t ring = uint8_t((rowHead + i) % 5);
        rows[ring][5] = 1;
        int16_t top = int16_t(16 * i - 3 + 1);
        EXPECT_FALSE(cellHit(40, int16_t(top - 8))) << "display row " << i;  // box ends just above
        EXPECT_TRUE(cellHit(40, int16_t(top - 7))) << "display row " << i;   // last box line on the first band line
        EXPECT_TRUE(cellHit(40, int16_t(top + 5))) << "display row " << i;   // first box line on the last band line
        EXPECT_FALSE(cellHit(40, int16_t(top + 6))) << "display row " << i;  // box starts just below
        EXPECT_FALSE(cellHit(48, top)) << "display row " << i;               // the next column is empty
    }
}

TEST_F(CellHit, ColumnsPastTheRightEdgeAreEmpty) {
    // Ring row 1 follows ring row 0 in memory; a box at x 121 must not read
    // "cell 16" of row 0 out of row 1.
    rows[1][0] = 1;
    EXPECT_FALSE(cellHit(121, 2));
    rows[0][15] = 1;
    EXPECT_TRUE(cellHit(121, 2));
}

namespace {
uint8_t backByte(uint16_t planeSeg, int x, int y) {
    return calc::peek(calc::lin(planeSeg, uint16_t(1023 - 16 * y - x / 8)));
}
}  // namespace

TEST(DrawRows, CellsAtTheirPlacesInTheRing) {
    calc::power_on_blank();
    clearRows();
    rowHead = 1;
    rowScroll = 5;
    rows[1][0] = 1;   // display row 0 at y -5: lines 5 to 7 of the image on y 0 to 2
    rows[0][15] = 1;  // display row 4 at y 59: lines 0 to 4 on y 59 to 63, x 120 to 127
    rows[3][7] = 1;   // display row 2 at y 27, x 56 to 63
    drawRows();
    const uint16_t p1 = backPage, p2 = backPage + 0x80;
    struct Expect {
        int x, y;
        uint8_t plane1, plane2;
    };
    const Expect expect[] = {
        {0, 0, 0xFF, 0xCC}, {0, 1, 0xFF, 0xFF}, {0, 2, 0x00, 0x00},       // display row 0
        {120, 59, 0x00, 0x00}, {120, 60, 0xFF, 0xFF}, {120, 61, 0xFF, 0x99},
        {120, 62, 0xFF, 0x33}, {120, 63, 0xFF, 0x66},                      // display row 4
        {56, 27, 0x00, 0x00}, {56, 28, 0xFF, 0xFF}, {56, 29, 0xFF, 0x99},
        {56, 30, 0xFF, 0x33}, {56, 31, 0xFF, 0x66}, {56, 32, 0xFF, 0xCC},
        {56, 33, 0xFF, 0xFF}, {56, 34, 0x00, 0x00},                        // display row 2
    };
    int expectedSet = 0;
    for (const Expect& e : expect) {
        EXPECT_EQ(backByte(p1, e.x, e.y), e.plane1) << e.x << "," << e.y;
        EXPECT_EQ(backByte(p2, e.x, e.y), e.plane2) << e.x << "," << e.y;
        expectedSet += (e.plane1 != 0) + (e.plane2 != 0);
    }
    int set = 0;
    for (uint16_t off = 0; off < 1024; ++off)
        set += (calc::peek(calc::lin(p1, off)) != 0) + (calc::peek(calc::lin(p2, off)) != 0);
    EXPECT_EQ(set, expectedSet);  // nothing else drawn
    for (uint16_t off = 0; off < 1024; ++off) ASSERT_EQ(calc::peek(calc::lin(screenPage, off)), 0);
}
