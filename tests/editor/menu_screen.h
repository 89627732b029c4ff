// Reading the editor's screen in script tests: the glyphs of the font, the
// labels in the menu bar, and the cursor marks.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"

namespace edtest {

using Screen = std::vector<std::string>;

// The glyphs as five hexadecimal rows, bit 3 the leftmost column.
struct Glyph {
    char c;
    const char* rows;
};
inline const Glyph GLYPHS[] = {
    {'0', "F999F"}, {'1', "22222"}, {'2', "F1F8F"}, {'3', "F171F"}, {'4', "88AF2"},
    {'5', "F8F1F"}, {'6', "F8F9F"}, {'7', "F1244"}, {'8', "F9F9F"}, {'9', "F9F1F"},
    {'A', "699F9"}, {'B', "E9E9E"}, {'C', "69896"}, {'D', "E999E"}, {'E', "F8E8F"},
    {'F', "F8E88"}, {'G', "78B97"}, {'H', "99F99"}, {'I', "72227"}, {'J', "F1196"},
    {'K', "9ACA9"}, {'L', "8888F"}, {'M', "9F999"}, {'N', "9DB99"}, {'O', "69996"},
    {'P', "E99E8"}, {'Q', "699A5"}, {'R', "E9E99"}, {'S', "7861E"}, {'T', "F4444"},
    {'U', "99996"}, {'V', "999A4"}, {'W', "999F9"}, {'X', "99699"}, {'Y', "99622"},
    {'Z', "F248F"}, {' ', "00000"}, {'<', "13731"}, {'>', "8CEC8"}, {'[', "64446"},
    {']', "62226"}, {':', "04040"}, {'-', "00700"}, {'?', "69204"}, {'.', "00004"},
    {'!', "44404"}, {';', "02024"}, {',', "00024"}, {'(', "24442"}, {')', "42224"},
    {'/', "01248"}, {'\\', "08421"}, {'@', "6BB87"}, {'*', "6FFF6"}, {'#', "FFFFF"},
    {'+', "04E40"},
};

inline const Glyph& glyph_of(char c) {
    for (const Glyph& g : GLYPHS)
        if (g.c == c) return g;
    return GLYPHS[36];
}

inline bool glyph_pixel(const Glyph& g, int col, int row) {
    char h = g.rows[row];
    int v = h <= '9' ? h - '0' : h - 'A' + 10;
    return (v >> (3 - col)) & 1;
}

// The character whose glyph sits in the cell at (x, y): its set pixels show
// as `ink`, all others as `paper` (paper 0: anything but ink). '?' when none
// fits.
inline char cell_at(const Screen& s, int x, int y, char ink, char paper) {
    for (const Glyph& g : GLYPHS) {
        bool same = true;
        for (int row = 0; row < 5 && same; ++row)
            for (int col = 0; col < 4 && same; ++col) {
                char c = s.at(y + row).at(x + col);
                if (glyph_pixel(g, col, row))
                    same = c == ink;
                else
                    same = paper ? c == paper : c != ink;
            }
        if (same) return g.c;
    }
    return '?';
}

// A text of n characters at (x, y), 5 pixels apart.
inline std::string text_at(const Screen& s, int x, int y, int n, char ink, char paper) {
    std::string out;
    for (int i = 0; i < n; ++i) out += cell_at(s, x + 5 * i, y, ink, paper);
    return out;
}

// The 24 labels of the menu bar: white letters on grey slots.
inline std::string bar_text(const Screen& s) {
    std::string out;
    for (int i = 0; i < 24; ++i) out += cell_at(s, 21 * (i / 4) + 5 * (i % 4) + 2, 58, '.', '+');
    return out;
}

// The frame of the menu bar: rows 57 and 63 black, and the slot borders.
inline bool bar_frame(const Screen& s) {
    for (int x = 0; x < 128; ++x)
        if (s[57][x] != '#' || s[63][x] != '#') return false;
    for (int x : {0, 21, 42, 63, 84, 105, 126, 127})
        for (int y = 58; y <= 62; ++y)
            if (s[y][x] != '#') return false;
    return true;
}

// Rows 0 to 56 (the picture area) equal, character for character.
inline bool picture_equal(const Screen& a, const Screen& b) {
    for (int y = 0; y < 57; ++y)
        if (a[y] != b[y]) return false;
    return true;
}

// Runs the editor headless with script; every "screen NAME.txt" of the script
// can then be read with screen(NAME).
struct EditorRun {
    testsupport::Result result;
    std::string dir;

    explicit EditorRun(const std::string& script) {
        result = testsupport::run_script(VELLUMIX_BIN, script);
        dir = testsupport::last_dir();
    }
    Screen screen(const std::string& name) const { return testsupport::read_screen(dir + "/" + name + ".txt"); }
    std::vector<uint8_t> memory(const std::string& name) const {
        return testsupport::read_bytes(dir + "/" + name);
    }
};

#define EXPECT_RAN(run) EXPECT_EQ((run).result.status, 0) << (run).result.err

}  // namespace edtest
