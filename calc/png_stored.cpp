/*
 * Assembles a whole PNG file in a byte vector, with no compressor. png_stored puts a filter byte
 * before each row, wraps the rows in a zlib stream of stored blocks, and hands header, stream and
 * end marker to chunk. There put32 writes the big-endian length and crc32 seals the type and data.
 * In the browser build write_png_rgb passes the result to write_host_file.
 */
#include "calc/png_stored.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calc/display.h"
#include "calc/storage.h"

namespace calc {

uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    // Inverting on entry and on return lets calls be chained: crc32(b, nb, crc32(a, na)) equals
    // the checksum of a followed by b.
    crc = ~crc;
    for (size_t i = 0; i < n; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    // The checksum leaves out the length, so its start is noted after that is written.
    size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + from, out.size() - from));
}

}  // namespace

std::vector<uint8_t> png_stored(const uint8_t* rgb, int w, int h) {
    // The rows, each behind its filter byte 0 (none).
    size_t row = size_t(w) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * size_t(h));
    for (int y = 0; y < h; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb + row * size_t(y), rgb + row * size_t(y + 1));
    }
    // A zlib stream of stored blocks of at most 65535 bytes, then Adler-32.
    std::vector<uint8_t> z = {0x78, 0x01};
    // At least one row means at least one block, the last flagged 1: 70000 bytes become blocks of
    // 65535 and 4465.
    for (size_t at = 0; at < raw.size();) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        // Length and its complement go low byte first, unlike the numbers put32 writes.
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, uint32_t(w));
    put32(ihdr, uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

#ifdef __EMSCRIPTEN__
// The browser build has no libpng: its PNG screens are written this way.
std::string write_png_rgb(const std::string& path, const uint8_t* rgb, int w, int h) {
    if (w < 1 || h < 1) return "cannot write " + path + ": an image needs at least one pixel";
    std::vector<uint8_t> png = png_stored(rgb, w, h);
    return write_host_file(path, png.data(), png.size());
}
#endif

}  // namespace calc
