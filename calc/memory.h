// The calculator's 1 MiB address space. Every access wraps inside it, so no
// address that a program computes can reach host memory outside the array.
#pragma once
#include <cstdint>

namespace calc {

constexpr uint32_t MEM_SIZE = 0x100000;
constexpr uint32_t MEM_MASK = 0xFFFFF;

extern uint8_t mem[MEM_SIZE];

// Writes that land in [watch_lo, watch_hi) set watch_dirty; the storage file
// device uses this to know that the zone storage changed since the last save.
extern uint32_t watch_lo;
extern uint32_t watch_hi;
extern bool watch_dirty;

// Linear address of segment:offset, as the processor forms it (wraps at 1 MiB).
inline uint32_t lin(uint16_t seg, uint16_t off) { return (uint32_t(seg) * 16u + off) & MEM_MASK; }

inline uint8_t peek(uint32_t a) { return mem[a & MEM_MASK]; }
inline void poke(uint32_t a, uint8_t v) {
    a &= MEM_MASK;
    mem[a] = v;
    if (a >= watch_lo && a < watch_hi) watch_dirty = true;
}
// 16-bit little-endian values; each byte wraps on its own.
inline uint16_t peekw(uint32_t a) { return uint16_t(peek(a) | (peek(a + 1) << 8)); }
inline void pokew(uint32_t a, uint16_t v) {
    poke(a, uint8_t(v));
    poke(a + 1, uint8_t(v >> 8));
}

inline uint8_t peek(uint16_t seg, uint16_t off) { return peek(lin(seg, off)); }
inline void poke(uint16_t seg, uint16_t off, uint8_t v) { poke(lin(seg, off), v); }
inline uint16_t peekw(uint16_t seg, uint16_t off) { return peekw(lin(seg, off)); }
inline void pokew(uint16_t seg, uint16_t off, uint16_t v) { pokew(lin(seg, off), v); }

// Zero the whole address space (used at power-on before an image is loaded).
void clear_memory();

}  // namespace calc
