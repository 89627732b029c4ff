// Reading the editor's screen in script tests: the glyphs of the font, the
// labels in the menu bar, and the cursor marks.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/gfx/font_table.h"
#include "tests/support/run.h"

namespace edtest {

using Screen = std::vector<std::string>;

using fonttest::Glyph;
using fonttest::glyph_of;
using fonttest::glyph_pixel;
using fonttest::GLYPHS;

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

using Pixels = std::set<std::pair<int, int>>;

// The pixels of the picture area (rows 0 to 56) that are not white.
inline Pixels marked(const Screen& s) {
    Pixels out;
    for (int y = 0; y < 57; ++y)
        for (int x = 0; x < 128; ++x)
            if (s[y][x] != '.') out.insert({x, y});
    return out;
}

// The four cursor marks around the centre (x, y).
inline Pixels cursor_at(int x, int y) { return {{x - 2, y}, {x + 2, y}, {x, y + 2}, {x, y - 2}}; }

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
