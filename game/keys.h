// The game's keys and pace: one key of the matrix at a time, and busy-waits
// counted in loop passes.
#pragma once
#include <cstdint>

// Keys by matrix row and column; the key is down when bit 7 - column of the
// byte read back is set.
constexpr uint8_t ROW_F1 = 10, COL_F1 = 1;
constexpr uint8_t ROW_F2 = 10, COL_F2 = 2;
constexpr uint8_t ROW_F3 = 10, COL_F3 = 3;
constexpr uint8_t ROW_F4 = 10, COL_F4 = 4;
constexpr uint8_t ROW_F6 = 10, COL_F6 = 6;
constexpr uint8_t ROW_DOWN = 9, COL_DOWN = 3;
constexpr uint8_t ROW_ESC = 7, COL_ESC = 4;
constexpr uint8_t ROW_ZERO = 1, COL_ZERO = 1;  // the key "0"
constexpr uint8_t ROW_POINT = 1, COL_POINT = 2;
constexpr uint8_t ROW_X10X = 1, COL_X10X = 3;
constexpr uint8_t ROW_MINUS = 1, COL_MINUS = 4;
constexpr uint8_t ROW_EXE = 1, COL_EXE = 5;

// Loop counts.
constexpr uint8_t COUNT_SETTLE = 10;     // between row select and matrix read
constexpr uint32_t COUNT_FADE = 2500;    // each contrast level of a fade
constexpr uint32_t COUNT_INTRO = 20000;  // each intro picture at full contrast

constexpr uint16_t KEY_PORT = 0x13;

// True when the key at (column, row) is down.
bool keyDown(uint8_t column, uint8_t row);
// Returns once the key has been pressed and then seen released twice running.
void awaitKey(uint8_t column, uint8_t row);
// Busy-waits count loop passes; 0 returns at once.
void spin(uint32_t count);
