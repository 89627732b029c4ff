// The ring of platform rows.
#include "game/rows.h"
#include "calc/state.h"

#include "calc/clock.h"

CALC_PROGRAM_STATE uint8_t rows[ROW_RING][ROW_CELLS];
CALC_PROGRAM_STATE uint8_t rowHead = 0;
CALC_PROGRAM_STATE uint8_t rowScroll = 0;
CALC_PROGRAM_STATE int8_t runMax = 4;
CALC_PROGRAM_STATE int8_t gapMax = 3;
CALC_PROGRAM_STATE int8_t gapExtra = 0;

// Lines 0 and 7 blank, 1 and 6 black, 2 to 5 a diagonal of black and grey.
const Sprite8 cellSprite = {
    {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
    {0x00, 0xFF, 0x99, 0x33, 0x66, 0xCC, 0xFF, 0x00},
};

CALC_PROGRAM_STATE uint32_t randState = 0;

void seedRandom(uint16_t seed) { randState = seed; }

void seedFromClock() { seedRandom(uint16_t(calc::calendar_seconds() & 0xFFFFu)); }

uint16_t nextRandom() {
    randState = randState * 22695477u + 1u;
    return uint16_t((randState >> 16) & 0x7FFFu);
}

int16_t pick(int16_t n) {
    int32_t r = nextRandom();
    return int16_t((r * n) / 32768);
}

void clearRows() {
    for (uint8_t i = 0; i < ROW_RING; ++i)
        for (uint8_t j = 0; j < ROW_CELLS; ++j) rows[i][j] = CELL_EMPTY;
}

void riseRows() {
    rowScroll = uint8_t((rowScroll + 1) % ROW_SPACING);
    if (rowScroll == 0) rowHead = uint8_t((rowHead + 1) % ROW_RING);
}

// Runs and gaps alternate from cell 0, each cut at cell 16. The gap's length
// is drawn even when the run before it already reached the end, so every
// refill draws its numbers in pairs.
void refillRow(uint8_t ringRow) {
    if (ringRow >= ROW_RING) return;
    uint8_t* cells = rows[ringRow];
    int16_t p = 0;
    while (p < ROW_CELLS) {
        int16_t end = int16_t(p + pick(runMax) + 1);
        if (end <= p) end = int16_t(p + 1);  // a range below 1 still advances
        if (end > ROW_CELLS) end = ROW_CELLS;
        for (; p < end; ++p) cells[p] = CELL_FILLED;
        end = int16_t(p + pick(int16_t(gapMax + gapExtra)) + 1);
        if (end <= p) end = int16_t(p + 1);
        if (end > ROW_CELLS) end = ROW_CELLS;
        for (; p < end; ++p) cells[p] = CELL_EMPTY;
    }
}

void drawRows() {
    for (uint8_t i = 0; i < ROW_RING; ++i) {
        const uint8_t* cells = rows[(rowHead + i) % ROW_RING];
        int16_t y = int16_t(ROW_SPACING * i - rowScroll);
        for (uint8_t j = 0; j < ROW_CELLS; ++j)
            if (cells[j] == CELL_FILLED) putSprite2(int16_t(CELL_WIDTH * j), y, &cellSprite);
    }
}

// A cell outside the row (a box not within 0 to 120) counts as empty.
static bool filledAt(const uint8_t* cells, int16_t col) {
    return col >= 0 && col < ROW_CELLS && cells[col] == CELL_FILLED;
}

bool cellHit(int16_t x, int16_t y) {
    for (uint8_t i = 0; i < ROW_RING; ++i) {
        int16_t top = int16_t(ROW_SPACING * i - rowScroll + 1);
        if (y + 7 < top || y > top + 5) continue;
        const uint8_t* cells = rows[(rowHead + i) % ROW_RING];
        int16_t col = int16_t(x >> 3);
        if (filledAt(cells, col)) return true;
        if ((x & 7) != 0 && filledAt(cells, int16_t(col + 1))) return true;
    }
    return false;
}
