// The PNG writer without a compression library (the browser build's): what
// it writes reads back through libpng with the very pixels it was given,
// also when the rows need more than one stored block.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/png_stored.h"

namespace {

struct Decoded {
    bool ok = false;
    std::string error;
    png_uint_32 w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

// libpng checks every chunk's CRC and the zlib stream's Adler-32.
Decoded decode(const std::vector<uint8_t>& file) {
    Decoded d;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) {
        d.error = img.message;
        return d;
    }
    img.format = PNG_FORMAT_RGB;
    d.w = img.width;
    d.h = img.height;
    d.rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, d.rgb.data(), 0, nullptr)) {
        d.error = img.message;
        return d;
    }
    d.ok = true;
    return d;
}

std::vector<uint8_t> pattern(int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = uint8_t((i * 7 + i / 3) & 0xFF);
    return rgb;
}

TEST(PngStored, ReadsBackWithTheSamePixels) {
    struct Case {
        int w, h;
        const char* what;
    } cases[] = {
        {1, 1, "one pixel"},
        {128, 64, "the LCD at scale 1: one stored block"},
        {200, 120, "72120 bytes of rows: two stored blocks"},
        {640, 320, "the LCD at scale 5: many blocks, the last one short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> rgb = pattern(c.w, c.h);
        Decoded d = decode(calc::png_stored(rgb.data(), c.w, c.h));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.w, png_uint_32(c.w));
        EXPECT_EQ(d.h, png_uint_32(c.h));
        EXPECT_TRUE(d.rgb == rgb);
    }
}

TEST(PngStored, ADamagedByteIsCaughtByTheChecks) {
    std::vector<uint8_t> rgb = pattern(16, 8);
    std::vector<uint8_t> file = calc::png_stored(rgb.data(), 16, 8);
    ASSERT_TRUE(decode(file).ok);
    // A pixel byte inside the image data: the chunk's CRC no longer fits.
    std::vector<uint8_t> bad = file;
    bad[bad.size() - 12 - 4 - 10] ^= 0x01;
    EXPECT_FALSE(decode(bad).ok);
}

}  // namespace
