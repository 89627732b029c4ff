// Taps in the window, with real X key events: a tap that the screen on show
// never reads is gone 50 ms after it was let go, so it cannot act on a later
// screen; a short tap that the program does read still counts once.
//
// Each run is a program in the window with a key script that brings it to the
// screen under test and writes ready.txt there; the test then sends its taps
// through the X server, and the script writes end.txt a while later.
#include <gtest/gtest.h>

#include <thread>

#include "tests/game/flow_screen.h"
#include "tests/support/run.h"
#include "tests/support/xwin.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TapRun {
    xwin::VirtualX x;
    fs::path dir;
    std::string error;

    TapRun() {
        if (!xwin::on_path("Xvfb") || !xwin::on_path("xdotool")) return;
        dir = testsupport::temp_dir();
        error = x.start(dir);
    }

    // Runs bin in the window with script (its `screen` files relative to the
    // run's folder); once ready.txt is there, sends `taps` (xdotool
    // command lines, one after the other). Returns "" or what went wrong.
    std::string run(const std::string& bin, const std::string& script, const std::vector<std::string>& args,
                    const std::vector<std::vector<std::string>>& taps) {
        testsupport::write_file((dir / "keys.txt").string(), script);
        std::vector<std::string> all = {"--script", (dir / "keys.txt").string(), "--scale", "2"};
        all.insert(all.end(), args.begin(), args.end());
        xwin::ProgramWindow w;
        // The scripts write their screens into the current folder.
        fs::path here = fs::current_path();
        fs::current_path(dir);
        std::string e = w.start(x, dir, bin, all, fs::path(bin).filename().string());
        fs::current_path(here);
        if (!e.empty()) return e;
        auto end = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(dir / "ready.txt") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        if (!fs::exists(dir / "ready.txt")) return "the script did not reach its screen: " + w.err();
        for (const auto& t : taps)
            if (!(e = xwin::xdotool(x.display, dir, t)).empty()) return e;
        int st = w.wait(60s);
        if (st != 0) return "the program ended with status " + std::to_string(st) + ": " + w.err();
        return "";
    }

    flowtest::Screen screen(const std::string& name) {
        return flowtest::split_screen(testsupport::read_file((dir / name).string()));
    }
};

#define NEED_X(run)                                                         \
    if ((run).dir.empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed"; \
    ASSERT_EQ((run).error, "")

// From power-on to a one-player game with nobody steering.
const char* kStartSolo =
    "sync\n"  // the title menu
    "down F1\nwait 100ms\nup F1\n"
    "sync\n";  // the one-player key-help screen

TEST(WindowTaps, AnF1TappedOnTheEndScreenDoesNotStartTheNextGame) {
    TapRun r;
    NEED_X(r);
    std::string script = std::string(kStartSolo) +
                         "down DOWN\nwait 100ms\nup DOWN\n"
                         "wait 3s\n"  // the ball is lost: YOU LOSE.
                         "screen ready.txt\n"
                         "wait 4s\n"  // F1, then Esc: the title menu
                         "screen end.txt\n";
    ASSERT_EQ(r.run(TUMBLORB2_BIN, script, {"--clock", "1000"}, {{"key", "F1", "sleep", "0.3", "key", "Escape"}}), "");
    flowtest::Screen ready = r.screen("ready.txt"), lose = flowtest::end_score_screen(0);
    ASSERT_EQ(ready.size(), 64u);
    for (int y = 0; y < 5; y++) ASSERT_EQ(ready[y], lose[y]) << "not on the end screen:\n" << flowtest::diff(ready, lose);
    flowtest::Screen end = r.screen("end.txt"), title = flowtest::title_screen();
    EXPECT_EQ(end, title) << flowtest::diff(end, title);
}

TEST(WindowTaps, AnXTappedOnTheOnePlayerHelpDoesNotSkipTheTwoPlayerHelpLater) {
    TapRun r;
    NEED_X(r);
    std::string script = std::string(kStartSolo) +
                         "screen ready.txt\n"
                         "wait 1s\n"  // X is tapped here
                         "down DOWN\nwait 100ms\nup DOWN\n"
                         "wait 3s\n"  // lost
                         "down ESC\nwait 100ms\nup ESC\n"
                         "wait 1500ms\nsync\n"  // the title menu again, once it has faded in
                         "down F2\nwait 100ms\nup F2\n"
                         "wait 2s\n"
                         "screen end.txt\n";
    ASSERT_EQ(r.run(TUMBLORB2_BIN, script, {"--clock", "1000"}, {{"key", "x"}}), "");
    flowtest::Screen ready = r.screen("ready.txt"), help = flowtest::help_solo_screen();
    ASSERT_EQ(ready, help) << flowtest::diff(ready, help);
    flowtest::Screen end = r.screen("end.txt"), pair = flowtest::help_pair_screen();
    EXPECT_EQ(end, pair) << "the two-player key-help screen was skipped:\n" << flowtest::diff(end, pair);
}

// The editor's browser, NEW, a name typed in the window and ended with a
// 20 ms tap of Enter: the message that follows stays until EXE comes again.
TEST(WindowTaps, TheEnterThatEndsANameDoesNotDismissTheMessageAfterIt) {
    TapRun r;
    NEED_X(r);
    const std::string to_entry =
        "sync\ntap F6\nsync\ntap F3\nsync\n"  // menu page 3, SAVE: the browser
        "tap F2\nsync\n";                     // NEW: the name entry
    std::string script = to_entry + "screen ready.txt\nwait 3s\nscreen end.txt\n";
    ASSERT_EQ(r.run(VELLUMIX_BIN, script, {"--memory", (r.dir / "window.img").string()},
                    {{"type", "--delay", "30", "ab"}, {"keydown", "Return", "sleep", "0.02", "keyup", "Return"}}),
              "");
    // The same with the name and its end typed by a script, whose Enter
    // never reaches the matrix.
    testsupport::Result h = testsupport::run_script(
        VELLUMIX_BIN, to_entry + "type AB\ncode 28\nwait 3s\nscreen end.txt\n", {"--memory", "headless.img"});
    ASSERT_EQ(h.status, 0) << h.err;
    flowtest::Screen want = flowtest::split_screen(testsupport::read_file(testsupport::last_dir() + "/end.txt"));
    flowtest::Screen end = r.screen("end.txt");
    EXPECT_EQ(end, want) << "the message is gone:\n" << flowtest::diff(end, want);
}

// How far the picture area moved to the right between two screens: the
// smallest shift that turns `from` into `to` (rows 0 to 56), or -1 when none
// up to 8 does.
int shift_right(const flowtest::Screen& from, const flowtest::Screen& to) {
    for (int k = 0; k <= 8; k++) {
        bool same = true;
        for (int y = 0; y < 57 && same; y++)
            for (int x = 0; x < 128 && same; x++) same = to[y][x] == (x - k >= 0 ? from[y][x - k] : '.');
        if (same) return k;
    }
    return -1;
}

TEST(WindowTaps, ATenMillisecondArrowTapMovesTheCursorOnePixel) {
    TapRun r;
    NEED_X(r);
    // The tap is sent once the window has run a second in step with real
    // time. A tap that is lost (no move) is a fault at once; a move of more
    // than one pixel means the host kept the window from running while the
    // key was down (a loaded machine stretches the tap), and the run is tried
    // again, up to three times.
    std::string script = "sync\nwait 1s\nscreen ready.txt\nwait 2s\nscreen end.txt\n";
    int moved = -1;
    for (int attempt = 0; attempt < 3 && moved != 1; attempt++) {
        fs::remove(r.dir / "ready.txt");
        fs::remove(r.dir / "end.txt");
        fs::remove(r.dir / "window.img");
        ASSERT_EQ(r.run(VELLUMIX_BIN, script, {"--memory", (r.dir / "window.img").string()},
                        {{"keydown", "Right", "sleep", "0.01", "keyup", "Right"}}),
                  "");
        flowtest::Screen start = r.screen("ready.txt"), end = r.screen("end.txt");
        ASSERT_EQ(start.size(), 64u);
        ASSERT_EQ(end.size(), 64u);
        for (int y = 57; y < 64; y++) ASSERT_EQ(end[y], start[y]) << "the menu bar changed";
        moved = shift_right(start, end);
        // The cursor's centre starts at (60, 30); one step right puts it at 61.
        ASSERT_NE(moved, 0) << "the tap was lost";
        ASSERT_NE(moved, -1) << "the picture area changed otherwise than by a move to the right";
    }
    EXPECT_EQ(moved, 1) << "the tap moved the cursor " << moved << " pixels in each of three runs";
}

}  // namespace
