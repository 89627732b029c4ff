// The calculator's 1 MiB address space. Every access wraps inside it, so no
// address that a program computes can reach host memory outside the array.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>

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

// Block operations, each byte-identical to the loop of pokes it stands for,
// with the wrap at 1 MiB and overlapping ranges included. A range that does
// not wrap is checked once, filled or moved with one memset or memmove, and
// marked in the storage watch once.

// Writes to [a, a + n), a range in one piece, have happened: mark the watch.
inline void mark_written(uint32_t a, uint32_t n) {
    if (n > 0 && a < watch_hi && a + n > watch_lo) watch_dirty = true;
}

namespace detail {
void fill_bytes_wrapping(uint32_t a, uint8_t v, uint32_t n);
}

// n bytes from a set to v: poke(a + i, v) for i = 0 .. n - 1.
inline void fill_bytes(uint32_t a, uint8_t v, uint32_t n) {
    a &= MEM_MASK;
    if (n > MEM_SIZE - a) return detail::fill_bytes_wrapping(a, v, n);
    uint8_t* p = mem + a;
    if (n >= 8 && n <= 16) {
        // A short run (a screen row is 16 bytes) as two overlapping stores.
        const uint64_t run = 0x0101010101010101ull * v;
        std::memcpy(p, &run, 8);
        std::memcpy(p + n - 8, &run, 8);
    } else {
        std::memset(p, v, n);
    }
    mark_written(a, n);
}
// n words from a set to w: pokew(a + 2i, w) for i = 0 .. n - 1.
void fill_words(uint32_t a, uint16_t w, uint32_t n);
// n words from src to dst: pokew(dst + 2i, peekw(src + 2i)) for i = 0 up to
// n - 1, or from n - 1 down to 0 when downwards. (Overlapping ranges come out
// as that loop leaves them, which is a memmove's result only when the loop
// runs away from the overlap.)
void copy_words(uint32_t dst, uint32_t src, uint32_t n, bool downwards);

namespace detail {
void write_bytes_wrapping(uint32_t a, const uint8_t* src, uint32_t n);
void read_bytes_wrapping(uint8_t* dst, uint32_t a, uint32_t n);
// True when the n host bytes from p share a byte with the address space.
inline bool overlaps_mem(const uint8_t* p, uint32_t n) {
    std::less<const uint8_t*> before;
    return n > 0 && before(p, mem + MEM_SIZE) && before(mem, p + n);
}
}  // namespace detail

// n bytes of a host buffer into memory from a: poke(a + i, src[i]) for
// i = 0 .. n - 1.
inline void write_bytes(uint32_t a, const uint8_t* src, uint32_t n) {
    a &= MEM_MASK;
    if (n > MEM_SIZE - a || detail::overlaps_mem(src, n)) return detail::write_bytes_wrapping(a, src, n);
    if (n > 0) std::memcpy(mem + a, src, n);
    mark_written(a, n);
}
// n bytes of memory from a into a host buffer: dst[i] = peek(a + i) for
// i = 0 .. n - 1.
inline void read_bytes(uint8_t* dst, uint32_t a, uint32_t n) {
    a &= MEM_MASK;
    if (n > MEM_SIZE - a || detail::overlaps_mem(dst, n)) return detail::read_bytes_wrapping(dst, a, n);
    if (n > 0) std::memcpy(dst, mem + a, n);
}

// The n bytes from a as host memory, when they lie in one piece (no wrap at
// 1 MiB) and none of them is in the storage watch, so that writes through
// the pointer need no mark; otherwise nullptr (and the caller pokes).
inline uint8_t* direct(uint32_t a, uint32_t n) {
    a &= MEM_MASK;
    if (n > MEM_SIZE - a || (a < watch_hi && a + n > watch_lo)) return nullptr;
    return mem + a;
}

// Zero the whole address space (used at power-on before an image is loaded).
void clear_memory();

}  // namespace calc
