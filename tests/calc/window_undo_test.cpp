// Undo in the window, by real X key events: Ctrl+Z takes back the last key
// presses (here CLEA and its YES), the title says how far back the run
// stands, and Ctrl+Y and Ctrl+Shift+Z come forward again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>
#include <csignal>

#include "calc/front/keypad.h"
#include "tests/support/run.h"
#include "tests/support/xwin.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool have_x() { return xwin::on_path("Xvfb") && xwin::on_path("xdotool") && xwin::on_path("xprop"); }

// A program in a window on a virtual X server of its own, driven by the key
// script DIR/keys.txt; `d` is the test's folder with a slash, for scripts.
struct UndoRun {
    fs::path dir = testsupport::temp_dir();
    std::string d = dir.string() + "/";
    xwin::VirtualX x;
    xwin::ProgramWindow w;
    std::string seen;  // the title last read

    // Starts the X server, then bin in a window titled `title` with
    // `--script DIR/keys.txt` (holding `script`; none when it is empty) and
    // args. "" or what went wrong.
    std::string start(const std::string& bin, const std::string& script, const std::vector<std::string>& args,
                      const std::string& title) {
        if (std::string e = x.start(dir); !e.empty()) return e;
        std::vector<std::string> all;
        if (!script.empty()) {
            testsupport::write_file(d + "keys.txt", script);
            all = {"--script", d + "keys.txt"};
        }
        all.insert(all.end(), args.begin(), args.end());
        if (std::string e = w.start(x, dir, bin, all, title); !e.empty()) return e + "\n" + w.err();
        return "";
    }
    // xdotool on the window's display: "" or what went wrong.
    std::string xdo(const std::vector<std::string>& args) { return xwin::xdotool(x.display, dir, args); }
    // Waits until the title holds `part` (or, want false, no longer does).
    bool title(const std::string& part, bool want = true) { return w.title_shows(part, seen, want); }
};

// Runs `script` headless with args, ending with "screen r.txt", and compares
// that screen with the screen file `expected` the window's run wrote.
testing::AssertionResult headless_ends_on(const std::string& bin, const std::string& script,
                                          const std::vector<std::string>& args, const std::string& expected) {
    testsupport::Result r = testsupport::run_script(bin, script + "screen r.txt\n", args);
    if (r.status != 0) return testing::AssertionFailure() << "the headless run ends with " << r.status << ": " << r.err;
    if (testsupport::read_file(testsupport::last_dir() + "/r.txt") != testsupport::read_file(expected))
        return testing::AssertionFailure() << "the headless run ends on another screen than " << expected;
    return testing::AssertionSuccess();
}

TEST(WindowUndo, CtrlZTwiceAfterClearAndYesGivesThePaintedPictureBack) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    UndoRun run;
    const std::string& d = run.d;
    // The script paints and clears; while its long waits run, the test's keys
    // take the clearing back. A wait that an undo cuts short begins again.
    ASSERT_EQ(run.start(VELLUMIX_BIN,
                        "wait 300ms\nhold 12 SHIFT RIGHT DOWN\nwait 300ms\nscreen " + d + "painted.txt\n"
                        "tap F4\nwait 200ms\ntap F1\nwait 300ms\nscreen " + d + "cleared.txt\n"
                        "wait 3s\nscreen " + d + "undone.txt\nwait 3s\n",
                        {"--memory", d + "w.img"}, "vellumix"),
              "");
    ASSERT_TRUE(xwin::await_file(run.dir / "cleared.txt"));
    ASSERT_NE(testsupport::read_file(d + "cleared.txt"), testsupport::read_file(d + "painted.txt"));
    ASSERT_EQ(run.xdo({"key", "ctrl+z"}), "");
    EXPECT_TRUE(run.title("\u2014 undo 1")) << run.seen;
    ASSERT_EQ(run.xdo({"key", "ctrl+z"}), "");
    EXPECT_TRUE(run.title("\u2014 undo 2")) << run.seen;
    ASSERT_TRUE(xwin::await_file(run.dir / "undone.txt"));
    EXPECT_EQ(testsupport::read_file(d + "undone.txt"), testsupport::read_file(d + "painted.txt"));
    // Forward again, step by step: the title back to now.
    ASSERT_EQ(run.xdo({"key", "ctrl+y"}), "");
    EXPECT_TRUE(run.title("\u2014 undo 1")) << run.seen;
    ASSERT_EQ(run.xdo({"key", "ctrl+shift+z"}), "");
    EXPECT_TRUE(run.title("undo", false)) << run.seen;
    EXPECT_EQ(run.w.wait(60s), 0) << run.w.err();
}

// After an undo the program runs live at once, however long the run stood
// idle before it: a key tapped a second after Ctrl+Z acts then (the title
// drops "undo 1" and the menu page changes), and SIGTERM ends the run at
// once.
TEST(WindowUndo, AKeyTappedASecondAfterAnUndoActsAtOnce) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    UndoRun run;
    const std::string& d = run.d;
    // No script: the window's own keys alone. F6 (the menu's ">>"), ten
    // seconds idle, and the undo takes F6 back.
    ASSERT_EQ(run.start(VELLUMIX_BIN, "", {"--memory", d + "w.img"}, "vellumix"), "");
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(run.xdo({"key", "F6"}), "");
    std::this_thread::sleep_for(10s);
    ASSERT_EQ(run.xdo({"key", "ctrl+z"}), "");
    ASSERT_TRUE(run.title("\u2014 undo 1")) << run.seen;
    std::this_thread::sleep_for(1s);
    // Tapped a second later, F6 is a new timeline at once (the title's wait
    // is some 4 s, well short of the ten seconds undone).
    ASSERT_EQ(run.xdo({"key", "F6"}), "");
    EXPECT_TRUE(run.title("undo", false)) << run.seen;
    // Ended well before the ten seconds undone would have passed again.
    ::kill(run.w.pid, SIGTERM);
    EXPECT_EQ(run.w.wait(5s), 0) << "SIGTERM after an undo did not end the run: " << run.w.err();
}

// Ctrl+S writes the session into the --shots folder, named in the title; a
// headless run resumed from it reaches the screen the window showed.
TEST(WindowUndo, CtrlSWritesASessionThatResumesHeadlessToTheSameScreen) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    UndoRun run;
    const std::string& d = run.d;
    ASSERT_EQ(run.start(VELLUMIX_BIN, "wait 300ms\nhold 12 SHIFT RIGHT DOWN\nwait 300ms\nscreen " + d +
                                          "painted.txt\nwait 4s\n",
                        {"--memory", d + "w.img", "--shots", d, "--clock", "77"}, "vellumix"),
              "");
    ASSERT_TRUE(xwin::await_file(run.dir / "painted.txt"));
    ASSERT_EQ(run.xdo({"key", "ctrl+s"}), "");
    // The notice names the whole path.
    EXPECT_TRUE(run.title("session /")) << run.seen;
    EXPECT_EQ(run.w.wait(60s), 0) << run.w.err();
    std::string session;
    for (const auto& e : fs::directory_iterator(run.dir))
        if (e.path().extension() == ".session") session = e.path().string();
    ASSERT_FALSE(session.empty());
    EXPECT_TRUE(headless_ends_on(VELLUMIX_BIN, "", {"--resume", session}, d + "painted.txt"));
}

// Hold F7 in a game: the title says "rewinding" while the LCD runs backwards;
// let go, the game goes on from the moment shown, and the run, recorded with
// --record as its timeline finally stands, replays headless to the very
// screen the window ended on.
TEST(WindowRewind, HoldF7InAGameLetGoAndPlayOnExactly) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    UndoRun run;
    const std::string& d = run.d;
    ASSERT_EQ(run.start(TUMBLORB2_BIN,
                        "tap F1\ntap DOWN\nwait 300ms\ndown F6\nwait 800ms\nup F6\nwait 500ms\n"
                        "down F1\nwait 600ms\nup F1\nscreen " + d + "playing.txt\n"
                        "wait 4s\ndown F6\nwait 300ms\nup F6\nwait 500ms\nscreen " + d + "final.txt\n",
                        {"--clock", "31", "--record", d + "run.keys"}, "tumblorb2"),
              "");
    ASSERT_TRUE(xwin::await_file(run.dir / "playing.txt"));
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(run.xdo({"keydown", "F7"}), "");
    EXPECT_TRUE(run.title("\u2014 rewinding")) << run.seen;
    std::this_thread::sleep_for(700ms);
    ASSERT_EQ(run.xdo({"keyup", "F7"}), "");
    // Let go: "undo 1" (redo comes back), or now again when a key held at
    // the moment shown was let go there, which starts a new timeline.
    EXPECT_TRUE(run.title("rewinding", false)) << run.seen;
    ASSERT_EQ(run.w.wait(60s), 0) << run.w.err();
    ASSERT_TRUE(fs::exists(run.dir / "final.txt"));
    EXPECT_TRUE(headless_ends_on(TUMBLORB2_BIN, testsupport::read_file(d + "run.keys"), {"--clock", "31"},
                                 d + "final.txt"));
}

// The zone directory and the files of the storage: the same in both images.
bool same_storage(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return std::equal(a.begin() + 0x1B600, a.begin() + 0x9FFF0, b.begin() + 0x1B600);
}

// The memory image follows the timeline: a SAVE into a new file, taken back
// with Ctrl+Z, is taken back in the image on disk at once (the image then
// holds what it held before the SAVE), and Ctrl+Y writes it again.
TEST(WindowUndo, TheMemoryImageFollowsAnUndoneSave) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    UndoRun run;
    const std::string& d = run.d;
    // A stroke, SAVE's browser (page 3, F3), NEW "AB" (F2, the name, EXE),
    // then F1 saves the picture into it.
    ASSERT_EQ(run.start(VELLUMIX_BIN,
                        "wait 300ms\nhold 12 SHIFT RIGHT DOWN\nwait 300ms\ntap F6\nwait 200ms\ntap F3\n"
                        "wait 200ms\ntap F2\nwait 100ms\ntype AB\ncode 28\nwait 100ms\ntap EXE\nwait 300ms\n"
                        "memory " + d + "before-save.bin\ntap F1\nwait 300ms\nmemory " + d + "saved.bin\n"
                        "wait 6s\n",
                        {"--memory", d + "w.img"}, "vellumix"),
              "");
    ASSERT_TRUE(xwin::await_file(run.dir / "saved.bin"));
    std::this_thread::sleep_for(200ms);
    const std::vector<uint8_t> saved = testsupport::read_bytes(d + "w.img");
    const std::vector<uint8_t> before = testsupport::read_bytes(d + "before-save.bin");
    ASSERT_EQ(saved.size(), 1048576u);
    // What the zone storage holds differs between the two (the picture file).
    ASSERT_NE(saved, before);
    ASSERT_EQ(run.xdo({"key", "ctrl+z"}), "");
    ASSERT_TRUE(run.title("\u2014 undo 1")) << run.seen;
    std::this_thread::sleep_for(300ms);
    std::vector<uint8_t> undone = testsupport::read_bytes(d + "w.img");
    ASSERT_EQ(undone.size(), 1048576u);
    // The image is the memory before the SAVE's key, where the storage is
    // concerned.
    EXPECT_TRUE(same_storage(undone, before)) << "the image on disk still holds the undone SAVE";
    ASSERT_EQ(run.xdo({"key", "ctrl+y"}), "");
    run.title("undo", false);
    std::this_thread::sleep_for(300ms);
    std::vector<uint8_t> redone = testsupport::read_bytes(d + "w.img");
    EXPECT_TRUE(same_storage(redone, saved)) << "the redone SAVE is not in the image";
    EXPECT_EQ(run.w.wait(60s), 0) << run.w.err();
}

// A session saved with Ctrl+S, resumed with --resume in a new window, shows
// the screen the first window showed when it was saved.
TEST(WindowUndo, ASessionResumesInANewWindowToTheSameScreen) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    UndoRun run;
    const std::string& d = run.d;
    ASSERT_EQ(run.start(TUMBLORB2_BIN, "tap F1\ntap DOWN\ndown F6\nwait 900ms\nup F6\nwait 300ms\nscreen " + d +
                                           "played.txt\nsession " + d + "s.session\nwait 1s\n",
                        {"--clock", "5"}, "tumblorb2"),
              "");
    ASSERT_EQ(run.w.wait(60s), 0) << run.w.err();
    // The new window's script takes its screen at the session's moment.
    testsupport::write_file(d + "again.txt", "screen " + d + "resumed.txt\nwait 2s\n");
    xwin::ProgramWindow w2;
    ASSERT_EQ(w2.start(run.x, run.dir, TUMBLORB2_BIN, {"--resume", d + "s.session", "--script", d + "again.txt"},
                       "tumblorb2"),
              "")
        << w2.err();
    ASSERT_EQ(w2.wait(60s), 0) << w2.err();
    EXPECT_EQ(testsupport::read_file(d + "resumed.txt"), testsupport::read_file(d + "played.txt"));
}

// The keypad's bezel has a rewind key: held with the mouse, the title says
// "rewinding"; let go, the run goes on from the moment shown.
TEST(WindowRewind, TheBezelsRewindKeyHeldWithTheMouse) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    UndoRun run;
    ASSERT_EQ(run.start(TUMBLORB2_BIN, "tap F1\ntap DOWN\nscreen " + run.d + "playing.txt\nwait 8s\n",
                        {"--clock", "8"}, "tumblorb2"),
              "");
    ASSERT_TRUE(xwin::await_file(run.dir / "playing.txt"));
    std::this_thread::sleep_for(1s);
    xwin::Geometry g;
    ASSERT_EQ(xwin::window_geometry(run.x.display, run.dir, run.w.id, g), "");
    calc::Rect r = calc::fit_frame(g.w, g.h, true).device(calc::rewind_pad_key().box);
    ASSERT_EQ(run.xdo({"mousemove", "--window", run.w.id, std::to_string(r.x + r.w / 2),
                       std::to_string(r.y + r.h / 2), "mousedown", "1"}),
              "");
    EXPECT_TRUE(run.title("\u2014 rewinding")) << run.seen;
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(run.xdo({"mouseup", "1"}), "");
    EXPECT_TRUE(run.title("rewinding", false)) << run.seen;
    EXPECT_EQ(run.w.wait(60s), 0) << run.w.err();
}

}  // namespace
