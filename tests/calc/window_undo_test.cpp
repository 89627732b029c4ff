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

#include "calc/front/keypad.h"
#include "tests/support/run.h"
#include "tests/support/xwin.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool have_x() { return xwin::on_path("Xvfb") && xwin::on_path("xdotool") && xwin::on_path("xprop"); }

bool await_file(const fs::path& p) {
    auto end = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(p) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);
    return fs::exists(p);
}

bool title_has(const xwin::ProgramWindow& w, const std::string& part, std::string& seen) {
    for (int i = 0; i < 200; i++) {
        seen = xwin::window_title(w.display, w.dir, w.id);
        if (seen.find(part) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(WindowUndo, CtrlZTwiceAfterClearAndYesGivesThePaintedPictureBack) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    fs::path dir = testsupport::temp_dir();
    xwin::VirtualX x;
    ASSERT_EQ(x.start(dir), "");
    // The script paints and clears; while its long waits run, the test's keys
    // take the clearing back. A wait that an undo cuts short begins again.
    std::string d = dir.string() + "/";
    testsupport::write_file(d + "keys.txt",
                            "wait 300ms\nhold 12 SHIFT RIGHT DOWN\nwait 300ms\nscreen " + d + "painted.txt\n"
                            "tap F4\nwait 200ms\ntap F1\nwait 300ms\nscreen " + d + "cleared.txt\n"
                            "wait 3s\nscreen " + d + "undone.txt\nwait 3s\n");
    xwin::ProgramWindow w;
    ASSERT_EQ(w.start(x, dir, VELLUMIX_BIN, {"--script", d + "keys.txt", "--memory", d + "w.img"}, "vellumix"), "")
        << w.err();
    ASSERT_TRUE(await_file(dir / "cleared.txt"));
    ASSERT_NE(testsupport::read_file(d + "cleared.txt"), testsupport::read_file(d + "painted.txt"));
    ASSERT_EQ(xwin::xdotool(x.display, dir, {"key", "ctrl+z"}), "");
    std::string seen;
    EXPECT_TRUE(title_has(w, "\u2014 undo 1", seen)) << seen;
    ASSERT_EQ(xwin::xdotool(x.display, dir, {"key", "ctrl+z"}), "");
    EXPECT_TRUE(title_has(w, "\u2014 undo 2", seen)) << seen;
    ASSERT_TRUE(await_file(dir / "undone.txt"));
    EXPECT_EQ(testsupport::read_file(d + "undone.txt"), testsupport::read_file(d + "painted.txt"));
    // Forward again, step by step: the title back to now.
    ASSERT_EQ(xwin::xdotool(x.display, dir, {"key", "ctrl+y"}), "");
    EXPECT_TRUE(title_has(w, "\u2014 undo 1", seen)) << seen;
    ASSERT_EQ(xwin::xdotool(x.display, dir, {"key", "ctrl+shift+z"}), "");
    for (int i = 0; i < 200 && seen.find("undo") != std::string::npos; i++) {
        seen = xwin::window_title(w.display, w.dir, w.id);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(seen.find("undo"), std::string::npos) << seen;
    EXPECT_EQ(w.wait(60s), 0) << w.err();
}

// Ctrl+S writes the session into the --shots folder, named in the title; a
// headless run resumed from it reaches the screen the window showed.
TEST(WindowUndo, CtrlSWritesASessionThatResumesHeadlessToTheSameScreen) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    fs::path dir = testsupport::temp_dir();
    xwin::VirtualX x;
    ASSERT_EQ(x.start(dir), "");
    std::string d = dir.string() + "/";
    testsupport::write_file(d + "keys.txt", "wait 300ms\nhold 12 SHIFT RIGHT DOWN\nwait 300ms\nscreen " + d +
                                                "painted.txt\nwait 4s\n");
    xwin::ProgramWindow w;
    ASSERT_EQ(w.start(x, dir, VELLUMIX_BIN,
                      {"--script", d + "keys.txt", "--memory", d + "w.img", "--shots", d, "--clock", "77"},
                      "vellumix"),
              "")
        << w.err();
    ASSERT_TRUE(await_file(dir / "painted.txt"));
    ASSERT_EQ(xwin::xdotool(x.display, dir, {"key", "ctrl+s"}), "");
    std::string seen;
    // The notice names the whole path.
    EXPECT_TRUE(title_has(w, "session /", seen)) << seen;
    EXPECT_EQ(w.wait(60s), 0) << w.err();
    std::string session;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".session") session = e.path().string();
    ASSERT_FALSE(session.empty());
    testsupport::Result r = testsupport::run_script(VELLUMIX_BIN, "screen r.txt\n", {"--resume", session});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::read_file(testsupport::last_dir() + "/r.txt"), testsupport::read_file(d + "painted.txt"));
}

}  // namespace

namespace {

// Hold F7 in a game: the title says "rewinding" while the LCD runs backwards;
// let go, the game goes on from the moment shown, and the run, recorded with
// --record as its timeline finally stands, replays headless to the very
// screen the window ended on.
TEST(WindowRewind, HoldF7InAGameLetGoAndPlayOnExactly) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    fs::path dir = testsupport::temp_dir();
    xwin::VirtualX x;
    ASSERT_EQ(x.start(dir), "");
    std::string d = dir.string() + "/";
    testsupport::write_file(d + "keys.txt", "tap F1\ntap DOWN\nwait 300ms\ndown F6\nwait 800ms\nup F6\nwait 500ms\n"
                                            "down F1\nwait 600ms\nup F1\nscreen " + d + "playing.txt\n"
                                            "wait 4s\ndown F6\nwait 300ms\nup F6\nwait 500ms\nscreen " + d +
                                            "final.txt\n");
    xwin::ProgramWindow w;
    ASSERT_EQ(w.start(x, dir, TUMBLORB2_BIN,
                      {"--script", d + "keys.txt", "--clock", "31", "--record", d + "run.keys"}, "tumblorb2"),
              "")
        << w.err();
    ASSERT_TRUE(await_file(dir / "playing.txt"));
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(xwin::xdotool(x.display, dir, {"keydown", "F7"}), "");
    std::string seen;
    EXPECT_TRUE(title_has(w, "\u2014 rewinding", seen)) << seen;
    std::this_thread::sleep_for(700ms);
    ASSERT_EQ(xwin::xdotool(x.display, dir, {"keyup", "F7"}), "");
    // Let go: "undo 1" (redo comes back), or now again when a key held at
    // the moment shown was let go there, which starts a new timeline.
    for (int i = 0; i < 200 && seen.find("rewinding") != std::string::npos; i++) {
        seen = xwin::window_title(w.display, w.dir, w.id);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(seen.find("rewinding"), std::string::npos) << seen;
    ASSERT_EQ(w.wait(60s), 0) << w.err();
    ASSERT_TRUE(fs::exists(dir / "final.txt"));
    std::string replay = testsupport::read_file(d + "run.keys") + "screen r.txt\n";
    testsupport::Result r = testsupport::run_script(TUMBLORB2_BIN, replay, {"--clock", "31"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::read_file(testsupport::last_dir() + "/r.txt"), testsupport::read_file(d + "final.txt"));
}

}  // namespace

namespace {

// The memory image follows the timeline: a SAVE into a new file, taken back
// with Ctrl+Z, is taken back in the image on disk at once (the image then
// holds what it held before the SAVE), and Ctrl+Y writes it again.
TEST(WindowUndo, TheMemoryImageFollowsAnUndoneSave) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    fs::path dir = testsupport::temp_dir();
    xwin::VirtualX x;
    ASSERT_EQ(x.start(dir), "");
    std::string d = dir.string() + "/";
    // A stroke, SAVE's browser (page 3, F3), NEW "AB" (F2, the name, EXE),
    // then F1 saves the picture into it.
    testsupport::write_file(d + "keys.txt",
                            "wait 300ms\nhold 12 SHIFT RIGHT DOWN\nwait 300ms\ntap F6\nwait 200ms\ntap F3\n"
                            "wait 200ms\ntap F2\nwait 100ms\ntype AB\ncode 28\nwait 100ms\ntap EXE\nwait 300ms\n"
                            "memory " + d + "before-save.bin\ntap F1\nwait 300ms\nmemory " + d + "saved.bin\n"
                            "wait 6s\n");
    xwin::ProgramWindow w;
    ASSERT_EQ(w.start(x, dir, VELLUMIX_BIN, {"--script", d + "keys.txt", "--memory", d + "w.img"}, "vellumix"), "")
        << w.err();
    ASSERT_TRUE(await_file(dir / "saved.bin"));
    std::this_thread::sleep_for(200ms);
    const std::vector<uint8_t> saved = testsupport::read_bytes(d + "w.img");
    const std::vector<uint8_t> before = testsupport::read_bytes(d + "before-save.bin");
    ASSERT_EQ(saved.size(), 1048576u);
    // What the zone storage holds differs between the two (the picture file).
    ASSERT_NE(saved, before);
    ASSERT_EQ(xwin::xdotool(x.display, dir, {"key", "ctrl+z"}), "");
    std::string seen;
    ASSERT_TRUE(title_has(w, "\u2014 undo 1", seen)) << seen;
    std::this_thread::sleep_for(300ms);
    std::vector<uint8_t> undone = testsupport::read_bytes(d + "w.img");
    ASSERT_EQ(undone.size(), 1048576u);
    // The image is the memory before the SAVE's key, where the storage is
    // concerned: the zone directory and the files of the storage.
    EXPECT_TRUE(std::equal(undone.begin() + 0x1B600, undone.begin() + 0x9FFF0, before.begin() + 0x1B600))
        << "the image on disk still holds the undone SAVE";
    ASSERT_EQ(xwin::xdotool(x.display, dir, {"key", "ctrl+y"}), "");
    for (int i = 0; i < 200 && seen.find("undo") != std::string::npos; i++) {
        seen = xwin::window_title(w.display, w.dir, w.id);
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(300ms);
    std::vector<uint8_t> redone = testsupport::read_bytes(d + "w.img");
    EXPECT_TRUE(std::equal(redone.begin() + 0x1B600, redone.begin() + 0x9FFF0, saved.begin() + 0x1B600))
        << "the redone SAVE is not in the image";
    EXPECT_EQ(w.wait(60s), 0) << w.err();
}

// A session saved with Ctrl+S, resumed with --resume in a new window, shows
// the screen the first window showed when it was saved.
TEST(WindowUndo, ASessionResumesInANewWindowToTheSameScreen) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    fs::path dir = testsupport::temp_dir();
    xwin::VirtualX x;
    ASSERT_EQ(x.start(dir), "");
    std::string d = dir.string() + "/";
    testsupport::write_file(d + "keys.txt", "tap F1\ntap DOWN\ndown F6\nwait 900ms\nup F6\nwait 300ms\nscreen " + d +
                                                "played.txt\nsession " + d + "s.session\nwait 1s\n");
    {
        xwin::ProgramWindow w;
        ASSERT_EQ(w.start(x, dir, TUMBLORB2_BIN, {"--script", d + "keys.txt", "--clock", "5"}, "tumblorb2"), "")
            << w.err();
        ASSERT_EQ(w.wait(60s), 0) << w.err();
    }
    // The new window's script takes its screen at the session's moment.
    testsupport::write_file(d + "again.txt", "screen " + d + "resumed.txt\nwait 2s\n");
    xwin::ProgramWindow w2;
    ASSERT_EQ(w2.start(x, dir, TUMBLORB2_BIN, {"--resume", d + "s.session", "--script", d + "again.txt"},
                       "tumblorb2"),
              "")
        << w2.err();
    ASSERT_EQ(w2.wait(60s), 0) << w2.err();
    EXPECT_EQ(testsupport::read_file(d + "resumed.txt"), testsupport::read_file(d + "played.txt"));
}

}  // namespace

namespace {

// The keypad's bezel has a rewind key: held with the mouse, the title says
// "rewinding"; let go, the run goes on from the moment shown.
TEST(WindowRewind, TheBezelsRewindKeyHeldWithTheMouse) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    fs::path dir = testsupport::temp_dir();
    xwin::VirtualX x;
    ASSERT_EQ(x.start(dir), "");
    std::string d = dir.string() + "/";
    testsupport::write_file(d + "keys.txt", "tap F1\ntap DOWN\nscreen " + d + "playing.txt\nwait 8s\n");
    xwin::ProgramWindow w;
    ASSERT_EQ(w.start(x, dir, TUMBLORB2_BIN, {"--script", d + "keys.txt", "--clock", "8"}, "tumblorb2"), "")
        << w.err();
    ASSERT_TRUE(await_file(dir / "playing.txt"));
    std::this_thread::sleep_for(1s);
    xwin::Geometry g;
    ASSERT_EQ(xwin::window_geometry(x.display, dir, w.id, g), "");
    calc::Rect r = calc::fit_frame(g.w, g.h, true).device(calc::rewind_pad_key().box);
    ASSERT_EQ(xwin::xdotool(x.display, dir,
                            {"mousemove", "--window", w.id, std::to_string(r.x + r.w / 2),
                             std::to_string(r.y + r.h / 2), "mousedown", "1"}),
              "");
    std::string seen;
    EXPECT_TRUE(title_has(w, "\u2014 rewinding", seen)) << seen;
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(xwin::xdotool(x.display, dir, {"mouseup", "1"}), "");
    for (int i = 0; i < 200 && seen.find("rewinding") != std::string::npos; i++) {
        seen = xwin::window_title(w.display, w.dir, w.id);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(seen.find("rewinding"), std::string::npos) << seen;
    EXPECT_EQ(w.wait(60s), 0) << w.err();
}

}  // namespace
