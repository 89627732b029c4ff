// Reading a PNG file into a picture, row by row, with libpng.
#pragma once
#include <cstdint>
#include <string>

#include "tools/pictures/pictures.h"

namespace pictures {

// The largest width and height read; a larger PNG is refused from its header,
// before any pixel is decoded.
constexpr uint32_t PNG_MAX_SIDE = 4096;
// The file is taken in pieces of this size: reading stops at most this far
// past the end of the pixels.
constexpr size_t PNG_READ_PIECE = 65536;

// Any PNG that libpng reads (palette, grey, RGB, with or without alpha, 1 to
// 16 bits, interlaced or not) made into a picture as PictureBuilder makes it
// (16-bit values scaled to 8 bits, a palette's or grey's transparency taken as
// alpha). The size is checked from the header, before any pixel is decoded;
// the pixels are then decoded a row at a time and handed on, so the memory
// used is that of a row. Reading stops once the pixels that the header
// announces are all decoded: what follows them in the file (the rest of the
// compressed data, other chunks, the end) is not read. Chunks other than the
// header, the palette, the transparency and the pixels are skipped unread.
// Returns "" or one line that names the file and what is wrong (libpng's
// reason for a PNG it cannot read). `bytes_read`, when given, is set to the
// number of bytes taken from the file.
std::string read_png_picture(const std::string& path, const ImportOptions& options, Planes& out,
                             uint64_t* bytes_read = nullptr);

}  // namespace pictures
