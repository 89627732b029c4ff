// Import of PNG fixtures made here with libpng: the planes that the picture
// file gets, against values worked out by hand.
//
// Lightness is 0.299 R + 0.587 G + 0.114 B. The colours of the shades, in
// lightness: white 255 (plain) and 191.046 (the window's 187, 197, 171 at the
// editor's start-up contrast, level 17), grey 128 (#808080) and 105.012 (101,
// 109, 95), black 0 and 29.152 (24, 32, 28). A pixel takes the shade of the
// nearest of these six: black below 67.082, grey up to 159.523, white above.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pictures/fixture.h"

using namespace pictures_test;
using Screen = std::vector<std::string>;

namespace {

const char* const PAGE3 = "CON+CON-SAVELOADEXIT << ";

// Import png as NAME into a new image in dir; the picture file's rows.
Screen import(const std::string& dir, const std::string& png, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"import", png, "NAME", "--memory", dir + "/mem.img"};
    args.insert(args.end(), options.begin(), options.end());
    auto r = tool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    auto img = testsupport::read_bytes(dir + "/mem.img");
    uint32_t h = find_file(img, "NAME");
    EXPECT_NE(h, 0u);
    // A picture file as SAVE makes it: 2084 bytes, the mark at offset 1.
    EXPECT_EQ(img.at(h) | img.at(h + 1) << 8, 2084);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img.at(h + 22)), 9), "zelq7-BMP");
    return picture_rows(img, "NAME");
}

// Rows 57 to 63 of want become page 3's menu bar.
void with_bar(Screen& want) { browser_test::draw_bar(want, PAGE3); }

}  // namespace

TEST(Import, PalettePngMapsEveryColourByLightness) {
    struct Entry {
        png_color c;
        char shade;  // lightness, nearest colour
    };
    const Entry entries[] = {
        {{255, 255, 255}, '.'},  // 255
        {{255, 0, 0}, '+'},      // 76.245: grey 105.012
        {{0, 255, 0}, '+'},      // 149.685: grey 128
        {{0, 0, 255}, '#'},      // 29.07: black 29.152
        {{255, 255, 0}, '.'},    // 225.93: white 255
        {{128, 128, 128}, '+'},  // 128: plain grey
        {{187, 197, 171}, '.'},  // the window's white
        {{101, 109, 95}, '+'},   // the window's grey
        {{24, 32, 28}, '#'},     // the window's black
        {{160, 160, 160}, '.'},  // 160: white 191.046
        {{159, 159, 159}, '+'},  // 159: grey 128
        {{100, 100, 100}, '+'},  // 100: grey 105.012
        {{68, 68, 68}, '+'},     // 68: grey 105.012
        {{66, 66, 66}, '#'},     // 66: black 29.152
    };
    const int n = int(std::size(entries));
    auto index = [&](int x, int y) { return (x / 8 + 3 * (y / 8)) % n; };
    PngFixture s;
    s.w = 128;
    s.h = 64;
    s.depth = 4;
    s.colour_type = PNG_COLOR_TYPE_PALETTE;
    for (const Entry& e : entries) s.palette.push_back(e.c);
    s.row = [&](int y) {
        std::vector<uint16_t> r;
        for (int x = 0; x < 128; x++) r.push_back(uint16_t(index(x, y)));
        return r;
    };
    std::string dir = testsupport::temp_dir();
    write_png(dir + "/palette.png", s);

    // 128 x 64: the whole screen image, rows 57 to 63 included.
    Screen want(64, std::string(128, '.'));
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) want[size_t(y)][size_t(x)] = entries[index(x, y)].shade;
    EXPECT_EQ(browser_test::diff(import(dir, dir + "/palette.png"), want), "");
}

TEST(Import, AlphaIsComposedOverWhite) {
    // Bands of 16 columns, interlaced: alpha a over white gives
    // (lightness * a + 255 * (255 - a)) / 255.
    struct Band {
        uint16_t r, g, b, a;
        char shade;
    };
    const Band bands[8] = {
        {0, 0, 0, 0, '.'},          // 255
        {0, 0, 0, 255, '#'},        // 0
        {0, 0, 0, 128, '+'},        // 127: grey 128
        {0, 0, 0, 64, '.'},         // 191: white 191.046
        {0, 0, 0, 200, '#'},        // 55: black 29.152
        {255, 0, 0, 160, '+'},      // 142.84: grey 128
        {255, 255, 255, 0, '.'},    // 255
        {128, 128, 128, 255, '+'},  // 128
    };
    PngFixture s;
    s.w = 128;
    s.h = 57;
    s.colour_type = PNG_COLOR_TYPE_RGBA;
    s.interlaced = true;
    s.row = [&](int) {
        std::vector<uint16_t> r;
        for (int x = 0; x < 128; x++) {
            const Band& b = bands[x / 16];
            r.insert(r.end(), {b.r, b.g, b.b, b.a});
        }
        return r;
    };
    std::string dir = testsupport::temp_dir();
    write_png(dir + "/alpha.png", s);

    // 128 x 57: the picture area, and page 3's bar below as SAVE leaves it.
    Screen want(64, std::string(128, '.'));
    for (int y = 0; y < 57; y++)
        for (int x = 0; x < 128; x++) want[size_t(y)][size_t(x)] = bands[x / 16].shade;
    with_bar(want);
    EXPECT_EQ(browser_test::diff(import(dir, dir + "/alpha.png"), want), "");
}

TEST(Import, SixteenBitGreyIsScaledToEightBits) {
    // v * 255 / 65535, rounded.
    struct Band {
        uint16_t v;
        char shade;
    };
    // Rows 0 to 31, then 32 to 63, in four bands of 32 columns.
    static const Band bands[2][4] = {
        {{0xFFFF, '.'}, {0x0000, '#'}, {0x8000, '+'}, {0x4000, '#'}},  // 255, 0, 128, 64
        {{0xC000, '.'}, {0x9300, '+'}, {0x1000, '#'}, {0xB800, '.'}},  // 191, 146, 16, 183
    };
    auto band = [](int x, int y) { return bands[y / 32][x / 32]; };
    PngFixture s;
    s.w = 128;
    s.h = 64;
    s.depth = 16;
    s.colour_type = PNG_COLOR_TYPE_GRAY;
    s.row = [&](int y) {
        std::vector<uint16_t> r;
        for (int x = 0; x < 128; x++) r.push_back(band(x, y).v);
        return r;
    };
    std::string dir = testsupport::temp_dir();
    write_png(dir + "/grey16.png", s);

    Screen want(64, std::string(128, '.'));
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) want[size_t(y)][size_t(x)] = band(x, y).shade;
    EXPECT_EQ(browser_test::diff(import(dir, dir + "/grey16.png"), want), "");
}

namespace {

// 300 x 200, photo-like: rows 0 to 99 a grey ramp from black at the left,
// g(x) = round(255 x / 299), rows 100 to 199 the same ramp mirrored.
void write_gradient(const std::string& path) {
    write_rgb_png(path, 300, 200, [](int x, int y) {
        uint32_t g = uint32_t((255 * (y < 100 ? x : 299 - x) + 149) / 299);
        return g << 16 | g << 8 | g;
    });
}

}  // namespace

TEST(Import, FitScalesByAreaAveragingKeepingTheProportions) {
    std::string dir = testsupport::temp_dir();
    write_gradient(dir + "/photo.png");
    Screen got = import(dir, dir + "/photo.png", {"--fit"});

    // 300 x 200 into 128 x 57: 57 rows and 300 * 57 / 200 = 85.5, so 86
    // columns, centred from x = 21 to 106. Output column c covers source
    // columns 300c / 86 to 300(c + 1) / 86. Column 22 averages columns 76 to
    // 80 (weights 22, 86, 86, 86, 20 of 300; g = 65, 66, 67, 67, 68): 66.63,
    // black; column 23, 80 to 83 (66, 86, 86, 62; g = 68 to 71): 69.48, grey.
    // Column 53, 184 to 188 (10, 86, 86, 86, 32; g = 157, 158, 159, 159,
    // 160): 158.75, grey; column 54, 188 to 191 (54, 86, 86, 74; g = 160 to
    // 163): 161.60, white.
    Screen want(64, std::string(128, '.'));
    for (int y = 0; y < 57; y++)
        for (int c = 0; c < 86; c++) {
            // Output row r covers source rows 200r / 57 to 200(r + 1) / 57:
            // rows 0 to 27 lie in the ramp, row 28 is half ramp (98, 99) and
            // half mirror (100, 101), 127.5 whatever the column: grey.
            int k = y < 28 ? c : 85 - c;
            char shade = k <= 22 ? '#' : k <= 53 ? '+' : '.';
            if (y == 28) shade = '+';
            want[size_t(y)][size_t(21 + c)] = shade;
        }
    with_bar(want);
    EXPECT_EQ(browser_test::diff(got, want), "");
}

TEST(Import, FitWithDitherMixesTheShadesInsideThePictureOnly) {
    std::string dir = testsupport::temp_dir();
    write_gradient(dir + "/photo.png");
    Screen got = import(dir, dir + "/photo.png", {"--fit", "--dither"});

    Screen bar(64, std::string(128, '.'));
    with_bar(bar);
    for (int y = 57; y < 64; y++) EXPECT_EQ(got[size_t(y)], bar[size_t(y)]) << "row " << y;
    // Nothing is carried onto the white around the picture.
    for (int y = 0; y < 57; y++) {
        EXPECT_EQ(got[size_t(y)].substr(0, 21), std::string(21, '.')) << "row " << y;
        EXPECT_EQ(got[size_t(y)].substr(107), std::string(21, '.')) << "row " << y;
    }
    // The darkest column (1.28 in the ramp) gets at most 8/16 of an error of
    // at most 67.1 from above: black. The lightest (253.6) at most 13/16 of
    // -95.5 from the left and above: white.
    for (int y = 0; y < 28; y++) {
        EXPECT_EQ(got[size_t(y)][21], '#') << "row " << y;
        EXPECT_EQ(got[size_t(y)][106], '.') << "row " << y;
    }
    // Where the plain mapping gives solid bands, diffusion mixes shades: grey
    // among the black of columns 21 to 43 and among the white of 75 to 106,
    // and the mean lightness of the ramp's rows stays near the ramp's own,
    // 127.5, where solid bands would give (31 * 128 + 32 * 255) / 86 = 141.0.
    int grey_in_black = 0, grey_in_white = 0;
    double sum = 0;
    for (int y = 0; y < 28; y++)
        for (int x = 21; x <= 106; x++) {
            char c = got[size_t(y)][size_t(x)];
            sum += c == '.' ? 255 : c == '+' ? 128 : 0;
            if (c == '+' && x <= 43) grey_in_black++;
            if (c == '+' && x >= 75) grey_in_white++;
        }
    EXPECT_GT(grey_in_black, 20);
    EXPECT_GT(grey_in_white, 20);
    EXPECT_NEAR(sum / (28 * 86), 127.5, 5.0);
}

TEST(Import, DitherCarriesTheErrorToTheRightAndBelow) {
    // A uniform 64 over the whole screen. Row 0 gets only the 7/16 from its
    // left: 64 black (carry 28), 92 grey (error -36, carry -15.75), 48.25
    // black (21.11), 85.11 grey (-18.76), 45.24 black (19.79), 83.79 grey,
    // ...: black and grey by turns. Without --dither every pixel is black (64
    // is nearest 29.152).
    std::string dir = testsupport::temp_dir();
    write_rgb_png(dir + "/flat.png", 128, 64, [](int, int) { return 0x404040u; });
    Screen plain = import(dir, dir + "/flat.png");
    EXPECT_EQ(browser_test::diff(plain, Screen(64, std::string(128, '#'))), "");

    std::string dir2 = testsupport::temp_dir();
    write_rgb_png(dir2 + "/flat.png", 128, 64, [](int, int) { return 0x404040u; });
    Screen got = import(dir2, dir2 + "/flat.png", {"--dither"});
    EXPECT_EQ(got[0].substr(0, 15), "#+#+#+#+#+#+#+#");
    // The mean lightness over the screen stays 64 (half of the pixels grey),
    // less what falls off the right and bottom edges.
    int grey = 0, black = 0;
    for (const std::string& row : got)
        for (char c : row) {
            grey += c == '+';
            black += c == '#';
        }
    EXPECT_EQ(black + grey, 128 * 64) << "only black and grey";
    EXPECT_NEAR(128.0 * grey / (128 * 64), 64.0, 3.0);
}

TEST(Import, AWholeMultipleIsScaledDownByItsFactor) {
    // 256 x 128: each 2 x 2 block is a pixel, of the block's mean lightness.
    // Blocks by column: all black (0), two of four black (127.5: grey 128),
    // one of four (191.25: white 191.046), three of four (63.75: black
    // 29.152).
    const char shade[4] = {'#', '+', '.', '#'};
    std::string dir = testsupport::temp_dir();
    write_rgb_png(dir + "/twice.png", 256, 128, [](int x, int y) {
        int blacks = std::vector<int>{4, 2, 1, 3}[size_t(x / 2 % 4)];
        int at = (y % 2) * 2 + x % 2;  // 0 to 3 within the block
        return at < blacks ? 0u : 0xFFFFFFu;
    });
    Screen want(64, std::string(128, '.'));
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) want[size_t(y)][size_t(x)] = shade[x % 4];
    EXPECT_EQ(browser_test::diff(import(dir, dir + "/twice.png"), want), "");

    // 384 x 171, three times the picture area: grey at the left, over the bar.
    std::string dir2 = testsupport::temp_dir();
    write_rgb_png(dir2 + "/area.png", 384, 171, [](int x, int) { return x < 192 ? 0x808080u : 0xFFFFFFu; });
    Screen area(64, std::string(128, '.'));
    for (int y = 0; y < 57; y++) area[size_t(y)] = std::string(64, '+') + std::string(64, '.');
    with_bar(area);
    EXPECT_EQ(browser_test::diff(import(dir2, dir2 + "/area.png"), area), "");
}

TEST(Import, ANearMultipleNeedsFit) {
    for (auto [w, h] : std::vector<std::pair<int, int>>{{256, 129}, {256, 64}, {255, 128}, {384, 114}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        std::string dir = testsupport::temp_dir();
        write_rgb_png(dir + "/near.png", w, h, [](int, int) { return 0u; });
        auto r = tool({"import", dir + "/near.png", "NAME", "--memory", dir + "/mem.img"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, dir + "/near.png: " + std::to_string(w) + " x " + std::to_string(h) +
                             " pixels: a picture is 128 x 64, or 128 x 57 over the menu bar, or a whole multiple "
                             "of either (--fit scales any other size)\n");
        EXPECT_FALSE(std::filesystem::exists(dir + "/mem.img"));
    }
}
