// The editor's spine from the outside: start-up screen, cursor movement,
// painting with SHIFT, the screen's edges, and repeatable runs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "tests/editor/menu_screen.h"

namespace {

using edtest::cursor_at;
using edtest::EditorRun;
using edtest::marked;
using edtest::Pixels;
using edtest::Screen;

TEST(Spine, StartUpScreen) {
    EditorRun run("sync\nscreen s.txt\n");
    EXPECT_RAN(run);
    Screen s = run.screen("s");
    // White picture, the four cursor dots in black, menu page 0 in the bar.
    EXPECT_EQ(marked(s), (Pixels{{58, 30}, {62, 30}, {60, 32}, {60, 28}}));
    for (auto [x, y] : marked(s)) EXPECT_EQ(s[y][x], '#');
    EXPECT_TRUE(edtest::bar_frame(s));
    EXPECT_EQ(edtest::bar_text(s), "PEN COL INV CLEAHELP >> ");
    EXPECT_EQ(s[60][1], '+');  // grey slots: grey mode is on
}

TEST(Spine, MovesAndPaintsInEveryDirection) {
    // SHIFT and the arrows held from the start for six passes: the cursor
    // moves first and the pen stamps at each new place, so the trail runs from
    // one pixel past the start to the cursor centre, without gaps.
    struct Case {
        const char* keys;
        int dx, dy;
    } cases[] = {
        {"RIGHT", 1, 0},       {"LEFT", -1, 0},     {"UP", 0, -1},       {"DOWN", 0, 1},
        {"RIGHT DOWN", 1, 1},  {"RIGHT UP", 1, -1}, {"LEFT DOWN", -1, 1}, {"LEFT UP", -1, -1},
        // Opposite arrows, three arrows, or an arrow with another key of its
        // row: no movement; SHIFT stamps where the cursor stands.
        {"UP DOWN", 0, 0},     {"LEFT RIGHT", 0, 0}, {"LEFT UP RIGHT", 0, 0}, {"RIGHT r9c7", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EditorRun run(std::string("hold 6 SHIFT ") + c.keys + "\nwait 500ms\nscreen s.txt\n");
        EXPECT_RAN(run);
        Screen s = run.screen("s");
        const int cx = 60 + 6 * c.dx, cy = 30 + 6 * c.dy;
        Pixels trail;
        if (c.dx == 0 && c.dy == 0)
            trail.insert({60, 30});
        else
            for (int k = 1; k <= 6; ++k) trail.insert({60 + k * c.dx, 30 + k * c.dy});
        // What shows: the trail in black, with the cursor's marks inverted
        // over it (a mark on the trail shows white, elsewhere black).
        Pixels expect = trail;
        for (auto m : cursor_at(cx, cy))
            if (!expect.erase(m)) expect.insert(m);
        EXPECT_EQ(marked(s), expect);
        for (auto [x, y] : expect) EXPECT_EQ(s[y][x], '#') << x << "," << y;
        EXPECT_EQ(edtest::bar_text(s), "PEN COL INV CLEAHELP >> ");
    }
}

TEST(Spine, ShiftAloneStampsOnceUnderTheCursor) {
    // The marks come off before the stamp and go back after it: they never
    // enter the picture. Moving away afterwards leaves just the pixel.
    EditorRun run("hold 3 SHIFT\nwait 300ms\nscreen a.txt\nhold 10 DOWN\nwait 300ms\nscreen b.txt\n");
    EXPECT_RAN(run);
    Pixels at_start = cursor_at(60, 30);
    at_start.insert({60, 30});
    EXPECT_EQ(marked(run.screen("a")), at_start);
    Pixels moved = cursor_at(60, 40);
    moved.insert({60, 30});
    EXPECT_EQ(marked(run.screen("b")), moved);
    EXPECT_EQ(run.screen("b")[30][60], '#');
}

TEST(Spine, KeysWithoutMeaningDoNothing) {
    // ESC, EXE and the number keys are neither arrows nor commands.
    EditorRun run("hold 5 ESC\nhold 5 EXE 0 POINT MINUS X10X\nwait 300ms\nscreen s.txt\n");
    EXPECT_RAN(run);
    Screen s = run.screen("s");
    EXPECT_EQ(marked(s), cursor_at(60, 30));
    EXPECT_EQ(edtest::bar_text(s), "PEN COL INV CLEAHELP >> ");
}

TEST(Spine, EdgesStopTheCursorAndDropWhatFallsOff) {
    // Into the top-left corner and past it with SHIFT held, then down-right
    // into the bottom-right corner and past it, painting through the bar.
    EditorRun run(
        "hold 80 SHIFT LEFT UP\nwait 300ms\nscreen tl.txt\n"
        "hold 160 SHIFT RIGHT DOWN\nwait 300ms\nscreen br.txt\nmemory edge.img\n");
    EXPECT_RAN(run);
    // The same keys without arrows, for the memory outside the planes.
    EditorRun still(
        "hold 80 SHIFT\nwait 300ms\nscreen tl.txt\n"
        "hold 160 SHIFT\nwait 300ms\nscreen br.txt\nmemory edge.img\n");
    EXPECT_RAN(still);

    Screen tl = run.screen("tl");
    // At (0, 0) only the marks (2, 0) and (0, 2) are on the screen; (0, 0)
    // itself is painted.
    EXPECT_EQ(tl[0][0], '#');
    EXPECT_EQ(tl[0][2], '.');  // painted, and inverted by the mark
    EXPECT_EQ(tl[2][0], '#');  // white, inverted by the mark
    EXPECT_EQ(tl[1][1], '.');  // the diagonal ran out at y = 0 first...
    EXPECT_EQ(tl[0][10], '#');  // ...then the cursor went on along the top row
    EXPECT_EQ(tl[0][30], '#');
    EXPECT_EQ(tl[1][31], '#');

    Screen br = run.screen("br");
    EXPECT_EQ(br[63][127], '#');
    EXPECT_EQ(br[61][127], '.');  // the bar's black edge, inverted by a mark
    EXPECT_EQ(br[63][125], '.');
    // The pen paints in the bar like anywhere else: the diagonal crossed slot
    // borders and grey slot pixels.
    EXPECT_EQ(br[60][60], '#');
    EXPECT_EQ(br[59][59], '#');

    // Nothing outside the two planes differs from the run that never moved.
    auto a = run.memory("edge.img");
    auto b = still.memory("edge.img");
    ASSERT_EQ(a.size(), 0x100000u);
    ASSERT_EQ(b.size(), 0x100000u);
    size_t differing = 0;
    for (uint32_t i = 0; i < a.size(); ++i) {
        bool plane = (i >= 0x1A200 && i < 0x1A600) || (i >= 0x1AA00 && i < 0x1AE00);
        if (!plane && a[i] != b[i]) ++differing;
    }
    EXPECT_EQ(differing, 0u);
}

TEST(Spine, SameScriptSameBytes) {
    const char* script =
        "hold 12 SHIFT RIGHT DOWN\ntap F1\ntap F4\nhold 7 SHIFT LEFT\n"
        "tap F6\ntap F3\nhold 9 UP\nwait 1s\nscreen s.txt\nmemory m.img\n";
    EditorRun one(script), two(script);
    EXPECT_RAN(one);
    EXPECT_RAN(two);
    EXPECT_EQ(testsupport::read_file(one.dir + "/s.txt"), testsupport::read_file(two.dir + "/s.txt"));
    EXPECT_TRUE(one.memory("m.img") == two.memory("m.img"));
    // The script did change the picture, so the equality says something.
    EXPECT_GT(marked(one.screen("s")).size(), 20u);
}

}  // namespace
