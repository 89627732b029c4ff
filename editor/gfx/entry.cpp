/*
 * Reads names and numbers from the console one key at a time, echoing each accepted key in cells 5
 * pixels apart. Both entry routines empty the key buffer and call actint9 before reading, and call
 * desactint9 on the way out. Text is left in the shared out_str, which the next get_str clears,
 * while a number is simply returned.
 */
#include "editor/gfx/entry.h"
#include "calc/state.h"

#include "calc/machine.h"
#include "calc/shared.h"
#include "editor/gfx/draw.h"
#include "editor/gfx/font.h"

CALC_PROGRAM_STATE char out_str[ENTRY_MAX_LEN + 1];

// The block cursor is the font's solid glyph.
static const uint8_t ENTRY_CURSOR = '#';

// Letters carried by the digit keys '0' to '9'.
static const char ENTRY_DIGIT_LETTERS[10] = {'Z', 'U', 'V', 'W', 'P', 'Q', 'R', 'M', 'N', 'O'};

// DOS 07h: wait for one character of the console, no echo.
static uint8_t read_char() {
    calc::Regs r;
    r.set_ah(0x07);
    calc::int86(0x21, r);
    return r.al();
}

// The character that get_str stores for an accepted code.
static char map_char(uint8_t c) {
    if (c == '.') return ' ';
    if (c >= '0' && c <= '9') return ENTRY_DIGIT_LETTERS[c - '0'];
    return char(c);  // 'A' to 'Z' and '/'
}

static int16_t cell_x(int16_t x, int16_t i) { return int16_t(x + 5 * i); }

void get_str(int16_t x, int16_t y, int16_t maximum, uint8_t text_colour, uint8_t field_colour) {
    // The zero after the last character lands at index maximum at most, so this limit keeps it
    // inside out_str.
    if (maximum > ENTRY_MAX_LEN) maximum = ENTRY_MAX_LEN;
    if (maximum < 0) maximum = 0;

    out_str[0] = 0;
    emptybuf();
    actint9();

    // With maximum 8 and x 50 this fills columns 50 to 93: eight cells, and four columns for the
    // cursor after them.
    fill_rect(x, y, int16_t(x + 5 * maximum + 3), int16_t(y + 5), field_colour);
    drawChar(x, y, ENTRY_CURSOR, text_colour);
    int16_t i = 0;

    for (;;) {
        uint8_t c;
        for (;;) {
            c = read_char();
            if (c == ENTRY_EXTENDED) {
                c = read_char();
                if (c == ENTRY_DEL_SCAN) c = ENTRY_DELETE;
            }
            // Codes 46 to 57 are '.', '/' and the digits.
            if ((c >= 46 && c <= 57) || (c >= 'A' && c <= 'Z') || c == ENTRY_END ||
                c == ENTRY_DELETE)
                break;
        }

        if (c == ENTRY_END) break;

        if (c == ENTRY_DELETE) {
            if (i > 0) {
                i = int16_t(i - 1);
                drawChar(cell_x(x, int16_t(i + 1)), y, ENTRY_CURSOR, field_colour);
                drawChar(cell_x(x, i), y, ENTRY_CURSOR, text_colour);
                out_str[i] = 0;
            }
            continue;
        }

        if (i < maximum) {
            char ch = map_char(c);
            // The block is wiped first, since the character is drawn in the cursor's own colour
            // and would vanish in it.
            drawChar(cell_x(x, i), y, ENTRY_CURSOR, field_colour);
            drawChar(cell_x(x, i), y, uint8_t(ch), text_colour);
            drawChar(cell_x(x, int16_t(i + 1)), y, ENTRY_CURSOR, text_colour);
            out_str[i] = ch;
            out_str[i + 1] = 0;
            i = int16_t(i + 1);
        }
    }

    desactint9();
}

int32_t get_val(int16_t x, int16_t y, int16_t maximum, uint8_t colour) {
    // Kept unsigned so that a long entry wraps instead of overflowing.
    uint32_t value = 0;
    emptybuf();
    actint9();
    int16_t i = 0;
    while (i < maximum) {
        uint8_t c;
        do {
            // ENTRY_END counts only after a first digit; reaching maximum digits ends the entry
            // without it.
            c = read_char();
        } while (!((c >= '0' && c <= '9') || (c == ENTRY_END && i > 0)));
        if (c == ENTRY_END) break;
        drawChar(cell_x(x, i), y, c, colour);
        value = value * 10u + uint32_t(c - '0');
        i = int16_t(i + 1);
    }
    desactint9();
    return int32_t(value);
}
