// The game's drawing layer over display memory.
#include "game/display.h"
#include "calc/state.h"

#include "calc/clock.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "calc/shared.h"
#include "game/keys.h"

// Highest contrast level of both fades: fadeIn ends at it and fadeOut starts from it.
CALC_PROGRAM_STATE uint8_t fadeTop = 16;
// The contrast found by openScreen, kept so that closeScreen can put it back.
CALC_PROGRAM_STATE uint8_t savedContrast = 0;

// The order of the entries must match the numbers glyphIndex returns: digits from 0, letters from
// 10, then the five other characters from 36.
const uint8_t glyphs[GLYPH_COUNT][8] = {
    {0xF0, 0x90, 0x90, 0x90, 0xF0, 0, 0, 0},  // 0
    {0x20, 0x20, 0x20, 0x20, 0x20, 0, 0, 0},  // 1
    {0xF0, 0x10, 0xF0, 0x80, 0xF0, 0, 0, 0},  // 2
    {0xF0, 0x10, 0x70, 0x10, 0xF0, 0, 0, 0},  // 3
    {0x90, 0x90, 0xF0, 0x10, 0x10, 0, 0, 0},  // 4
    {0xF0, 0x80, 0xF0, 0x10, 0xF0, 0, 0, 0},  // 5
    {0xF0, 0x80, 0xF0, 0x90, 0xF0, 0, 0, 0},  // 6
    {0xF0, 0x10, 0x10, 0x10, 0x10, 0, 0, 0},  // 7
    {0xF0, 0x90, 0xF0, 0x90, 0xF0, 0, 0, 0},  // 8
    {0xF0, 0x90, 0xF0, 0x10, 0xF0, 0, 0, 0},  // 9
    {0x60, 0x90, 0xF0, 0x90, 0x90, 0, 0, 0},  // A
    {0xE0, 0x90, 0xE0, 0x90, 0xE0, 0, 0, 0},  // B
    {0x60, 0x90, 0x80, 0x90, 0x60, 0, 0, 0},  // C
    {0xE0, 0x90, 0x90, 0x90, 0xE0, 0, 0, 0},  // D
    {0xF0, 0x80, 0xE0, 0x80, 0xF0, 0, 0, 0},  // E
    {0xF0, 0x80, 0xE0, 0x80, 0x80, 0, 0, 0},  // F
    {0x70, 0x80, 0xB0, 0x90, 0x60, 0, 0, 0},  // G
    {0x90, 0x90, 0xF0, 0x90, 0x90, 0, 0, 0},  // H
    {0xE0, 0x40, 0x40, 0x40, 0xE0, 0, 0, 0},  // I
    {0x70, 0x20, 0x20, 0xA0, 0x40, 0, 0, 0},  // J
    {0x90, 0xA0, 0xC0, 0xA0, 0x90, 0, 0, 0},  // K
    {0x80, 0x80, 0x80, 0x80, 0xF0, 0, 0, 0},  // L
    {0x90, 0xF0, 0x90, 0x90, 0x90, 0, 0, 0},  // M
    {0x90, 0xD0, 0xF0, 0xB0, 0x90, 0, 0, 0},  // N
    {0x60, 0x90, 0x90, 0x90, 0x60, 0, 0, 0},  // O
    {0xE0, 0x90, 0xE0, 0x80, 0x80, 0, 0, 0},  // P
    {0x60, 0x90, 0x90, 0xA0, 0x50, 0, 0, 0},  // Q
    {0xE0, 0x90, 0xE0, 0x90, 0x90, 0, 0, 0},  // R
    {0x70, 0x80, 0x60, 0x10, 0xE0, 0, 0, 0},  // S
    {0xF0, 0x40, 0x40, 0x40, 0x40, 0, 0, 0},  // T
    {0x90, 0x90, 0x90, 0x90, 0x60, 0, 0, 0},  // U
    {0x90, 0x90, 0x90, 0xA0, 0x40, 0, 0, 0},  // V
    {0x90, 0x90, 0x90, 0xD0, 0x90, 0, 0, 0},  // W
    {0x90, 0x90, 0x60, 0x90, 0x90, 0, 0, 0},  // X
    {0x90, 0x90, 0x70, 0x10, 0xE0, 0, 0, 0},  // Y
    {0xF0, 0x30, 0x60, 0xC0, 0xF0, 0, 0, 0},  // Z
    {0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 0},  // space
    {0x60, 0x60, 0x00, 0x60, 0x60, 0, 0, 0},  // :
    {0x60, 0x90, 0x20, 0x00, 0x20, 0, 0, 0},  // ?
    {0x00, 0x00, 0x00, 0x60, 0x60, 0, 0, 0},  // .
    {0x40, 0x40, 0x40, 0x00, 0x40, 0, 0, 0},  // !
};

// 128 x 64 pixels at one bit each make 8192 bits, or 1024 bytes.
static constexpr uint16_t PLANE_BYTES = 1024;
static constexpr uint16_t PLANE_WORDS = 512;

void lcdMode(uint8_t value) { calc::outb(2, value); }

// The linear address is split over two ports: segment 0x1234 gives 0x12340, so 0x2340 goes to port
// 5 and 1 to port 7.
void lcdStart(uint16_t segment) {
    uint32_t address = uint32_t(segment) * 16u;
    calc::outw(5, uint16_t(address & 0xFFFFu));
    calc::outb(7, uint8_t((address >> 16) & 0x0Fu));
}

void wipePage(uint16_t segment) {
    for (uint16_t plane = 0; plane < 2; ++plane) {
        uint16_t seg = uint16_t(segment + plane * PLANE2_SEG);
        calc::fill_words(calc::lin(seg, 0), 0, PLANE_WORDS);
        calc::spend(PLANE_WORDS * calc::COST_PAGE_WORD);
    }
}

// The source comes first here but copy_words takes the target first, so the two swap places in the
// call.
void blitPage(uint16_t source, uint16_t target) {
    for (uint16_t plane = 0; plane < 2; ++plane) {
        uint16_t from = uint16_t(source + plane * PLANE2_SEG);
        uint16_t to = uint16_t(target + plane * PLANE2_SEG);
        calc::copy_words(calc::lin(to, 0), calc::lin(from, 0), PLANE_WORDS, false);
        calc::spend(PLANE_WORDS * calc::COST_PAGE_WORD);
    }
}

// Reads exactly 1024 bytes from data and fills one plane only; a two-plane picture needs a second
// call with the segment PLANE2_SEG higher.
void loadPlane(const uint8_t* data, uint16_t segment) {
    calc::write_bytes(calc::lin(segment, 0), data, PLANE_BYTES);
    calc::spend(PLANE_WORDS * calc::COST_PAGE_WORD);
}

// The back page keeps its contents, and sprites are only ORed into it, so old images remain there
// until the page is wiped or overwritten.
void present() { blitPage(backPage, screenPage); }

// Each drawn row ORs the row byte, shifted across the two plane bytes that its
// eight pixels cover, into the plane; the pixels that fall left of column 0 or
// right of column 127 are dropped instead of wrapping into the next line.
// Every byte it touches lies in the plane's 1024 bytes: they are written
// directly when the plane lies in one piece outside the storage watch, and
// poked one at a time otherwise.
template <class OrInto>
static void spriteRows(int16_t x, int16_t y, const uint8_t* rows, int16_t first, int16_t last, OrInto orInto) {
    // With x = -3, col is -1 and shift is 5: the first byte is skipped and bits << 3 lands in
    // column 0, which drops the three leftmost pixels.
    int16_t col = int16_t(x >> 3);  // -1 when the image starts left of the screen
    uint8_t shift = uint8_t(x & 7);
    for (int16_t r = first; r < last; ++r) {
        uint8_t bits = rows[r];
        // The plane is stored back to front: the top left byte is at offset 1023 and the bottom
        // right one at 1023 - 16 * 63 - 15 = 0.
        uint16_t line = uint16_t(1023 - 16 * (y + r));
        if (col >= 0) orInto(uint16_t(line - col), uint8_t(bits >> shift));
        // With shift 0 the image fits in one byte and there is no second part; from x = 121 on,
        // that part would be column 16 and is dropped.
        if (shift != 0 && col + 1 <= 15) orInto(uint16_t(line - (col + 1)), uint8_t(bits << (8 - shift)));
    }
}

void putSprite(int16_t x, int16_t y, const uint8_t* rows, uint16_t plane) {
    // An image wholly off screen is skipped. The limit of -7 also keeps col in spriteRows from
    // going below -1.
    if (x > 127 || x < -7 || y > 63 || y < -7) return;
    // Rows above or below the screen are cut here, because spriteRows does not check them and
    // would compute offsets outside the plane: y = -3 draws rows 3 to 7, y = 60 draws rows 0 to 3.
    int16_t first = y < 0 ? int16_t(-y) : int16_t(0);
    int16_t last = y > 56 ? int16_t(64 - y) : int16_t(8);
    if (uint8_t* p = calc::direct(calc::lin(plane, 0), PLANE_BYTES)) {
        spriteRows(x, y, rows, first, last, [p](uint16_t off, uint8_t bits) { p[off] = uint8_t(p[off] | bits); });
    } else {
        spriteRows(x, y, rows, first, last, [plane](uint16_t off, uint8_t bits) {
            uint32_t a = calc::lin(plane, off);
            calc::poke(a, uint8_t(calc::peek(a) | bits));
        });
    }
    calc::spend((last - first) * calc::COST_SPRITE_ROW);
}

void putSprite2(int16_t x, int16_t y, const Sprite8* sprite) {
    putSprite(x, y, sprite->plane1, backPage);
    putSprite(x, y, sprite->plane2, uint16_t(backPage + PLANE2_SEG));
}

void drawPlacement(const Placement* placement) {
    putSprite2(placement->x, placement->y, placement->sprite);
}

uint8_t glyphIndex(char c) {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A' + 10);
    switch (c) {
    case ' ': return 36;
    case ':': return 37;
    case '?': return 38;
    case '.': return 39;
    case '!': return 40;
    // Any other character, lower-case letters included, is drawn as 0, so the index stays inside
    // glyphs.
    default: return 0;
    }
}

// Grey sets the first plane only and black sets both; any other colour draws nothing and does not
// erase what is there.
void putChar(int16_t x, int16_t y, char c, uint8_t colour) {
    const uint8_t* glyph = glyphs[glyphIndex(c)];
    if (colour == COLOUR_GREY || colour == COLOUR_BLACK) putSprite(x, y, glyph, backPage);
    if (colour == COLOUR_BLACK) putSprite(x, y, glyph, uint16_t(backPage + PLANE2_SEG));
}

// There is no line wrap: characters past the right edge are dropped by putSprite while x goes on
// advancing.
void putStr(int16_t x, int16_t y, const char* s, uint8_t colour) {
    for (; *s != 0; ++s) {
        putChar(x, y, *s, colour);
        x = int16_t(x + CHAR_PITCH);
    }
}

void putNum(int16_t x, int16_t y, uint32_t value, uint8_t width, uint8_t colour) {
    if (width > NUM_WIDTH_MAX) width = NUM_WIDTH_MAX;
    char text[NUM_WIDTH_MAX + 1];
    text[width] = 0;
    // Starts true so that a value of 0 still prints one digit. In width 5, 42 becomes three spaces
    // and 42; in width 3, 12345 keeps only its last digits, 345.
    bool digits = true;
    for (int16_t i = int16_t(width - 1); i >= 0; --i) {
        if (digits) {
            text[i] = char('0' + value % 10);
            value /= 10;
            digits = value != 0;
        } else {
            text[i] = ' ';
        }
    }
    putStr(x, y, text, colour);
}

void fadeIn() {
    // The counter is wider than fadeTop, so the loop would end even with a top of 255, where an
    // 8-bit counter would wrap to 0.
    for (uint16_t level = 1; level <= fadeTop; ++level) {
        contrast(uint8_t(level));
        spin(COUNT_FADE);
    }
}

void fadeOut() {
    // Stops after level 1, so the fade never sets contrast 0; a fadeTop of 0 makes no pass at all.
    for (uint16_t level = fadeTop; level >= 1; --level) {
        contrast(uint8_t(level));
        spin(COUNT_FADE);
    }
}

void openScreen() {
    desactint9();
    wipePage(screenPage);
    wipePage(backPage);
    lcdMode(LCD_GREY_ON);
    // Must be read before contrast(16) below, or closeScreen would restore the game's level
    // instead of the earlier one.
    savedContrast = get_contrast();
    fadeTop = 16;
    contrast(16);
}

// Undoes openScreen, so it relies on savedContrast having been filled there. The display start is
// set to screenPage again, whichever page lcdStart last selected.
void closeScreen() {
    wipePage(screenPage);
    wipePage(backPage);
    lcdStart(screenPage);
    lcdMode(LCD_GREY_OFF);
    contrast(savedContrast);
    actint9();
    emptybuf();
}
