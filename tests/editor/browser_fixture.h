// Helpers shared by the tests of text entry, the file browser and the picture
// files: glyph checks on the screen, and zone-1 fixtures built through the
// zone routines on a blank memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calc/display.h"
#include "calc/memory.h"

namespace browser_test {

// The font's glyphs as five rows of four pixels, bit 3 the leftmost column.
struct Glyph {
    char ch;
    uint8_t rows[5];
};

inline const Glyph* glyph_of(char c) {
    static const Glyph GLYPHS[] = {
        {'0', {0xF, 0x9, 0x9, 0x9, 0xF}}, {'1', {0x2, 0x2, 0x2, 0x2, 0x2}},
        {'2', {0xF, 0x1, 0xF, 0x8, 0xF}}, {'3', {0xF, 0x1, 0x7, 0x1, 0xF}},
        {'4', {0x8, 0x8, 0xA, 0xF, 0x2}}, {'5', {0xF, 0x8, 0xF, 0x1, 0xF}},
        {'6', {0xF, 0x8, 0xF, 0x9, 0xF}}, {'7', {0xF, 0x1, 0x2, 0x4, 0x4}},
        {'8', {0xF, 0x9, 0xF, 0x9, 0xF}}, {'9', {0xF, 0x9, 0xF, 0x1, 0xF}},
        {'A', {0x6, 0x9, 0x9, 0xF, 0x9}}, {'B', {0xE, 0x9, 0xE, 0x9, 0xE}},
        {'C', {0x6, 0x9, 0x8, 0x9, 0x6}}, {'D', {0xE, 0x9, 0x9, 0x9, 0xE}},
        {'E', {0xF, 0x8, 0xE, 0x8, 0xF}}, {'F', {0xF, 0x8, 0xE, 0x8, 0x8}},
        {'G', {0x7, 0x8, 0xB, 0x9, 0x7}}, {'H', {0x9, 0x9, 0xF, 0x9, 0x9}},
        {'I', {0x7, 0x2, 0x2, 0x2, 0x7}}, {'J', {0xF, 0x1, 0x1, 0x9, 0x6}},
        {'K', {0x9, 0xA, 0xC, 0xA, 0x9}}, {'L', {0x8, 0x8, 0x8, 0x8, 0xF}},
        {'M', {0x9, 0xF, 0x9, 0x9, 0x9}}, {'N', {0x9, 0xD, 0xB, 0x9, 0x9}},
        {'O', {0x6, 0x9, 0x9, 0x9, 0x6}}, {'P', {0xE, 0x9, 0x9, 0xE, 0x8}},
        {'Q', {0x6, 0x9, 0x9, 0xA, 0x5}}, {'R', {0xE, 0x9, 0xE, 0x9, 0x9}},
        {'S', {0x7, 0x8, 0x6, 0x1, 0xE}}, {'T', {0xF, 0x4, 0x4, 0x4, 0x4}},
        {'U', {0x9, 0x9, 0x9, 0x9, 0x6}}, {'V', {0x9, 0x9, 0x9, 0xA, 0x4}},
        {'W', {0x9, 0x9, 0x9, 0xF, 0x9}}, {'X', {0x9, 0x9, 0x6, 0x9, 0x9}},
        {'Y', {0x9, 0x9, 0x6, 0x2, 0x2}}, {'Z', {0xF, 0x2, 0x4, 0x8, 0xF}},
        {' ', {0x0, 0x0, 0x0, 0x0, 0x0}}, {'<', {0x1, 0x3, 0x7, 0x3, 0x1}},
        {'>', {0x8, 0xC, 0xE, 0xC, 0x8}}, {':', {0x0, 0x4, 0x0, 0x4, 0x0}},
        {'/', {0x0, 0x1, 0x2, 0x4, 0x8}}, {'#', {0xF, 0xF, 0xF, 0xF, 0xF}},
        {'-', {0x0, 0x0, 0x7, 0x0, 0x0}}, {'.', {0x0, 0x0, 0x0, 0x0, 0x4}},
    };
    for (const Glyph& g : GLYPHS)
        if (g.ch == c) return &g;
    return nullptr;
}

// The two planes of the picture: display pages 0 and 2.
constexpr uint32_t PLANE1 = 0x1A200;
constexpr uint32_t PLANE2 = 0x1AA00;
constexpr uint32_t PAGE3 = 0x1AE00;
constexpr uint32_t PAGE4 = 0x1B200;

// Offset of the byte that holds pixel (x, y) within a page, and its mask.
inline uint32_t pix_off(int x, int y) { return uint32_t(1023 - 16 * y - x / 8); }
inline uint8_t pix_mask(int x) { return uint8_t(0x80 >> (x % 8)); }

// The pixel's shade from its two bits in the planes (whatever the display mode).
inline calc::Shade pixel(int x, int y) {
    bool p1 = calc::peek(PLANE1 + pix_off(x, y)) & pix_mask(x);
    bool p2 = calc::peek(PLANE2 + pix_off(x, y)) & pix_mask(x);
    return calc::Shade((p1 ? 1 : 0) | (p2 ? 2 : 0));
}

// The shade that a Colour code gives.
inline calc::Shade shade_of(uint8_t colour) {
    return colour == 0 ? calc::SHADE_WHITE : colour == 1 ? calc::SHADE_GREY : calc::SHADE_BLACK;
}

// Every pixel of the 4 x 5 cell at (x, y) shows the glyph of c in shade ink
// over shade paper. Returns "" or what differs.
inline std::string cell_is(int x, int y, char c, calc::Shade ink, calc::Shade paper) {
    const Glyph* g = glyph_of(c);
    if (!g) return std::string("no glyph for '") + c + "'";
    for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 4; ++col) {
            bool set = (g->rows[r] >> (3 - col)) & 1;
            calc::Shade want = set ? ink : paper;
            calc::Shade got = pixel(x + col, y + r);
            if (got != want)
                return "cell '" + std::string(1, c) + "' at (" + std::to_string(x) + ", " +
                       std::to_string(y) + "): pixel (" + std::to_string(x + col) + ", " +
                       std::to_string(y + r) + ") is " + std::to_string(int(got)) + ", expected " +
                       std::to_string(int(want));
        }
    return "";
}

// A text drawn with 5 pixels a character (the blank column between cells is
// not looked at).
inline std::string text_is(int x, int y, const std::string& text, calc::Shade ink,
                           calc::Shade paper) {
    for (size_t i = 0; i < text.size(); ++i) {
        std::string e = cell_is(x + 5 * int(i), y, text[i], ink, paper);
        if (!e.empty()) return e;
    }
    return "";
}

// Every pixel of the rectangle x1..x2, y1..y2 (inclusive) shows shade s.
inline std::string area_is(int x1, int y1, int x2, int y2, calc::Shade s) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (pixel(x, y) != s)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(int(pixel(x, y))) + ", expected " +
                       std::to_string(int(s));
    return "";
}

}  // namespace browser_test
