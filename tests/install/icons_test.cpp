// The icons: PNGs of their folder's size, made from the text pictures under
// tools/icons by whole-pixel scaling, the tool that makes them, and the
// window's own icon, of the same art.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "tests/install/installed.h"
#include "tests/support/run.h"
#include "tests/support/xwin.h"

using namespace installtest;
namespace fs = std::filesystem;

namespace {
// Compares icons pixel by pixel with the text pictures they are drawn from, where each character
// stands for one square of pixels. The Icons tests read the installed PNGs and check size, scaling
// and colour. The IconTool tests run the icon maker on small pictures written to a temporary
// folder, both good and refused ones. The last test starts the window programs on a virtual
// display and compares the icon property of each window with the installed PNG of the same size,
// so it relies on the installed files as its reference.
std::vector<std::string> picture_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::read_file(path));
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}
// Sum of red, green and blue, 0 to 765. Alpha is ignored, and the value serves only to order two
// colours.
int lightness(const unsigned char* px) { return px[0] + px[1] + px[2]; }
}  // namespace

TEST(Icons, EveryInstalledIconIsAPngOfItsFoldersSize) {
    std::string theme = root() + "/share/icons/hicolor";
    int seen = 0;
    for (const std::string& f : files_under(theme)) {
        // A file lying directly in the theme has no slash: the whole name is then taken as the
        // folder, and the size comparison fails.
        std::string folder = f.substr(0, f.find('/'));  // "48x48"
        int w = 0, h = 0;
        ASSERT_TRUE(read_png(theme + "/" + f, w, h)) << f << " is not a PNG";
        EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), folder) << f;
        seen++;
    }
    // Two programs times six sizes makes 12. Without this count an empty theme would pass, since
    // the loop would check nothing.
    EXPECT_EQ(seen, int(WINDOW_PROGRAMS.size() * ICON_SIZES.size()));
}

TEST(Icons, EachIsItsTextPictureWithEveryPixelAWholeSquare) {
    for (const std::string& p : WINDOW_PROGRAMS) {
        auto lines = picture_lines(std::string(SOURCE_DIR) + "/tools/icons/" + p + ".txt");
        // The line count serves as both width and height, so the pictures must be square.
        int n = int(lines.size());
        for (int size : ICON_SIZES) {
            std::string s = std::to_string(size);
            std::vector<unsigned char> px;
            int w = 0, h = 0;
            ASSERT_TRUE(read_png(root() + "/share/icons/hicolor/" + s + "x" + s + "/apps/" + p + ".png", w, h, &px));
            // Scaling needs a whole factor: a 16-line picture at 48 pixels gives k = 3, while a
            // remainder would make the block arithmetic below meaningless.
            ASSERT_EQ(size % n, 0) << p << " " << size;
            int k = size / n;
            // The pixel of one character of the picture, at this size.
            auto at = [&](int cx, int cy) { return &px[4 * size_t(cy * k * size + cx * k)]; };
            for (int y = 0; y < size; y++)
                for (int x = 0; x < size; x++) {
                    const unsigned char* got = &px[4 * size_t(y * size + x)];
                    // Each pixel is compared, alpha included, with the top left pixel of its
                    // block. With k = 3, pixel (7, 4) belongs to character (2, 1), whose block
                    // starts at (6, 3).
                    const unsigned char* block = at(x / k, y / k);
                    ASSERT_EQ(std::memcmp(got, block, 4), 0) << p << " " << size << ": pixel " << x << "," << y;
                }
            // One character, one colour: blanks transparent, the rest opaque,
            // black darker than grey darker than white.
            std::map<char, std::vector<unsigned char>> colour;
            for (int cy = 0; cy < n; cy++)
                for (int cx = 0; cx < n; cx++) {
                    char c = lines[size_t(cy)][size_t(cx)];
                    // One sample for each character is enough here, as the loop above has shown
                    // every block to be uniform.
                    const unsigned char* q = at(cx, cy);
                    EXPECT_EQ(q[3], c == ' ' ? 0 : 255) << p << " " << cx << "," << cy;
                    // emplace keeps the first colour seen for a character, so later ones are
                    // compared with it and do not replace it.
                    auto [it, fresh] = colour.emplace(c, std::vector<unsigned char>(q, q + 4));
                    if (!fresh) {
                        EXPECT_EQ(std::memcmp(it->second.data(), q, 4), 0) << p << " '" << c << "'";
                    }
                }
            // Must come before the lookups below: operator[] would add an empty vector for a
            // character that is not there, and lightness would read past it.
            ASSERT_TRUE(colour.count('#') && colour.count('+') && colour.count('.')) << p;
            EXPECT_LT(lightness(colour['#'].data()), lightness(colour['+'].data())) << p;
            EXPECT_LT(lightness(colour['+'].data()), lightness(colour['.'].data())) << p;
        }
    }
}

TEST(IconTool, ScalesAPictureByWholePixelsIntoTheThemesLayout) {
    std::string dir = testsupport::temp_dir();
    // Four different characters, so that a swapped row or column shows. In the 2 pixel icon ' ',
    // '#', '+' and '.' are pixels 0 to 3, at bytes 0, 4, 8 and 12.
    testsupport::write_file(dir + "/pic.txt", " #\n+.\n");
    // The arguments are the picture, the output folder, the icon's name and then the sizes. The
    // test does not make the output folder itself.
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
    // Status 1 goes with a picture that is unusable or does not fit the size, 2 with a size
    // argument that is no valid number. Lines and columns in the messages count from 1.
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
        // Each case starts without the output folder, so that its absence afterwards speaks for
        // this case alone.
        fs::remove_all(dir + "/out");
        // An empty string still gives a file, an empty one; the missing file is tried after the
        // loop.
        testsupport::write_file(dir + "/pic.txt", c.picture);
        std::vector<std::string> args = {dir + "/pic.txt", dir + "/out", "pic"};
        args.insert(args.end(), c.sizes.begin(), c.sizes.end());
        auto r = testsupport::run(ICON_PNG_BIN, args);
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // With sizes 16 and 5 the first fits a 2 x 2 picture (k = 8) and the second does not: not
        // even the 16 pixel icon may be left.
        EXPECT_FALSE(fs::exists(dir + "/out")) << c.says;
    }
    auto missing = testsupport::run(ICON_PNG_BIN, {dir + "/none.txt", dir + "/out", "pic", "16"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.txt: cannot read"), std::string::npos) << missing.err;
}

// The window of the build tree's program (not an installed one) gives the
// window manager its icon: _NET_WM_ICON holds width, height, then one ARGB
// cardinal a pixel, those of the installed icon of the same size.
TEST(Icons, TheWindowSetsTheInstalledIconsArtAsItsOwn) {
    if (!xwin::on_path("Xvfb") || !xwin::on_path("xdotool") || !xwin::on_path("xprop"))
        GTEST_SKIP() << "Xvfb, xdotool or xprop (x11-utils) is not installed";
    const std::pair<std::string, std::string> bins[] = {{"vellumix", VELLUMIX_BIN}, {"tumblorb2", TUMBLORB2_BIN}};
    for (const auto& [program, bin] : bins) {
        fs::path dir = testsupport::temp_dir();
        xwin::VirtualX x;
        ASSERT_EQ(x.start(dir), "");
        // The long wait keeps the window open while xprop asks; SIGTERM ends the program well
        // before it runs out.
        testsupport::write_file((dir / "keys.txt").string(), "wait 600s\n");
        xwin::ProgramWindow w;
        ASSERT_EQ(w.start(x, dir, bin, {"--script", (dir / "keys.txt").string(), "--memory", (dir / "m.img").string()},
                          program, false),
                  "");
        // The window can be found a moment before its icon is set: asked again
        // until the property is there (a few seconds at most).
        std::string text;
        for (int i = 0; i < 50; i++) {
            // Removes the last attempt's answer, so that only fresh output is read.
            fs::remove(dir / "icon.txt");
            // The 32c format prints the items as unsigned decimal numbers parted by commas, which
            // the parsing below needs.
            pid_t xprop = xwin::spawn({"xprop", "-id", w.id, "-notype", "32c", "_NET_WM_ICON"}, {"DISPLAY=" + x.display},
                                      (dir / "icon.txt").string(), (dir / "xprop.err").string());
            ASSERT_EQ(xwin::wait_for(xprop, std::chrono::seconds(20)), 0) << xwin::slurp(dir / "xprop.err");
            text = xwin::slurp(dir / "icon.txt");
            // xprop also exits with 0 when the property is not set, so the equals sign is what
            // tells that there is a value.
            if (text.find('=') != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Ended before the answer is checked, so a failed assertion below does not leave the
        // program running. It must exit with 0 on SIGTERM.
        kill(w.pid, SIGTERM);
        EXPECT_EQ(w.wait(std::chrono::seconds(20)), 0) << w.err();

        // "_NET_WM_ICON = 64, 64, 0, 4281743430, ..."
        size_t eq = text.find('=');
        ASSERT_NE(eq, std::string::npos) << program << ": no icon: " << text;
        std::vector<unsigned long> v;
        std::istringstream in(text.substr(eq + 1));
        // stoul skips the blank after each comma and stops at the newline behind the last number.
        for (std::string item; std::getline(in, item, ',');) v.push_back(std::stoul(item));
        ASSERT_GE(v.size(), 2u) << text;
        int size = int(v[0]);
        ASSERT_EQ(v[1], v[0]) << program;
        // The property may hold several icons in a row; the exact length rules that out. For 64
        // pixels it is 2 + 4096 = 4098.
        ASSERT_EQ(v.size(), 2 + size_t(size) * size_t(size)) << program << ": one icon of " << size << " pixels";
        std::string n = std::to_string(size);
        std::vector<unsigned char> png;
        int pw = 0, ph = 0;
        ASSERT_TRUE(read_png(root() + "/share/icons/hicolor/" + n + "x" + n + "/apps/" + program + ".png", pw, ph, &png))
            << program << ": no installed icon of " << size << " pixels";
        int differ = 0;
        for (size_t i = 0; i < size_t(size) * size_t(size); i++) {
            const unsigned char* q = &png[4 * i];
            // Reorders RGBA bytes into one ARGB number: 255, 54, 56, 70 as alpha, red, green, blue
            // gives 4281743430. The casts keep an alpha of 255 from overflowing int when shifted
            // by 24.
            unsigned long argb = (unsigned long)q[3] << 24 | (unsigned long)q[0] << 16 | (unsigned long)q[1] << 8 | q[2];
            // Counts the differences, so that a wrong icon gives one failure and not thousands.
            differ += v[2 + i] != argb;
        }
        EXPECT_EQ(differ, 0) << program << ": pixels unlike the installed icon's";
    }
}
