// Text and number entry driven by typed characters and raw console codes.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "browser_fixture.h"
#include "calc/front/headless.h"
#include "calc/keyboard.h"
#include "calc/memory.h"
#include "calc/shared.h"
#include "editor/gfx/draw.h"
#include "editor/gfx/entry.h"

using namespace browser_test;

namespace {

// Where the editor's one entry stands: get_str(50, 23, 8, black, white).
constexpr int FX = 50, FY = 23, FMAX = 8;
// The field: eight cells and the cursor cell, rows 23 to 27.
constexpr int FIELD_X2 = FX + 5 * FMAX + 3;

struct EntryRun {
    calc::RunOutcome outcome;
    bool returned = false;
    int32_t value = 0;
};

// Runs fn in the editor's normal state (keyboard handler off, a grey area
// around the field so that the field's clearing shows) under the script.
template <typename Fn>
EntryRun run_entry(const std::string& script, Fn fn) {
    EntryRun r;
    calc::HeadlessRun run;
    run.script = script;
    r.outcome = calc::run_headless(run, [&] {
        desactint9();
        fill_rect(40, 18, 110, 34, COLOUR_GREY);
        fn(r);
        r.returned = true;
    });
    return r;
}

bool vector9_is_replacement() {
    return calc::peekw(calc::VECTOR9) == calc::DROP_KBD_OFF &&
           calc::peekw(calc::VECTOR9 + 2) == calc::DROP_KBD_SEG;
}

struct StrCase {
    const char* what;
    const char* script;
    const char* text;  // out_str afterwards
    int cursor;        // cell of the block cursor afterwards
};
void PrintTo(const StrCase& c, std::ostream* os) { *os << c.what; }


const StrCase STR_CASES[] = {
    {"digit keys give their letters", "type 789\ncode 28\n", "MNO", 3},
    {"the other digits", "type 4561230\ncode 28\n", "PQRUVWZ", 7},
    {"point gives a space, slash stays", "type ./A\ncode 28\n", " /A", 3},
    {"lower case and other signs are dropped", "code 97 122 58 45 44\ntype K\ncode 28\n", "K", 1},
    {"a ninth character is dropped", "type ABCDEFGHI\ncode 28\n", "ABCDEFGH", 8},
    {"delete at position 0 does nothing", "code 0 83\ntype A\ncode 28\n", "A", 1},
    {"delete after three letters", "type ABC\ncode 0 83\ncode 28\n", "AB", 2},
    {"typing after a delete replaces the cell", "type ABC\ncode 0 83\ntype X\ncode 28\n", "ABX", 3},
    {"delete past the start stops at 0", "type AB\ncode 0 83 0 83 0 83\ntype C\ncode 28\n", "C", 1},
    {"a zero code then 72 types H", "code 0 72\ncode 28\n", "H", 1},
    {"83 on its own is the letter S", "code 83 28\n", "S", 1},
    {"the end code first leaves the text empty", "code 28\n", "", 0},
};

class GetStr : public ::testing::TestWithParam<StrCase> {};

TEST_P(GetStr, StoresShowsAndGivesTheKeyboardBack) {
    const StrCase& c = GetParam();
    std::strcpy(out_str, "QQQQ");  // a previous entry's text
    EntryRun r = run_entry(std::string(c.script) + "ended\n",
                           [](EntryRun&) { get_str(FX, FY, FMAX, COLOUR_BLACK, COLOUR_WHITE); });
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    ASSERT_TRUE(r.returned);
    EXPECT_STREQ(out_str, c.text);

    // Black characters in white cells, the block in the cursor cell, white
    // cells after it up to the end of the field.
    std::string text = c.text;
    EXPECT_EQ(text_is(FX, FY, text, calc::SHADE_BLACK, calc::SHADE_WHITE), "");
    EXPECT_EQ(cell_is(FX + 5 * c.cursor, FY, '#', calc::SHADE_BLACK, calc::SHADE_WHITE), "");
    if (c.cursor < FMAX) {
        EXPECT_EQ(area_is(FX + 5 * (c.cursor + 1), FY, FIELD_X2, FY + 4, calc::SHADE_WHITE), "");
    }
    for (int i = 0; i < c.cursor; ++i)  // the blank column after each cell
        EXPECT_EQ(area_is(FX + 5 * i + 4, FY, FX + 5 * i + 4, FY + 4, calc::SHADE_WHITE), "");

    // Nothing outside the field was touched.
    EXPECT_EQ(area_is(FX - 1, FY - 1, FIELD_X2 + 1, FY - 1, calc::SHADE_GREY), "");
    EXPECT_EQ(area_is(FX - 1, FY + 5, FIELD_X2 + 1, FY + 5, calc::SHADE_GREY), "");
    EXPECT_EQ(area_is(FX - 1, FY, FX - 1, FY + 4, calc::SHADE_GREY), "");
    EXPECT_EQ(area_is(FIELD_X2 + 1, FY, FIELD_X2 + 1, FY + 4, calc::SHADE_GREY), "");

    EXPECT_TRUE(vector9_is_replacement());
}

INSTANTIATE_TEST_SUITE_P(Cases, GetStr, ::testing::ValuesIn(STR_CASES));

TEST(GetStr, AskedForMoreThanItCanHoldStopsAtEight) {
    EntryRun r = run_entry("type ABCDEFGHIJK\ncode 28\nended\n",
                           [](EntryRun&) { get_str(10, 40, 12, COLOUR_BLACK, COLOUR_WHITE); });
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_STREQ(out_str, "ABCDEFGH");
    EXPECT_EQ(cell_is(10 + 5 * 8, 40, '#', calc::SHADE_BLACK, calc::SHADE_WHITE), "");
}

TEST(GetStr, GreyOnBlackField) {
    EntryRun r = run_entry("type 1\ncode 28\nended\n",
                           [](EntryRun&) { get_str(FX, FY, 3, COLOUR_GREY, COLOUR_BLACK); });
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(cell_is(FX, FY, 'U', calc::SHADE_GREY, calc::SHADE_BLACK), "");
    EXPECT_EQ(cell_is(FX + 5, FY, '#', calc::SHADE_GREY, calc::SHADE_BLACK), "");
    // The field of three cells and the cursor cell ends at x + 18.
    EXPECT_EQ(area_is(FX + 10, FY, FX + 18, FY + 4, calc::SHADE_BLACK), "");
    EXPECT_EQ(area_is(FX + 19, FY, FX + 19, FY + 4, calc::SHADE_GREY), "");
}

TEST(GetVal, EndsByItselfAfterTheLastDigit) {
    // No end code follows: the run only ends if get_val returns on its own.
    EntryRun r = run_entry("type 907\nended\n", [](EntryRun& e) {
        e.value = get_val(FX, FY, 3, COLOUR_BLACK);
    });
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.value, 907);
    // Digits as typed (no letters), on the untouched grey background.
    EXPECT_EQ(text_is(FX, FY, "907", calc::SHADE_BLACK, calc::SHADE_GREY), "");
    EXPECT_EQ(area_is(FX + 15, FY, FX + 20, FY + 4, calc::SHADE_GREY), "");
    EXPECT_TRUE(vector9_is_replacement());
}

TEST(GetVal, EndCodeCountsOnlyAfterADigit) {
    EntryRun r = run_entry("code 28\ntype A.4/5\ncode 0 83\ncode 28\nended\n",
                           [](EntryRun& e) { e.value = get_val(FX, FY, 5, COLOUR_BLACK); });
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.value, 45);  // and there is no deleting: the pair 0 83 is dropped
    EXPECT_EQ(text_is(FX, FY, "45", calc::SHADE_BLACK, calc::SHADE_GREY), "");
    EXPECT_TRUE(vector9_is_replacement());
}

}  // namespace
