// A key file that swaps two keys, in the real window under a virtual X server
// with real X key events (xdotool): the host keys then hold the calculator
// keys the file gives them, in both programs. The file is the --print-keys
// output with two lines changed, as a user would make it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/flow_screen.h"
#include "tests/support/run.h"
#include "tests/support/xwin.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The built-in table as --print-keys gives it, with the lines `from` changed
// into the lines `to`.
std::string swapped_keys(const std::string& bin, const std::vector<std::pair<std::string, std::string>>& changes) {
    // No key file of the user's: the built-in table.
    auto r = testsupport::run("/usr/bin/env", {"XDG_CONFIG_HOME=" + testsupport::temp_dir() + "/config", bin, "--print-keys"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = r.out;
    for (const auto& [from, to] : changes) {
        size_t at = text.find("\n" + from + "\n");
        EXPECT_NE(at, std::string::npos) << from << " in\n" << text;
        if (at != std::string::npos) text.replace(at + 1, from.size(), to);
    }
    return text;
}

struct WindowRun {
    std::string error;
    flowtest::Screen screen;
    int status = -1;
};

// Runs bin in a window with the key file and a script that waits `length`
// and then writes the screen; sends `keys` with xdotool once the window has
// the keyboard.
WindowRun run_in_window(const std::string& bin, const std::string& title, const std::string& key_file,
                  const std::string& length, const std::vector<std::string>& keys) {
    WindowRun out;
    if (!xwin::on_path("Xvfb") || !xwin::on_path("xdotool")) {
        out.error = "SKIP: Xvfb or xdotool is not installed";
        return out;
    }
    fs::path dir = testsupport::temp_dir();
    xwin::VirtualX x;
    if (std::string e = x.start(dir); !e.empty()) return out.error = e, out;
    testsupport::write_file((dir / "keys.conf").string(), key_file);
    testsupport::write_file((dir / "script.keys").string(),
                            "wait " + length + "\nscreen " + (dir / "screen.txt").string() + "\n");
    xwin::ProgramWindow w;
    std::string e = w.start(x, dir, bin,
                            {"--keys", (dir / "keys.conf").string(), "--script", (dir / "script.keys").string(),
                             "--memory", (dir / "memory.img").string(), "--scale", "2"},
                            title);
    if (!e.empty()) return out.error = e, out;
    std::vector<std::string> args = {"windowfocus", "--sync", w.id};
    args.insert(args.end(), keys.begin(), keys.end());
    if (std::string k = xwin::xdotool(x.display, dir, args); !k.empty()) return out.error = k, out;
    out.status = w.wait(60s);
    if (out.status != 0) return out.error = "status " + std::to_string(out.status) + ": " + w.err(), out;
    out.screen = flowtest::split_screen(testsupport::read_file((dir / "screen.txt").string()));
    if (out.screen.size() != 64) out.error = "no screen written";
    return out;
}

// The editor with Left and Right swapped: Left held with Shift paints a line
// from the cursor's start (60, 30) to the right.
TEST(WindowKeyFile, SwappedArrowsMoveTheEditorsCursorTheOtherWay) {
    std::string keys = swapped_keys(VELLUMIX_BIN, {{"Left = LEFT", "Left = RIGHT"}, {"Right = RIGHT", "Right = LEFT"}});
    WindowRun r = run_in_window(VELLUMIX_BIN, "vellumix", keys, "5s",
                          {"sleep", "0.5", "keydown", "shift", "keydown", "Left", "sleep", "0.6", "keyup", "Left",
                           "keyup", "shift"});
    if (r.error.rfind("SKIP", 0) == 0) GTEST_SKIP() << r.error;
    ASSERT_EQ(r.error, "");
    int right = 0, left = 0;
    for (int x = 61; x < 128; x++) right += r.screen[30][size_t(x)] == '#';
    for (int x = 0; x < 59; x++) left += r.screen[30][size_t(x)] == '#';
    EXPECT_GE(right, 5) << "no line to the right of the start:\n" << r.screen[30];
    EXPECT_EQ(left, 0) << "painted to the left:\n" << r.screen[30];
}

// The game with F1 and F6 swapped: on the title menu the host's F6 is the
// calculator's F1, one player, and shows that mode's key help (F6 would
// otherwise quit).
TEST(WindowKeyFile, SwappedFunctionKeysChooseTheGamesModeWithTheOtherKey) {
    std::string keys = swapped_keys(TUMBLORB2_BIN, {{"F1 = F1", "F1 = F6"}, {"F6 = F6", "F6 = F1"}});
    // The title menu stands still after the intro (about 3.5 s); it reads
    // its keys one at a time, so the key is held a while.
    WindowRun r = run_in_window(TUMBLORB2_BIN, "tumblorb2", keys, "10s",
                          {"sleep", "5", "keydown", "F6", "sleep", "0.3", "keyup", "F6"});
    if (r.error.rfind("SKIP", 0) == 0) GTEST_SKIP() << r.error;
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(flowtest::diff(r.screen, flowtest::help_solo_screen()), "");
}

}  // namespace
