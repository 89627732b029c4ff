#include "calc/memory.h"
#include "calc/state.h"

#include <cstring>

namespace calc {

uint8_t mem[MEM_SIZE];
CALC_STATE uint32_t watch_lo = 0;
CALC_STATE uint32_t watch_hi = 0;
CALC_STATE bool watch_dirty = false;

void detail::fill_bytes_wrapping(uint32_t a, uint8_t v, uint32_t n) {
    if (n >= MEM_SIZE) {  // every address, some more than once: all end as v
        std::memset(mem, v, MEM_SIZE);
        mark_written(0, MEM_SIZE);
        return;
    }
    uint32_t first = n < MEM_SIZE - a ? n : MEM_SIZE - a;
    std::memset(mem + a, v, first);
    mark_written(a, first);
    // The rest wraps round to address 0.
    std::memset(mem, v, n - first);
    mark_written(0, n - first);
}

// The ranges that wrap, and a host buffer inside the address space (where a
// block copy could read what it has just written): byte by byte when the
// buffer lies in the address space, else in pieces up to the top of the
// megabyte and on from address 0 (past a whole megabyte the later bytes land
// on the earlier ones, as the pokes do).
void detail::write_bytes_wrapping(uint32_t a, const uint8_t* src, uint32_t n) {
    if (overlaps_mem(src, n)) {
        for (uint32_t i = 0; i < n; i++) poke(a + i, src[i]);
        return;
    }
    while (n > 0) {
        uint32_t piece = n < MEM_SIZE - a ? n : MEM_SIZE - a;
        std::memcpy(mem + a, src, piece);
        mark_written(a, piece);
        src += piece;
        n -= piece;
        a = (a + piece) & MEM_MASK;
    }
}

void detail::read_bytes_wrapping(uint8_t* dst, uint32_t a, uint32_t n) {
    if (overlaps_mem(dst, n)) {
        for (uint32_t i = 0; i < n; i++) dst[i] = peek(a + i);
        return;
    }
    while (n > 0) {
        uint32_t piece = n < MEM_SIZE - a ? n : MEM_SIZE - a;
        std::memcpy(dst, mem + a, piece);
        dst += piece;
        n -= piece;
        a = (a + piece) & MEM_MASK;
    }
}

void fill_words(uint32_t a, uint16_t w, uint32_t n) {
    uint8_t lo = uint8_t(w), hi = uint8_t(w >> 8);
    if (lo == hi) {
        fill_bytes(a, lo, n >= MEM_SIZE / 2 ? MEM_SIZE : 2 * n);
        return;
    }
    a &= MEM_MASK;
    if (n <= (MEM_SIZE - a) / 2) {
        uint8_t* p = mem + a;
        for (uint32_t i = 0; i < n; i++) {
            p[2 * i] = lo;
            p[2 * i + 1] = hi;
        }
        mark_written(a, 2 * n);
        return;
    }
    for (uint32_t i = 0; i < n; i++) pokew(a + 2 * i, w);
}

void copy_words(uint32_t dst, uint32_t src, uint32_t n, bool downwards) {
    dst &= MEM_MASK;
    src &= MEM_MASK;
    if (n <= (MEM_SIZE - dst) / 2 && n <= (MEM_SIZE - src) / 2) {
        uint32_t bytes = 2 * n;
        bool apart = dst + bytes <= src || src + bytes <= dst;
        // A loop that runs away from the overlap reads every word before it
        // writes over it: a memmove's result.
        if (apart || (downwards ? dst >= src : dst <= src)) {
            std::memmove(mem + dst, mem + src, bytes);
            mark_written(dst, bytes);
            return;
        }
    }
    if (downwards) {
        for (uint32_t i = n; i-- > 0;) pokew(dst + 2 * i, peekw(src + 2 * i));
    } else {
        for (uint32_t i = 0; i < n; i++) pokew(dst + 2 * i, peekw(src + 2 * i));
    }
}

void clear_memory() {
    std::memset(mem, 0, sizeof mem);
    watch_dirty = false;
}

}  // namespace calc
