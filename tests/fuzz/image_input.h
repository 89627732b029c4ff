// How the fuzz input stands for a memory image. A blank, formatted memory is
// the base; the input then overwrites it:
//   byte 0         seed of the zone operations run on an image that passes
//   bytes 1-2      the BIOS word that locates the zone directory
//   bytes 3-101    the zone directory, where that word puts it
//   bytes 102-     the storage, from zone 0's start as that directory gives it
// A shorter input overwrites only what it reaches.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t INPUT_HEAD = 102;

// Build the image of data into calc::mem; returns the seed byte.
uint8_t image_from_input(const uint8_t* data, size_t size);
// The input that stands for the zone storage now in calc::mem (which must
// pass the check), with the given seed.
std::vector<uint8_t> input_from_image(uint8_t seed);
