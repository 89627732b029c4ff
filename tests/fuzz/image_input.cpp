/*
 * Converts between fuzz input and memory image in both directions, through the same two address
 * helpers. Order matters when building: the base word decides where the directory bytes land, and
 * the directory then decides where the storage bytes land.
 */
#include "tests/fuzz/image_input.h"

#include "calc/memory.h"
#include "calc/storage.h"

namespace {
uint32_t dir_of() { return uint32_t(uint16_t(calc::peekw(calc::ZONE_BASE_WORD) + 0x1D2)) * 16u; }
// The third byte counts steps of 4096 bytes: hex bytes 34 12 05 give 0x5000 + 0x1234 = 0x6234.
uint32_t addr3(uint32_t at) { return uint32_t(calc::peek(at + 2)) * 4096u + calc::peekw(at); }
}  // namespace

uint8_t image_from_input(const uint8_t* data, size_t size) {
    calc::clear_memory();
    calc::format_blank_storage(calc::mem);
    if (size == 0) return 0;
    if (size >= 3) calc::pokew(calc::ZONE_BASE_WORD, uint16_t(data[1] | (data[2] << 8)));
    uint32_t dir = dir_of();
    for (size_t i = 3; i < size && i < INPUT_HEAD; i++) calc::poke(dir + uint32_t(i - 3), data[i]);
    uint32_t start = addr3(dir);
    for (size_t i = INPUT_HEAD; i < size; i++) calc::poke(start + uint32_t(i - INPUT_HEAD), data[i]);
    return data[0];
}

std::vector<uint8_t> input_from_image(uint8_t seed) {
    uint32_t dir = dir_of();
    std::vector<uint8_t> v{seed, calc::peek(calc::ZONE_BASE_WORD), calc::peek(calc::ZONE_BASE_WORD + 1)};
    for (uint32_t i = 0; i < INPUT_HEAD - 3; i++) v.push_back(calc::peek(dir + i));
    uint32_t start = addr3(dir), end = addr3(dir + 86) + 1;
    for (uint32_t a = start; a < end + 3; a++) v.push_back(calc::peek(a));
    return v;
}
