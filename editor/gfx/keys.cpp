// Key matrix reading and the console input buffer.
#include "editor/gfx/keys.h"

#include "calc/clock.h"
#include "calc/machine.h"

namespace {

constexpr uint16_t PORT_MATRIX = 0x13;
constexpr uint16_t ROW_1 = 0x0002;
constexpr uint16_t ROW_7 = 0x0080;
constexpr uint16_t ROW_8 = 0x0100;
constexpr uint16_t ROW_9 = 0x0200;
constexpr uint16_t ROW_10 = 0x0400;
constexpr uint16_t ROW_ALL = 0x07FF;
constexpr int16_t SETTLE_PASSES = 20;
constexpr uint8_t INT_DOS = 0x21;
constexpr uint16_t DOS_GETCH = 0x0700;
constexpr uint16_t DOS_STATUS = 0x0B00;
constexpr uint8_t DOS_CHAR_WAITING = 0xFF;

uint8_t read_row(uint16_t select) {
    calc::outw(PORT_MATRIX, select);
    for (int16_t c = SETTLE_PASSES; c > 0;) c = int16_t(c - calc::settle_passes(c));
    return calc::inb(PORT_MATRIX);
}

}  // namespace

uint8_t getkey_a() { return read_row(ROW_9); }

uint8_t getkey_b() {
    // Each row's byte plus its place in the scan; a row whose sum is the next
    // step's test value counts as empty and the scan goes on.
    uint8_t code = uint8_t(read_row(ROW_8) + 1);
    if (code == 1) code = uint8_t(read_row(ROW_7) + 2);
    if (code == 2) code = uint8_t(read_row(ROW_10) + 3);
    if (code == 3) code = uint8_t(read_row(ROW_1) + 4);
    if (code == 4) code = 0;
    return code;
}

void waitkey_b(uint8_t code) {
    while (getkey_b() != code) {
    }
}

void emptykey() {
    for (;;) {
        calc::outw(PORT_MATRIX, ROW_ALL);
        if (calc::inb(PORT_MATRIX) != 0) continue;
        calc::outw(PORT_MATRIX, ROW_ALL);
        if (calc::inb(PORT_MATRIX) == 0) return;
    }
}

void empty_buf() {
    for (;;) {
        calc::Regs r;
        r.ax = DOS_STATUS;
        calc::int86(INT_DOS, r);
        if (r.al() != DOS_CHAR_WAITING) return;
        r.ax = DOS_GETCH;
        calc::int86(INT_DOS, r);
    }
}
