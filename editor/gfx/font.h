// The 4 x 5 font, text, numbers and the menu bar.
//
// A glyph's cell is 4 pixels wide and 5 tall with its top-left pixel at the
// given (x, y); characters of a string are 5 pixels apart. Text is drawn
// transparently: only the glyph's set pixels are written.
//
// The menu bar is rows 57 to 63: six slots of 21 pixels (slot s from
// x = 21 * s), each labelled with four characters of a 24-character text.
#pragma once
#include <cstdint>

#include "editor/gfx/draw.h"

constexpr int16_t ALPHA_GLYPHS = 56;

// 56 glyphs of 20 bytes; byte 4 * row + column of a glyph is 1 for a set
// pixel. '0'-'9' are glyphs 0-9, 'A'-'Z' 10-35, then space < > [ ] : - ? . !
// ; , ( ) / \ @ * # + as 36-55.
extern const uint8_t alpha[ALPHA_GLYPHS * 20];

// Draw the character's glyph (lower case as upper case) with its top-left
// pixel at (x, y); a character outside the font draws nothing.
void drawChar(int16_t x, int16_t y, uint8_t character, Colour colour);
// Character i of the zero-terminated text at (x + 5 * i, y).
void drawStr(int16_t x, int16_t y, const char* text, Colour colour);
// Black text with a grey shadow one pixel right and down.
void drawStr2(int16_t x, int16_t y, const char* text);
// value right-aligned in width cells (width 1 to 9), leading blanks, '-'
// just left of the first digit. A value with more digits than the field shows
// its last digits; a negative value that fills the field loses its sign.
void drawNum(int16_t x, int16_t y, int32_t value, int16_t width, Colour colour);
// value 0 to 1000 in a three-cell field starting at x + 2; column x holds a
// thin 1 for 1000.
void drawNum2(int16_t x, int16_t y, int16_t value, Colour colour);
// Redraw the whole menu bar with text (up to 24 characters) in its slots.
void drawMenu(const char* text);
