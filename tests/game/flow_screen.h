// Expected screens for the game's text screens, painted from the font table
// (4 x 5 glyphs set 5 pixels apart) independently of the game's own drawing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace flowtest {

// 64 lines of 128 characters as calc::screen_text() gives them, newlines cut.
using Screen = std::vector<std::string>;

inline Screen blank_screen() { return Screen(64, std::string(128, '.')); }

inline Screen split_screen(const std::string& text) {
    Screen s;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        s.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return s;
}

// The glyph rows (bits 7 to 4) of a character; every other byte has the
// glyph of "0".
inline const uint8_t* glyph_of(char c) {
    static const uint8_t digits[10][5] = {
        {0xF0, 0x90, 0x90, 0x90, 0xF0}, {0x20, 0x20, 0x20, 0x20, 0x20}, {0xF0, 0x10, 0xF0, 0x80, 0xF0},
        {0xF0, 0x10, 0x70, 0x10, 0xF0}, {0x90, 0x90, 0xF0, 0x10, 0x10}, {0xF0, 0x80, 0xF0, 0x10, 0xF0},
        {0xF0, 0x80, 0xF0, 0x90, 0xF0}, {0xF0, 0x10, 0x10, 0x10, 0x10}, {0xF0, 0x90, 0xF0, 0x90, 0xF0},
        {0xF0, 0x90, 0xF0, 0x10, 0xF0},
    };
    static const uint8_t letters[26][5] = {
        {0x60, 0x90, 0xF0, 0x90, 0x90}, {0xE0, 0x90, 0xE0, 0x90, 0xE0}, {0x60, 0x90, 0x80, 0x90, 0x60},
        {0xE0, 0x90, 0x90, 0x90, 0xE0}, {0xF0, 0x80, 0xE0, 0x80, 0xF0}, {0xF0, 0x80, 0xE0, 0x80, 0x80},
        {0x70, 0x80, 0xB0, 0x90, 0x60}, {0x90, 0x90, 0xF0, 0x90, 0x90}, {0xE0, 0x40, 0x40, 0x40, 0xE0},
        {0x70, 0x20, 0x20, 0xA0, 0x40}, {0x90, 0xA0, 0xC0, 0xA0, 0x90}, {0x80, 0x80, 0x80, 0x80, 0xF0},
        {0x90, 0xF0, 0x90, 0x90, 0x90}, {0x90, 0xD0, 0xF0, 0xB0, 0x90}, {0x60, 0x90, 0x90, 0x90, 0x60},
        {0xE0, 0x90, 0xE0, 0x80, 0x80}, {0x60, 0x90, 0x90, 0xA0, 0x50}, {0xE0, 0x90, 0xE0, 0x90, 0x90},
        {0x70, 0x80, 0x60, 0x10, 0xE0}, {0xF0, 0x40, 0x40, 0x40, 0x40}, {0x90, 0x90, 0x90, 0x90, 0x60},
        {0x90, 0x90, 0x90, 0xA0, 0x40}, {0x90, 0x90, 0x90, 0xD0, 0x90}, {0x90, 0x90, 0x60, 0x90, 0x90},
        {0x90, 0x90, 0x70, 0x10, 0xE0}, {0xF0, 0x30, 0x60, 0xC0, 0xF0},
    };
    static const uint8_t space[5] = {0, 0, 0, 0, 0};
    static const uint8_t colon[5] = {0x60, 0x60, 0x00, 0x60, 0x60};
    static const uint8_t question[5] = {0x60, 0x90, 0x20, 0x00, 0x20};
    static const uint8_t point[5] = {0x00, 0x00, 0x00, 0x60, 0x60};
    static const uint8_t bang[5] = {0x40, 0x40, 0x40, 0x00, 0x40};
    if (c >= '0' && c <= '9') return digits[c - '0'];
    if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
    if (c == ' ') return space;
    if (c == ':') return colon;
    if (c == '?') return question;
    if (c == '.') return point;
    if (c == '!') return bang;
    return digits[0];
}

constexpr uint8_t GREY = 1, BLACK = 2;

// ORs plane bits into a pixel: '.' none, '+' plane 1, '-' plane 2, '#' both.
inline void or_px(Screen& s, int x, int y, bool p1, bool p2) {
    if (x < 0 || x > 127 || y < 0 || y > 63) return;
    char& p = s[y][x];
    bool h1 = p == '+' || p == '#', h2 = p == '-' || p == '#';
    h1 = h1 || p1;
    h2 = h2 || p2;
    p = h1 ? (h2 ? '#' : '+') : (h2 ? '-' : '.');
}

// Grey sets plane 1, black both.
inline void set_px(Screen& s, int x, int y, uint8_t colour) { or_px(s, x, y, true, colour == BLACK); }

inline void paint_text(Screen& s, int x, int y, const std::string& text, uint8_t colour) {
    for (size_t k = 0; k < text.size(); k++) {
        const uint8_t* g = glyph_of(text[k]);
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 4; c++)
                if (g[r] & (0x80 >> c)) set_px(s, x + 5 * int(k) + c, y + r, colour);
    }
}

// A number right-aligned in width cells, its last digits when it is wider.
inline std::string number_text(uint32_t value, int width) {
    std::string digits = std::to_string(value);
    if (int(digits.size()) > width) digits = digits.substr(digits.size() - width);
    return std::string(width - digits.size(), ' ') + digits;
}

// An 8 x 8 two-plane image (plane-1 rows, plane-2 rows), clipped at the edges.
inline void paint_sprite(Screen& s, int x, int y, const uint8_t plane1[8], const uint8_t plane2[8]) {
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            uint8_t bit = uint8_t(0x80 >> c);
            or_px(s, x + c, y + r, plane1[r] & bit, plane2[r] & bit);
        }
}

// The game's text screens as they should look.
inline Screen title_screen() {
    Screen s = blank_screen();
    paint_text(s, 0, 0, "TUMBLORB2", BLACK);
    paint_text(s, 0, 6, "WELCOME", BLACK);
    const char* keys[] = {"F1", "F2", "F3", "F4", "F6"};
    const char* texts[] = {": 1 PLAYER", ": 2 PLAYERS COOP", ": 2 PLAYERS ENNEMY", ": 1 PLAYER HARD", ": QUIT"};
    const int ys[] = {12, 18, 24, 32, 48};
    for (int i = 0; i < 5; i++) {
        paint_text(s, 0, ys[i], keys[i], GREY);
        paint_text(s, 15, ys[i], texts[i], BLACK);
    }
    return s;
}

inline Screen help_solo_screen() {
    Screen s = blank_screen();
    paint_text(s, 0, 0, "KEYBOARD: F1 AND F6", BLACK);
    paint_text(s, 0, 6, "PRESS      FOR BEGIN...", BLACK);
    paint_text(s, 30, 6, "DOWN", GREY);
    return s;
}

inline Screen help_pair_screen() {
    Screen s = blank_screen();
    paint_text(s, 0, 0, "KEYBOARD: LEFT AND RIGHT", BLACK);
    paint_text(s, 0, 6, "PLAYER 1: 0 AND POINT", BLACK);
    paint_text(s, 0, 12, "PLAYER 2: MINUS AND EXE", BLACK);
    paint_text(s, 0, 18, "PRESS      FOR BEGIN...", BLACK);
    paint_text(s, 30, 18, "X10X", GREY);
    return s;
}

// The score screen with the text its eight grey cells should show.
inline Screen end_score_screen(const std::string& cells) {
    Screen s = blank_screen();
    paint_text(s, 0, 0, "YOU LOSE.", BLACK);
    paint_text(s, 0, 6, "YOUR SCORE IS:", BLACK);
    paint_text(s, 75, 6, cells, GREY);
    paint_text(s, 0, 12, "PRESS    ...", BLACK);
    paint_text(s, 30, 12, "ESC", GREY);
    return s;
}

inline Screen end_score_screen(uint32_t score) { return end_score_screen(number_text(score, 8)); }

// The versus end screen naming player 1 or 2, as the key-help screen names
// them.
inline Screen end_versus_screen(int player) {
    Screen s = blank_screen();
    paint_text(s, 0, 0, "PLAYER   LOSE.", BLACK);
    paint_text(s, 35, 0, std::to_string(player), GREY);
    paint_text(s, 0, 6, "PRESS    ...", BLACK);
    paint_text(s, 30, 6, "ESC", GREY);
    return s;
}

// Lines that differ, for a readable failure.
inline std::string diff(const Screen& got, const Screen& want) {
    std::string out;
    for (size_t y = 0; y < want.size() && y < got.size(); y++)
        if (got[y] != want[y]) out += "line " + std::to_string(y) + "\n got  " + got[y] + "\n want " + want[y] + "\n";
    if (got.size() != want.size()) out += "line counts differ\n";
    return out;
}

}  // namespace flowtest
