// The playfield: a ring of five platform rows of 16 cells that rises one
// pixel per game step, its random refills, its drawing and its collision test.
//
// Display row i (0 at the top) shows ring row (rowHead + i) mod 5; its cell j
// is drawn at x = 8j, y = 16i - rowScroll. A filled cell is solid on the six
// lines y + 1 to y + 6 of its image (its band).
#pragma once
#include <cstdint>

#include "game/display.h"

constexpr uint8_t ROW_RING = 5;      // ring rows
constexpr uint8_t ROW_CELLS = 16;    // cells per row
constexpr int16_t ROW_SPACING = 16;  // pixels between display rows
constexpr int16_t CELL_WIDTH = 8;

constexpr uint8_t CELL_EMPTY = 0;
constexpr uint8_t CELL_FILLED = 1;

extern uint8_t rows[ROW_RING][ROW_CELLS];
extern uint8_t rowHead;    // 0 to 4: the ring row shown on top
extern uint8_t rowScroll;  // 0 to 15: pixels risen since rowHead last advanced
extern int8_t runMax;      // filled runs are 1 to runMax cells
extern int8_t gapMax;      // gaps are 1 to gapMax + gapExtra cells
extern int8_t gapExtra;    // 2 while the bonus "HOLE" runs, else 0

extern const Sprite8 cellSprite;

// The random generator: state = state * 22695477 + 1 (mod 2^32), result bits
// 16 to 30 of the new state.
extern uint32_t randState;
// Seeds the state with a 16-bit value (upper half zero).
void seedRandom(uint16_t seed);
// Seeds from the low 16 bits of the calendar clock in seconds.
void seedFromClock();
// The next number, 0 to 32767.
uint16_t nextRandom();
// A number from 0 to n - 1: (r * n) / 32768 over a fresh r.
int16_t pick(int16_t n);

void clearRows();
void riseRows();
void refillRow(uint8_t ringRow);
void drawRows();
// True when the 8 x 8 box with top-left (x, y) overlaps the band of a filled
// cell; x lies in 0 to 120.
bool cellHit(int16_t x, int16_t y);
