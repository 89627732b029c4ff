// The front ends' own small bitmap font for the keypad's labels and the word
// PAUSED: glyphs 5 font pixels tall and 3 wide (the four arrows, U+2190 to
// U+2193, 5 wide), one font pixel apart; capitals, small letters, digits and
// a few signs. Characters without a glyph are drawn as 3-wide blanks.
#pragma once
#include <cstdint>
#include <string_view>

namespace calc {

constexpr int GLYPH_H = 5, GLYPH_GAP = 1;

// The rows of the glyph of a code point, top first, and its width w; bit
// w - 1 is the left column. Returns false (blank rows, width 3) when there is
// no glyph.
bool glyph_rows(uint32_t codepoint, uint8_t rows[GLYPH_H], int& width);

// Width in font pixels of a UTF-8 text (no trailing gap).
int text_width(std::string_view utf8);

// Calls fill(x, y) for every set font pixel of the text, with (0, 0) its top
// left corner, in font pixels.
template <class Fill>
void text_pixels(std::string_view utf8, Fill fill);

// The next code point of UTF-8 text at i (i moves past it); a malformed byte
// counts as one unknown character.
uint32_t next_codepoint(std::string_view s, size_t& i);

template <class Fill>
void text_pixels(std::string_view utf8, Fill fill) {
    int x = 0;
    for (size_t i = 0; i < utf8.size();) {
        uint8_t rows[GLYPH_H];
        int w = 0;
        glyph_rows(next_codepoint(utf8, i), rows, w);
        for (int r = 0; r < GLYPH_H; r++)
            for (int c = 0; c < w; c++)
                if (rows[r] & (1 << (w - 1 - c))) fill(x + c, r);
        x += w + GLYPH_GAP;
    }
}

}  // namespace calc
