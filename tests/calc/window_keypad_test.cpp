// The window's on-screen keypad and its sizes, with real X events (xdotool)
// on a virtual X server: the mouse on the keys (positions from the keypad's
// layout table), a resized window, full screen, the start scale on a small
// screen, and the keypad shown and hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "calc/front/keypad.h"
#include "calc/keyboard.h"
#include "tests/game/flow_screen.h"
#include "tests/support/run.h"
#include "tests/support/xwin.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool have_x() { return xwin::on_path("Xvfb") && xwin::on_path("xdotool") && xwin::on_path("import"); }

// A program in a window on a virtual X server of its own.
struct KeypadRun {
    xwin::VirtualX x;
    xwin::ProgramWindow w;
    fs::path dir;

    std::string start(const std::string& bin, const std::string& script, const std::vector<std::string>& args,
                      const std::string& screen = "800x600x24") {
        dir = testsupport::temp_dir();
        std::string e = x.start(dir, screen);
        if (!e.empty()) return e;
        testsupport::write_file((dir / "keys.txt").string(), script);
        std::vector<std::string> all = {"--script", (dir / "keys.txt").string()};
        all.insert(all.end(), args.begin(), args.end());
        fs::path here = fs::current_path();
        fs::current_path(dir);  // the script's screens land in the run's folder
        e = w.start(x, dir, bin, all, fs::path(bin).filename().string());
        fs::current_path(here);
        return e;
    }
    // Waits until the script has written `name`.
    bool await(const std::string& name) {
        auto end = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(dir / name) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        return fs::exists(dir / name);
    }
    std::string xdo(const std::vector<std::string>& args) { return xwin::xdotool(x.display, dir, args); }
    xwin::Geometry geometry() {
        xwin::Geometry g;
        xwin::window_geometry(x.display, dir, w.id, g);
        return g;
    }
    // The device position (in the window) of the centre of a keypad key, from
    // the layout for the window's size now.
    std::vector<std::string> centre_of(calc::KeyPos k) {
        xwin::Geometry g = geometry();
        calc::Frame f = calc::fit_frame(g.w, g.h, true);
        for (const calc::PadKey& p : calc::keypad_keys())
            if (p.key.row == k.row && p.key.col == k.col) {
                calc::Rect d = f.device(p.box);
                return {std::to_string(d.x + d.w / 2), std::to_string(d.y + d.h / 2)};
            }
        return {"0", "0"};
    }
    std::vector<std::string> move_to(calc::KeyPos k) {
        std::vector<std::string> c = centre_of(k);
        return {"mousemove", "--window", w.id, c[0], c[1]};
    }
    int finish() { return w.wait(60s); }
    flowtest::Screen screen(const std::string& name) {
        return flowtest::split_screen(testsupport::read_file((dir / name).string()));
    }
};

#define START(run, ...)                                                   \
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or import is not installed"; \
    ASSERT_EQ((run).start(__VA_ARGS__), "") << (run).w.err()

// The editor's cursor: a mark two pixels left, right, above and below its
// centre. Returns the centre's x on row 30 (where the editor starts it, and
// where these tests leave it), from the marks above and below, or -1.
int cursor_x(const flowtest::Screen& s) {
    for (int x = 0; x < 128; x++)
        if (s[28][x] != '.' && s[32][x] != '.') return x;
    return -1;
}

const char* kEditorScript = "sync\nscreen ready.txt\nwait 2500ms\nscreen end.txt\n";

TEST(WindowKeypad, AClickOnF6TurnsTheEditorsMenuPage) {
    KeypadRun r;
    START(r, VELLUMIX_BIN, kEditorScript, {"--memory", "window.img"});
    ASSERT_TRUE(r.await("ready.txt"));
    std::vector<std::string> click = r.move_to(calc::KEY_POS_F6);
    click.insert(click.end(), {"click", "1"});
    ASSERT_EQ(r.xdo(click), "");
    ASSERT_EQ(r.finish(), 0) << r.w.err();
    // The same with F6 tapped by a script.
    testsupport::Result h =
        testsupport::run_script(VELLUMIX_BIN, "sync\ntap F6\nsync\nscreen end.txt\n", {"--memory", "h.img"});
    ASSERT_EQ(h.status, 0) << h.err;
    flowtest::Screen want = flowtest::split_screen(testsupport::read_file(testsupport::last_dir() + "/end.txt"));
    flowtest::Screen start = r.screen("ready.txt"), end = r.screen("end.txt");
    ASSERT_NE(want[58], start[58]) << "F6 should change the menu bar";
    EXPECT_EQ(end, want) << flowtest::diff(end, want);
}

TEST(WindowKeypad, TheLeftButtonHeldOnAnArrowMovesTheCursorWhileItIsHeld) {
    KeypadRun r;
    START(r, VELLUMIX_BIN, kEditorScript, {"--memory", "window.img"});
    ASSERT_TRUE(r.await("ready.txt"));
    std::vector<std::string> hold = r.move_to(calc::KEY_POS_RIGHT);
    hold.insert(hold.end(), {"mousedown", "1", "sleep", "0.6", "mouseup", "1"});
    ASSERT_EQ(r.xdo(hold), "");
    ASSERT_EQ(r.finish(), 0) << r.w.err();
    // About 0.6 s of main-loop passes of 30 ms each: some 20 pixels (fewer
    // on a busy host, where virtual time may fall behind), and no more after
    // the release.
    EXPECT_EQ(cursor_x(r.screen("ready.txt")), 60);
    int x = cursor_x(r.screen("end.txt"));
    EXPECT_GE(x, 60 + 4);
    EXPECT_LE(x, 60 + 30);
}

TEST(WindowKeypad, ARightClickLatchesShiftSoThatTheMouseAlonePaints) {
    KeypadRun r;
    START(r, VELLUMIX_BIN, kEditorScript, {"--memory", "window.img"});
    ASSERT_TRUE(r.await("ready.txt"));
    std::vector<std::string> latch = r.move_to(calc::KEY_POS_SHIFT);
    latch.insert(latch.end(), {"click", "3"});
    ASSERT_EQ(r.xdo(latch), "");
    std::vector<std::string> hold = r.move_to(calc::KEY_POS_RIGHT);
    hold.insert(hold.end(), {"mousedown", "1", "sleep", "0.5", "mouseup", "1"});
    ASSERT_EQ(r.xdo(hold), "");
    ASSERT_EQ(r.finish(), 0) << r.w.err();
    flowtest::Screen end = r.screen("end.txt");
    int x = cursor_x(end);
    ASSERT_GE(x, 60 + 4);
    // A black trail on row 30 from the start to the cursor (whose left mark
    // inverts it at x - 2).
    for (int px = 61; px < x - 2; px++) EXPECT_EQ(end[30][px], '#') << "x " << px;
    EXPECT_EQ(end[29][x - 4], '.');
}

TEST(WindowKeypad, DraggingOffAKeyLetsGoOfIt) {
    KeypadRun r;
    START(r, VELLUMIX_BIN, kEditorScript, {"--memory", "window.img"});
    ASSERT_TRUE(r.await("ready.txt"));
    std::vector<std::string> drag = r.move_to(calc::KEY_POS_RIGHT);
    // Off the key to the bezel left of the LCD, the button still down.
    drag.insert(drag.end(), {"mousedown", "1", "sleep", "0.3", "mousemove", "--window", r.w.id, "2", "2"});
    ASSERT_EQ(r.xdo(drag), "");
    ASSERT_EQ(r.finish(), 0) << r.w.err();
    ASSERT_EQ(r.xdo({"mouseup", "1"}), "");
    // 0.3 s held: about ten pixels; held to the end of the script's 2.5 s
    // it would have gone to the edge.
    int x = cursor_x(r.screen("end.txt"));
    EXPECT_GE(x, 60 + 4);
    EXPECT_LE(x, 60 + 24);
}

// ---- Sizes ----

bool same_rgb(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The window's picture shows the LCD at the frame's scale and place for the
// window's size: bezel just outside the LCD, the editor's blank paper just
// inside, and the cursor's left mark at LCD pixel (58, 30) one LCD pixel wide.
std::string check_lcd(KeypadRun& r, int w, int h, bool keypad) {
    xwin::Picture pic;
    std::string e = xwin::grab_window(r.x.display, r.dir, r.w.id, pic);
    if (!e.empty()) return e;
    if (pic.w != w || pic.h != h)
        return "the window is " + std::to_string(pic.w) + " x " + std::to_string(pic.h) + ", not " + std::to_string(w) +
               " x " + std::to_string(h);
    calc::Frame f = calc::fit_frame(w, h, keypad);
    const calc::Rect& l = f.lcd;
    int s = f.scale;
    const uint8_t* bezel = pic.at(0, 0);
    const uint8_t* paper = pic.at(l.x, l.y);
    std::string wrong;
    auto expect = [&](int px, int py, const uint8_t* want, const char* what) {
        if (!same_rgb(pic.at(px, py), want))
            wrong += std::string(what) + " at (" + std::to_string(px) + ", " + std::to_string(py) + "); ";
    };
    if (same_rgb(bezel, paper)) wrong += "the LCD's corner has the bezel's colour; ";
    expect(l.x - 1, l.y + s, bezel, "bezel left of the LCD");
    expect(l.x + l.w, l.y + s, bezel, "bezel right of the LCD");
    expect(l.x + s, l.y - 1, bezel, "bezel above the LCD");
    expect(l.x + l.w - 1, l.y + s, paper, "paper in the LCD's right column");
    expect(l.x + 58 * s - 1, l.y + 30 * s, paper, "paper left of the cursor's mark");
    expect(l.x + 59 * s, l.y + 30 * s, paper, "paper right of the cursor's mark");
    if (same_rgb(pic.at(l.x + 58 * s, l.y + 30 * s), paper)) wrong += "no cursor mark at LCD (58, 30); ";
    if (!same_rgb(pic.at(l.x + 58 * s + s - 1, l.y + 30 * s + s - 1), pic.at(l.x + 58 * s, l.y + 30 * s)))
        wrong += "the cursor's mark is not one LCD pixel of " + std::to_string(s) + " device pixels; ";
    return wrong;
}

TEST(WindowKeypad, AResizedWindowDrawsTheLcdAtTheLargestScaleThatFitsCentred) {
    KeypadRun r;
    START(r, VELLUMIX_BIN, "sync\nwait 4s\n", {"--memory", "window.img", "--scale", "2"});
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(check_lcd(r, 288, 316, true), "");
    struct Size {
        int w, h;
    };
    // At the screen's corner, so that the whole window shows on the screen.
    ASSERT_EQ(r.xdo({"windowmove", "--sync", r.w.id, "0", "0"}), "");
    for (Size s : {Size{700, 520}, Size{400, 590}, Size{333, 333}}) {
        ASSERT_EQ(r.xdo({"windowsize", "--sync", r.w.id, std::to_string(s.w), std::to_string(s.h)}), "");
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(check_lcd(r, s.w, s.h, true), "") << s.w << " x " << s.h;
    }
    EXPECT_EQ(r.finish(), 0) << r.w.err();
}

TEST(WindowKeypad, F11AndAltEnterSwitchFullScreenOnAndOff) {
    KeypadRun r;
    START(r, VELLUMIX_BIN, "sync\nwait 5s\n", {"--memory", "window.img", "--scale", "2"});
    std::this_thread::sleep_for(300ms);
    auto size_is = [&](int w, int h) {
        for (int i = 0; i < 100; i++) {
            xwin::Geometry g = r.geometry();
            if (g.w == w && g.h == h) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    ASSERT_TRUE(size_is(288, 316));
    ASSERT_EQ(r.xdo({"key", "F11"}), "");
    EXPECT_TRUE(size_is(r.x.width, r.x.height)) << "F11 did not fill the screen";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(check_lcd(r, r.x.width, r.x.height, true), "");
    ASSERT_EQ(r.xdo({"key", "F11"}), "");
    EXPECT_TRUE(size_is(288, 316)) << "F11 again did not give the window back";
    ASSERT_EQ(r.xdo({"key", "alt+Return"}), "");
    EXPECT_TRUE(size_is(r.x.width, r.x.height)) << "Alt+Enter did not fill the screen";
    EXPECT_EQ(r.finish(), 0) << r.w.err();
}

TEST(WindowKeypad, TheStartScaleIsLoweredToFitASmallScreen) {
    struct Case {
        std::vector<std::string> args;
        int w, h;
        bool said;
    };
    // 640 x 480: with the keypad (144 x 158 units a scale) scale 3 fits,
    // without it (144 x 80) scale 4.
    const Case cases[] = {
        {{}, 3 * calc::FRAME_W, 3 * calc::FRAME_H, false},
        {{"--scale", "16"}, 3 * calc::FRAME_W, 3 * calc::FRAME_H, true},
        {{"--scale", "2"}, 2 * calc::FRAME_W, 2 * calc::FRAME_H, false},
        {{"--no-keypad"}, 4 * calc::FRAME_W, 4 * calc::LCD_AREA_H, false},
    };
    for (const Case& c : cases) {
        KeypadRun r;
        std::vector<std::string> args = {"--memory", "window.img"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        START(r, VELLUMIX_BIN, "sync\nwait 500ms\n", args, "640x480x24");
        xwin::Geometry g = r.geometry();
        EXPECT_EQ(g.w, c.w) << c.args.size();
        EXPECT_EQ(g.h, c.h) << c.args.size();
        ASSERT_EQ(r.finish(), 0) << r.w.err();
        std::string err = r.w.err();
        if (c.said)
            EXPECT_NE(err.find("--scale 16 does not fit the screen"), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.said ? 1 : 0) << err;
    }
}

TEST(WindowKeypad, F9HidesAndShowsTheKeypadAndTheWindowFollows) {
    KeypadRun r;
    START(r, VELLUMIX_BIN, "sync\nwait 5s\n", {"--memory", "window.img", "--scale", "2"});
    auto size_is = [&](int w, int h) {
        for (int i = 0; i < 100; i++) {
            xwin::Geometry g = r.geometry();
            if (g.w == w && g.h == h) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    EXPECT_TRUE(size_is(2 * calc::FRAME_W, 2 * calc::FRAME_H));
    ASSERT_EQ(r.xdo({"key", "F9"}), "");
    EXPECT_TRUE(size_is(2 * calc::FRAME_W, 2 * calc::LCD_AREA_H)) << "F9 did not hide the keypad";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(check_lcd(r, 2 * calc::FRAME_W, 2 * calc::LCD_AREA_H, false), "");
    ASSERT_EQ(r.xdo({"key", "F9"}), "");
    EXPECT_TRUE(size_is(2 * calc::FRAME_W, 2 * calc::FRAME_H)) << "F9 again did not show it";
    EXPECT_EQ(r.finish(), 0) << r.w.err();
}

}  // namespace
