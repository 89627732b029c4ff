// PNG files read back in tests (libpng's simple reader).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// An RGB picture.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;  // w * h triples, row by row
    const uint8_t* at(int x, int y) const { return &rgb[3 * (size_t(y) * size_t(w) + size_t(x))]; }
};

// Reads a PNG as RGB (any PNG colour type). "" or what went wrong.
std::string read_png(const std::string& path, Picture& out);

}  // namespace testsupport
