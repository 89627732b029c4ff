// The kill test's worker steps: each one creates, grows, shrinks or deletes a
// file and writes into it, chosen from (seed, step) and what the storage holds,
// so that a replay from the same memory reaches the same memory.
#pragma once
#include <cstdint>

#include "editor/zones/zones.h"

namespace worker {

inline uint32_t mix(uint32_t seed, uint32_t step) {
    uint32_t x = seed * 0x9E3779B9u ^ (step + 0x7F4A7C15u) * 0x85EBCA6Bu;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    return x;
}

inline void step(uint32_t seed, uint32_t n) {
    uint32_t x = mix(seed, n);
    uint8_t zone = uint8_t(1 + x % 3);
    char name[3] = {char('A' + (x >> 2) % 5), char('0' + (x >> 5) % 2), 0};
    uint16_t size = uint16_t((zone == 1 ? 24 : 14) + (x >> 8) % 4000);
    ZoneFileInfo info;
    if (search_mem_zone(zone, name, &info) < 0) {
        create_mem_zone(zone, name, size, 0);
    } else if ((x >> 20) % 3 == 0) {
        create_mem_zone(zone, name, 0, 3);
        return;
    } else {
        create_mem_zone(zone, name, size, 1);
    }
    if (search_mem_zone(zone, name, &info) < 0) return;
    uint8_t mark[16];
    for (int j = 0; j < 16; j++) mark[j] = uint8_t(n + j);
    write_mem_zone(&info, mark, uint16_t((x >> 24) % 32), sizeof mark);
}

}  // namespace worker
