// The file browser on zone-1 fixtures, driven by key scripts in-process.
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
#include "editor/gfx/draw.h"
#include "tests/support/run.h"

using namespace browser_test;

namespace {

struct BrowserRun {
    calc::RunOutcome outcome;
    int16_t result = -99;
    bool returned = false;
    std::vector<uint8_t> before;  // the storage as the browser opened
    std::string dir;              // where the script's screens are
};

// Zone 1 with n fixture files; then choose_file(selection, row) under the
// script, in the editor's normal state (grey mode on, keyboard handler off).
// "DIR" in the script stands for a fresh folder.
BrowserRun run_browser(int n, int16_t selection, const char* row, const std::string& script,
                       const std::function<void()>& extra_setup = {}) {
    BrowserRun r;
    r.dir = testsupport::temp_dir();
    r.outcome = run_in_editor(script, r.dir, [&] {
        make_zone1(n);
        if (extra_setup) extra_setup();
        r.before = storage_snapshot();
        r.result = choose_file(selection, row);
        r.returned = true;
    });
    return r;
}

// A screen written by the script, as pixel shades.
std::vector<std::string> screen(const BrowserRun& r, const std::string& name) {
    return testsupport::read_screen(r.dir + "/" + name);
}

// --- Reading the list --------------------------------------------------------

struct ListCase {
    int n;            // files in zone 1
    int files;        // `files` afterwards
    int stop_zone;    // zone of the record after the last entry
    const char* stop; // its name
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.n << " files"; }


class ReadList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ReadList, HoldsTheFilesAndTheRecordWhereTheWalkStopped) {
    const ListCase& c = GetParam();
    calc::power_on_blank();
    make_zone1(c.n);
    read_f_list();
    EXPECT_EQ(files, c.files);
    for (int i = 0; i <= files; ++i) {
        ASSERT_STREQ(file[i].name, zone1_name(i).c_str()) << i;
        ASSERT_EQ(file[i].size, 24 + i) << i;
        ASSERT_EQ(file[i].zone, 1);
    }
    EXPECT_EQ(file[files + 1].zone, c.stop_zone);
    EXPECT_STREQ(file[files + 1].name, c.stop);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReadList,
                         ::testing::Values(ListCase{0, -1, 2, "AAAA"}, ListCase{1, 0, 2, "AAAA"},
                                           ListCase{27, 26, 2, "AAAA"}, ListCase{299, 298, 2, "AAAA"},
                                           // more than the array holds: the first 299 files
                                           // and the 300th, where the walk stopped
                                           ListCase{305, 298, 1, "P299"}));

// --- The screen --------------------------------------------------------------

TEST(Browser, ThirtyFilesOnTwoPages) {
    // The mark starts on entry 0; 26 times down reaches the last entry of
    // page 0, once more shows page 1.
    std::string s = "wait 200ms\nscreen DIR/p0.txt\n";
    for (int i = 0; i < 27; ++i) s += "tap DOWN\n";
    s += "wait 10ms\ntap F1\n";
    BrowserRun r = run_browser(30, 0, f_menu[1], s);
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.result, 27);
    // Page 1: entries 27 to 29 in its first column, entry 27 marked.
    EXPECT_EQ(page_is(27, 3, 0), "");
    EXPECT_EQ(frame_is(f_menu[1]), "");

    // Page 0 as it opened: 27 names in three columns of nine, entry 0 marked.
    auto p0 = screen(r, "p0.txt");
    ASSERT_EQ(p0.size(), 64u);
    for (int q = 0; q < 27; ++q) {
        bool m = q == 0;
        EXPECT_EQ(screen_text_is(p0, name_x(q), name_y(q), zone1_name(q), m ? '-' : '+', m ? '#' : '.'), "")
            << "entry " << q;
    }
    EXPECT_EQ(testsupport::px(p0, 42, 30), '#');
    EXPECT_EQ(testsupport::px(p0, 84, 30), '#');
}

TEST(Browser, EmptyListShowsFrameAndMenuAloneAndF1GivesMinusOne) {
    BrowserRun r = run_browser(0, 0, f_menu[1], "wait 200ms\ntap F1\n");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(files, -1);
    EXPECT_EQ(page_is(0, 0, -1), "");
    EXPECT_EQ(frame_is(f_menu[1]), "");
    EXPECT_EQ(area_is(43, 1, 83, 56, calc::SHADE_WHITE), "");
    EXPECT_EQ(area_is(85, 1, 126, 56, calc::SHADE_WHITE), "");
}

TEST(Browser, LoadRowIsDrawn) {
    BrowserRun r = run_browser(1, 0, f_menu[0], "wait 200ms\ntap F1\n");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(page_is(0, 1, 0), "");
    EXPECT_EQ(frame_is(f_menu[0]), "");
}

// --- Moving the selection -------------------------------------------------------

struct MoveCase {
    const char* what;
    int n;           // files
    int selection;   // passed in
    const char* keys;
    int result;      // chosen with F1 at the end
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }


const MoveCase MOVES[] = {
    {"down from the last of page 0 shows page 1", 30, 26, "tap DOWN", 27},
    {"right across the page", 30, 20, "tap RIGHT", 29},
    {"right past the end stops at the last entry", 30, 25, "tap RIGHT", 29},
    {"right from the last of 28 files' page 0", 28, 26, "tap RIGHT", 27},
    {"left back to page 0", 30, 27, "tap LEFT", 18},
    {"left below 0 stops at 0", 30, 3, "tap LEFT", 0},
    {"up at 0 stays", 30, 0, "tap UP", 0},
    {"down at the last entry stays", 30, 29, "tap DOWN", 29},
    {"up and down in a row", 30, 5, "tap DOWN\ntap DOWN\ntap UP", 6},
    {"two arrows together select nothing", 30, 5, "tap DOWN RIGHT\ntap UP LEFT", 5},
    {"a selection past the list moves to the last entry", 30, 100, "", 29},
    {"a selection past a short list", 3, 5, "", 2},
    {"a selection on page 1 shows page 1", 30, 28, "", 28},
    {"F1 with an arrow chooses after the move", 30, 4, "tap DOWN F1", 5},
};

class Moves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Moves, SelectMarkAndChoose) {
    const MoveCase& c = GetParam();
    std::string s = std::string("wait 200ms\n") + c.keys + "\nwait 10ms\n";
    if (std::string(c.keys).find("F1") == std::string::npos) s += "tap F1\n";
    BrowserRun r = run_browser(c.n, int16_t(c.selection), f_menu[1], s);
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.result, c.result);
    // The page that holds the choice is on show, with one mark, on it.
    int page = c.result / 27;
    int count = std::min(27, c.n - 27 * page);
    EXPECT_EQ(page_is(27 * page, count, c.result - 27 * page), "");
    EXPECT_EQ(marks(), std::vector<int>{c.result - 27 * page});
    EXPECT_EQ(frame_is(f_menu[1]), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Moves, ::testing::ValuesIn(MOVES));

// --- Commands that a menu row offers or not ---------------------------------------

TEST(Browser, BackGivesMinusOne) {
    BrowserRun r = run_browser(3, 1, f_menu[0], "wait 200ms\ntap DOWN\ntap F6\n");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(storage_snapshot(), r.before);
}

struct IgnoredCase {
    const char* what;
    const char* row;
    const char* keys;
};
void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.what; }


// A row that ends before its last slots, in a buffer of just its length.
const std::vector<char> SHORT_ROW = {'P', 'I', 'C', 'K', 0};

// Keys whose command the row does not offer. Had NEW started, its name entry
// would wait on the console and the next tap would never be read; had DEL
// asked its question, the arrow after it would never be read; had BACK acted,
// the browser would have returned before the next key.
const IgnoredCase IGNORED[] = {
    {"LOAD row: F2, F4 and F5", f_menu[0], "tap F2\ntap F4\ntap F5"},
    {"SAVE row: F4 and F5", f_menu[1], "tap F4\ntap F5"},
    {"a row without NEW, DEL and BACK", "PICK                    ", "tap F2\ntap F6\ntap F3"},
    {"a row shorter than its six slots", SHORT_ROW.data(), "tap F2\ntap F6\ntap F3"},
};

class Ignored : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(Ignored, ChangeNothing) {
    const IgnoredCase& c = GetParam();
    BrowserRun r = run_browser(3, 1, c.row,
                               std::string("wait 200ms\n") + c.keys + "\nwait 100ms\ntap DOWN\ntap F1\n");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(storage_snapshot(), r.before);
    EXPECT_EQ(frame_is(c.row), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, Ignored, ::testing::ValuesIn(IGNORED));

// --- DEL ------------------------------------------------------------------------

struct DelCase {
    int n, selection;
    int result;  // the entry marked afterwards and chosen
};
void PrintTo(const DelCase& c, std::ostream* os) { *os << c.n << " files, entry " << c.selection; }


class DeleteLast : public ::testing::TestWithParam<DelCase> {};

TEST_P(DeleteLast, MarkMovesToTheNewLastEntry) {
    const DelCase& c = GetParam();
    BrowserRun r = run_browser(c.n, int16_t(c.selection), f_menu[1],
                               "wait 200ms\ntap F3\nwait 10ms\nscreen DIR/ask.txt\ntap F1\n"
                               "wait 200ms\ntap F1\n");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(files, c.n - 2);
    EXPECT_EQ(zone1_header(zone1_name(c.n - 1).c_str()), 0u);  // gone
    EXPECT_NE(zone1_header(zone1_name(c.n - 2).c_str()), 0u);
    EXPECT_EQ(calc::check_storage(calc::mem), "");
    int page = c.result / 27;
    EXPECT_EQ(page_is(27 * page, std::min(27, c.n - 1 - 27 * page), c.result - 27 * page), "");

    // The question stood in the menu bar: YES over F1, NO over F6.
    EXPECT_EQ(screen_menu_is(screen(r, "ask.txt"), "YES                  NO "), "");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DeleteLast,
                         ::testing::Values(DelCase{30, 29, 28},
                                           // the only entry of page 1: back to page 0
                                           DelCase{28, 27, 26}));

TEST(Browser, DeleteAnsweredNoChangesNothing) {
    BrowserRun r = run_browser(3, 1, f_menu[1], "wait 200ms\ntap F3\ntap F6\nwait 10ms\ntap F1\n");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(storage_snapshot(), r.before);
    EXPECT_EQ(frame_is(f_menu[1]), "");  // the browser's row is back
    EXPECT_EQ(page_is(0, 3, 1), "");
}

TEST(Browser, DeleteOnAnEmptyListAsksAndChangesNothing) {
    // The record after the (empty) list is the zone-2 file: it must survive.
    BrowserRun r = run_browser(0, 0, f_menu[1], "wait 200ms\ntap F3\ntap F1\nwait 200ms\ntap F1\n");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(storage_snapshot(), r.before);
}

// --- NEW ------------------------------------------------------------------------

TEST(New, CreatesAnEmptyFileAtItsPlaceInTheNameOrder) {
    BrowserRun r = run_browser(3, 2, f_menu[1],
                               "wait 200ms\ntap F2\ntype MID\ncode 28\nwait 10ms\nscreen DIR/msg.txt\n"
                               "tap EXE\nwait 200ms\ntap F1\n");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.result, 2);  // the selection index is kept
    ASSERT_EQ(files, 3);
    EXPECT_STREQ(file[0].name, "MID");
    EXPECT_EQ(file[0].size, 24);
    EXPECT_STREQ(file[3].name, zone1_name(2).c_str());
    EXPECT_EQ(calc::check_storage(calc::mem), "");

    // Header and trailer of the new 24-byte file: size, zone 1, the name with
    // zero bytes, a zero password and two zero bytes, then 0 and the size.
    uint32_t h = zone1_header("MID");
    ASSERT_NE(h, 0u);
    const uint8_t want[24] = {24, 0, 1, 'M', 'I', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,  0, 0, 0,   0,   0,   0, 24, 0};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(calc::peek(h + uint32_t(i)), want[i]) << "byte " << i;

    // The list afterwards: MID first, the mark still on entry 2, now the
    // fixture's second file.
    EXPECT_EQ(text_is(name_x(0), name_y(0), "MID", calc::SHADE_GREY, calc::SHADE_WHITE), "");
    EXPECT_EQ(text_is(name_x(2), name_y(2), zone1_name(1), calc::SHADE_FOURTH, calc::SHADE_BLACK), "");
    EXPECT_EQ(marks(), std::vector<int>{2});
}

TEST(New, DialogAndSuccessLines) {
    BrowserRun r = run_browser(1, 0, f_menu[1],
                               "wait 200ms\ntap F2\ntype ZED\ncode 28\nwait 10ms\nscreen DIR/msg.txt\n"
                               "tap EXE\nwait 200ms\ntap F6\n");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    auto s = screen(r, "msg.txt");
    // Grey box x 20 to 104, rows 9 to 51, black title bar x 21 to 103, rows 10 to 16.
    EXPECT_EQ(testsupport::px(s, 20, 9), '+');
    EXPECT_EQ(testsupport::px(s, 104, 51), '+');
    EXPECT_EQ(testsupport::px(s, 104, 52), '.');  // the row below the box: the list's white
    EXPECT_EQ(testsupport::px(s, 21, 10), '#');
    EXPECT_EQ(testsupport::px(s, 103, 16), '#');
    EXPECT_EQ(testsupport::px(s, 21, 17), '+');
    EXPECT_EQ(screen_text_is(s, 44, 11, "NEW FILE:", '.', '#'), "");
    EXPECT_EQ(screen_text_is(s, 25, 23, "NAME:", '#', '+'), "");
    EXPECT_EQ(screen_text_is(s, 50, 23, "ZED#", '#', '.'), "");
    // White message area x 25 to 99, rows 35 to 49, with the success lines.
    EXPECT_EQ(testsupport::px(s, 25, 35), '.');
    EXPECT_EQ(testsupport::px(s, 99, 49), '.');
    EXPECT_EQ(testsupport::px(s, 99, 50), '+');
    EXPECT_EQ(screen_text_is(s, 51, 37, "<OK>", '#', '.'), "");
    EXPECT_EQ(screen_text_is(s, 27, 44, "FILE", '#', '.'), "");
    EXPECT_EQ(screen_text_is(s, 51, 44, "IS", '#', '.'), "");
    EXPECT_EQ(screen_text_is(s, 64, 44, "CREATED", '#', '.'), "");
    EXPECT_EQ(r.result, -1);
    EXPECT_NE(zone1_header("ZED"), 0u);
}

struct RefusedCase {
    const char* what;
    const char* typing;  // script lines that type the name
    bool full;           // zone 1 has no room for 24 more bytes
    const char* line2;   // under "<ERROR>"
    int line2_x;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }


const RefusedCase REFUSED[] = {
    {"a name that zone 1 holds", "type KEEP\ncode 28", false, "BAD NAME", 43},
    {"an empty name", "code 28", false, "BAD NAME", 43},
    {"a name deleted back to empty", "type AB\ncode 0 83 0 83 28", false, "BAD NAME", 43},
    {"no room for the file", "type NEW\ncode 28", true, "MEMORY FULL", 35},
};

class NewRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(NewRefused, ShowsTheErrorAndCreatesNothing) {
    const RefusedCase& c = GetParam();
    std::string typing = c.typing;
    bool full = c.full;
    BrowserRun r = run_browser(3, 0, f_menu[1],
                               "wait 200ms\ntap F2\n" + typing + "\nwait 10ms\nscreen DIR/msg.txt\n"
                               "tap EXE\nwait 200ms\ntap F1\n",
                               [full] {
                                   ASSERT_EQ(create_mem_zone(1, "KEEP", 24, 0), 0);
                                   if (full) set_storage_limit(storage_end() + 23);
                               });
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(storage_snapshot(), r.before);
    auto s = screen(r, "msg.txt");
    EXPECT_EQ(screen_text_is(s, 45, 37, "<ERROR>", '#', '.'), "");
    EXPECT_EQ(screen_text_is(s, c.line2_x, 44, c.line2, '#', '.'), "");
    EXPECT_EQ(r.result, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NewRefused, ::testing::ValuesIn(REFUSED));

}  // namespace
