// Helpers shared by the tests of text entry, the file browser and the picture
// files: glyph checks on the screen, and zone-1 fixtures built through the
// zone routines on a blank memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "calc/display.h"
#include "calc/front/headless.h"
#include "calc/memory.h"
#include "calc/shared.h"
#include "calc/storage.h"
#include "editor/gfx/draw.h"
#include "editor/zones/zones.h"
#include "tests/support/run.h"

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
        {'+', {0x0, 0x4, 0xE, 0x4, 0x0}},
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

// The same on a screen written by the script: ink and paper as the screen
// file's characters ('.' white, '+' grey, '-' the fourth state, '#' black).
inline std::string screen_text_is(const std::vector<std::string>& s, int x, int y,
                                  const std::string& text, char ink, char paper) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* g = glyph_of(text[i]);
        if (!g) return std::string("no glyph for '") + text[i] + "'";
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 4; ++col) {
                int px = x + 5 * int(i) + col;
                char want = ((g->rows[row] >> (3 - col)) & 1) ? ink : paper;
                if (testsupport::px(s, px, y + row) != want)
                    return "'" + text + "' at (" + std::to_string(px) + ", " +
                           std::to_string(y + row) + ")";
            }
    }
    return "";
}

// The menu bar's labels on a screen file: white letters on the grey slots.
inline std::string screen_menu_is(const std::vector<std::string>& s, const char* row) {
    std::string e;
    for (int i = 0; e.empty() && row[i]; ++i)
        e = screen_text_is(s, 21 * (i / 4) + 5 * (i % 4) + 2, 58, std::string(1, row[i]), '.', '+');
    return e;
}

// Runs fn headless under the script, its "ended" step added, in the editor's
// normal state: grey mode on, the keyboard handler off. "DIR" in the script
// stands for dir (where its screens are written).
inline calc::RunOutcome run_in_editor(std::string script, const std::string& dir,
                                      const std::function<void()>& fn) {
    for (size_t p; (p = script.find("DIR")) != std::string::npos;) script.replace(p, 3, dir);
    calc::HeadlessRun run;
    run.script = script + "ended\n";
    return calc::run_headless(run, [&] {
        EnableGreyMode();
        desactint9();
        fn();
    });
}

// --- Zone fixtures -------------------------------------------------------

// The zone directory of the memory as it stands: segment (BIOS word at
// 0040:00E0) + 0x1D2.
inline uint32_t directory() { return (uint32_t(calc::peekw(calc::ZONE_BASE_WORD)) + 0x1D2) * 16; }

// A 3-byte address of the directory: L (16 bits, low byte first), then H;
// the address is H * 4096 + L.
inline uint32_t dir_addr(uint32_t off) {
    uint32_t d = directory() + off;
    return uint32_t(calc::peek(d + 2)) * 4096 + calc::peekw(d);
}
// Move a 3-byte address by delta, carrying L's overflow into H in steps of 16.
inline void dir_addr_add(uint32_t off, int32_t delta) {
    uint32_t d = directory() + off;
    int32_t v = int32_t(calc::peekw(d)) + delta;
    uint8_t h = calc::peek(d + 2);
    while (v > 65535) { v -= 65536; h = uint8_t(h + 16); }
    while (v < 0) { v += 65536; h = uint8_t(h - 16); }
    calc::pokew(d, uint16_t(v));
    calc::poke(d + 2, h);
}
// First byte past the stored files, and the storage limit.
inline uint32_t storage_end() { return dir_addr(86) + 1; }
inline uint32_t storage_limit() { return dir_addr(96); }
// Set the limit to an address (an address that fits in H * 4096 + L with H a
// multiple of 16 and L below 65536).
inline void set_storage_limit(uint32_t a) {
    uint32_t d = directory() + 96;
    uint8_t h = uint8_t((a >> 16) << 4);
    calc::pokew(d, uint16_t(a - uint32_t(h) * 4096));
    calc::poke(d + 2, h);
}

// Write a zone-0 file by hand at the start of an empty storage (create_mem_zone
// does nothing for zone 0): header, zero data, trailer, and the directory
// brought up to date.
inline void add_zone0_file(const char* name, uint16_t size) {
    uint32_t a = dir_addr(0);
    calc::pokew(a, size);
    calc::poke(a + 2, 0);
    for (int i = 0; i < 8; ++i) calc::poke(a + 3 + i, 0);
    for (int i = 0; name[i] && i < 8; ++i) calc::poke(a + 3 + i, uint8_t(name[i]));
    for (uint32_t i = 11; i < uint32_t(size) - 3; ++i) calc::poke(a + i, 0);
    calc::poke(a + size - 3, 0);
    calc::pokew(a + size - 2, size);
    calc::pokew(directory() + 3, uint16_t(calc::peekw(directory() + 3) + 1));
    for (uint32_t k = 1; k <= 16; ++k) dir_addr_add(5 * k, size);
    dir_addr_add(86, size);
    for (int i = 0; i < 3; ++i) calc::poke(directory() + 91 + i, calc::peek(directory() + 15 + i));
}

// Name of fixture file i of zone 1: "P000", "P001", ... (name order is index
// order).
inline std::string zone1_name(int i) {
    char b[8];
    std::snprintf(b, sizeof b, "P%03d", i % 1000);
    return b;
}

// Zone 1 with n files P000... of sizes 24 + i (created last to first), a zone-0
// file before them and a zone-2 file "AAAA" after them, whose name would sort
// first. Runs on a freshly formatted storage.
inline void make_zone1(int n) {
    add_zone0_file("BEFORE", 20);
    for (int i = n - 1; i >= 0; --i)
        ASSERT_EQ(create_mem_zone(1, zone1_name(i).c_str(), uint16_t(24 + i), 0), 0) << i;
    ASSERT_EQ(create_mem_zone(2, "AAAA", 40, 0), 0);
}

// A copy of the directory and the stored files, to show that nothing changed.
inline std::vector<uint8_t> storage_snapshot() {
    uint32_t lo = directory();
    uint32_t hi = storage_limit() + 16;
    return std::vector<uint8_t>(calc::mem + lo, calc::mem + hi);
}

// Header of the zone-1 file of that name (0 when there is none).
inline uint32_t zone1_header(const char* name) {
    ZoneFileInfo info;
    if (search_mem_zone(1, name, &info) < 0) return 0;
    return give_absolute_add(info.pos) - 3;
}

// --- Browser screens --------------------------------------------------------

// Position q of a page: column q / 9, row q % 9.
inline int name_x(int q) { return 2 + 42 * (q / 9); }
inline int name_y(int q) { return 2 + 6 * (q % 9); }

// The positions whose mark shows: the pixel just left of the name's first
// row, (1 + 42c, 6r + 2), white on an unmarked list, turns black. (A mark's
// rows 6r + 1 and 6r + 7 are shared with the marks of its neighbours above
// and below, so they cannot tell the marks apart.)
inline std::vector<int> marks() {
    std::vector<int> out;
    for (int q = 0; q < 27; ++q)
        if (pixel(1 + 42 * (q / 9), 6 * (q % 9) + 2) == calc::SHADE_BLACK) out.push_back(q);
    return out;
}

// The page shows entries first to first + count - 1 of the fixture (names
// zone1_name), with the mark at position marked (-1: none), and nothing else in
// the list area.
inline std::string page_is(int first, int count, int marked) {
    for (int q = 0; q < 27; ++q) {
        int c = q / 9, x1 = 1 + 42 * c, x2 = 41 + 42 * c, y1 = 6 * (q % 9) + 1;
        bool m = q == marked;
        calc::Shade paper = m ? calc::SHADE_BLACK : calc::SHADE_WHITE;
        // The mark's top and bottom rows are its neighbours' bottom and top.
        bool above = m || (q % 9 > 0 && q - 1 == marked);
        bool below = m || (q % 9 < 8 && q + 1 == marked);
        calc::Shade top = above ? calc::SHADE_BLACK : calc::SHADE_WHITE;
        calc::Shade bottom = below ? calc::SHADE_BLACK : calc::SHADE_WHITE;
        std::string e;
        if (q < count) {
            std::string name = zone1_name(first + q);
            int w = 5 * int(name.size());
            e = text_is(name_x(q), name_y(q), name, m ? calc::SHADE_FOURTH : calc::SHADE_GREY, paper);
            if (e.empty()) e = area_is(x1, y1, x2, y1, top);                        // row above
            if (e.empty()) e = area_is(x1, y1 + 6, x2, y1 + 6, bottom);             // row below
            if (e.empty()) e = area_is(x1, y1 + 1, x1, y1 + 5, paper);              // column before
            if (e.empty()) e = area_is(name_x(q) + w - 1, y1 + 1, x2, y1 + 5, paper);  // after
        } else {
            if (m) return "mark at empty position " + std::to_string(q);
            e = area_is(x1, y1, x2, y1, top);
            if (e.empty()) e = area_is(x1, y1 + 1, x2, y1 + 6, calc::SHADE_WHITE);
        }
        if (!e.empty()) return "position " + std::to_string(q) + ": " + e;
    }
    return "";
}

// The frame, the column rules, and the menu bar's labels.
inline std::string frame_is(const char* row) {
    std::string e = area_is(0, 0, 127, 0, calc::SHADE_BLACK);
    if (e.empty()) e = area_is(0, 63, 127, 63, calc::SHADE_BLACK);
    if (e.empty()) e = area_is(0, 1, 0, 62, calc::SHADE_BLACK);
    if (e.empty()) e = area_is(127, 1, 127, 62, calc::SHADE_BLACK);
    if (e.empty()) e = area_is(42, 1, 42, 57, calc::SHADE_BLACK);
    if (e.empty()) e = area_is(84, 1, 84, 57, calc::SHADE_BLACK);
    if (e.empty()) e = area_is(1, 56, 41, 56, calc::SHADE_WHITE);  // below the last row
    for (int i = 0; e.empty() && row[i]; ++i)
        e = cell_is(21 * (i / 4) + 5 * (i % 4) + 2, 58, row[i], calc::SHADE_WHITE, calc::SHADE_GREY);
    return e;
}

// The picture held by a data area, as a screen file shows it.
inline std::vector<std::string> picture_of(const uint8_t* data) {
    std::vector<std::string> s(64, std::string(128, '.'));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            bool p1 = data[10 + pix_off(x, y)] & pix_mask(x);
            bool p2 = data[1034 + pix_off(x, y)] & pix_mask(x);
            s[size_t(y)][size_t(x)] = p1 && p2 ? '#' : p1 ? '+' : p2 ? '-' : '.';
        }
    return s;
}

// The first place where two screens differ, or "".
inline std::string diff(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    if (got.size() != want.size()) return "screen of " + std::to_string(got.size()) + " rows";
    for (size_t y = 0; y < want.size(); ++y)
        for (size_t x = 0; x < want[y].size(); ++x)
            if (got[y].at(x) != want[y][x])
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is '" + got[y][x] +
                       "', expected '" + want[y][x] + "'";
    return "";
}

// The menu bar with a row of labels, as its drawing rule makes it: black rows
// 57 and 63, grey slots over rows 58 to 62 with black rules at x 0, 21, 42,
// 63, 84, 105, 126 and 127, white letters from x = 21 * slot + 5 * i + 2.
inline void draw_bar(std::vector<std::string>& s, const char* row) {
    for (int x = 0; x < 128; ++x) {
        s[57][size_t(x)] = '#';
        s[63][size_t(x)] = '#';
        for (int y = 58; y <= 62; ++y) s[size_t(y)][size_t(x)] = '+';
    }
    for (int y = 58; y <= 62; ++y) {
        for (int x : {0, 21, 42, 63, 84, 105, 126, 127}) s[size_t(y)][size_t(x)] = '#';
    }
    for (int i = 0; row[i]; ++i) {
        const Glyph* g = glyph_of(row[i]);
        int x = 21 * (i / 4) + 5 * (i % 4) + 2;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c)
                if ((g->rows[r] >> (3 - c)) & 1) s[size_t(58 + r)][size_t(x + c)] = '.';
    }
}

}  // namespace browser_test
