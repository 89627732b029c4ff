#include "calc/memory.h"

#include <cstring>

namespace calc {

uint8_t mem[MEM_SIZE];
uint32_t watch_lo = 0;
uint32_t watch_hi = 0;
bool watch_dirty = false;

void clear_memory() {
    std::memset(mem, 0, sizeof mem);
    watch_dirty = false;
}

}  // namespace calc
