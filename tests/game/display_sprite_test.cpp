// Images on a plane: clipping at the four edges, the bytes a row touches, and
// drawing over what is there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calc/front/headless.h"
#include "calc/memory.h"
#include "game/display.h"
#include "tests/game/plane.h"

namespace {

using planetest::P1;
using planetest::P2;
using planetest::pixel;

// Every set pixel of the plane must be inside the box [x0, x1] x [y0, y1] and
// every pixel of the box set (an empty box: x1 < x0).
void expectBox(uint16_t plane, int x0, int y0, int x1, int y1, const char* what) {
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            ASSERT_EQ(pixel(plane, x, y), inside) << what << ": pixel " << x << "," << y;
        }
}

const uint8_t SOLID[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

class Sprite : public ::testing::Test {
protected:
    void SetUp() override { calc::power_on_blank(); }
};

}  // namespace

TEST_F(Sprite, ClippedAtEveryEdge) {
    struct Case {
        int16_t x, y;
        int x0, y0, x1, y1;  // the part that shows
        const char* what;
    };
    const Case cases[] = {
        {-8, 10, 0, 0, -1, -1, "x -8"},
        {128, 10, 0, 0, -1, -1, "x 128"},
        {10, -8, 0, 0, -1, -1, "y -8"},
        {10, 64, 0, 0, -1, -1, "y 64"},
        {-3, 10, 0, 10, 4, 17, "x -3: the right five columns"},
        {125, 10, 125, 10, 127, 17, "x 125: the left three columns, nothing on the next line"},
        {10, -7, 10, 0, 17, 0, "y -7: the last row on line 0"},
        {10, 63, 10, 63, 17, 63, "y 63: the first row on line 63"},
        {-7, -7, 0, 0, 0, 0, "top-left corner pixel"},
        {127, 63, 127, 63, 127, 63, "bottom-right corner pixel"},
        {120, 56, 120, 56, 127, 63, "last whole place"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> before(calc::mem, calc::mem + calc::MEM_SIZE);
        putSprite(c.x, c.y, SOLID, P1);
        expectBox(P1, c.x0, c.y0, c.x1, c.y1, c.what);
        // Nothing outside the plane changes.
        const uint32_t lo = calc::lin(P1, 0), hi = calc::lin(P1, 1024);
        EXPECT_EQ(std::memcmp(calc::mem, before.data(), lo), 0) << c.what;
        EXPECT_EQ(std::memcmp(calc::mem + hi, before.data() + hi, calc::MEM_SIZE - hi), 0) << c.what;
        wipePage(backPage);
    }
}

TEST_F(Sprite, RowsAndColumnsKeepTheirOrderWhenClipped) {
    // Row r has its pixels at columns r and 7 (a diagonal and a right edge).
    const uint8_t diag[8] = {0x81, 0x41, 0x21, 0x11, 0x09, 0x05, 0x03, 0x01};
    putSprite(-3, -5, diag, P1);  // rows 5 to 7 on lines 0 to 2, columns 3 to 7 on x 0 to 4
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) {
            int r = y + 5, c = x + 3;
            bool want = x <= 4 && (c == r || c == 7);
            EXPECT_EQ(pixel(P1, x, y), want) << x << "," << y;
        }
    wipePage(backPage);
    putSprite(125, 62, diag, P1);  // rows 0 and 1 on lines 62 and 63, columns 0 to 2
    EXPECT_TRUE(pixel(P1, 125, 62));
    EXPECT_FALSE(pixel(P1, 126, 62));
    EXPECT_TRUE(pixel(P1, 126, 63));
    EXPECT_FALSE(pixel(P1, 125, 63));
}

TEST_F(Sprite, OneByteARowAtAMultipleOfEightTwoOtherwise) {
    struct Case {
        int16_t x;
        int bytes;
    };
    for (const Case& c : {Case{16, 8}, Case{17, 16}, Case{23, 16}, Case{0, 8}, Case{120, 8}}) {
        putSprite(c.x, 20, SOLID, P1);
        int touched = 0;
        for (uint16_t off = 0; off < 1024; ++off) touched += calc::peek(calc::lin(P1, off)) != 0;
        EXPECT_EQ(touched, c.bytes) << "x " << c.x;
        wipePage(backPage);
    }
}

TEST_F(Sprite, DrawingOverAnotherImageKeepsBoth) {
    const uint8_t left[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0, 0, 0, 0};
    const uint8_t right[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0, 0, 0, 0};
    putSprite(4, 4, left, P1);
    putSprite(4, 4, right, P1);
    expectBox(P1, 4, 4, 11, 7, "both halves");
    putSprite(6, 6, left, P1);  // overlaps the first; bits are only ever set
    for (int x = 4; x <= 11; ++x) EXPECT_TRUE(pixel(P1, x, 6)) << x;
    EXPECT_FALSE(pixel(P1, 10, 8));
}

TEST_F(Sprite, TwoPlanesOfTheBackPage) {
    const Sprite8 s = {{0x80, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0x01}};
    Placement at = {40, 30, &s};
    drawPlacement(&at);
    expectBox(P1, 40, 30, 40, 30, "plane 1: row 0, column 0");
    expectBox(P2, 47, 37, 47, 37, "plane 2: row 7, column 7");
    for (uint16_t off = 0; off < 1024; ++off) {
        ASSERT_EQ(calc::peek(calc::lin(screenPage, off)), 0);
        ASSERT_EQ(calc::peek(calc::lin(uint16_t(screenPage + 0x80), off)), 0);
    }
}

// The plane is written directly unless the storage watch covers part of it;
// then byte by byte, so that the watch is marked just when a byte inside it
// is written. Either way the same pixels come out.
TEST_F(Sprite, TheSameWithThePlaneWatchedAndTheWatchMarkedOnlyByItsBytes) {
    const uint32_t plane = calc::lin(P1, 0);
    // The byte of pixel (x, y), as an address.
    auto byte_of = [&](int x, int y) { return plane + uint32_t(1023 - 16 * y - x / 8); };
    struct Case {
        int16_t x, y;
        const char* what;
    } cases[] = {{16, 20, "whole"}, {-3, -5, "clipped top left"}, {125, 62, "clipped bottom right"}, {-8, 10, "off"}};
    for (const Case& c : cases) {
        struct Watch {
            uint32_t lo, hi;
            bool dirty;
            const char* what;
        } watches[] = {
            {0, 0, false, "no watch"},
            {plane, plane + 1024, c.x > -8, "the whole plane"},
            {byte_of(c.x < 0 ? 0 : c.x, c.y < 0 ? 0 : c.y), byte_of(c.x < 0 ? 0 : c.x, c.y < 0 ? 0 : c.y) + 1,
             c.x > -8, "the byte of its first pixel"},
            {byte_of(64, 40), byte_of(64, 40) + 1, false, "a byte it leaves alone"},
        };
        std::vector<uint8_t> first;
        for (const Watch& w : watches) {
            SCOPED_TRACE(std::string(c.what) + ", watching " + w.what);
            wipePage(backPage);
            calc::watch_lo = w.lo;
            calc::watch_hi = w.hi;
            calc::watch_dirty = false;
            putSprite(c.x, c.y, SOLID, P1);
            EXPECT_EQ(calc::watch_dirty, w.dirty);
            std::vector<uint8_t> now(calc::mem + plane, calc::mem + plane + 1024);
            if (first.empty())
                first = now;
            else
                EXPECT_EQ(now, first);
        }
    }
}
