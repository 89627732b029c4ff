// Display pages and drawing primitives.
//
// Display memory is five pages of 1024 bytes; page n lies at segment
// 0x1A20 + 0x40 * n. The picture on the screen is two bit planes: plane 1 in
// page 0 (SEG1) and plane 2 in page 2 (SEG3), 0x800 bytes further on.
// Within a page, pixel (x, y) is bit 7 - (x mod 8) of the byte at offset
// 1023 - 16 * y - x / 8: a row is 16 bytes, the top-left eight pixels are the
// byte at offset 1023, and bit 7 is the leftmost pixel of a byte.
//
// Shades: plane 1 / plane 2 = 0/0 white, 1/0 grey, 1/1 black, 0/1 the fourth
// state (grey on the display; only inverting a grey pixel or writing one plane
// alone makes it).
//
// The primitives neither clip nor check: callers keep to the screen
// (0 <= x <= 127, 0 <= y <= 63, spans left to right). Every access goes
// through the calculator's address space, so a stray coordinate can only
// touch emulated memory, never the host's.
#pragma once
#include <cstdint>

#include "calc/shared.h"  // contrast, get_contrast

// Drawing colour; only the low 8 bits count. Any value other than 0 and 1
// draws as black.
using Colour = uint8_t;
constexpr Colour COLOUR_WHITE = 0;  // clear in both planes
constexpr Colour COLOUR_GREY = 1;   // plane 1 only
constexpr Colour COLOUR_BLACK = 2;  // both planes

// Segments of plane 1 (display page 0) and plane 2 (display page 2).
constexpr uint16_t SEG1 = 0x1A20;
constexpr uint16_t SEG3 = 0x1AA0;
// Display pages 3 and 4, where the picture's planes are put aside while the
// help screens or the file browser use the screen.
constexpr uint16_t SEG4 = 0x1AE0;
constexpr uint16_t SEG5 = 0x1B20;

// Zero the 1024 bytes of display page n.
void ClearPage(int16_t n);
// ClearPage 0, 1 and 2, in that order (pages 3 and 4 are left alone).
void clear();
// Zero the 1024 bytes of the page at segment seg.
void clear_p(uint16_t seg);
// Copy 1024 bytes from the page at src to the page at dst.
void CopyPage(uint16_t dst, uint16_t src);
// Set every byte of the page at seg to pattern (vertical stripes in one plane).
void ScreenColor(uint8_t pattern, uint16_t seg);

// The contrast steps that grey mode raises the display by (and gives back).
constexpr int16_t GREY_STEPS = 7;
// Grey mode on: port 2 gets 0xDB, then seven raising contrast requests.
void EnableGreyMode();
// Grey mode off: seven lowering contrast requests, then port 2 gets 0xC3.
void DisableGreyMode();

// Set pixel (x, y) of the picture to colour in both planes.
void setPix(int16_t x, int16_t y, Colour colour);
// Invert pixel (x, y) in both planes.
void invPix(int16_t x, int16_t y);
// The pixel's bit in the page at seg, masked in place: 0 or 0x80 >> (x mod 8).
uint8_t getPix(int16_t x, int16_t y, uint16_t seg);

// Column x from row y1 down to row y2, both included; the first pixel is
// always drawn.
void vLine(int16_t x, int16_t y1, int16_t y2, Colour colour);
// Row y from column x1 to column x2, both included.
void hLine(int16_t x1, int16_t y, int16_t x2, Colour colour);
// Invert the same span in both planes.
void invhLine(int16_t x1, int16_t y, int16_t x2);
// Outline; every edge includes both corners.
void rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Colour colour);
// Rows y1 to y2 - 1 (row y2 is not filled), columns x1 to x2.
void fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Colour colour);
// Invert rows y1 to y2 - 1, columns x1 to x2.
void inv_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// An image up to 8 pixels wide, height rows of one byte (bit 7 leftmost).
// The mask's pixels are cleared, then the row's set bits drawn. Mode 1: plane 1
// only; mode 2: plane 2 from the next height bytes; other modes: plane 2 from
// the same bytes.
void DrawSprite(int16_t x, int16_t y, const uint8_t* data, uint8_t mask, uint8_t height,
                uint8_t mode);

// Busy-wait n units of 100 loop passes (n = 0: one pass; n < 0: none).
void wait(int32_t n);
