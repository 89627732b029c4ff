// Helpers of the pictures tool's tests: PNG fixtures written with libpng,
// exported PNGs read back with libpng, memory images built through the zone
// routines, and the picture files of an image found by walking its bytes.
#pragma once
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "calc/memory.h"
#include "calc/storage.h"
#include "editor/picture.h"
#include "editor/zones/zones.h"
#include "tests/editor/browser_fixture.h"
#include "tests/support/png.h"
#include "tests/support/run.h"

namespace pictures_test {

inline testsupport::Result tool(const std::vector<std::string>& args, const std::string& xdg = "") {
    return testsupport::run(VELLUMIX_PICTURES_BIN, args, "", xdg);
}

// --- PNG files ------------------------------------------------------------

// Pack one row of samples (channel values, left to right) at a bit depth of
// 1, 2, 4, 8 or 16 bits, as a PNG row holds them.
inline std::vector<uint8_t> pack(const std::vector<uint16_t>& samples, int depth) {
    std::vector<uint8_t> out;
    if (depth == 16) {
        for (uint16_t s : samples) {
            out.push_back(uint8_t(s >> 8));
            out.push_back(uint8_t(s));
        }
    } else if (depth == 8) {
        for (uint16_t s : samples) out.push_back(uint8_t(s));
    } else {
        int per = 8 / depth;
        out.assign((samples.size() + size_t(per) - 1) / size_t(per), 0);
        for (size_t i = 0; i < samples.size(); i++)
            out[i / size_t(per)] |= uint8_t(samples[i] << (8 - depth * int(i % size_t(per) + 1)));
    }
    return out;
}

struct PngFixture {
    int w = 0, h = 0;
    int depth = 8;
    int colour_type = PNG_COLOR_TYPE_RGB;
    std::vector<png_color> palette;
    std::vector<uint8_t> palette_alpha;  // tRNS of a palette PNG
    bool interlaced = false;
    // Samples of row y, left to right, channels interleaved.
    std::function<std::vector<uint16_t>(int y)> row;
};

inline void write_png(const std::string& path, const PngFixture& s) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng failed on " + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(s.w), png_uint_32(s.h), s.depth, s.colour_type,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.palette_alpha.empty())
        png_set_tRNS(png, info, s.palette_alpha.data(), int(s.palette_alpha.size()), nullptr);
    png_write_info(png, info);
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < s.h; y++) rows.push_back(pack(s.row(y), s.depth));
    std::vector<png_bytep> ptrs;
    for (auto& r : rows) ptrs.push_back(r.data());
    png_write_image(png, ptrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// An 8-bit RGB PNG of w x h pixels given by colour(x, y) -> 0xRRGGBB.
inline void write_rgb_png(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& colour) {
    PngFixture s;
    s.w = w;
    s.h = h;
    s.row = [&](int y) {
        std::vector<uint16_t> r;
        for (int x = 0; x < w; x++) {
            uint32_t c = colour(x, y);
            r.push_back(uint16_t(c >> 16 & 0xFF));
            r.push_back(uint16_t(c >> 8 & 0xFF));
            r.push_back(uint16_t(c & 0xFF));
        }
        return r;
    };
    write_png(path, s);
}

struct Rgb {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGB triples, row by row
    uint32_t at(int x, int y) const {
        const uint8_t* p = &px.at(3 * (size_t(y) * size_t(w) + size_t(x)));
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// A PNG as its RGB pixels.
inline Rgb read_rgb_png(const std::string& path) {
    testsupport::Picture p;
    std::string e = testsupport::read_png(path, p);
    if (!e.empty()) throw std::runtime_error(e);
    Rgb out;
    out.w = p.w;
    out.h = p.h;
    out.px = std::move(p.rgb);
    return out;
}

// --- Memory images --------------------------------------------------------------

// A blank memory in calc::mem, changed by setup (through the zone routines).
inline void load_memory(const std::function<void()>& setup = {}) {
    calc::open_blank();
    mem_zone_base = 0;
    if (setup) setup();
}

// The same, written to path as an image.
inline void make_image(const std::string& path, const std::function<void()>& setup = {}) {
    load_memory(setup);
    testsupport::write_bytes(path, std::vector<uint8_t>(calc::mem, calc::mem + calc::MEM_SIZE));
}

// Store a picture file of the given planes (in-process, on the memory as it
// stands).
inline void store_picture(const char* name, const uint8_t* plane1, const uint8_t* plane2) {
    ZoneFileInfo rec;
    int32_t old = search_mem_zone(1, name, &rec);
    if (write_pic(name, old, &rec, plane1, plane2, PIC_MAGIC) != 0) throw std::runtime_error("no room");
}

// The zone-1 file of that name in an image's bytes: the address of its header,
// or 0. The directory lies at (word at 0x4E0 + 0x1D2) * 16; zone 1 starts at
// the 3-byte address at its offset 5 (H * 4096 + L); a file is its size word,
// its zone byte and its 8-byte name, its data from offset 21.
inline uint32_t find_file(const std::vector<uint8_t>& img, const std::string& name) {
    uint32_t dir = (uint32_t(img.at(0x4E0) | img.at(0x4E1) << 8) + 0x1D2) * 16;
    uint32_t h = uint32_t(img.at(dir + 7)) * 4096 + uint32_t(img.at(dir + 5) | img.at(dir + 6) << 8);
    for (;;) {
        uint32_t size = uint32_t(img.at(h) | img.at(h + 1) << 8);
        if (size == 0 || img.at(h + 2) != 1) return 0;
        char n[9] = {};
        std::memcpy(n, &img.at(h + 3), 8);
        if (name == n) return h;
        h += size;
    }
}

// The picture of the picture file of that name, as a screen file shows it.
inline std::vector<std::string> picture_rows(const std::vector<uint8_t>& img, const std::string& name) {
    uint32_t h = find_file(img, name);
    if (h == 0) throw std::runtime_error("no file " + name);
    return browser_test::picture_of(&img.at(h + 21));
}

// The files in a folder, for showing that nothing was left behind.
inline std::vector<std::string> folder_listing(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace pictures_test
