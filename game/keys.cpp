// Key tests on the matrix and the busy-wait.
#include "game/keys.h"

#include "calc/clock.h"
#include "calc/machine.h"

// The row select has one bit per row (the matrix has 11); a row or column
// beyond the word or the byte selects or tests nothing.
bool keyDown(uint8_t column, uint8_t row) {
    calc::outw(KEY_PORT, row < 16 ? uint16_t(1u << row) : uint16_t(0));
    for (uint8_t n = COUNT_SETTLE; n > 0;) n = uint8_t(n - calc::settle_passes(n));
    uint8_t held = calc::inb(KEY_PORT);
    return column < 8 && ((held >> (7 - column)) & 1u) != 0;
}

void awaitKey(uint8_t column, uint8_t row) {
    while (!keyDown(column, row)) {
    }
    // A release counts only when the next reading confirms it.
    while (keyDown(column, row)) {
        while (keyDown(column, row)) {
        }
    }
}

// The passes are charged as many at a time as the layer takes.
void spin(uint32_t count) {
    while (count != 0) count -= uint32_t(calc::spin_passes(count));
}
