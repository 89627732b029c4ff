// PNG files without a compression library: the rows go into uncompressed
// ("stored") deflate blocks, which every PNG reader takes. The files are
// larger than libpng's, the pixels the same. The browser build writes its PNG
// screens this way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace calc {

// The PNG file of w x h RGB triples (w, h at least 1): 8 bits per channel,
// no interlace.
std::vector<uint8_t> png_stored(const uint8_t* rgb, int w, int h);

// The CRC-32 of PNG chunks (and of the session files), continued from crc.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0);

}  // namespace calc
