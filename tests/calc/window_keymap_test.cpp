// A key file that swaps two keys, in the real window under a virtual X server
// with real X key events (xdotool): the host keys then hold the calculator
// keys the file gives them, in both programs. The file is the --print-keys
// output with two lines changed, as a user would make it.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <set>
#include <thread>

#include "calc/front/font.h"
#include "calc/front/keypad.h"
#include "calc/front/paint.h"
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

// The pixels of the host label's colour inside a key's box of the window's
// picture, moved to start at (0, 0) of their bounding box.
std::set<std::pair<int, int>> host_label_pixels(const xwin::Picture& pic, const calc::Frame& f, calc::KeyPos k) {
    std::set<std::pair<int, int>> found;
    for (const calc::PadKey& p : calc::keypad_keys()) {
        if (p.key.row != k.row || p.key.col != k.col) continue;
        calc::Rect d = f.device(p.box);
        for (int y = d.y; y < d.y + d.h; y++)
            for (int x = d.x; x < d.x + d.w; x++) {
                const uint8_t* c = pic.at(x, y);
                if (c[0] == calc::paint::HOST_LABEL.r && c[1] == calc::paint::HOST_LABEL.g &&
                    c[2] == calc::paint::HOST_LABEL.b)
                    found.insert({x, y});
            }
    }
    int x0 = 1 << 30, y0 = 1 << 30;
    for (auto [x, y] : found) x0 = std::min(x0, x), y0 = std::min(y0, y);
    std::set<std::pair<int, int>> out;
    for (auto [x, y] : found) out.insert({x - x0, y - y0});
    return out;
}

// The pixels of a text in the font at px device pixels a font pixel, moved
// to start at (0, 0).
std::set<std::pair<int, int>> text_shape(const std::string& text, int px) {
    std::set<std::pair<int, int>> dots;
    calc::text_pixels(text, [&](int fx, int fy) {
        for (int dy = 0; dy < px; dy++)
            for (int dx = 0; dx < px; dx++) dots.insert({fx * px + dx, fy * px + dy});
    });
    int x0 = 1 << 30, y0 = 1 << 30;
    for (auto [x, y] : dots) x0 = std::min(x0, x), y0 = std::min(y0, y);
    std::set<std::pair<int, int>> out;
    for (auto [x, y] : dots) out.insert({x - x0, y - y0});
    return out;
}

}  // namespace

// The keypad names the host keys of the key file: Q on EXE, the arrows
// swapped on LEFT and RIGHT, and F1 as before.
TEST(WindowKeyFile, TheKeypadNamesTheHostKeysOfTheFile) {
    if (!xwin::on_path("Xvfb") || !xwin::on_path("xdotool") || !xwin::on_path("import"))
        GTEST_SKIP() << "Xvfb, xdotool or import is not installed";
    std::string keys = swapped_keys(VELLUMIX_BIN, {{"Left = LEFT", "Left = RIGHT"},
                                                   {"Right = RIGHT", "Right = LEFT"},
                                                   {"Enter = EXE", "Q = EXE"}});
    fs::path dir = testsupport::temp_dir();
    xwin::VirtualX x;
    ASSERT_EQ(x.start(dir, "1024x1024x24"), "");
    testsupport::write_file((dir / "keys.conf").string(), keys);
    testsupport::write_file((dir / "script.keys").string(),
                            "sync\nscreen " + (dir / "ready.txt").string() + "\nwait 600s\n");
    xwin::ProgramWindow w;
    ASSERT_EQ(w.start(x, dir, VELLUMIX_BIN,
                      {"--keys", (dir / "keys.conf").string(), "--script", (dir / "script.keys").string(), "--memory",
                       (dir / "memory.img").string(), "--scale", "5"},
                      "vellumix", false),
              "");
    auto end = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(dir / "ready.txt") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(dir / "ready.txt")) << w.err();
    std::this_thread::sleep_for(300ms);  // a refresh or two after the first read
    xwin::Picture pic;
    ASSERT_EQ(xwin::grab_window(x.display, dir, w.id, pic), "");
    kill(w.pid, SIGTERM);
    EXPECT_EQ(w.wait(20s), 0) << w.err();

    calc::Frame f = calc::fit_frame(pic.w, pic.h, true);
    int hpx = std::max(1, int(f.scale * calc::HOST_LABEL_PX));
    const std::pair<calc::KeyPos, std::string> want[] = {
        {calc::KEY_POS_EXE, "Q"},
        {calc::KEY_POS_LEFT, "\u2192"},
        {calc::KEY_POS_RIGHT, "\u2190"},
        {calc::KEY_POS_F1, "F1"},
    };
    for (const auto& [key, label] : want)
        EXPECT_TRUE(host_label_pixels(pic, f, key) == text_shape(label, hpx))
            << calc::script_key_name(key) << " is not labelled " << label;
}
