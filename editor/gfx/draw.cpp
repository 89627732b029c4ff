// Display pages and drawing primitives over the calculator's display memory.
#include "editor/gfx/draw.h"

#include "calc/clock.h"
#include "calc/machine.h"
#include "calc/memory.h"

namespace {

constexpr uint16_t PAGE_BYTES = 1024;
constexpr uint16_t PLANE2 = 0x800;  // plane 2 lies 2048 bytes after plane 1
constexpr uint8_t PORT_MODE = 2;
constexpr uint8_t MODE_GREY_ON = 0xDB;
constexpr uint8_t MODE_GREY_OFF = 0xC3;
constexpr uint8_t INT_BIOS = 0x7C;
constexpr uint16_t REQ_CONTRAST = 0x2200;

// Offset of the byte that holds pixel (x, y) within a page; x enters as an
// unsigned 16-bit value shifted right by 3.
inline uint16_t pix_off(int16_t x, int16_t y) {
    return uint16_t(1023 - 16 * y - (uint16_t(x) >> 3));
}
inline uint8_t pix_mask(int16_t x) { return uint8_t(0x80 >> (uint16_t(x) & 7)); }

// Apply mask in colour to the byte at off of both planes of the picture.
inline void apply(uint16_t off, uint8_t mask, Colour colour) {
    uint32_t a1 = calc::lin(SEG1, off);
    uint32_t a2 = calc::lin(SEG1, uint16_t(off + PLANE2));
    if (colour == COLOUR_WHITE) {
        calc::poke(a1, uint8_t(calc::peek(a1) & ~mask));
        calc::poke(a2, uint8_t(calc::peek(a2) & ~mask));
        return;
    }
    calc::poke(a1, uint8_t(calc::peek(a1) | mask));
    if (colour == COLOUR_GREY)
        calc::poke(a2, uint8_t(calc::peek(a2) & ~mask));
    else
        calc::poke(a2, uint8_t(calc::peek(a2) | mask));
}

inline void invert(uint16_t off, uint8_t mask) {
    uint32_t a1 = calc::lin(SEG1, off);
    uint32_t a2 = calc::lin(SEG1, uint16_t(off + PLANE2));
    calc::poke(a1, uint8_t(calc::peek(a1) ^ mask));
    calc::poke(a2, uint8_t(calc::peek(a2) ^ mask));
}

// The n whole bytes at offsets off, off - 1, ... off - n + 1 of both planes,
// painted in colour as apply() paints them with the mask 0xFF: one block fill
// a plane when those offsets neither run below 0 nor past the top of the
// segment in plane 2. False (nothing done) otherwise.
bool whole_bytes(uint16_t off, uint16_t n, Colour colour) {
    if (off < n - 1 || off > 0xFFFF - PLANE2) return false;
    const uint16_t low = uint16_t(off - (n - 1));
    const uint8_t plane1 = colour == COLOUR_WHITE ? 0x00 : 0xFF;
    const uint8_t plane2 = colour == COLOUR_WHITE || colour == COLOUR_GREY ? 0x00 : 0xFF;
    calc::fill_bytes(calc::lin(SEG1, low), plane1, n);
    calc::fill_bytes(calc::lin(SEG1, uint16_t(low + PLANE2)), plane2, n);
    return true;
}

// One byte of a span. Kept out of line, so that a span of whole bytes (which
// needs none of it) stays a short routine.
[[gnu::noinline]] void span_byte(uint16_t off, uint8_t mask, Colour colour, bool inverting) {
    if (inverting)
        invert(off, mask);
    else
        apply(off, mask, colour);
}

// Draw (or, with invert set, invert) the span x1..x2 of row y a byte at a
// time: the first byte with the start mask, the whole bytes after it, and
// the last byte with the end mask. The boundary of each next byte (x1 rounded
// down to a multiple of 8, plus 8 a byte, compared in 8 bits with x2) is
// counted up front, so that a span ending at the last columns cannot wrap it
// and loop for ever.
void span(int16_t x1, int16_t y, int16_t x2, Colour colour, bool inverting) {
    uint16_t off = pix_off(x1, y);
    uint8_t mask = uint8_t(0xFF >> (uint16_t(x1) & 7));
    const uint8_t first = uint8_t(uint8_t(x1) & 0xF8);
    const uint8_t last = uint8_t(x2);
    // How many bytes come before the last one.
    uint16_t before = last >= first ? uint16_t((last - first) >> 3) : 0;
    while (before > 0) {
        if (mask == 0xFF && !inverting) {
            // The whole bytes from here on, the last one too when the span
            // ends at the last column of its byte.
            const bool last_whole = (last & 7) == 7;
            const uint16_t n = uint16_t(before + (last_whole ? 1 : 0));
            if (whole_bytes(off, n, colour)) {
                if (last_whole) return;
                off = uint16_t(off - n);
                break;
            }
        }
        span_byte(off, mask, colour, inverting);
        mask = 0xFF;
        off = uint16_t(off - 1);
        --before;
    }
    span_byte(off, uint8_t(mask & ~(0x7F >> (last & 7))), colour, inverting);
}

void fill_page(uint16_t seg, uint16_t word) { calc::fill_words(calc::lin(seg, 0), word, PAGE_BYTES / 2); }

void grey_steps(uint8_t bl) {
    for (int16_t k = 0; k < GREY_STEPS; ++k) {
        calc::Regs r;
        r.ax = REQ_CONTRAST;
        r.set_bl(bl);
        calc::int86(INT_BIOS, r);
    }
}

}  // namespace

void ClearPage(int16_t n) { fill_page(uint16_t(SEG1 + 0x40 * n), 0); }

void clear() {
    ClearPage(0);
    ClearPage(1);
    ClearPage(2);
}

void clear_p(uint16_t seg) { fill_page(seg, 0); }

void CopyPage(uint16_t dst, uint16_t src) {
    calc::copy_words(calc::lin(dst, 0), calc::lin(src, 0), PAGE_BYTES / 2, false);
}

void ScreenColor(uint8_t pattern, uint16_t seg) { fill_page(seg, uint16_t(pattern * 0x101)); }

void EnableGreyMode() {
    calc::outb(PORT_MODE, MODE_GREY_ON);
    grey_steps(0);
}

void DisableGreyMode() {
    grey_steps(1);
    calc::outb(PORT_MODE, MODE_GREY_OFF);
}

void setPix(int16_t x, int16_t y, Colour colour) { apply(pix_off(x, y), pix_mask(x), colour); }

void invPix(int16_t x, int16_t y) { invert(pix_off(x, y), pix_mask(x)); }

uint8_t getPix(int16_t x, int16_t y, uint16_t seg) {
    return uint8_t(calc::peek(seg, pix_off(x, y)) & pix_mask(x));
}

void vLine(int16_t x, int16_t y1, int16_t y2, Colour colour) {
    uint16_t off = pix_off(x, y1);
    uint8_t mask = pix_mask(x);
    // The row counter counts in 8 bits from y1; kept wider so that it cannot
    // wrap round and never end.
    uint16_t row = uint8_t(y1);
    uint8_t last = uint8_t(y2);
    do {
        apply(off, mask, colour);
        ++row;
        off = uint16_t(off - 16);
    } while (row <= last);
}

void hLine(int16_t x1, int16_t y, int16_t x2, Colour colour) {
    span(x1, y, x2, colour, false);
}

void invhLine(int16_t x1, int16_t y, int16_t x2) {
    span(x1, y, x2, COLOUR_WHITE, true);
}

void rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Colour colour) {
    hLine(x1, y1, x2, colour);
    hLine(x1, y2, x2, colour);
    vLine(x1, y1, y2, colour);
    vLine(x2, y1, y2, colour);
}

void fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Colour colour) {
    for (int16_t y = y1; y < y2; ++y) hLine(x1, y, x2, colour);
}

void inv_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    for (int16_t y = y1; y < y2; ++y) invhLine(x1, y, x2);
}

namespace {

void sprite_plane(uint16_t off, uint8_t s, const uint8_t* data, uint8_t keep_mask, uint8_t height) {
    uint16_t keep = uint16_t(~(uint16_t(keep_mask << 8) >> s));
    for (uint8_t r = 0; r < height; ++r) {
        uint16_t put = uint16_t(uint16_t(data[r] << 8) >> s);
        calc::pokew(SEG1, off, uint16_t((calc::peekw(SEG1, off) & keep) | put));
        off = uint16_t(off - 16);
    }
}

}  // namespace

void DrawSprite(int16_t x, int16_t y, const uint8_t* data, uint8_t mask, uint8_t height,
                uint8_t mode) {
    uint16_t off = uint16_t(1022 - 16 * y - (uint16_t(x) >> 3));
    uint8_t s = uint8_t(uint16_t(x) & 7);
    sprite_plane(off, s, data, mask, height);
    if (mode == 1) return;
    sprite_plane(uint16_t(off + PLANE2), s, mode == 2 ? data + height : data, mask, height);
}

void wait(int32_t n) {
    // 100 passes a unit, plus one: the bound is formed in 64 bits so that no n
    // can overflow it. The passes are charged as many at a time as the layer
    // takes.
    const int64_t bound = int64_t(n) * 100;
    for (int64_t i = 0; i <= bound;) i += calc::wait_passes(bound - i + 1);
}
