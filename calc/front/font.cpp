/*
 * Looks up small bitmap glyphs by code point and measures UTF-8 text with them. Text passes
 * through next_codepoint one character at a time, and each result goes to glyph_rows, which
 * supplies a blank for anything not in the table. Malformed text therefore still has a width, and
 * no caller needs an error path.
 */
#include "calc/front/font.h"

#include <cstring>

namespace calc {

namespace {

// Five rows of three pixels: 4 is the left column, 1 the right (the arrows
// are five wide: 16 is their left column).
struct Glyph {
    uint32_t cp;
    uint8_t rows[GLYPH_H];
    int width = 3;
};

const Glyph kGlyphs[] = {
    {' ', {0, 0, 0, 0, 0}},   {'.', {0, 0, 0, 0, 2}},   {'-', {0, 0, 7, 0, 0}},   {'+', {0, 2, 7, 2, 0}},
    {'/', {1, 1, 2, 4, 4}},   {':', {0, 2, 0, 2, 0}},   {'(', {1, 2, 2, 2, 1}},   {')', {4, 2, 2, 2, 4}},
    {'0', {7, 5, 5, 5, 7}},   {'1', {2, 6, 2, 2, 7}},   {'2', {6, 1, 2, 4, 7}},   {'3', {6, 1, 2, 1, 6}},
    {'4', {5, 5, 7, 1, 1}},   {'5', {7, 4, 6, 1, 6}},   {'6', {3, 4, 7, 5, 7}},   {'7', {7, 1, 2, 2, 2}},
    {'8', {7, 5, 7, 5, 7}},   {'9', {7, 5, 7, 1, 6}},
    {'A', {2, 5, 7, 5, 5}},   {'B', {6, 5, 6, 5, 6}},   {'C', {3, 4, 4, 4, 3}},   {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}},   {'F', {7, 4, 6, 4, 4}},   {'G', {3, 4, 5, 5, 3}},   {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}},   {'J', {1, 1, 1, 5, 2}},   {'K', {5, 5, 6, 5, 5}},   {'L', {4, 4, 4, 4, 7}},
    {'M', {5, 7, 5, 5, 5}},   {'N', {6, 5, 5, 5, 5}},   {'O', {2, 5, 5, 5, 2}},   {'P', {6, 5, 6, 4, 4}},
    {'Q', {2, 5, 5, 6, 3}},   {'R', {6, 5, 6, 5, 5}},   {'S', {3, 4, 2, 1, 6}},   {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}},   {'V', {5, 5, 5, 5, 2}},   {'W', {5, 5, 7, 7, 5}},   {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}},   {'Z', {7, 1, 2, 4, 7}},
    {'a', {0, 3, 5, 5, 3}},   {'b', {4, 4, 6, 5, 6}},   {'c', {0, 3, 4, 4, 3}},   {'d', {1, 1, 3, 5, 3}},
    {'e', {0, 3, 7, 4, 3}},   {'f', {1, 2, 7, 2, 2}},   {'g', {0, 3, 5, 3, 6}},   {'h', {4, 4, 6, 5, 5}},
    {'i', {2, 0, 2, 2, 2}},   {'j', {1, 0, 1, 5, 2}},   {'k', {4, 5, 6, 6, 5}},   {'l', {6, 2, 2, 2, 7}},
    {'m', {0, 6, 7, 5, 5}},   {'n', {0, 6, 5, 5, 5}},   {'o', {0, 2, 5, 5, 2}},   {'p', {0, 6, 5, 6, 4}},
    {'q', {0, 3, 5, 3, 1}},   {'r', {0, 3, 4, 4, 4}},   {'s', {0, 3, 6, 1, 6}},   {'t', {2, 7, 2, 2, 1}},
    {'u', {0, 5, 5, 5, 3}},   {'v', {0, 5, 5, 5, 2}},   {'w', {0, 5, 5, 7, 5}},   {'x', {0, 0, 5, 2, 5}},
    {'y', {0, 5, 5, 3, 6}},   {'z', {0, 7, 2, 4, 7}},
    {0x2190, {0x04, 0x08, 0x1F, 0x08, 0x04}, 5},  // left arrow
    {0x2191, {0x04, 0x0E, 0x15, 0x04, 0x04}, 5},  // up arrow
    {0x2192, {0x04, 0x02, 0x1F, 0x02, 0x04}, 5},  // right arrow
    {0x2193, {0x04, 0x04, 0x15, 0x0E, 0x04}, 5},  // down arrow
};

}  // namespace

bool glyph_rows(uint32_t cp, uint8_t rows[GLYPH_H], int& width) {
    // Matching is exact, with no folding of case; capitals and small letters have entries of their
    // own.
    for (const Glyph& g : kGlyphs)
        if (g.cp == cp) {
            std::memcpy(rows, g.rows, GLYPH_H);
            width = g.width;
            return true;
        }
    // The outputs are filled on failure too, because text_width ignores the result and relies on
    // the width.
    std::memset(rows, 0, GLYPH_H);
    width = 3;
    return false;
}

uint32_t next_codepoint(std::string_view s, size_t& i) {
    // The caller ensures i < s.size(); at least one byte is consumed, so loops over a text end.
    uint8_t b = uint8_t(s[i++]);
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (b >= 0x80 && more == 0) return 0xFFFD;  // a stray continuation byte
    // The mask keeps the lead byte's payload bits. For E2 86 90, more is 2 and the mask 0x0F,
    // leaving 2; the loop then makes 0x86 and finally 0x2190.
    uint32_t cp = more ? b & (0x3F >> more) : b;
    for (; more > 0; more--) {
        // The byte that breaks the sequence is not consumed, so E2 41 yields one unknown character
        // and then 'A'. Text that stops mid-sequence ends here too.
        if (i >= s.size() || (uint8_t(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (uint8_t(s[i++]) & 0x3F);
    }
    return cp;
}

int text_width(std::string_view utf8) {
    int w = 0;
    for (size_t i = 0; i < utf8.size();) {
        uint8_t rows[GLYPH_H];
        int gw = 0;
        glyph_rows(next_codepoint(utf8, i), rows, gw);
        w += gw + GLYPH_GAP;
    }
    // Each glyph added a gap, so the last one comes off: "AB" is 4 + 4 - 1 = 7. Empty text stays 0
    // instead of becoming -1.
    return w ? w - GLYPH_GAP : 0;
}

}  // namespace calc
