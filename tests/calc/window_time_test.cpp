// Pause and fast-forward in the window, with real X events: a paused
// calculator's virtual time stands still (its key script waits too), and F8
// held runs it faster than real time. The title says which.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "calc/front/keypad.h"
#include "calc/keyboard.h"
#include "tests/support/run.h"
#include "tests/support/xwin.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool have_x() {
    return xwin::on_path("Xvfb") && xwin::on_path("xdotool") && xwin::on_path("xprop") && xwin::on_path("import");
}

struct TimedRun {
    xwin::VirtualX x;
    xwin::ProgramWindow w;
    fs::path dir;
    Clock::time_point shown;  // when the window was there

    // The script's files are relative to the run's folder (DIR/ in it).
    std::string start(std::string script) {
        dir = testsupport::temp_dir();
        for (size_t at; (at = script.find("DIR/")) != std::string::npos;) script.replace(at, 4, dir.string() + "/");
        std::string e = x.start(dir);
        if (!e.empty()) return e;
        testsupport::write_file((dir / "keys.txt").string(), script);
        e = w.start(x, dir, TUMBLORB2_BIN, {"--script", (dir / "keys.txt").string(), "--scale", "2"}, "tumblorb2");
        shown = Clock::now();
        return e;
    }
    std::string xdo(const std::vector<std::string>& args) { return xwin::xdotool(x.display, dir, args); }
    std::string title() { return xwin::window_title(x.display, dir, w.id); }
    // Waits (a while) for the title to hold `part`, or not to.
    bool title_has(const std::string& part, bool want = true) {
        for (int i = 0; i < 50; i++) {
            if ((title().find(part) != std::string::npos) == want) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

#define START(run, script)                                                 \
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed"; \
    ASSERT_EQ((run).start(script), "") << (run).w.err()

TEST(WindowTime, APausedCalculatorsScriptWaitsForTheEndOfThePause) {
    TimedRun r;
    START(r, "wait 2s\n");
    ASSERT_EQ(r.xdo({"key", "Pause"}), "");
    Clock::time_point paused = Clock::now();
    EXPECT_TRUE(r.title_has("PAUSED")) << r.title();
    std::this_thread::sleep_for(2500ms);
    // Ctrl+P ends it as well.
    ASSERT_EQ(r.xdo({"key", "ctrl+p"}), "");
    Clock::time_point resumed = Clock::now();
    EXPECT_TRUE(r.title_has("PAUSED", false)) << r.title();
    ASSERT_EQ(r.w.wait(30s), 0) << r.w.err();
    double took = seconds(Clock::now() - r.shown), pause = seconds(resumed - paused);
    // The script's 2 s of virtual time, and the pause on top (less the
    // moments before the pause key reached the window).
    EXPECT_GE(took, 2.0 + pause - 0.4) << "pause " << pause;
    EXPECT_LE(took, 2.0 + pause + 2.0) << "pause " << pause;
}

// Which keys the keypad draws pressed: a key's face, just inside its edge,
// differs from the face of a key that nothing holds (POINT here).
std::string pressed_keys(TimedRun& r) {
    xwin::Picture pic;
    std::string e = xwin::grab_window(r.x.display, r.dir, r.w.id, pic);
    if (!e.empty()) return e;
    calc::Frame f = calc::fit_frame(pic.w, pic.h, true);
    auto face = [&](calc::KeyPos k) {
        for (const calc::PadKey& p : calc::keypad_keys())
            if (p.key.row == k.row && p.key.col == k.col) {
                calc::Rect d = f.device(p.box);
                return pic.at(d.x + f.scale + 1, d.y + f.scale + 1);
            }
        return pic.at(0, 0);
    };
    const uint8_t* idle = face(calc::KEY_POS_POINT);
    std::string held;
    const std::pair<const char*, calc::KeyPos> keys[] = {
        {"SHIFT", calc::KEY_POS_SHIFT}, {"X10X", calc::KEY_POS_X10X}, {"EXE", calc::KEY_POS_EXE},
        {"ESC", calc::KEY_POS_ESC}};
    for (auto [name, k] : keys)
        if (std::memcmp(face(k), idle, 3) != 0) held += std::string(held.empty() ? "" : " ") + name;
    return held;
}

TEST(WindowTime, WhileItIsPausedTheKeysStayAsTheyWereAndEveryHolderShowsOnTheKeypad) {
    TimedRun r;
    // The script holds EXE; the title menu reads only row 10.
    START(r, "down EXE\nsync\nscreen DIR/title.txt\nwait 6s\n");
    auto end = Clock::now() + 30s;
    while (!fs::exists(r.dir / "title.txt") && Clock::now() < end) std::this_thread::sleep_for(10ms);
    // The mouse holds ESC, the keyboard SHIFT.
    xwin::Geometry g;
    ASSERT_EQ(xwin::window_geometry(r.x.display, r.dir, r.w.id, g), "");
    calc::Frame f = calc::fit_frame(g.w, g.h, true);
    calc::Rect esc{};
    for (const calc::PadKey& p : calc::keypad_keys())
        if (p.key.row == calc::KEY_POS_ESC.row && p.key.col == calc::KEY_POS_ESC.col) esc = f.device(p.box);
    ASSERT_EQ(r.xdo({"mousemove", "--window", r.w.id, std::to_string(esc.x + esc.w / 2), std::to_string(esc.y + esc.h / 2),
                     "mousedown", "1", "keydown", "Shift_L", "sleep", "0.2"}),
              "");
    EXPECT_EQ(pressed_keys(r), "SHIFT EXE ESC");
    // Paused: SHIFT let go and X pressed change nothing on the matrix.
    ASSERT_EQ(r.xdo({"key", "Pause", "sleep", "0.1", "keyup", "Shift_L", "keydown", "x", "sleep", "0.2"}), "");
    ASSERT_TRUE(r.title_has("PAUSED"));
    EXPECT_EQ(pressed_keys(r), "SHIFT EXE ESC");
    // Going on: X is down; SHIFT, whose row nothing read, goes 50 ms later.
    ASSERT_EQ(r.xdo({"key", "Pause", "sleep", "0.3"}), "");
    EXPECT_EQ(pressed_keys(r), "X10X EXE ESC");
    ASSERT_EQ(r.xdo({"keyup", "x", "mouseup", "1", "sleep", "0.3"}), "");
    EXPECT_EQ(pressed_keys(r), "EXE");
    ASSERT_EQ(r.w.wait(30s), 0) << r.w.err();
}

TEST(WindowTime, F8HeldRunsVirtualTimeFasterThanRealTime) {
    TimedRun r;
    START(r, "wait 4s\n");
    ASSERT_EQ(r.xdo({"keydown", "F8"}), "");
    EXPECT_TRUE(r.title_has("fast-forward")) << r.title();
    ASSERT_EQ(r.w.wait(30s), 0) << r.w.err();
    ASSERT_EQ(r.xdo({"keyup", "F8"}), "");
    // At four times real time 4 s take 1 s; well under the 4 s it would take.
    EXPECT_LT(seconds(Clock::now() - r.shown), 2.5);
}

}  // namespace
