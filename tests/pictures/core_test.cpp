// The core on its own, over a memory loaded in this process, as a front end
// without files uses it.
#include <gtest/gtest.h>

#include <vector>

#include "tests/pictures/fixture.h"
#include "tools/pictures/pictures.h"

using namespace pictures_test;

TEST(Core, APictureOverTheMenuBarLeavesDisplayMemoryAsItWas) {
    // The bar is drawn by the editor's drawMenu into display memory, which
    // belongs to the loaded image.
    load_memory([] {
        for (uint32_t a = 0x1A200; a < 0x1A200 + 5 * 1024; a++) calc::poke(a, uint8_t(a * 7));
    });
    std::vector<uint8_t> before(calc::mem, calc::mem + calc::MEM_SIZE);
    std::vector<uint8_t> black(128 * 57 * 3, 0);
    pictures::Planes planes;
    ASSERT_TRUE(pictures::planes_from_pixels(black.data(), 128, 57, 3, {}, planes).ok());
    EXPECT_TRUE(std::vector<uint8_t>(calc::mem, calc::mem + calc::MEM_SIZE) == before);
    // Row 57 is the bar's black top line, row 56 the picture's black.
    EXPECT_EQ(pictures::shade_of(planes, 5, 57), 3);
    EXPECT_EQ(pictures::shade_of(planes, 5, 58), 1);
    EXPECT_EQ(pictures::shade_of(planes, 5, 56), 3);
}

TEST(Core, PixelsInAnyOrderGiveTheSamePicture) {
    // An interlaced PNG hands its pixels over pass by pass, every eighth
    // column of every eighth row first: the sums are exact, so the picture
    // is the one of the rows given in order, for a fit, a whole multiple and
    // the plain size alike, with and without dithering.
    struct Size {
        int w, h;
    };
    for (Size s : {Size{300, 200}, Size{256, 128}, Size{128, 57}, Size{50, 7}})
        for (bool dither : {false, true}) {
            SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + (dither ? " dithered" : ""));
            std::vector<uint8_t> px(size_t(s.w) * size_t(s.h) * 4);
            for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(i * 2654435761u >> 13);
            pictures::ImportOptions o;
            o.fit = true;
            o.dither = dither;
            load_memory();
            pictures::Planes in_order, by_passes;
            ASSERT_TRUE(pictures::planes_from_pixels(px.data(), s.w, s.h, 4, o, in_order).ok());
            pictures::PictureBuilder b;
            ASSERT_TRUE(b.start(s.w, s.h, o).ok());
            // Columns x0, x0 + 8, ... of rows y0, y0 + 8, ..., for each
            // (x0, y0) of the 8 x 8 tile: a part of a row at a time.
            std::vector<uint8_t> part;
            for (int y0 = 0; y0 < 8; y0++)
                for (int x0 = 0; x0 < 8; x0++)
                    for (int y = y0; y < s.h; y += 8) {
                        part.clear();
                        int n = 0;
                        for (int x = x0; x < s.w; x += 8, n++) {
                            const uint8_t* p = &px[4 * (size_t(y) * size_t(s.w) + size_t(x))];
                            part.insert(part.end(), p, p + 4);
                        }
                        if (n > 0) b.add(y, x0, 8, n, part.data(), 4);
                    }
            b.finish(by_passes);
            EXPECT_TRUE(in_order.plane1 == by_passes.plane1 && in_order.plane2 == by_passes.plane2);
        }
}
