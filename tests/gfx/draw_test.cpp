// The display primitives, checked byte by byte in the calculator's memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/headless.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "editor/gfx/draw.h"
#include "tests/support/deadlines.h"

namespace {

constexpr uint32_t PLANE1 = 0x1A200;  // display page 0
constexpr uint32_t PAGE1 = 0x1A600;   // display page 1
constexpr uint32_t PLANE2 = 0x1AA00;  // display page 2
constexpr uint32_t PAGE3 = 0x1AE00;
constexpr uint32_t PAGE4 = 0x1B200;
constexpr uint32_t CONTRAST = 0x4E5;

// Bit of pixel (x, y) in the page at base: byte 1023 - 16y - x/8, bit 7 - x%8.
int bit(uint32_t base, int x, int y) {
    return (calc::mem[base + 1023 - 16 * y - x / 8] >> (7 - x % 8)) & 1;
}
// 0 white, 1 grey (plane 1 only), 2 fourth state (plane 2 only), 3 black.
int shade(int x, int y) { return bit(PLANE1, x, y) | (bit(PLANE2, x, y) << 1); }

int count_set(uint32_t base) {
    int n = 0;
    for (uint32_t i = 0; i < 1024; ++i) n += __builtin_popcount(calc::mem[base + i]);
    return n;
}

// Every byte of memory outside the two planes, to show that drawing stayed
// inside them.
bool only_planes_changed(const uint8_t* before) {
    for (uint32_t a = 0; a < calc::MEM_SIZE; ++a) {
        bool in_plane = (a >= PLANE1 && a < PLANE1 + 1024) || (a >= PLANE2 && a < PLANE2 + 1024);
        if (!in_plane && calc::mem[a] != before[a]) return false;
    }
    return true;
}

class Draw : public ::testing::Test {
protected:
    void SetUp() override { calc::power_on_blank(); }
};

TEST_F(Draw, PixelAddressingCornersAndNeighbours) {
    // Top-left pixel: bit 7 of byte 1023; bottom-right: bit 0 of byte 0;
    // the next eight pixels to the right sit at the next lower offset.
    setPix(0, 0, COLOUR_BLACK);
    EXPECT_EQ(calc::mem[PLANE1 + 1023], 0x80);
    EXPECT_EQ(calc::mem[PLANE2 + 1023], 0x80);
    setPix(127, 63, COLOUR_BLACK);
    EXPECT_EQ(calc::mem[PLANE1 + 0], 0x01);
    setPix(8, 0, COLOUR_GREY);
    EXPECT_EQ(calc::mem[PLANE1 + 1022], 0x80);
    EXPECT_EQ(calc::mem[PLANE2 + 1022], 0x00);
    setPix(3, 1, COLOUR_BLACK);  // row 1 starts 16 bytes lower
    EXPECT_EQ(calc::mem[PLANE1 + 1007], 0x10);
    EXPECT_EQ(count_set(PLANE1), 4);
}

TEST_F(Draw, SetPixColours) {
    struct Case {
        int colour;
        int expect;  // shade
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {7, 3}, {255, 3}, {256, 0}, {257, 1}, {258, 3}};
    for (auto c : cases) {
        SCOPED_TRACE(c.colour);
        // From black and from white alike.
        for (int start : {0, 2}) {
            setPix(40, 20, Colour(start));
            int colour = c.colour;  // only the low byte counts
            setPix(40, 20, Colour(colour));
            EXPECT_EQ(shade(40, 20), c.expect);
        }
    }
    EXPECT_EQ(count_set(PLANE1) + count_set(PLANE2), 2);  // one black pixel left
}

TEST_F(Draw, InvPixAndTheFourthState) {
    setPix(10, 10, COLOUR_BLACK);
    invPix(10, 10);
    EXPECT_EQ(shade(10, 10), 0);
    invPix(10, 10);
    EXPECT_EQ(shade(10, 10), 3);
    setPix(11, 10, COLOUR_GREY);
    invPix(11, 10);
    EXPECT_EQ(shade(11, 10), 2);  // plane 2 only
    setPix(11, 10, COLOUR_GREY);
    EXPECT_EQ(shade(11, 10), 1);
    EXPECT_EQ(shade(9, 10), 0);
    EXPECT_EQ(shade(12, 10), 0);
}

TEST_F(Draw, GetPixReturnsTheMaskInPlace) {
    setPix(13, 7, COLOUR_GREY);
    EXPECT_EQ(getPix(13, 7, SEG1), 0x80 >> 5);
    EXPECT_EQ(getPix(13, 7, SEG3), 0);
    EXPECT_EQ(getPix(12, 7, SEG1), 0);
    calc::mem[PAGE3 + 1023 - 16 * 2 - 15] = 0x01;  // (127, 2) in display page 3
    EXPECT_EQ(getPix(127, 2, SEG4), 0x01);
}

TEST_F(Draw, HLineSpans) {
    // One pixel; a whole row; a span inside one byte.
    hLine(5, 3, 5, COLOUR_BLACK);
    EXPECT_EQ(calc::mem[PLANE1 + 1023 - 48], 0x04);
    EXPECT_EQ(count_set(PLANE1), 1);

    hLine(0, 10, 127, COLOUR_BLACK);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(calc::mem[PLANE1 + 1008 - 160 + k], 0xFF);
        EXPECT_EQ(calc::mem[PLANE2 + 1008 - 160 + k], 0xFF);
    }
    EXPECT_EQ(count_set(PLANE1), 1 + 128);

    hLine(3, 20, 5, COLOUR_GREY);  // bits 4 to 2 of one byte
    EXPECT_EQ(calc::mem[PLANE1 + 1023 - 320], 0x1C);
    EXPECT_EQ(calc::mem[PLANE2 + 1023 - 320], 0x00);
    EXPECT_EQ(count_set(PLANE1), 1 + 128 + 3);
}

TEST_F(Draw, HLineAcrossBytesAndColours) {
    // 6..17 covers the end of byte 0, all of byte 1 and the start of byte 2.
    hLine(6, 0, 17, COLOUR_BLACK);
    EXPECT_EQ(calc::mem[PLANE1 + 1023], 0x03);
    EXPECT_EQ(calc::mem[PLANE1 + 1022], 0xFF);
    EXPECT_EQ(calc::mem[PLANE1 + 1021], 0xC0);
    EXPECT_EQ(calc::mem[PLANE1 + 1020], 0x00);
    // A white span clears both planes, a grey span clears plane 2 only.
    hLine(7, 0, 8, COLOUR_WHITE);
    EXPECT_EQ(calc::mem[PLANE1 + 1023], 0x02);
    EXPECT_EQ(calc::mem[PLANE2 + 1022], 0x7F);
    hLine(0, 0, 15, COLOUR_GREY);
    EXPECT_EQ(calc::mem[PLANE1 + 1023], 0xFF);
    EXPECT_EQ(calc::mem[PLANE2 + 1023], 0x00);
    EXPECT_EQ(calc::mem[PLANE2 + 1022], 0x00);
    EXPECT_EQ(calc::mem[PLANE2 + 1021], 0xC0);
    // The last column of the screen.
    hLine(120, 63, 127, COLOUR_BLACK);
    EXPECT_EQ(calc::mem[PLANE1 + 0], 0xFF);
    EXPECT_EQ(calc::mem[PLANE1 + 1], 0x00);
}

// Every span between columns at and around the byte boundaries, in every
// colour, on the top and bottom rows, over a background of mixed shades:
// exactly the pixels x1 to x2 of the row take the colour (as setPix gives it,
// pixel by pixel), and no other bit of either plane changes.
TEST_F(Draw, HLineSetsExactlyItsPixelsWhereverItStartsAndEnds) {
    const int cols[] = {0, 1, 7, 8, 9, 15, 16, 23, 63, 64, 119, 120, 121, 126, 127};
    for (int y : {0, 37, 63}) {
        for (int colour = 0; colour < 3; ++colour) {
            for (int x1 : cols) {
                for (int x2 : cols) {
                    if (x2 < x1) continue;
                    SCOPED_TRACE("hLine(" + std::to_string(x1) + ", " + std::to_string(y) + ", " +
                                 std::to_string(x2) + ", " + std::to_string(colour) + ")");
                    for (uint32_t i = 0; i < 1024; ++i) {
                        calc::mem[PLANE1 + i] = uint8_t(i * 37 + 11);
                        calc::mem[PLANE2 + i] = uint8_t(i * 91 + 5);
                    }
                    int before[64][128];
                    for (int yy = 0; yy < 64; ++yy)
                        for (int xx = 0; xx < 128; ++xx) before[yy][xx] = shade(xx, yy);
                    hLine(int16_t(x1), int16_t(y), int16_t(x2), Colour(colour));
                    const int want = colour == 0 ? 0 : colour == 1 ? 1 : 3;
                    int wrong = 0;
                    for (int yy = 0; yy < 64; ++yy)
                        for (int xx = 0; xx < 128; ++xx) {
                            bool inside = yy == y && xx >= x1 && xx <= x2;
                            wrong += shade(xx, yy) != (inside ? want : before[yy][xx]);
                        }
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
}

// Past the screen's last column the byte offsets go on down through 0 and
// wrap round in 16 bits, a byte at a time: 120..135 on row 63 is the byte at
// offset 0 and the one at offset 0xFFFF, which in plane 2 (0x800 on) is
// 0x7FF, the last byte of display page 1.
TEST_F(Draw, HLinePastTheLastColumnGoesOnThroughTheWrappedOffsets) {
    hLine(120, 63, 135, COLOUR_BLACK);
    EXPECT_EQ(calc::mem[PLANE1 + 0], 0xFF);
    EXPECT_EQ(calc::mem[PLANE1 + 0xFFFF], 0xFF);
    EXPECT_EQ(calc::mem[PLANE2 + 0], 0xFF);
    EXPECT_EQ(calc::mem[PAGE1 + 1023], 0xFF);
    EXPECT_EQ(count_set(PLANE1), 8);
    EXPECT_EQ(count_set(PLANE2), 8);
    EXPECT_EQ(count_set(PAGE1), 8);
}

TEST_F(Draw, InvhLineInvertsBothPlanes) {
    setPix(2, 5, COLOUR_GREY);
    setPix(3, 5, COLOUR_BLACK);
    invhLine(0, 5, 9);
    EXPECT_EQ(shade(0, 5), 3);
    EXPECT_EQ(shade(2, 5), 2);
    EXPECT_EQ(shade(3, 5), 0);
    EXPECT_EQ(shade(9, 5), 3);
    EXPECT_EQ(shade(10, 5), 0);
    invhLine(0, 5, 9);
    EXPECT_EQ(shade(0, 5), 0);
    EXPECT_EQ(shade(2, 5), 1);
    EXPECT_EQ(shade(3, 5), 3);
}

TEST_F(Draw, VLine) {
    vLine(9, 10, 12, COLOUR_BLACK);
    for (int y = 0; y < 64; ++y) EXPECT_EQ(shade(9, y), (y >= 10 && y <= 12) ? 3 : 0) << y;
    calc::power_on_blank();
    vLine(20, 10, 9, COLOUR_GREY);  // the first pixel comes before the test
    EXPECT_EQ(shade(20, 10), 1);
    EXPECT_EQ(count_set(PLANE1), 1);
    vLine(127, 0, 63, COLOUR_BLACK);
    EXPECT_EQ(count_set(PLANE2), 64);
}

TEST_F(Draw, RectAndFillRect) {
    rect(2, 3, 6, 8, COLOUR_BLACK);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 10; ++x) {
            bool edge = (x >= 2 && x <= 6 && (y == 3 || y == 8)) || (y >= 3 && y <= 8 && (x == 2 || x == 6));
            EXPECT_EQ(shade(x, y), edge ? 3 : 0) << x << "," << y;
        }
    calc::power_on_blank();
    fill_rect(0, 0, 127, 63, COLOUR_BLACK);  // rows 0 to 62; row 63 untouched
    EXPECT_EQ(count_set(PLANE1), 128 * 63);
    for (int x = 0; x < 128; ++x) EXPECT_EQ(shade(x, 63), 0);
    calc::power_on_blank();
    fill_rect(4, 9, 7, 9, COLOUR_BLACK);
    fill_rect(4, 9, 7, 3, COLOUR_BLACK);
    EXPECT_EQ(count_set(PLANE1), 0);
    fill_rect(4, 9, 7, 11, COLOUR_GREY);
    EXPECT_EQ(count_set(PLANE1), 8);
    EXPECT_EQ(shade(4, 10), 1);
    EXPECT_EQ(shade(7, 9), 1);
    EXPECT_EQ(shade(8, 9), 0);
    EXPECT_EQ(shade(4, 11), 0);
}

TEST_F(Draw, InvRectLeavesItsLastRow) {
    inv_rect(0, 0, 15, 2);
    EXPECT_EQ(count_set(PLANE1), 32);
    EXPECT_EQ(count_set(PLANE2), 32);
    EXPECT_EQ(shade(0, 2), 0);
}

TEST_F(Draw, PagesClearCopyAndFill) {
    std::memset(calc::mem + PLANE1, 0xAA, 5 * 1024);
    ClearPage(1);
    EXPECT_EQ(count_set(PAGE1), 0);
    EXPECT_EQ(calc::mem[PLANE1], 0xAA);
    EXPECT_EQ(calc::mem[PLANE2], 0xAA);
    clear();  // pages 0 to 2, never 3 and 4
    EXPECT_EQ(count_set(PLANE1) + count_set(PAGE1) + count_set(PLANE2), 0);
    EXPECT_EQ(count_set(PAGE3), 4 * 1024);
    EXPECT_EQ(count_set(PAGE4), 4 * 1024);
    EXPECT_EQ(calc::mem[PAGE3 - 1], 0x00);  // end of page 2 was cleared
    EXPECT_EQ(calc::mem[PAGE4 + 1024], 0x00);  // nothing past page 4 was ever set

    ScreenColor(0x53, SEG1);
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(calc::mem[PLANE1 + i], 0x53);
    EXPECT_EQ(calc::mem[PAGE1], 0x00);

    CopyPage(SEG5, SEG1);
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(calc::mem[PAGE4 + i], 0x53);
    clear_p(SEG5);
    EXPECT_EQ(count_set(PAGE4), 0);
    EXPECT_EQ(calc::mem[PAGE3], 0xAA);
}

TEST_F(Draw, DrawSprite) {
    const uint8_t img[4] = {0xF0, 0x81, 0x0F, 0x3C};
    // x a multiple of 8: one byte a row.
    DrawSprite(16, 2, img, 0xFF, 2, 0);
    EXPECT_EQ(calc::mem[PLANE1 + 1023 - 32 - 2], 0xF0);
    EXPECT_EQ(calc::mem[PLANE1 + 1023 - 48 - 2], 0x81);
    EXPECT_EQ(calc::mem[PLANE2 + 1023 - 48 - 2], 0x81);
    EXPECT_EQ(count_set(PLANE1), 6);

    // x mod 8 = 3: the row's low three bits spill into the byte to the right.
    calc::power_on_blank();
    DrawSprite(3, 0, img + 1, 0xFF, 1, 1);
    EXPECT_EQ(calc::mem[PLANE1 + 1023], 0x10);
    EXPECT_EQ(calc::mem[PLANE1 + 1022], 0x20);
    EXPECT_EQ(count_set(PLANE2), 0);  // mode 1: plane 1 only

    // The mask clears before the image is drawn; mode 2 takes plane 2 from
    // the next height bytes.
    calc::power_on_blank();
    std::memset(calc::mem + PLANE1 + 1023 - 16 * 5 - 1, 0xFF, 1);
    DrawSprite(8, 5, img, 0x0F, 2, 2);
    EXPECT_EQ(calc::mem[PLANE1 + 1023 - 80 - 1], 0xF0);  // 0xFF & ~0x0F | 0xF0
    EXPECT_EQ(calc::mem[PLANE1 + 1023 - 96 - 1], 0x81);
    EXPECT_EQ(calc::mem[PLANE2 + 1023 - 80 - 1], 0x0F);
    EXPECT_EQ(calc::mem[PLANE2 + 1023 - 96 - 1], 0x3C);
}

TEST_F(Draw, GreyModeAndContrast) {
    ASSERT_EQ(calc::mem[CONTRAST], 38);
    EXPECT_EQ(get_contrast(), 10);
    EnableGreyMode();
    EXPECT_TRUE(calc::grey_mode());
    EXPECT_EQ(calc::mem[CONTRAST], 38 + 14);  // seven raising steps
    DisableGreyMode();
    EXPECT_FALSE(calc::grey_mode());
    EXPECT_EQ(calc::mem[CONTRAST], 38);
    contrast(10);
    EXPECT_EQ(calc::mem[CONTRAST], 38);
    contrast(22);
    EXPECT_EQ(calc::mem[CONTRAST], 2 * 22 + 18);
    EXPECT_EQ(get_contrast(), 22);
}

TEST_F(Draw, WaitCountsPasses) {
    struct Case {
        int32_t n;
        int64_t passes;
    } cases[] = {{0, 1}, {-1, 0}, {-100000, 0}, {1, 101}, {10, 1001},
                 {INT32_MAX, int64_t(INT32_MAX) * 100 + 1}, {INT32_MIN, 0}};
    for (auto c : cases) {
        calc::ns_t t0 = calc::now();
        wait(c.n);
        EXPECT_EQ(calc::now() - t0, c.passes * calc::COST_WAIT_PASS) << c.n;
    }
}

TEST_F(Draw, WaitMeetsADriverOnThePassThatReachesItsDeadline) {
    // wait(10): 1001 passes of 30 us. A deadline at 1 ms is reached by the
    // 34th pass (1.02 ms), one at exactly 20.01 ms by the 667th.
    testsupport::DeadlineClock d;
    d.at = {calc::NS_PER_MS, 20010 * calc::NS_PER_US};
    calc::attach(&d);
    wait(10);
    calc::detach_all();
    EXPECT_EQ(d.met, (std::vector<calc::ns_t>{1020 * calc::NS_PER_US, 20010 * calc::NS_PER_US}));
    EXPECT_EQ(calc::now(), 1001 * calc::COST_WAIT_PASS);
}

TEST_F(Draw, NothingOutsideThePlanesIsWritten) {
    static uint8_t before[calc::MEM_SIZE];
    std::memcpy(before, calc::mem, calc::MEM_SIZE);
    for (int c = 0; c < 3; ++c) {
        fill_rect(0, 0, 127, 64, Colour(c));
        rect(0, 0, 127, 63, Colour(c));
        vLine(0, 0, 63, Colour(c));
        vLine(127, 0, 63, Colour(c));
    }
    inv_rect(0, 0, 127, 64);
    setPix(127, 63, COLOUR_BLACK);
    setPix(0, 0, COLOUR_BLACK);
    EXPECT_TRUE(only_planes_changed(before));
}

}  // namespace
