// The icons: PNGs of their folder's size, made from the text pictures under
// tools/icons by whole-pixel scaling, and the tool that makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/install/installed.h"
#include "tests/support/run.h"

using namespace installtest;
namespace fs = std::filesystem;

namespace {
std::vector<std::string> picture_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::read_file(path));
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}
int lightness(const unsigned char* px) { return px[0] + px[1] + px[2]; }
}  // namespace

TEST(Icons, EveryInstalledIconIsAPngOfItsFoldersSize) {
    std::string theme = root() + "/share/icons/hicolor";
    int seen = 0;
    for (const std::string& f : files_under(theme)) {
        std::string folder = f.substr(0, f.find('/'));  // "48x48"
        int w = 0, h = 0;
        ASSERT_TRUE(read_png(theme + "/" + f, w, h)) << f << " is not a PNG";
        EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), folder) << f;
        seen++;
    }
    EXPECT_EQ(seen, int(WINDOW_PROGRAMS.size() * ICON_SIZES.size()));
}

TEST(Icons, EachIsItsTextPictureWithEveryPixelAWholeSquare) {
    for (const std::string& p : WINDOW_PROGRAMS) {
        auto lines = picture_lines(std::string(SOURCE_DIR) + "/tools/icons/" + p + ".txt");
        int n = int(lines.size());
        for (int size : ICON_SIZES) {
            std::string s = std::to_string(size);
            std::vector<unsigned char> px;
            int w = 0, h = 0;
            ASSERT_TRUE(read_png(root() + "/share/icons/hicolor/" + s + "x" + s + "/apps/" + p + ".png", w, h, &px));
            ASSERT_EQ(size % n, 0) << p << " " << size;
            int k = size / n;
            // The pixel of one character of the picture, at this size.
            auto at = [&](int cx, int cy) { return &px[4 * size_t(cy * k * size + cx * k)]; };
            for (int y = 0; y < size; y++)
                for (int x = 0; x < size; x++) {
                    const unsigned char* got = &px[4 * size_t(y * size + x)];
                    const unsigned char* block = at(x / k, y / k);
                    ASSERT_EQ(std::memcmp(got, block, 4), 0) << p << " " << size << ": pixel " << x << "," << y;
                }
            // One character, one colour: blanks transparent, the rest opaque,
            // black darker than grey darker than white.
            std::map<char, std::vector<unsigned char>> colour;
            for (int cy = 0; cy < n; cy++)
                for (int cx = 0; cx < n; cx++) {
                    char c = lines[size_t(cy)][size_t(cx)];
                    const unsigned char* q = at(cx, cy);
                    EXPECT_EQ(q[3], c == ' ' ? 0 : 255) << p << " " << cx << "," << cy;
                    auto [it, fresh] = colour.emplace(c, std::vector<unsigned char>(q, q + 4));
                    if (!fresh) {
                        EXPECT_EQ(std::memcmp(it->second.data(), q, 4), 0) << p << " '" << c << "'";
                    }
                }
            ASSERT_TRUE(colour.count('#') && colour.count('+') && colour.count('.')) << p;
            EXPECT_LT(lightness(colour['#'].data()), lightness(colour['+'].data())) << p;
            EXPECT_LT(lightness(colour['+'].data()), lightness(colour['.'].data())) << p;
        }
    }
}

TEST(IconTool, ScalesAPictureByWholePixelsIntoTheThemesLayout) {
    std::string dir = testsupport::temp_dir();
    testsupport::write_file(dir + "/pic.txt", " #\n+.\n");
    auto r = testsupport::run(ICON_PNG_BIN, {dir + "/pic.txt", dir + "/out", "pic", "2", "6"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<unsigned char> small, big;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png(dir + "/out/2x2/apps/pic.png", w, h, &small));
    EXPECT_EQ(w, 2);
    ASSERT_TRUE(read_png(dir + "/out/6x6/apps/pic.png", w, h, &big));
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(small[3], 0);  // ' ' is transparent
    for (int i : {1, 2, 3}) EXPECT_EQ(small[4 * size_t(i) + 3], 255);
    EXPECT_LT(lightness(&small[4]), lightness(&small[8]));   // '#' darker than '+'
    EXPECT_LT(lightness(&small[8]), lightness(&small[12]));  // '+' darker than '.'
    // At 6 pixels every picture pixel is a 3 x 3 square.
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++)
            EXPECT_EQ(std::memcmp(&big[4 * size_t(y * 6 + x)], &small[4 * size_t((y / 3) * 2 + x / 3)], 4), 0)
                << x << "," << y;
    // Nothing is left beside the icons.
    EXPECT_EQ(files_under(dir + "/out"), (std::set<std::string>{"2x2/apps/pic.png", "6x6/apps/pic.png"}));
}

TEST(IconTool, RefusesWhatItCannotScaleInOneLineAndWritesNothing) {
    std::string dir = testsupport::temp_dir();
    struct Case {
        std::string picture;  // "" for no file at all
        std::vector<std::string> sizes;
        int status;
        std::string says;
    } cases[] = {
        {"##\n#\n", {"16"}, 1, "pic.txt:2: 1 characters"},
        {"##\n##\n##\n", {"16"}, 1, "pic.txt:1: 2 characters, but the picture has 3 lines"},
        {"#x\n##\n", {"16"}, 1, "pic.txt:1: character 'x' at column 2"},
        {"#\t\n##\n", {"16"}, 1, "pic.txt:1: character \\x09 at column 2"},
        {"", {"16"}, 1, "pic.txt: empty"},
        {"##\n##\n", {"16", "5"}, 1, "cannot make a 5 pixel icon"},
        {"##\n##\n", {"0"}, 2, "size 0 is out of range"},
        {"##\n##\n", {"big"}, 2, "size 'big'"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir + "/out");
        testsupport::write_file(dir + "/pic.txt", c.picture);
        std::vector<std::string> args = {dir + "/pic.txt", dir + "/out", "pic"};
        args.insert(args.end(), c.sizes.begin(), c.sizes.end());
        auto r = testsupport::run(ICON_PNG_BIN, args);
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(dir + "/out")) << c.says;
    }
    auto missing = testsupport::run(ICON_PNG_BIN, {dir + "/none.txt", dir + "/out", "pic", "16"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.txt: cannot read"), std::string::npos) << missing.err;
}
