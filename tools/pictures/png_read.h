// Reading a PNG file as 8-bit RGBA pixels, with libpng.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

// The largest width and height read; a larger PNG is refused from its header,
// before any pixel is decoded.
constexpr uint32_t PNG_MAX_SIDE = 4096;

// Any PNG that libpng reads (palette, grey, RGB, with or without alpha, 1 to
// 16 bits, interlaced or not) as w x h RGBA pixels, row by row; 16-bit values
// are scaled to 8 bits, a palette's or grey's transparency becomes alpha.
// Returns "" or one line that names the file and what is wrong (libpng's
// reason for a PNG it cannot read).
std::string read_png_rgba(const std::string& path, std::vector<uint8_t>& rgba, int& w, int& h);

}  // namespace pictures
