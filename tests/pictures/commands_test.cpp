// The pictures tool's commands when they succeed: list, export, export-all,
// import, delete and check, the names, the default image, and --help.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calc/display.h"
#include "tests/pictures/fixture.h"

using namespace pictures_test;
using Screen = std::vector<std::string>;

namespace {

// Pixel (x, y) of a plane pair set to a shade: '+' plane 1, '-' plane 2, '#'
// both.
void put(uint8_t* p1, uint8_t* p2, int x, int y, char shade) {
    if (shade == '+' || shade == '#') p1[browser_test::pix_off(x, y)] |= browser_test::pix_mask(x);
    if (shade == '-' || shade == '#') p2[browser_test::pix_off(x, y)] |= browser_test::pix_mask(x);
}

// PIC: black at (0, 0) and (127, 63), grey at (1, 0), the fourth state at
// (2, 0). NOTES: an empty file.
void pic_and_notes() {
    uint8_t p1[1024] = {}, p2[1024] = {};
    put(p1, p2, 0, 0, '#');
    put(p1, p2, 1, 0, '+');
    put(p1, p2, 2, 0, '-');
    put(p1, p2, 127, 63, '#');
    store_picture("PIC", p1, p2);
    ASSERT_EQ(create_mem_zone(1, "NOTES", 24, 0), 0);
}

// The window's colour of a shade while the editor runs at its start: the
// power-on contrast level 10 raised seven steps by grey mode.
uint32_t lcd(calc::Shade s) {
    uint8_t c[3];
    calc::shade_rgb(s, 17, c);
    return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

ino_t inode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST(Commands, ListShowsEveryFileOfZoneOneAndTheFreeRoom) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, [] {
        pic_and_notes();
        ASSERT_EQ(create_mem_zone(1, "MY PIC", 2084, 0), 0);  // the size of a picture, but no mark
        ASSERT_EQ(create_mem_zone(2, "OTHER", 100, 0), 0);    // not in zone 1
    });
    auto r = tool({"list", "--memory", mem});
    ASSERT_EQ(r.status, 0) << r.err;
    // The blank storage runs from 0x1C000 to its limit 0x9FFF0: 540656 bytes,
    // less 2084 + 2084 + 24 + 100.
    EXPECT_EQ(r.out,
              "\"MY PIC\"       2084  not a picture\n"
              "\"NOTES\"          24  not a picture\n"
              "\"PIC\"          2084  picture\n"
              "3 files, 536364 bytes free\n");
}

TEST(Commands, ReadingCommandsNeverWriteTheImage) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, pic_and_notes);
    ino_t before = inode(mem);
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"list"}, {"check"}, {"export", "PIC", dir + "/a.png"}, {"export-all", dir + "/all"}}) {
        args.insert(args.end(), {"--memory", mem});
        auto r = tool(args);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    }
    EXPECT_EQ(inode(mem), before) << "the image was saved";

    // No file was made beside the image, not even for a moment (the folder's
    // change time stays).
    EXPECT_EQ(folder_listing(dir), (std::vector<std::string>{"a.png", "all", "mem.img"}));

    // A missing image is refused, and nothing is made for it.
    std::string none = dir + "/new/mem.img";
    auto r = tool({"list", "--memory", none});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, none + ": no such memory image\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/new"));
    r = tool({"check", "--memory", none});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, none + ": no such memory image (the programs would start a blank memory there)\n");
}

TEST(Commands, ExportDrawsEveryPixelAsAScaleByScaleSquare) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, pic_and_notes);
    struct Palette {
        std::vector<std::string> option;
        uint32_t white, grey, black;
    };
    // The window's black at the editor's start-up contrast is (24, 32, 28).
    EXPECT_EQ(lcd(calc::SHADE_BLACK), 0x18201Cu);
    // The fourth state is drawn as the window draws it: as grey.
    const Palette palettes[] = {
        {{}, lcd(calc::SHADE_WHITE), lcd(calc::SHADE_GREY), lcd(calc::SHADE_BLACK)},
        {{"--plain"}, 0xFFFFFF, 0x808080, 0x000000},
    };
    for (const Palette& p : palettes)
        for (int scale : {1, 3, 16}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + (p.option.empty() ? "" : " --plain"));
            std::vector<std::string> args = {"export", "pic", dir + "/out.png", "--memory", mem,
                                             "--scale", std::to_string(scale)};
            args.insert(args.end(), p.option.begin(), p.option.end());
            auto r = tool(args);
            ASSERT_EQ(r.status, 0) << r.err;
            Rgb png = read_rgb_png(dir + "/out.png");
            ASSERT_EQ(png.w, 128 * scale);
            ASSERT_EQ(png.h, 64 * scale);
            int wrong = 0;
            for (int y = 0; y < png.h; y++)
                for (int x = 0; x < png.w; x++) {
                    int px = x / scale, py = y / scale;
                    uint32_t want = p.white;
                    if ((px == 0 && py == 0) || (px == 127 && py == 63)) want = p.black;
                    if ((px == 1 || px == 2) && py == 0) want = p.grey;
                    if (png.at(x, y) != want && wrong++ < 3)
                        ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << png.at(x, y);
                }
        }
}

TEST(Commands, ExportAllWritesEveryPictureUnderItsName) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, [] {
        pic_and_notes();
        uint8_t p1[1024] = {}, p2[1024] = {};
        store_picture("MY PIC", p1, p2);
        store_picture("X/Y", p1, p2);
    });
    std::string out = dir + "/made/here";
    auto r = tool({"export-all", out, "--memory", mem, "--plain"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder_listing(out), (std::vector<std::string>{"MY_PIC.png", "PIC.png", "X_Y.png"}));
    EXPECT_EQ(read_rgb_png(out + "/PIC.png").at(0, 0), 0u);
    EXPECT_EQ(read_rgb_png(out + "/X_Y.png").at(0, 0), 0xFFFFFFu);

    // Once there, the files are replaced only with --force.
    testsupport::write_file(out + "/PIC.png", "mine");
    r = tool({"export-all", out, "--memory", mem});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testsupport::read_file(out + "/PIC.png"), "mine");
    r = tool({"export-all", out, "--memory", mem, "--force", "--scale", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_rgb_png(out + "/PIC.png").w, 256);
    EXPECT_EQ(folder_listing(out), (std::vector<std::string>{"MY_PIC.png", "PIC.png", "X_Y.png"}));
}

TEST(Commands, ExportAllRefusesTwoPicturesForOneFile) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, [] {
        uint8_t p1[1024] = {}, p2[1024] = {};
        store_picture("A B", p1, p2);
        store_picture("A/B", p1, p2);
    });
    auto r = tool({"export-all", dir + "/out", "--memory", mem, "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, dir + "/out/A_B.png: would hold both \"A B\" and \"A/B\" (export one of them with export)\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
}

TEST(Commands, ImportReplacesAFileOfAnyKindAsSaveDoes) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, pic_and_notes);
    write_rgb_png(dir + "/black.png", 128, 64, [](int, int) { return 0u; });
    // NOTES is an empty file; small letters are taken as capitals.
    auto r = tool({"import", dir + "/black.png", "notes", "--memory", mem});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, mem + ": \"NOTES\" replaced from " + dir + "/black.png\n");
    auto img = testsupport::read_bytes(mem);
    uint32_t h = find_file(img, "NOTES");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(img[h] | img[h + 1] << 8, 2084);
    EXPECT_EQ(img[h + 21], 0);  // offset 0 of the data area, as file creation leaves it
    EXPECT_EQ(img[h + 21 + 2058], 0);
    EXPECT_EQ(img[h + 21 + 2059], 0);
    EXPECT_EQ(browser_test::diff(picture_rows(img, "NOTES"), Screen(64, std::string(128, '#'))), "");
    // A name with a space and a slash.
    r = tool({"import", dir + "/black.png", "a/b c", "--memory", mem});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, mem + ": \"A/B C\" made from " + dir + "/black.png\n");
    EXPECT_NE(find_file(testsupport::read_bytes(mem), "A/B C"), 0u);
}

TEST(Commands, ImportChangesNothingOutsideTheZoneStorage) {
    // The menu bar of a 128 x 57 import is drawn in display memory, which
    // the image holds too: it is put back as it was.
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, [] {
        pic_and_notes();
        for (uint32_t a = 0x1A200; a < 0x1A200 + 5 * 1024; a++) calc::poke(a, 0x5A);
    });
    auto before = testsupport::read_bytes(mem);
    write_rgb_png(dir + "/area.png", 128, 57, [](int, int) { return 0u; });
    auto r = tool({"import", dir + "/area.png", "NEW", "--memory", mem});
    ASSERT_EQ(r.status, 0) << r.err;
    auto after = testsupport::read_bytes(mem);
    uint32_t lo = 0, hi = 0;
    calc::storage_range(before.data(), lo, hi);
    ASSERT_GE(lo, 0x1B600u);  // display memory ends where the directory begins
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + lo, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + hi, before.end(), after.begin() + hi));
}

TEST(Commands, ImportOverAPictureNeedsOnlyTheRoomItFrees) {
    // 100 bytes free, and PIC's 2084 bytes to be freed: the new PIC fits.
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, [] {
        pic_and_notes();
        for (int i = 0; mem_zone_free() > 100; i++)
            ASSERT_EQ(create_mem_zone(2, ("F" + std::to_string(i)).c_str(),
                                      uint16_t(std::min<int32_t>(60000, mem_zone_free() - 100)), 0),
                      0);
    });
    write_rgb_png(dir + "/black.png", 128, 64, [](int, int) { return 0u; });
    auto r = tool({"import", dir + "/black.png", "PIC", "--memory", mem});
    ASSERT_EQ(r.status, 0) << r.err;
    auto list = tool({"list", "--memory", mem});
    EXPECT_NE(list.out.find("bytes free"), std::string::npos);
    EXPECT_NE(list.out.find(", 100 bytes free\n"), std::string::npos) << list.out;
    EXPECT_EQ(browser_test::diff(picture_rows(testsupport::read_bytes(mem), "PIC"), Screen(64, std::string(128, '#'))),
              "");
}

TEST(Commands, TheFourthStateComesBackGrey) {
    // Exported as grey, it imports as grey: plane 1 only.
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, pic_and_notes);
    ASSERT_EQ(tool({"export", "PIC", dir + "/pic.png", "--memory", mem}).status, 0);
    ASSERT_EQ(tool({"import", dir + "/pic.png", "BACK", "--memory", mem}).status, 0);
    Screen got = picture_rows(testsupport::read_bytes(mem), "BACK");
    EXPECT_EQ(got[0].substr(0, 4), "#++.");
    EXPECT_EQ(got[63][127], '#');
}

TEST(Commands, DeleteTakesAnyFile) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, pic_and_notes);
    auto r = tool({"delete", "NOTES", "--memory", mem});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, mem + ": \"NOTES\" deleted\n");
    r = tool({"delete", "PIC", "--memory", mem});
    ASSERT_EQ(r.status, 0) << r.err;
    auto list = tool({"list", "--memory", mem});
    EXPECT_EQ(list.out, "0 files, 540656 bytes free\n");
    EXPECT_EQ(tool({"check", "--memory", mem}).status, 0);
}

TEST(Commands, CheckSaysSound) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, pic_and_notes);
    auto r = tool({"check", "--memory", mem});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, mem + ": sound, 2 files in zone 1\n");
}

TEST(Commands, TheDefaultImageIsTheEditors) {
    std::string dir = testsupport::temp_dir();
    write_rgb_png(dir + "/black.png", 128, 64, [](int, int) { return 0u; });
    auto r = tool({"import", dir + "/black.png", "PIC"}, dir + "/xdg");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string mem = dir + "/xdg/vellumix/memory.img";
    EXPECT_NE(find_file(testsupport::read_bytes(mem), "PIC"), 0u);
    EXPECT_EQ(tool({"check"}, dir + "/xdg").out, mem + ": sound, 1 file in zone 1\n");
}

// Before the editor's first run its default image is not there: list says
// there are no pictures yet, in one line that names the image, and makes
// nothing. A --memory image that is not there, the same path included, stays
// an error, as the default image does for every other command.
TEST(Commands, ListBeforeTheEditorsFirstRunSaysThereAreNoPicturesYet) {
    std::string dir = testsupport::temp_dir(), xdg = dir + "/xdg";
    std::string mem = xdg + "/vellumix/memory.img";
    auto r = tool({"list"}, xdg);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, mem + ": no memory image yet, so no pictures yet (vellumix makes it when it first runs)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(xdg)) << "list makes nothing";

    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"list", "--memory", mem}, mem + ": no such memory image\n"},
        {{"list", "--memory", dir + "/other.img"}, dir + "/other.img: no such memory image\n"},
        {{"check"}, mem + ": no such memory image (the programs would start a blank memory there)\n"},
        {{"export", "PIC", dir + "/p.png"}, mem + ": no such memory image\n"},
        {{"delete", "PIC"}, mem + ": no such memory image\n"},
    };
    for (const Case& c : cases) {
        auto e = tool(c.args, xdg);
        EXPECT_EQ(e.status, 3) << c.args[0] << ": " << e.err;
        EXPECT_EQ(e.err, c.err);
        EXPECT_EQ(e.out, "");
    }

    // Once the image is there, list lists it.
    write_rgb_png(dir + "/black.png", 128, 64, [](int, int) { return 0u; });
    ASSERT_EQ(tool({"import", dir + "/black.png", "PIC"}, xdg).status, 0);
    auto after = tool({"list"}, xdg);
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out.rfind("\"PIC\"", 0), 0u) << after.out;
}

TEST(Commands, HelpListsTheOptions) {
    const std::string xdg = testsupport::temp_dir();  // the default image that the help names
    auto r = tool({"--help"}, xdg);
    ASSERT_EQ(r.status, 0);
    std::set<std::string> options;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("  -", 0) == 0) {
            // "  -h, --help": each spelling of the option.
            std::string names = line.substr(2, line.find("  ", 2) - 2);
            std::istringstream words(names);
            for (std::string w; words >> w;)
                if (w[0] == '-') options.insert(w.substr(0, w.find(',')));
        }
    EXPECT_EQ(options, (std::set<std::string>{"--memory", "--scale", "--plain", "--picture-only", "--force",
                                              "--dither", "--fit", "-h", "--help", "--version"}));
    // -h is --help, as for the programs.
    auto h = tool({"-h"}, xdg);
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, r.out);
    EXPECT_EQ(tool({"list", "-h"}, xdg).out, r.out);
    for (const char* c : {"  list", "  export NAME FILE.png", "  export-all DIR", "  import FILE.png NAME",
                          "  delete NAME", "  check"})
        EXPECT_NE(r.out.find(c), std::string::npos) << c;
    r = tool({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("vellumix-pictures ", 0), 0u) << r.out;
}

TEST(Commands, PictureOnlyLeavesTheMenuBarRowsOut) {
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, pic_and_notes);
    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        auto r = tool({"export", "PIC", dir + "/area.png", "--picture-only", "--plain", "--scale",
                       std::to_string(scale), "--memory", mem});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, dir + "/area.png: \"PIC\", " + std::to_string(128 * scale) + " x " +
                             std::to_string(57 * scale) + " pixels\n");
        Rgb png = read_rgb_png(dir + "/area.png");
        ASSERT_EQ(png.w, 128 * scale);
        ASSERT_EQ(png.h, 57 * scale);
        // Rows 0 to 56 as they are: black at (0, 0), grey at (1, 0); the
        // black of (127, 63) is in the rows left out.
        EXPECT_EQ(png.at(0, 0), 0u);
        EXPECT_EQ(png.at(scale, 0), 0x808080u);
        for (int y = 0; y < png.h; y++) EXPECT_EQ(png.at(png.w - 1, y), 0xFFFFFFu) << y;
    }
    auto r = tool({"export-all", dir + "/all", "--picture-only", "--memory", mem});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_rgb_png(dir + "/all/PIC.png").h, 57);
    // It imports back as a 128 x 57 picture, over the bar that SAVE leaves.
    ASSERT_EQ(tool({"import", dir + "/all/PIC.png", "BACK", "--memory", mem}).status, 0);
    Screen back = picture_rows(testsupport::read_bytes(mem), "BACK");
    EXPECT_EQ(back[0].substr(0, 4), "#++.");
}

TEST(Commands, StoredNamesThatNoEntryTypesAreReachedAsListShowsThem) {
    // Digits, a point, a control code and a byte above ASCII: names that
    // another program, or a damaged entry, may leave.
    std::string dir = testsupport::temp_dir(), mem = dir + "/mem.img";
    make_image(mem, [] {
        uint8_t p1[1024] = {}, p2[1024] = {};
        p1[1023] = p2[1023] = 0x80;  // black at (0, 0)
        store_picture("AB1", p1, p2);
        store_picture("A\x01" "B", p1, p2);
        store_picture("x.y", p1, p2);
        store_picture("\xE9T\xC3", p1, p2);
    });
    auto r = tool({"list", "--memory", mem});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\"A\\x01B\"       2084  picture\n"
              "\"AB1\"          2084  picture\n"
              "\"x.y\"          2084  picture\n"
              "\"\\xE9T\\xC3\"    2084  picture\n"
              "4 files, 532320 bytes free\n");
    struct Case {
        std::string typed, stored;
    } cases[] = {{"A\\x01B", "\"A\\x01B\""}, {"AB1", "\"AB1\""}, {"x.y", "\"x.y\""}, {"\\xe9T\\xC3", "\"\\xE9T\\xC3\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        r = tool({"export", c.typed, dir + "/out.png", "--plain", "--memory", mem});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, dir + "/out.png: " + c.stored + ", 128 x 64 pixels\n");
        EXPECT_EQ(read_rgb_png(dir + "/out.png").at(0, 0), 0u);
        r = tool({"delete", c.typed, "--memory", mem});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, mem + ": " + c.stored + " deleted\n");
    }
    EXPECT_EQ(tool({"list", "--memory", mem}).out, "0 files, 540656 bytes free\n");
}
