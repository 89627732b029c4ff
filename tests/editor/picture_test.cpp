// SAVE and LOAD in-process, on zone-1 fixtures, driven by key scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "calc/front/headless.h"
#include "calc/shared.h"
#include "editor/browser.h"
#include "editor/editor.h"
#include "editor/gfx/draw.h"
#include "editor/picture.h"
#include "tests/support/run.h"

using namespace browser_test;

namespace {

const uint8_t MAGIC[9] = {'z', 'e', 'l', 'q', '7', '-', 'B', 'M', 'P'};

// Two full-screen pictures, all four shades in every row: the one on the
// screen when SAVE or LOAD starts, and the one that picture files hold.
uint8_t screen1(int k) { return uint8_t(k * 7 + 3); }
uint8_t screen2(int k) { return uint8_t(k * 13 + 5); }
uint8_t file1(int k) { return uint8_t(k * 29 + 11); }
uint8_t file2(int k) { return uint8_t(k * 31 + 17); }

// Where the cursor stands during the tests.
constexpr int CX = 40, CY = 20;

void draw_screen_picture() {
    for (uint32_t k = 0; k < 1024; ++k) {
        calc::poke(PLANE1 + k, screen1(int(k)));
        calc::poke(PLANE2 + k, screen2(int(k)));
    }
}

// The picture p1/p2 with the cursor's four marks at (x, y) inverted in both
// planes, compared with the screen over rows y1 to y2.
std::string picture_is(uint8_t (*p1)(int), uint8_t (*p2)(int), int x, int y, int y1 = 0,
                       int y2 = 63) {
    uint8_t want1[1024], want2[1024];
    for (int k = 0; k < 1024; ++k) {
        want1[k] = p1(k);
        want2[k] = p2(k);
    }
    const int mx[4] = {x - 2, x + 2, x, x}, my[4] = {y, y, y + 2, y - 2};
    for (int i = 0; i < 4; ++i) {
        want1[pix_off(mx[i], my[i])] ^= pix_mask(mx[i]);
        want2[pix_off(mx[i], my[i])] ^= pix_mask(mx[i]);
    }
    for (int row = y1; row <= y2; ++row)
        for (int b = 0; b < 16; ++b) {
            uint32_t k = uint32_t(1023 - 16 * row - b);
            if (calc::peek(PLANE1 + k) != want1[k] || calc::peek(PLANE2 + k) != want2[k])
                return "row " + std::to_string(row) + ", byte " + std::to_string(b) + " differs";
        }
    return "";
}

// The data area of a zone-1 file, read straight from memory.
std::vector<uint8_t> data_of(const char* name) {
    uint32_t h = zone1_header(name);
    if (!h) return {};
    uint16_t size = calc::peekw(h);
    std::vector<uint8_t> d;
    for (uint32_t i = 21; i < uint32_t(size) - 3; ++i) d.push_back(calc::peek(h + i));
    return d;
}

// A zone-1 file of that size whose data area holds the bytes given from
// position 0 on (zero after them).
void make_file(const char* name, uint16_t size, const std::vector<uint8_t>& data) {
    ASSERT_EQ(create_mem_zone(1, name, size, 0), 0) << name;
    ZoneFileInfo info;
    ASSERT_GE(search_mem_zone(1, name, &info), 0);
    write_mem_zone(&info, data.data(), 0, uint16_t(data.size()));
}

// The data area of a picture file of the file1/file2 picture, cut to len
// bytes, the magic's byte bad_at (if any) spoiled.
std::vector<uint8_t> picture_data(size_t len, int bad_at = -1) {
    std::vector<uint8_t> d(2060, 0);
    std::memcpy(d.data() + 1, MAGIC, 9);
    if (bad_at >= 0) d[size_t(1 + bad_at)] = 'Q';
    for (int k = 0; k < 1024; ++k) {
        d[size_t(10 + k)] = file1(k);
        d[size_t(1034 + k)] = file2(k);
    }
    d.resize(len);
    return d;
}

struct PicRun {
    calc::RunOutcome outcome;
    bool returned = false;
    int16_t index = -99;  // the file index afterwards
    std::vector<uint8_t> before;
    std::string dir;
};

// Runs body in the editor's state on page 3: grey mode on, keyboard handler
// off, the screen picture drawn with the cursor at (CX, CY), after setup has
// built zone 1. "DIR" in the script stands for a fresh folder.
PicRun run_pic(const std::function<void()>& setup, const std::string& script,
               const std::function<void(PicRun&)>& body) {
    PicRun r;
    r.dir = testsupport::temp_dir();
    r.outcome = run_in_editor(script, r.dir, [&] {
        add_zone0_file("BEFORE", 20);
        ASSERT_EQ(create_mem_zone(2, "AAAA", 40, 0), 0);
        setup();
        draw_screen_picture();
        cur(CX, CY);
        r.before = storage_snapshot();
        body(r);
        r.returned = true;
    });
    return r;
}

std::vector<std::string> screen(const PicRun& r, const std::string& name) {
    return testsupport::read_screen(r.dir + "/" + name);
}

// The black box over the browser: x 25 to 99, rows 25 to 40, "<ERROR>" in grey
// at (45, 27) and a line in white.
std::string error_box_is(const std::vector<std::string>& s, int x, const std::string& line) {
    if (testsupport::px(s, 25, 25) != '#' || testsupport::px(s, 99, 40) != '#' ||
        testsupport::px(s, 26, 39) != '#' || testsupport::px(s, 99, 41) == '#' ||
        testsupport::px(s, 100, 30) == '#')
        return "the box is not x 25 to 99, rows 25 to 40";
    std::string e = screen_text_is(s, 45, 27, "<ERROR>", '+', '#');
    if (e.empty()) e = screen_text_is(s, x, 34, line, '.', '#');
    return e;
}

// Zone 1 of the SAVE tests: AAA, OLD (a 100-byte file with a password) and ZZZ.
void save_fixture() {
    make_file("AAA", 30, std::vector<uint8_t>(6, 0x11));
    make_file("OLD", 100, std::vector<uint8_t>(76, 0x22));
    make_file("ZZZ", 40, std::vector<uint8_t>(16, 0x33));
    uint32_t h = zone1_header("OLD");
    for (int i = 0; i < 6; ++i) calc::poke(h + 11 + uint32_t(i), uint8_t("SECRET"[i]));
}

// The other files are as the fixture made them.
void others_intact() {
    EXPECT_EQ(data_of("AAA"), std::vector<uint8_t>(6, 0x11));
    EXPECT_EQ(data_of("ZZZ"), std::vector<uint8_t>(16, 0x33));
    ZoneFileInfo info;
    EXPECT_EQ(search_mem_zone(2, "AAAA", &info), 40);
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

// --- SAVE ------------------------------------------------------------------------

TEST(Save, ReplacesAFileOfAnotherSizeByAPictureFile) {
    PicRun r = run_pic(save_fixture, "wait 200ms\ntap F1\n", [](PicRun& p) {
        int16_t fi = 1;
        save_pic(CX, CY, &fi, MAGIC);
        p.index = fi;
    });
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.index, 1);

    uint32_t h = zone1_header("OLD");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(calc::peekw(h), 2084);
    for (uint32_t i = 11; i < 21; ++i) EXPECT_EQ(calc::peek(h + i), 0) << "header byte " << i;
    EXPECT_EQ(calc::peek(h + 2081), 0);
    EXPECT_EQ(calc::peekw(h + 2082), 2084);

    std::vector<uint8_t> d = data_of("OLD");
    ASSERT_EQ(d.size(), 2060u);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(std::memcmp(d.data() + 1, MAGIC, 9), 0);
    // The planes as they lie in display memory, without the cursor.
    for (int k = 0; k < 1024; ++k) {
        ASSERT_EQ(d[size_t(10 + k)], screen1(k)) << "plane 1 byte " << k;
        ASSERT_EQ(d[size_t(1034 + k)], screen2(k)) << "plane 2 byte " << k;
    }
    EXPECT_EQ(d[2058], 0);
    EXPECT_EQ(d[2059], 0);
    others_intact();

    // The picture and the cursor are back.
    EXPECT_EQ(picture_is(screen1, screen2, CX, CY), "");
}

TEST(Save, BackWritesNothingAndOpensOnTheFirstEntryForANegativeIndex) {
    PicRun r = run_pic(save_fixture, "wait 200ms\nscreen DIR/open.txt\ntap F6\n", [](PicRun& p) {
        int16_t fi = -1;
        save_pic(CX, CY, &fi, MAGIC);
        p.index = fi;
    });
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(storage_snapshot(), r.before);
    EXPECT_EQ(picture_is(screen1, screen2, CX, CY), "");
    auto open = screen(r, "open.txt");
    for (int q = 0; q < 3; ++q) EXPECT_EQ(testsupport::px(open, 1, 6 * q + 2), q == 0 ? '#' : '.') << q;
    EXPECT_EQ(screen_menu_is(open, "SAVENEW DEL         BACK"), "");
}

struct RoomCase {
    const char* what;
    int32_t spare;  // limit - (end - 100 + 2084): room left once OLD is replaced
    bool saved;
};
void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.what; }


class SaveRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(SaveRoom, ChecksBeforeDeleting) {
    const RoomCase& c = GetParam();
    int32_t spare = c.spare;
    std::string script = c.saved ? "wait 200ms\ntap F1\n"
                                 : "wait 200ms\ntap F1\nwait 10ms\nscreen DIR/box.txt\ntap EXE\n";
    PicRun r = run_pic(
        [spare] {
            save_fixture();
            set_storage_limit(uint32_t(int32_t(storage_end()) - 100 + 2084 + spare));
        },
        script,
        [](PicRun& p) {
            int16_t fi = 1;
            save_pic(CX, CY, &fi, MAGIC);
            p.index = fi;
        });
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.index, 1);
    if (c.saved) {
        EXPECT_EQ(calc::peekw(zone1_header("OLD")), 2084);
    } else {
        // Nothing deleted or written; the message stood until EXE.
        EXPECT_EQ(storage_snapshot(), r.before);
        EXPECT_EQ(error_box_is(screen(r, "box.txt"), 35, "MEMORY FULL"), "");
    }
    others_intact();
    EXPECT_EQ(picture_is(screen1, screen2, CX, CY), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveRoom,
                         ::testing::Values(RoomCase{"fits exactly", 0, true},
                                           RoomCase{"one byte short", -1, false}));

// --- LOAD ------------------------------------------------------------------------

// Zone 1 of the LOAD tests, in name order:
//   0 BADMAG  a picture whose magic ends in 'Q'
//   1 EMPTY   a file just made by NEW
//   2 EXACT   the magic and both planes in a data area of exactly 2058 bytes
//   3 PICT    a picture file
//   4 SHORT   the magic, but a data area of 2057 bytes
void load_fixture() {
    make_file("BADMAG", 2084, picture_data(2060, 8));
    make_file("EMPTY", 24, {});
    make_file("EXACT", 2082, picture_data(2058));
    make_file("PICT", 2084, picture_data(2060));
    make_file("SHORT", 2081, picture_data(2057));
}

struct LoadCase {
    const char* what;
    int index;
    bool opens;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }


const LoadCase LOADS[] = {
    {"a picture file", 3, true},
    {"both planes in exactly 2058 bytes", 2, true},
    {"one byte of the magic differs", 0, false},
    {"an empty file", 1, false},
    {"the magic in a data area too short for the planes", 4, false},
};

class Load : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Load, OpensPicturesAndRefusesTheRest) {
    const LoadCase& c = GetParam();
    int16_t start = int16_t(c.index);
    std::string script = c.opens ? "wait 200ms\ntap F1\n"
                                 : "wait 200ms\ntap F1\nwait 10ms\nscreen DIR/box.txt\ntap EXE\n"
                                   "wait 200ms\nscreen DIR/again.txt\ntap F6\n";
    PicRun r = run_pic(load_fixture, script, [start](PicRun& p) {
        int16_t fi = start;
        load_pic(CX, CY, &fi, 3, MAGIC);
        p.index = fi;
    });
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(storage_snapshot(), r.before);
    if (c.opens) {
        EXPECT_EQ(r.index, c.index);
        // The file's picture with the cursor where it stands, and page 3's bar
        // over rows 57 to 63.
        EXPECT_EQ(picture_is(file1, file2, CX, CY, 0, 56), "");
        EXPECT_EQ(area_is(0, 57, 127, 57, calc::SHADE_BLACK), "");
        const char* row3 = "CON+CON-SAVELOADEXIT << ";
        for (int i = 0; row3[i]; ++i)
            EXPECT_EQ(cell_is(21 * (i / 4) + 5 * (i % 4) + 2, 58, row3[i], calc::SHADE_WHITE,
                              calc::SHADE_GREY),
                      "");
    } else {
        EXPECT_EQ(r.index, -1);
        EXPECT_EQ(error_box_is(screen(r, "box.txt"), 31, "BAD FILE TYPE"), "");
        // EXE led back to the browser, marked on the same file.
        auto again = screen(r, "again.txt");
        for (int q = 0; q < 5; ++q)
            EXPECT_EQ(testsupport::px(again, 1, 6 * q + 2), q == c.index ? '#' : '.') << q;
        EXPECT_EQ(screen_menu_is(again, "OPEN    DEL         BACK"), "");
        // BACK: the old picture with its cursor, bar included.
        EXPECT_EQ(picture_is(screen1, screen2, CX, CY), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Load, ::testing::ValuesIn(LOADS));

TEST(Load, TheFileIndexCarriesFromOneBrowserToTheNext) {
    // Opens on entry 3; BACK; the next opens on entry 0; down to PICT and open
    // it; the next opens on PICT again.
    PicRun r = run_pic(load_fixture,
                       "wait 200ms\nscreen DIR/a.txt\ntap F6\n"
                       "wait 200ms\nscreen DIR/b.txt\ntap DOWN\ntap DOWN\ntap DOWN\ntap F1\n"
                       "wait 200ms\nscreen DIR/c.txt\ntap F6\n",
                       [](PicRun& p) {
                           int16_t fi = 3;
                           load_pic(CX, CY, &fi, 3, MAGIC);
                           EXPECT_EQ(fi, -1);
                           load_pic(CX, CY, &fi, 3, MAGIC);
                           EXPECT_EQ(fi, 3);
                           save_pic(CX, CY, &fi, MAGIC);
                           p.index = fi;
                       });
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.index, -1);
    const int opened_on[3] = {3, 0, 3};
    const char* shots[3] = {"a.txt", "b.txt", "c.txt"};
    for (int s = 0; s < 3; ++s) {
        auto sc = screen(r, shots[s]);
        for (int q = 0; q < 5; ++q)
            EXPECT_EQ(testsupport::px(sc, 1, 6 * q + 2), q == opened_on[s] ? '#' : '.')
                << shots[s] << " position " << q;
    }
}

}  // namespace
