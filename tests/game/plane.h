// Reading the back page's planes back, pixel by pixel, in the page layout:
// pixel (x, y) is bit 7 - (x mod 8) of byte 1023 - 16y - x/8.
#pragma once
#include <cstdint>

#include "calc/memory.h"
#include "game/display.h"

namespace planetest {

constexpr uint16_t P1 = backPage;         // plane 1 of the back page
constexpr uint16_t P2 = backPage + 0x80;  // plane 2, 2048 bytes further on

inline bool pixel(uint16_t plane, int x, int y) {
    uint8_t b = calc::peek(calc::lin(plane, uint16_t(1023 - 16 * y - x / 8)));
    return (b >> (7 - x % 8)) & 1;
}

}  // namespace planetest
