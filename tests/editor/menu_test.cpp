// The menu pages and their commands, run in the real editor from key scripts.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/keyboard.h"
#include "calc/memory.h"
#include "editor/editor.h"
#include "editor/gfx/keys.h"
#include "tests/editor/menu_screen.h"

namespace {

using edtest::bar_text;
using edtest::cursor_at;
using edtest::EditorRun;
using edtest::marked;
using edtest::Pixels;
using edtest::Screen;

const char* const PAGE0 = "PEN COL INV CLEAHELP >> ";
const char* const PAGE1 = " 1   2   3   4   5   << ";
const char* const PAGE2 = " B   G   W           << ";
const char* const PAGE3 = "CON+CON-SAVELOADEXIT << ";
const char* const YESNO = "YES                  NO ";

constexpr uint32_t CONTRAST = 0x4E5;

// ---------------------------------------------------------------- pages

TEST(MenuPages, EveryPageChange) {
    EditorRun run(
        "tap F1\nwait 200ms\nscreen p1.txt\n"
        "tap F6\nwait 200ms\nscreen p0.txt\n"
        "tap F2\nwait 200ms\nscreen p2.txt\n"
        "tap F4\nwait 200ms\ntap F5\nwait 200ms\nscreen p2_empty.txt\n"
        "tap F6\nwait 200ms\nscreen p0b.txt\n"
        "tap F6\nwait 200ms\nscreen p3.txt\n"
        "tap F6\nwait 200ms\nscreen p0c.txt\n"
        "hold 2 F6\nwait 200ms\nscreen held2.txt\n"
        "hold 3 F6\nwait 200ms\nscreen held3.txt\n");
    EXPECT_RAN(run);
    struct Step {
        const char* screen;
        const char* bar;
    } steps[] = {{"p1", PAGE1}, {"p0", PAGE0}, {"p2", PAGE2}, {"p2_empty", PAGE2}, {"p0b", PAGE0},
                 {"p3", PAGE3}, {"p0c", PAGE0},
                 // A held key repeats once a pass: F6 on page 0 goes to 3 and
                 // on the next pass back to 0.
                 {"held2", PAGE0}, {"held3", PAGE3}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.screen);
        Screen s = run.screen(st.screen);
        EXPECT_TRUE(edtest::bar_frame(s));
        EXPECT_EQ(bar_text(s), st.bar);
        EXPECT_EQ(marked(s), cursor_at(60, 30));
    }
    // The empty slots of page 2 change nothing at all.
    EXPECT_EQ(run.screen("p2"), run.screen("p2_empty"));
}

TEST(MenuPages, EveryFunctionKeyTakesTheLoopsWait) {
    // A pass waits wait(10), 1001 loop passes; a pass that read a function
    // key waits wait(30), 3001 more, even for an empty slot. Other keys take
    // no extra wait. RIGHT held with the key moves the cursor one pixel a
    // pass, so the distance in 1.3 s tells the length of a pass.
    struct Case {
        const char* what;
        const char* setup;
        const char* key;
        int64_t wait_passes;  // per pass of the main loop
    } cases[] = {
        {"an empty slot of page 2", "tap F2\n", "F4", 1001 + 3001},
        {"EXE, no command", "sync\n", "EXE", 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorRun run(std::string(c.setup) + "down RIGHT " + c.key +
                      "\nwait 1300ms\nup all\nsync\nscreen s.txt\n");
        EXPECT_RAN(run);
        Pixels marks = marked(run.screen("s"));
        ASSERT_EQ(marks.size(), 4u);
        const int cx = marks.begin()->first + 2;  // the leftmost mark is x - 2
        EXPECT_EQ(marks, cursor_at(cx, 30));
        const double pass_ns = double(c.wait_passes * calc::COST_WAIT_PASS);
        EXPECT_NEAR(cx - 60, 1300 * calc::NS_PER_MS / pass_ns, 1.0);
    }
}

// ---------------------------------------------------------------- pens and colours

TEST(MenuPens, EachPenStampsItsShape) {
    struct Case {
        const char* key;
        Pixels shape;  // offsets from the cursor centre
    } cases[] = {
        {"F1", {{0, 0}}},
        {"F2", {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}},
        {"F3", {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
        {"F4", {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1},
                {-2, 0}, {2, 0}, {0, -2}, {0, 2}}},
        {"F5", {{0, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {-2, -2}, {2, 2}, {2, -2}, {-2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EditorRun run(std::string("tap F1\ntap ") + c.key +
                      "\nwait 200ms\nscreen chosen.txt\n"
                      "hold 1 SHIFT\nwait 200ms\nscreen under.txt\n"
                      "hold 20 RIGHT\nwait 300ms\nscreen s.txt\n");
        EXPECT_RAN(run);
        // Choosing leaves page 1 on show, and the bar marks no choice.
        EXPECT_EQ(bar_text(run.screen("chosen")), PAGE1);
        Pixels expect;
        for (auto [dx, dy] : c.shape) expect.insert({60 + dx, 30 + dy});
        Pixels with_cursor = expect;
        for (auto m : cursor_at(80, 30)) with_cursor.insert(m);
        Screen s = run.screen("s");
        EXPECT_EQ(marked(s), with_cursor);
        for (auto [x, y] : expect) EXPECT_EQ(s[y][x], '#') << x << "," << y;
        // Still under the cursor, pen 4's outer pixels are the marks, shown
        // inverted (white); they show black once the cursor has gone.
        if (std::string(c.key) == "F4") {
            Pixels under = expect;
            for (auto m : cursor_at(60, 30)) under.erase(m);
            EXPECT_EQ(marked(run.screen("under")), under);
        }
    }
}

TEST(MenuColours, BlackGreyAndWhite) {
    EditorRun run(
        "hold 1 SHIFT\n"                                  // black at (60, 30)
        "tap F2\ntap F2\nhold 3 RIGHT\nhold 1 SHIFT\n"    // grey at (63, 30)
        "tap F1\nhold 3 RIGHT\nhold 1 SHIFT\n"            // black at (66, 30)
        "tap F3\nhold 6 LEFT\nhold 1 SHIFT\n"             // white over (60, 30)
        "hold 3 RIGHT\nhold 1 SHIFT\n"                    // white over grey (63, 30)
        "tap F2\nhold 3 RIGHT\nhold 1 SHIFT\n"            // grey over black (66, 30)
        "hold 20 DOWN\nwait 300ms\nscreen s.txt\n");
    EXPECT_RAN(run);
    Screen s = run.screen("s");
    Pixels expect = cursor_at(66, 50);
    expect.insert({66, 30});
    EXPECT_EQ(marked(s), expect);
    EXPECT_EQ(s[30][66], '+');  // grey: plane 1 set, plane 2 clear
    EXPECT_EQ(bar_text(s), PAGE2);
}

// ---------------------------------------------------------------- INV and CLEA

TEST(MenuInv, InvertsThePictureAreaOnly) {
    EditorRun run(
        "sync\nscreen before.txt\n"
        "tap F3\nwait 200ms\nscreen once.txt\n"
        "tap F3\nwait 200ms\nscreen twice.txt\n"
        "tap F2\ntap F2\ntap F6\nhold 1 SHIFT\nhold 5 DOWN\ntap F3\nwait 200ms\nscreen grey.txt\n");
    EXPECT_RAN(run);
    Screen before = run.screen("before"), once = run.screen("once");
    for (int y = 0; y < 57; ++y)
        for (int x = 0; x < 128; ++x) {
            bool dot = cursor_at(60, 30).count({x, y}) > 0;
            ASSERT_EQ(once[y][x], dot ? '.' : '#') << x << "," << y;
        }
    for (int y = 57; y < 64; ++y) EXPECT_EQ(once[y], before[y]) << y;
    EXPECT_EQ(run.screen("twice"), before);
    // A grey pixel inverts to plane 2 only.
    EXPECT_EQ(run.screen("grey")[30][60], '-');
}

TEST(MenuClea, NoKeepsThePicture) {
    EditorRun run(
        "hold 1 SHIFT\nhold 4 RIGHT\nwait 100ms\nscreen before.txt\n"
        "tap F4\nwait 200ms\nscreen asked.txt\n"
        "tap F6\nwait 200ms\nscreen after.txt\n");
    EXPECT_RAN(run);
    Screen before = run.screen("before"), asked = run.screen("asked"), after = run.screen("after");
    EXPECT_EQ(bar_text(asked), YESNO);
    EXPECT_TRUE(edtest::picture_equal(asked, before));
    EXPECT_EQ(after, before);
}

TEST(MenuClea, YesFillsInTheCurrentColour) {
    struct Case {
        const char* what;
        const char* setup;  // ends on page 0
        char fill, dot;     // the picture area, and the inverted cursor dots
    } cases[] = {
        {"black", "", '#', '.'},
        {"white over an inverted picture", "tap F2\ntap F3\ntap F6\ntap F3\n", '.', '#'},
        {"grey", "tap F2\ntap F2\ntap F6\n", '+', '-'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorRun run(std::string("hold 1 SHIFT\n") + c.setup + "tap F4\ntap F1\nwait 200ms\nscreen s.txt\n");
        EXPECT_RAN(run);
        Screen s = run.screen("s");
        for (int y = 0; y < 57; ++y)
            for (int x = 0; x < 128; ++x) {
                bool dot = cursor_at(60, 30).count({x, y}) > 0;
                ASSERT_EQ(s[y][x], dot ? c.dot : c.fill) << x << "," << y;
            }
        EXPECT_TRUE(edtest::bar_frame(s));
        EXPECT_EQ(bar_text(s), PAGE0);
    }
}

TEST(MenuQuestion, YesNoIgnoresEveryOtherKey) {
    std::string script = "tap F4\n";
    for (const char* keys : {"F2", "F3", "F4", "F5", "EXE", "ESC", "SHIFT", "LEFT", "UP", "0",
                             "F1 F2", "F5 F6"})
        script += std::string("down ") + keys + "\nwait 1s\nup all\n";
    // SHIFT hides the function keys. It goes down first, and the function key
    // only after two matrix reads, so that no key code scan that began before
    // SHIFT was down can see the function key alone.
    for (const char* key : {"F1", "F6"})
        script += std::string("down SHIFT\nsync\nsync\ndown ") + key + "\nwait 1s\nup all\n";
    script += "wait 100ms\nscreen asked.txt\ntap F6\nwait 200ms\nscreen after.txt\n";
    EditorRun run(script);
    EXPECT_RAN(run);
    Screen asked = run.screen("asked"), after = run.screen("after");
    EXPECT_EQ(bar_text(asked), YESNO);
    EXPECT_EQ(marked(asked), cursor_at(60, 30));
    EXPECT_EQ(bar_text(after), PAGE0);
    EXPECT_EQ(marked(after), cursor_at(60, 30));
}

// ---------------------------------------------------------------- contrast

TEST(MenuContrast, ConPlusStopsAt22AndConMinusAt0) {
    // Power-on level 10 (byte 38); grey mode raises it seven steps to byte 52,
    // level 17. The byte holds 2 * level + 18 after each command.
    std::string script = "sync\nmemory start.img\ntap F6\n";
    for (int k = 0; k < 2; ++k) script += "tap F1\n";
    script += "wait 200ms\nmemory plus2.img\n";
    for (int k = 0; k < 6; ++k) script += "tap F1\n";
    script += "wait 200ms\nmemory plus8.img\n";
    for (int k = 0; k < 30; ++k) script += "tap F2\n";
    script += "wait 200ms\nmemory minus30.img\ntap F1\nwait 200ms\nmemory up_again.img\n";
    EditorRun run(script);
    EXPECT_RAN(run);
    EXPECT_EQ(run.memory("start.img")[CONTRAST], 52);
    EXPECT_EQ(run.memory("plus2.img")[CONTRAST], 2 * 19 + 18);
    EXPECT_EQ(run.memory("plus8.img")[CONTRAST], 2 * 22 + 18);
    EXPECT_EQ(run.memory("minus30.img")[CONTRAST], 18);  // level 0, never wrapped
    EXPECT_EQ(run.memory("up_again.img")[CONTRAST], 2 * 1 + 18);
}

TEST(MenuContrast, CommandsInProcess) {
    // menu_command called directly: CON+ and CON- each wait 30 units of their
    // own (3001 passes) besides the contrast request, and CON- at level 0
    // leaves it at 0 (byte 18), never 255.
    struct Case {
        uint8_t key;
        uint8_t level_before, level_after;
    } cases[] = {{KEY_F1, 17, 18}, {KEY_F1, 22, 22}, {KEY_F1, 29, 22}, {KEY_F2, 5, 4}, {KEY_F2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.level_before));
        calc::power_on_blank();
        cont = c.level_before;
        int16_t pen = 1, page = 3, file_index = 0, quit = 0;
        uint8_t colour = COLOUR_BLACK;
        const uint8_t magic[9] = {'z', 'e', 'l', 'q', '7', '-', 'B', 'M', 'P'};
        calc::ns_t t0 = calc::now();
        menu_command(c.key, 60, 30, &pen, &colour, &page, &file_index, &quit, magic);
        calc::ns_t spent = calc::now() - t0;
        EXPECT_EQ(cont, c.level_after);
        EXPECT_EQ(calc::mem[CONTRAST], 2 * c.level_after + 18);
        EXPECT_GE(spent, 3001 * calc::COST_WAIT_PASS);
        EXPECT_LT(spent, 3002 * calc::COST_WAIT_PASS);
        EXPECT_EQ(page, 3);
        EXPECT_EQ(quit, 0);
    }
}

// ---------------------------------------------------------------- HELP and INFO

// Checks a help background: black frame and row 63, and inside it columns
// whose bit is set in pattern black, the others plane 2 only; white text on
// it. Returns the count of white pixels.
int check_background(const Screen& s, uint8_t pattern) {
    int white = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            char c = s[y][x];
            if (c == '.') {
                ++white;
                continue;
            }
            bool frame = x == 0 || x == 127 || y == 0 || y == 63;
            char expect = frame || ((pattern >> (7 - x % 8)) & 1) ? '#' : '-';
            EXPECT_EQ(c, expect) << x << "," << y;
            if (c != expect) return -1;
        }
    return white;
}

struct Line {
    int x, y;
    std::string text;
};

// Reads each line's text in white and returns the count of its set pixels.
int check_lines(const Screen& s, const std::vector<Line>& lines) {
    int pixels = 0;
    for (const Line& l : lines) {
        std::string want;
        for (char ch : l.text) want += char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(edtest::text_at(s, l.x, l.y, int(want.size()), '.', 0), want);
        for (char ch : want)
            for (int r = 0; r < 5; ++r)
                for (int col = 0; col < 4; ++col) pixels += edtest::glyph_pixel(edtest::glyph_of(ch), col, r);
    }
    return pixels;
}

TEST(MenuHelp, HelpThenInfoThenThePictureBack) {
    EditorRun run(
        "hold 1 SHIFT\nhold 10 RIGHT DOWN\ntap F3\nwait 200ms\nscreen before.txt\n"
        "tap F5\nwait 300ms\nscreen help.txt\n"
        "hold 5 F1\ndown F6 SHIFT\nwait 500ms\nup all\nscreen help2.txt\n"
        "tap EXE\nwait 300ms\nscreen info.txt\n"
        "tap EXE\nwait 300ms\nscreen after.txt\n");
    EXPECT_RAN(run);
    Screen help = run.screen("help");
    int white = check_background(help, 0x53);
    int text = check_lines(help, {{44, 5, "<<HELP>>"},
                                  {10, 17, "*Keys:"},
                                  {10, 23, " SHIFT - draw"},
                                  {10, 36, "*Menu:"},
                                  {10, 42, " >> - next page"},
                                  {9, 48, " <<"},
                                  {30, 48, "- previous page"}});
    EXPECT_EQ(white, text);
    EXPECT_EQ(run.screen("help2"), help);  // only EXE leaves

    Screen info = run.screen("info");
    white = check_background(info, 0x6F);
    // The contact and web lines are one space and a short text that ends
    // before the screen's edge.
    std::string contact = edtest::text_at(info, 10, 42, 23, '.', 0);
    std::string web = edtest::text_at(info, 10, 48, 23, '.', 0);
    while (!contact.empty() && contact.back() == ' ') contact.pop_back();
    while (!web.empty() && web.back() == ' ') web.pop_back();
    EXPECT_EQ(contact.substr(0, 1), " ");
    EXPECT_EQ(web.substr(0, 1), " ");
    EXPECT_NE(contact.find('@'), std::string::npos);
    EXPECT_EQ(contact.find('?'), std::string::npos);
    EXPECT_EQ(web.find('?'), std::string::npos);
    text = check_lines(info, {{44, 5, "<<INFO>>"},
                              {10, 17, "*made by:"},
                              {10, 23, " zelq7"},
                              {10, 36, "*contact:"},
                              {10, 42, contact},
                              {10, 48, web}});
    EXPECT_EQ(white, text);

    // The picture, the cursor where it was and the bar come back unchanged.
    EXPECT_EQ(run.screen("after"), run.screen("before"));
}

// ---------------------------------------------------------------- EXIT

TEST(MenuExit, NoShowsPageThreeAgain) {
    EditorRun run(
        "hold 1 SHIFT\ntap F6\nwait 200ms\nscreen before.txt\n"
        "tap F5\nwait 300ms\nscreen asked.txt\n"
        "tap F6\nwait 300ms\nscreen after.txt\n"
        "hold 3 RIGHT\nwait 200ms\nscreen moved.txt\n");
    EXPECT_RAN(run);
    EXPECT_EQ(bar_text(run.screen("asked")), YESNO);
    EXPECT_EQ(run.screen("after"), run.screen("before"));
    EXPECT_EQ(bar_text(run.screen("after")), PAGE3);
    Pixels moved = cursor_at(63, 30);
    moved.insert({60, 30});
    EXPECT_EQ(marked(run.screen("moved")), moved);  // the editor goes on
}

uint16_t word_at(const std::vector<uint8_t>& m, uint32_t a) { return uint16_t(m[a] | (m[a + 1] << 8)); }

TEST(MenuExit, YesGivesEverythingBack) {
    EditorRun run(
        "sync\nmemory running.img\n"
        "hold 1 SHIFT\ntap F6\ntap F1\ntap F1\ntap F1\ntap F2\ntap F1\n"
        "tap F5\ntap F1\nended\nmemory m.img\nscreen s.txt\n");
    EXPECT_RAN(run);
    // While the editor runs, vector 9 holds what vector 0xFF holds.
    auto r = run.memory("running.img");
    ASSERT_EQ(r.size(), 0x100000u);
    EXPECT_EQ(word_at(r, calc::VECTOR9), word_at(r, calc::VECTORFF));
    EXPECT_EQ(word_at(r, calc::VECTOR9 + 2), word_at(r, calc::VECTORFF + 2));

    auto m = run.memory("m.img");
    ASSERT_EQ(m.size(), 0x100000u);
    EXPECT_EQ(m[CONTRAST], 38);  // the level before the editor started
    // Vector 9 holds the BIOS keyboard handler again (offset, then segment).
    EXPECT_EQ(word_at(m, calc::VECTOR9), calc::BIOS_KBD_OFF);
    EXPECT_EQ(word_at(m, calc::VECTOR9 + 2), calc::BIOS_KBD_SEG);
    EXPECT_EQ(m[calc::KBUF_READ], m[calc::KBUF_WRITE]);  // the BIOS key buffer is empty
    for (uint32_t a = 0x1A200; a < 0x1AE00; ++a) ASSERT_EQ(m[a], 0) << std::hex << a;
    // Grey mode is off: the screen shows only the cleared first page.
    Screen s = run.screen("s");
    for (const std::string& row : s) EXPECT_EQ(row, std::string(128, '.'));
}

TEST(MenuExit, LeavingEmptiesTheBiosKeyBuffer) {
    // Characters typed before the editor started are still in the BIOS key
    // buffer when EXIT is confirmed; the way out drops them.
    calc::HeadlessRun r;
    r.script = "tap F6\ntap F5\ntap F1\nended\n";
    auto out = calc::run_headless(r, [] {
        ASSERT_TRUE(calc::kbuf_push('A', 0x1E));
        ASSERT_TRUE(calc::kbuf_push('7', 0x08));
        vellumix::main();
    });
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_TRUE(calc::kbuf_empty());
    EXPECT_TRUE(calc::bios_handler_installed());
}

}  // namespace
