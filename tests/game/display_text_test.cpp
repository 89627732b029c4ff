// The 4 x 5 font, strings and numbers on the back page.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "calc/front/headless.h"
#include "calc/memory.h"
#include "game/display.h"
#include "tests/game/plane.h"

namespace {

using planetest::P1;
using planetest::P2;
using planetest::pixel;

// One set bit anywhere in the 1024 bytes of the plane makes it count as not empty.
bool planeEmpty(uint16_t plane) {
    for (uint16_t off = 0; off < 1024; ++off)
        if (calc::peek(calc::lin(plane, off)) != 0) return false;
    return true;
}

// The 8 x 8 cell at (x, y) of a plane read back as row bytes, bit 7 leftmost.
uint8_t cellRow(uint16_t plane, int x, int y) {
    uint8_t b = 0;
    // Columns past x 127 read as 0. At x 125 only columns 0 to 2 exist, so at most 0xE0 can come
    // back.
    for (int c = 0; c < 8; ++c)
        if (x + c < 128 && pixel(plane, x + c, y)) b = uint8_t(b | (0x80 >> c));
    return b;
}

// A glyph is four pixels wide and uses the upper half of each row byte. 0x90 sets columns 0 and 3.
struct Glyph {
    char c;
    uint8_t rows[5];
};

// The tests below index this table by number, so its order matters: digits from 0, letters from 10
// (H is 17), then the five others, with the exclamation mark at 40.
const Glyph FONT[41] = {
    {'0', {0xF0, 0x90, 0x90, 0x90, 0xF0}}, {'1', {0x20, 0x20, 0x20, 0x20, 0x20}},
    {'2', {0xF0, 0x10, 0xF0, 0x80, 0xF0}}, {'3', {0xF0, 0x10, 0x70, 0x10, 0xF0}},
    {'4', {0x90, 0x90, 0xF0, 0x10, 0x10}}, {'5', {0xF0, 0x80, 0xF0, 0x10, 0xF0}},
    {'6', {0xF0, 0x80, 0xF0, 0x90, 0xF0}}, {'7', {0xF0, 0x10, 0x10, 0x10, 0x10}},
    {'8', {0xF0, 0x90, 0xF0, 0x90, 0xF0}}, {'9', {0xF0, 0x90, 0xF0, 0x10, 0xF0}},
    {'A', {0x60, 0x90, 0xF0, 0x90, 0x90}}, {'B', {0xE0, 0x90, 0xE0, 0x90, 0xE0}},
    {'C', {0x60, 0x90, 0x80, 0x90, 0x60}}, {'D', {0xE0, 0x90, 0x90, 0x90, 0xE0}},
    {'E', {0xF0, 0x80, 0xE0, 0x80, 0xF0}}, {'F', {0xF0, 0x80, 0xE0, 0x80, 0x80}},
    {'G', {0x70, 0x80, 0xB0, 0x90, 0x60}}, {'H', {0x90, 0x90, 0xF0, 0x90, 0x90}},
    {'I', {0xE0, 0x40, 0x40, 0x40, 0xE0}}, {'J', {0x70, 0x20, 0x20, 0xA0, 0x40}},
    {'K', {0x90, 0xA0, 0xC0, 0xA0, 0x90}}, {'L', {0x80, 0x80, 0x80, 0x80, 0xF0}},
    {'M', {0x90, 0xF0, 0x90, 0x90, 0x90}}, {'N', {0x90, 0xD0, 0xF0, 0xB0, 0x90}},
    {'O', {0x60, 0x90, 0x90, 0x90, 0x60}}, {'P', {0xE0, 0x90, 0xE0, 0x80, 0x80}},
    {'Q', {0x60, 0x90, 0x90, 0xA0, 0x50}}, {'R', {0xE0, 0x90, 0xE0, 0x90, 0x90}},
    {'S', {0x70, 0x80, 0x60, 0x10, 0xE0}}, {'T', {0xF0, 0x40, 0x40, 0x40, 0x40}},
    {'U', {0x90, 0x90, 0x90, 0x90, 0x60}}, {'V', {0x90, 0x90, 0x90, 0xA0, 0x40}},
    {'W', {0x90, 0x90, 0x90, 0xD0, 0x90}}, {'X', {0x90, 0x90, 0x60, 0x90, 0x90}},
    {'Y', {0x90, 0x90, 0x70, 0x10, 0xE0}}, {'Z', {0xF0, 0x30, 0x60, 0xC0, 0xF0}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00}}, {':', {0x60, 0x60, 0x00, 0x60, 0x60}},
    {'?', {0x60, 0x90, 0x20, 0x00, 0x20}}, {'.', {0x00, 0x00, 0x00, 0x60, 0x60}},
    {'!', {0x40, 0x40, 0x40, 0x00, 0x40}},
};

// The glyph drawn at (x, y): its five rows, and nothing in the rest of the
// 8 x 8 cell. Within a string only the first five columns belong to one
// character (mask 0xF8); the next one starts at column 5.
void expectGlyphAt(uint16_t plane, int x, int y, const uint8_t* want, const std::string& what,
                   uint8_t mask = 0xFF) {
    // want has only five entries, so rows 5 to 7 are compared with 0 and never read from it.
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(cellRow(plane, x, y + r) & mask, r < 5 ? want[r] & mask : 0) << what << " row " << r;
}

class Text : public ::testing::Test {
protected:
    void SetUp() override { calc::power_on_blank(); }
};

}  // namespace

TEST_F(Text, EveryGlyphInGreyAndBlack) {
    for (const Glyph& g : FONT) {
        std::string what = std::string("'") + g.c + "'";
        putChar(9, 20, g.c, COLOUR_GREY);  // x 9: the glyph straddles two bytes
        expectGlyphAt(P1, 9, 20, g.rows, what + " grey, plane 1");
        EXPECT_TRUE(planeEmpty(P2)) << what << " grey draws into plane 1 only";
        // Drawing adds to what is already there, so without this wipe the grey pixels could hide a
        // fault in the black glyph and would stay under the next one.
        wipePage(backPage);
        putChar(9, 20, g.c, COLOUR_BLACK);
        expectGlyphAt(P1, 9, 20, g.rows, what + " black, plane 1");
        expectGlyphAt(P2, 9, 20, g.rows, what + " black, plane 2");
        wipePage(backPage);
    }
}

TEST_F(Text, BytesWithoutAGlyphDrawTheZero) {
    // The bytes from 0x80 up are negative where char is signed, so they also test that the lookup
    // copes with such values.
    for (char c : {'a', 'z', '#', '-', ',', '/', '@', '[', char(0x80), char(0xFF), char(0x01)}) {
        putChar(0, 0, c, COLOUR_GREY);
        // Going through uint8_t labels the byte 128 rather than -128.
        expectGlyphAt(P1, 0, 0, FONT[0].rows, "byte " + std::to_string(int(uint8_t(c))));
        wipePage(backPage);
    }
}

TEST_F(Text, ColourZeroDrawsNothing) {
    // All three ways of drawing text are tried before the planes are checked, so a pixel from any
    // one of them fails.
    putChar(10, 10, 'W', COLOUR_WHITE);
    putStr(0, 30, "HELLO", COLOUR_WHITE);
    putNum(0, 40, 12345, 6, COLOUR_WHITE);
    EXPECT_TRUE(planeEmpty(P1));
    EXPECT_TRUE(planeEmpty(P2));
}

TEST_F(Text, StringsAreSetFivePixelsApartAndClippedAtTheRight) {
    putStr(2, 3, "H1!", COLOUR_BLACK);
    // The characters start at x 2, 7 and 12. The first two need the mask because a neighbour
    // begins inside their cell, while the last has none and is checked over all eight columns.
    expectGlyphAt(P1, 2, 3, FONT[17].rows, "H", 0xF8);
    expectGlyphAt(P1, 7, 3, FONT[1].rows, "1", 0xF8);
    expectGlyphAt(P2, 12, 3, FONT[40].rows, "!");

    wipePage(backPage);
    putStr(120, 10, "000", COLOUR_GREY);  // at x 120, 125 (cut to 3 columns) and 130 (gone)
    expectGlyphAt(P1, 120, 10, FONT[0].rows, "first", 0xF8);
    // Three columns remain, so 0xF0 is cut to 0xE0 and 0x90 to 0x80, which loses the right side of
    // the zero.
    for (int r = 0; r < 5; ++r) EXPECT_EQ(cellRow(P1, 125, 10 + r), FONT[0].rows[r] & 0xE0) << "cut, row " << r;
    // A character at x 130 that wrapped would appear at x 2 of some line, so the left eight
    // columns are searched over the full height.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_FALSE(pixel(P1, x, y)) << "wrapped to " << x << "," << y;
}

TEST_F(Text, NumbersFillTheirFieldFromTheRight) {
    struct Case {
        uint32_t value;
        uint8_t width;
        const char* shown;
    };
    // A number too long for its field loses its leading digits, as 1234567 in six cells shows
    // 234567. One that is too short gets spaces in front, and zero still shows one digit.
    const Case cases[] = {
        {0, 6, "     0"},
        {1234567, 6, "234567"},
        {4294967295u, 10, "4294967295"},
        {4294967295u, 11, " 4294967295"},
        {4294967295u, 3, "295"},
        {1000, 4, "1000"},  // inner zeros are digits, not spaces
        {7, 1, "7"},
    };
    for (const Case& c : cases) {
        putNum(3, 30, c.value, c.width, COLOUR_BLACK);
        // Each shown string is exactly width characters long, so every cell of the field is
        // checked, with cell i at x 3 + 5 * i.
        for (int i = 0; c.shown[i] != 0; ++i) {
            // Every character in the cases must be in FONT, or g stays null and is then
            // dereferenced. The space has an entry, so leading cells are checked to be blank.
            const Glyph* g = nullptr;
            for (const Glyph& f : FONT)
                if (f.c == c.shown[i]) g = &f;
            expectGlyphAt(P2, 3 + 5 * i, 30, g->rows,
                          std::to_string(c.value) + " width " + std::to_string(c.width) + " cell " + std::to_string(i),
                          0xF8);
        }
        // Nothing right of the field.
        int end = 3 + 5 * c.width;
        // A field of 11 cells ends at x 58, and from there to the right edge all eight lines must
        // be clear.
        for (int y = 30; y < 38; ++y)
            for (int x = end; x < 128; ++x) ASSERT_FALSE(pixel(P1, x, y)) << c.value << " at " << x << "," << y;
        wipePage(backPage);
    }
}
