#include "calc/shared.h"
#include "calc/state.h"

#include "calc/display.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/memory.h"

CALC_STATE uint16_t OldInt9Off = 0;
CALC_STATE uint16_t OldInt9Seg = 0;

void desactint9() {
    using namespace calc;
    uint16_t off = peekw(VECTORFF), seg = peekw(VECTORFF + 2);
    // Already diverted: saving now would keep the replacement instead of the
    // BIOS's vector, so a second call changes nothing.
    if (peekw(VECTOR9) == off && peekw(VECTOR9 + 2) == seg) return;
    OldInt9Off = peekw(VECTOR9);
    OldInt9Seg = peekw(VECTOR9 + 2);
    // Both words change with no interrupt in between: nothing runs
    // asynchronously here, so the two stores are one unit.
    pokew(VECTOR9, off);
    pokew(VECTOR9 + 2, seg);
}

void actint9() {
    using namespace calc;
    pokew(VECTOR9, OldInt9Off);
    pokew(VECTOR9 + 2, OldInt9Seg);
}

void emptybuf() { calc::poke(calc::KBUF_WRITE, calc::peek(calc::KBUF_READ)); }

uint8_t get_contrast() { return uint8_t(uint8_t(calc::peek(calc::CONTRAST_BYTE) - 18) >> 1); }

void contrast(uint8_t level) {
    uint8_t b = uint8_t(2 * level + 16);
    calc::poke(calc::CONTRAST_BYTE, b);
    calc::Regs r;
    r.ax = uint16_t(0x2200 | b);
    r.bx = 0;
    calc::int86(0x7C, r);
}
