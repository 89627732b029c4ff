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
