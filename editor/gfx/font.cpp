// The 4 x 5 font, text, numbers and the menu bar.
#include "editor/gfx/font.h"

// One glyph a line, rows top to bottom, four columns each, left to right.
const uint8_t alpha[ALPHA_GLYPHS * 20] = {
    1,1,1,1, 1,0,0,1, 1,0,0,1, 1,0,0,1, 1,1,1,1,  //  0 '0'
    0,0,1,0, 0,0,1,0, 0,0,1,0, 0,0,1,0, 0,0,1,0,  //  1 '1'
    1,1,1,1, 0,0,0,1, 1,1,1,1, 1,0,0,0, 1,1,1,1,  //  2 '2'
    1,1,1,1, 0,0,0,1, 0,1,1,1, 0,0,0,1, 1,1,1,1,  //  3 '3'
    1,0,0,0, 1,0,0,0, 1,0,1,0, 1,1,1,1, 0,0,1,0,  //  4 '4'
    1,1,1,1, 1,0,0,0, 1,1,1,1, 0,0,0,1, 1,1,1,1,  //  5 '5'
    1,1,1,1, 1,0,0,0, 1,1,1,1, 1,0,0,1, 1,1,1,1,  //  6 '6'
    1,1,1,1, 0,0,0,1, 0,0,1,0, 0,1,0,0, 0,1,0,0,  //  7 '7'
    1,1,1,1, 1,0,0,1, 1,1,1,1, 1,0,0,1, 1,1,1,1,  //  8 '8'
    1,1,1,1, 1,0,0,1, 1,1,1,1, 0,0,0,1, 1,1,1,1,  //  9 '9'
    0,1,1,0, 1,0,0,1, 1,0,0,1, 1,1,1,1, 1,0,0,1,  // 10 'A'
    1,1,1,0, 1,0,0,1, 1,1,1,0, 1,0,0,1, 1,1,1,0,  // 11 'B'
    0,1,1,0, 1,0,0,1, 1,0,0,0, 1,0,0,1, 0,1,1,0,  // 12 'C'
    1,1,1,0, 1,0,0,1, 1,0,0,1, 1,0,0,1, 1,1,1,0,  // 13 'D'
    1,1,1,1, 1,0,0,0, 1,1,1,0, 1,0,0,0, 1,1,1,1,  // 14 'E'
    1,1,1,1, 1,0,0,0, 1,1,1,0, 1,0,0,0, 1,0,0,0,  // 15 'F'
    0,1,1,1, 1,0,0,0, 1,0,1,1, 1,0,0,1, 0,1,1,1,  // 16 'G'
    1,0,0,1, 1,0,0,1, 1,1,1,1, 1,0,0,1, 1,0,0,1,  // 17 'H'
    0,1,1,1, 0,0,1,0, 0,0,1,0, 0,0,1,0, 0,1,1,1,  // 18 'I'
    1,1,1,1, 0,0,0,1, 0,0,0,1, 1,0,0,1, 0,1,1,0,  // 19 'J'
    1,0,0,1, 1,0,1,0, 1,1,0,0, 1,0,1,0, 1,0,0,1,  // 20 'K'
    1,0,0,0, 1,0,0,0, 1,0,0,0, 1,0,0,0, 1,1,1,1,  // 21 'L'
    1,0,0,1, 1,1,1,1, 1,0,0,1, 1,0,0,1, 1,0,0,1,  // 22 'M'
    1,0,0,1, 1,1,0,1, 1,0,1,1, 1,0,0,1, 1,0,0,1,  // 23 'N'
    0,1,1,0, 1,0,0,1, 1,0,0,1, 1,0,0,1, 0,1,1,0,  // 24 'O'
    1,1,1,0, 1,0,0,1, 1,0,0,1, 1,1,1,0, 1,0,0,0,  // 25 'P'
    0,1,1,0, 1,0,0,1, 1,0,0,1, 1,0,1,0, 0,1,0,1,  // 26 'Q'
    1,1,1,0, 1,0,0,1, 1,1,1,0, 1,0,0,1, 1,0,0,1,  // 27 'R'
    0,1,1,1, 1,0,0,0, 0,1,1,0, 0,0,0,1, 1,1,1,0,  // 28 'S'
    1,1,1,1, 0,1,0,0, 0,1,0,0, 0,1,0,0, 0,1,0,0,  // 29 'T'
    1,0,0,1, 1,0,0,1, 1,0,0,1, 1,0,0,1, 0,1,1,0,  // 30 'U'
    1,0,0,1, 1,0,0,1, 1,0,0,1, 1,0,1,0, 0,1,0,0,  // 31 'V'
    1,0,0,1, 1,0,0,1, 1,0,0,1, 1,1,1,1, 1,0,0,1,  // 32 'W'
    1,0,0,1, 1,0,0,1, 0,1,1,0, 1,0,0,1, 1,0,0,1,  // 33 'X'
    1,0,0,1, 1,0,0,1, 0,1,1,0, 0,0,1,0, 0,0,1,0,  // 34 'Y'
    1,1,1,1, 0,0,1,0, 0,1,0,0, 1,0,0,0, 1,1,1,1,  // 35 'Z'
    0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0,  // 36 space
    0,0,0,1, 0,0,1,1, 0,1,1,1, 0,0,1,1, 0,0,0,1,  // 37 '<'
    1,0,0,0, 1,1,0,0, 1,1,1,0, 1,1,0,0, 1,0,0,0,  // 38 '>'
    0,1,1,0, 0,1,0,0, 0,1,0,0, 0,1,0,0, 0,1,1,0,  // 39 '['
    0,1,1,0, 0,0,1,0, 0,0,1,0, 0,0,1,0, 0,1,1,0,  // 40 ']'
    0,0,0,0, 0,1,0,0, 0,0,0,0, 0,1,0,0, 0,0,0,0,  // 41 ':'
    0,0,0,0, 0,0,0,0, 0,1,1,1, 0,0,0,0, 0,0,0,0,  // 42 '-'
    0,1,1,0, 1,0,0,1, 0,0,1,0, 0,0,0,0, 0,1,0,0,  // 43 '?'
    0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0, 0,1,0,0,  // 44 '.'
    0,1,0,0, 0,1,0,0, 0,1,0,0, 0,0,0,0, 0,1,0,0,  // 45 '!'
    0,0,0,0, 0,0,1,0, 0,0,0,0, 0,0,1,0, 0,1,0,0,  // 46 ';'
    0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,1,0, 0,1,0,0,  // 47 ','
    0,0,1,0, 0,1,0,0, 0,1,0,0, 0,1,0,0, 0,0,1,0,  // 48 '('
    0,1,0,0, 0,0,1,0, 0,0,1,0, 0,0,1,0, 0,1,0,0,  // 49 ')'
    0,0,0,0, 0,0,0,1, 0,0,1,0, 0,1,0,0, 1,0,0,0,  // 50 '/'
    0,0,0,0, 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1,  // 51 '\\'
    0,1,1,0, 1,0,1,1, 1,0,1,1, 1,0,0,0, 0,1,1,1,  // 52 '@'
    0,1,1,0, 1,1,1,1, 1,1,1,1, 1,1,1,1, 0,1,1,0,  // 53 '*'
    1,1,1,1, 1,1,1,1, 1,1,1,1, 1,1,1,1, 1,1,1,1,  // 54 '#'
    0,0,0,0, 0,1,0,0, 1,1,1,0, 0,1,0,0, 0,0,0,0,  // 55 '+'
};

namespace {

constexpr int16_t GLYPH_NONE = -1;
constexpr int16_t CELL_STEP = 5;
constexpr int16_t MENU_CHARS = 24;
constexpr int16_t MENU_SLOT = 21;
constexpr int16_t MENU_TOP = 57;
constexpr int16_t MENU_TEXT_Y = 58;
constexpr int16_t MENU_BOTTOM = 63;

// The glyph of a character that is already upper case, or GLYPH_NONE.
int16_t glyph_of(uint8_t c) {
    if (c >= '0' && c <= '9') return int16_t(c - '0');
    if (c >= 'A' && c <= 'Z') return int16_t(c - 'A' + 10);
    static const char OTHERS[] = " <>[]:-?.!;,()/\\@*#+";  // glyphs 36 to 55
    for (int16_t k = 0; OTHERS[k] != 0; ++k)
        if (uint8_t(OTHERS[k]) == c) return int16_t(36 + k);
    return GLYPH_NONE;
}

// Digits of magnitude right-aligned in cells 0 .. width - 1 of buf, leading
// cells blank (the last cell always holds a digit); returns the count of
// blanks.
int16_t build_field(char* buf, uint32_t magnitude, int16_t width) {
    int16_t blanks = 0;
    for (int16_t p = int16_t(width - 1); p >= 0; --p) {
        if (magnitude == 0 && p != width - 1) {
            buf[p] = ' ';
            ++blanks;
        } else {
            buf[p] = char('0' + magnitude % 10);
        }
        magnitude /= 10;
    }
    buf[width] = 0;
    return blanks;
}

}  // namespace

void drawChar(int16_t x, int16_t y, uint8_t character, Colour colour) {
    if (character >= 'a' && character <= 'z') character = uint8_t(character - 0x20);
    int16_t g = glyph_of(character);
    if (g == GLYPH_NONE) return;
    const uint8_t* glyph = alpha + 20 * g;
    for (int16_t row = 0; row < 5; ++row)
        for (int16_t column = 0; column < 4; ++column)
            if (glyph[4 * row + column] == 1) setPix(int16_t(x + column), int16_t(y + row), colour);
}

void drawStr(int16_t x, int16_t y, const char* text, Colour colour) {
    for (int16_t i = 0; text[i] != 0; ++i)
        drawChar(int16_t(x + CELL_STEP * i), y, uint8_t(text[i]), colour);
}

void drawStr2(int16_t x, int16_t y, const char* text) {
    drawStr(int16_t(x + 1), int16_t(y + 1), text, COLOUR_GREY);
    drawStr(x, y, text, COLOUR_BLACK);
}

void drawNum(int16_t x, int16_t y, int32_t value, int16_t width, Colour colour) {
    // The field is built in a buffer of ten bytes: at most nine cells and the
    // terminating zero.
    char buf[10];
    if (width < 1) return;
    if (width > 9) width = 9;
    // The magnitude in unsigned 32 bits, so that the most negative value has
    // one as well.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    int16_t blanks = build_field(buf, magnitude, width);
    // The sign goes just left of the first digit; a negative value whose
    // digits fill the whole field has no room for it and shows without.
    if (value < 0 && blanks > 0) buf[blanks - 1] = '-';
    drawStr(x, y, buf, colour);
}

void drawNum2(int16_t x, int16_t y, int16_t value, Colour colour) {
    if (value == 1000) {
        for (int16_t k = 0; k < 5; ++k) setPix(x, int16_t(y + k), COLOUR_BLACK);
        drawStr(int16_t(x + 2), y, "000", colour);
        return;
    }
    for (int16_t k = 0; k < 5; ++k) setPix(x, int16_t(y + k), COLOUR_WHITE);
    // Three cells; a value above 1000 shows its last three digits, a negative
    // one its sign where there is room, as drawNum does.
    drawNum(int16_t(x + 2), y, value, 3, colour);
}

void drawMenu(const char* text) {
    for (int16_t row = MENU_TEXT_Y; row <= 62; ++row) hLine(1, row, 126, COLOUR_GREY);
    hLine(0, MENU_BOTTOM, 127, COLOUR_BLACK);
    hLine(0, MENU_TOP, 127, COLOUR_BLACK);
    for (int16_t x = 0; x <= 126; x = int16_t(x + MENU_SLOT)) vLine(x, MENU_TEXT_Y, 62, COLOUR_BLACK);
    vLine(127, MENU_TOP, MENU_BOTTOM, COLOUR_BLACK);
    // Six slots of four characters; a longer text is cut at the bar's end.
    for (int16_t i = 0; i < MENU_CHARS && text[i] != 0; ++i)
        drawChar(int16_t(MENU_SLOT * (i / 4) + CELL_STEP * (i % 4) + 2), MENU_TEXT_Y,
                 uint8_t(text[i]), COLOUR_WHITE);
}
