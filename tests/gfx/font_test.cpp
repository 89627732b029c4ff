// The font, strings, numbers and the menu bar, checked as pixels on the screen.
#include <gtest/gtest.h>

#include <string>

#include "calc/front/headless.h"
#include "calc/memory.h"
#include "editor/gfx/font.h"
#include "tests/gfx/font_table.h"

namespace {

constexpr uint32_t PLANE1 = 0x1A200;
constexpr uint32_t PLANE2 = 0x1AA00;

int bit(uint32_t base, int x, int y) {
    return (calc::mem[base + 1023 - 16 * y - x / 8] >> (7 - x % 8)) & 1;
}
// 0 white, 1 grey, 2 fourth state, 3 black.
int shade(int x, int y) { return bit(PLANE1, x, y) | (bit(PLANE2, x, y) << 1); }

using fonttest::Glyph;
using fonttest::glyph_pixel;
using fonttest::GLYPHS;

class Font : public ::testing::Test {
protected:
    void SetUp() override { calc::power_on_blank(); }
};

TEST_F(Font, EveryGlyphInTableAndOnScreen) {
    for (int g = 0; g < 56; ++g) {
        SCOPED_TRACE(std::string("glyph ") + std::to_string(g) + " '" + GLYPHS[g].c + "'");
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 4; ++col)
                ASSERT_EQ(alpha[20 * g + 4 * row + col], glyph_pixel(GLYPHS[g], col, row) ? 1 : 0);
        // Drawn at (x, y) on a white screen in black: exactly its set pixels.
        calc::power_on_blank();
        const int x = 37, y = 21;
        drawChar(x, y, uint8_t(GLYPHS[g].c), COLOUR_BLACK);
        for (int yy = y - 1; yy <= y + 5; ++yy)
            for (int xx = x - 1; xx <= x + 4; ++xx) {
                bool in = xx >= x && xx < x + 4 && yy >= y && yy < y + 5;
                bool set = in && glyph_pixel(GLYPHS[g], xx - x, yy - y);
                ASSERT_EQ(shade(xx, yy), set ? 3 : 0) << xx << "," << yy;
            }
    }
}

TEST_F(Font, LowerCaseIsUpperCaseAndUnknownDrawsNothing) {
    for (char c = 'a'; c <= 'z'; ++c) {
        calc::power_on_blank();
        drawChar(0, 0, uint8_t(c), COLOUR_BLACK);
        drawChar(10, 0, uint8_t(c - 0x20), COLOUR_BLACK);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 4; ++x) ASSERT_EQ(shade(x, y), shade(10 + x, y)) << c;
    }
    calc::power_on_blank();
    for (int c : {0x24, 0x25, 0x26, 0x3D, 0x5F, 0x7B, 0x60, 0x7E, 0x7F, 0x80, 0xC1, 0xFF, 0x01})
        drawChar(50, 30, uint8_t(c), COLOUR_BLACK);  // $ % & = _ { ` ~ and others
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(calc::mem[PLANE1 + i], 0);
}

TEST_F(Font, TextIsTransparentAndSpacedFive) {
    // A grey field; "1" in white over it leaves the rest of its cell grey.
    fill_rect(0, 0, 20, 6, COLOUR_GREY);
    drawStr(0, 0, "11", COLOUR_WHITE);
    EXPECT_EQ(shade(2, 0), 0);  // '1' is column 2 of its cell
    EXPECT_EQ(shade(7, 4), 0);  // second character five pixels on
    EXPECT_EQ(shade(1, 0), 1);
    EXPECT_EQ(shade(4, 2), 1);  // the blank column between cells
    EXPECT_EQ(shade(6, 2), 1);
    // Text over text merges: '-' over '1' keeps both.
    calc::power_on_blank();
    drawStr(0, 0, "1", COLOUR_BLACK);
    drawStr(0, 0, "-", COLOUR_BLACK);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(shade(2, y), 3);
    EXPECT_EQ(shade(1, 2), 3);
    EXPECT_EQ(shade(3, 2), 3);
    EXPECT_EQ(shade(1, 1), 0);
}

TEST_F(Font, DrawStr2ShadowsInGrey) {
    drawStr2(0, 0, "1");
    for (int y = 0; y < 5; ++y) EXPECT_EQ(shade(2, y), 3);
    for (int y = 1; y < 6; ++y) EXPECT_EQ(shade(3, y), 1);  // one right, one down
    EXPECT_EQ(shade(3, 0), 0);
}

// What a row of cells shows, as characters: the glyph whose pixels match each
// cell exactly, '?' for none.
std::string read_cells(int x, int y, int cells) {
    std::string out;
    for (int k = 0; k < cells; ++k) {
        char found = '?';
        for (const Glyph& g : GLYPHS) {
            bool same = true;
            for (int row = 0; row < 5 && same; ++row)
                for (int col = 0; col < 4 && same; ++col)
                    same = (shade(x + 5 * k + col, y + row) == 3) == glyph_pixel(g, col, row);
            if (same) {
                found = g.c;
                break;
            }
        }
        out += found;
    }
    return out;
}

TEST_F(Font, DrawNum) {
    struct Case {
        int32_t value;
        int16_t width;
        const char* shows;  // the cells of the field
    } cases[] = {
        {0, 3, "  0"},
        {-42, 4, " -42"},
        {12345, 3, "345"},
        {7, 1, "7"},
        {-7, 2, "-7"},
        {100, 5, "  100"},
        {999999999, 9, "999999999"},
        {-123, 3, "123"},                  // no room for the sign: digits only
        {INT32_MIN, 9, "147483648"},       // the most negative value, last digits
        {INT32_MIN, 2, "48"},
        {INT32_MAX, 9, "147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        calc::power_on_blank();
        drawNum(3, 10, c.value, c.width, COLOUR_BLACK);
        EXPECT_EQ(read_cells(3, 10, c.width), c.shows);
        // Nothing drawn outside the field's cells.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x)
                if (y < 10 || y > 14 || x < 3 || x > 3 + 5 * c.width - 2) {
                    ASSERT_EQ(shade(x, y), 0);
                }
    }
}

TEST_F(Font, DrawNumKeepsToItsField) {
    // A width beyond the buffer is cut to nine cells; none or less draws nothing.
    drawNum(0, 0, 1234567890, 12, COLOUR_BLACK);
    EXPECT_EQ(read_cells(0, 0, 10), "234567890 ");
    calc::power_on_blank();
    drawNum(0, 0, 5, 0, COLOUR_BLACK);
    drawNum(0, 0, 5, -3, COLOUR_BLACK);
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(calc::mem[PLANE1 + i], 0);
}

TEST_F(Font, DrawNum2) {
    // 1000: a thin 1 in column x, "000" from x + 2.
    drawNum2(20, 30, 1000, COLOUR_BLACK);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(shade(20, 30 + k), 3);
    EXPECT_EQ(shade(20, 35), 0);
    EXPECT_EQ(shade(21, 32), 0);
    EXPECT_EQ(read_cells(22, 30, 3), "000");
    // 7 afterwards: the thin 1 is cleared; two blanks and 7 over the old
    // digits (text is transparent, so the field is cleared first).
    fill_rect(22, 30, 36, 35, COLOUR_WHITE);
    drawNum2(20, 30, 7, COLOUR_BLACK);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(shade(20, 30 + k), 0);
    EXPECT_EQ(read_cells(22, 30, 3), "  7");
    struct Case {
        int16_t value;
        const char* shows;
    } cases[] = {{0, "  0"}, {999, "999"}, {1001, "001"}, {12345, "345"}, {40, " 40"}};
    for (const Case& c : cases) {
        calc::power_on_blank();
        drawNum2(20, 30, c.value, COLOUR_BLACK);
        EXPECT_EQ(read_cells(22, 30, 3), c.shows) << c.value;
    }
}

TEST_F(Font, DrawMenuFrameSlotsAndLetters) {
    drawMenu("PEN COL INV CLEAHELP >> ");
    // Black frame: rows 57 and 63 and the column at 127 whole; slot borders.
    for (int x = 0; x < 128; ++x) {
        EXPECT_EQ(shade(x, 57), 3) << x;
        EXPECT_EQ(shade(x, 63), 3) << x;
    }
    for (int y = 57; y <= 63; ++y) EXPECT_EQ(shade(127, y), 3);
    for (int bx : {0, 21, 42, 63, 84, 105, 126})
        for (int y = 58; y <= 62; ++y) EXPECT_EQ(shade(bx, y), 3) << bx;
    // Inside a slot: white letters on grey. 'P' of slot 1 at x = 2.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(shade(2 + col, 58 + row), glyph_pixel(GLYPHS[25], col, row) ? 0 : 1);
    EXPECT_EQ(shade(1, 60), 1);
    EXPECT_EQ(shade(20, 60), 1);
    // ">>" of slot 6 at x = 105 + 5 + 2.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(shade(112 + col, 58 + row), glyph_pixel(GLYPHS[38], col, row) ? 0 : 1);
    // Rows 0 to 56 untouched.
    for (int y = 0; y < 57; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(shade(x, y), 0);
}

TEST_F(Font, DrawMenuReplacesTheLabels) {
    drawMenu("####################### ");
    drawMenu("YES                  NO ");
    // Slot 2 is empty now: plain grey inside its frame.
    for (int y = 58; y <= 62; ++y)
        for (int x = 22; x <= 41; ++x) EXPECT_EQ(shade(x, y), 1) << x << "," << y;
    // Slot 6's first cell is blank grey again, and 'N' of "NO" follows at
    // x = 105 + 5 + 2.
    for (int y = 58; y <= 62; ++y)
        for (int x = 106; x <= 111; ++x) EXPECT_EQ(shade(x, y), 1) << x << "," << y;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(shade(112 + col, 58 + row), glyph_pixel(GLYPHS[23], col, row) ? 0 : 1);
    // A short text leaves the remaining slots empty and grey.
    drawMenu("AB");
    for (int y = 58; y <= 62; ++y)
        for (int x = 22; x <= 125; ++x)
            if (x % 21 != 0) {
                EXPECT_EQ(shade(x, y), 1) << x << "," << y;
            }
}

}  // namespace
