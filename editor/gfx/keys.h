// Key matrix reading.
//
// The matrix is read a row at a time through port 0x13: a row select word out
// (bit r selects row r), a short settling countdown, one byte back with a set
// bit for each held key of the selected rows.
//
//   row 10: F1 0x40, F2 0x20, F3 0x10, F4 0x08, F5 0x04, F6 0x02
//   row 9:  left 0x40, up 0x20, down 0x10, right 0x08
//   row 8:  SHIFT 0x40
//   row 7:  ESC 0x08
//   row 1:  "0" 0x40, POINT 0x20, "X10X" 0x10, MINUS 0x08, EXE 0x04
#pragma once
#include <cstdint>

#include "calc/shared.h"  // desactint9, actint9, emptybuf

// Key codes of getkey_b.
constexpr uint8_t KEY_F1 = 67;
constexpr uint8_t KEY_F2 = 35;
constexpr uint8_t KEY_F3 = 19;
constexpr uint8_t KEY_F4 = 11;
constexpr uint8_t KEY_F5 = 7;
constexpr uint8_t KEY_F6 = 5;
constexpr uint8_t KEY_SHIFT = 65;
constexpr uint8_t KEY_EXE = 8;

// Bits of the arrow byte of getkey_a.
constexpr uint8_t ARROW_RIGHT = 0x08;
constexpr uint8_t ARROW_DOWN = 0x10;
constexpr uint8_t ARROW_UP = 0x20;
constexpr uint8_t ARROW_LEFT = 0x40;

// The byte of row 9, unchanged.
uint8_t getkey_a();
// One key code (0: none): rows 8, 7, 10 and 1 are scanned in that order, the
// code being the row's byte plus its place in the order; a row is read only
// while the rows before it gave nothing.
uint8_t getkey_b();
// Return once getkey_b gives code (no wait for the key's release).
void waitkey_b(uint8_t code);
// Return once two consecutive reads of all rows find nothing held.
void emptykey();
// Discard every character waiting in the console input.
void empty_buf();
