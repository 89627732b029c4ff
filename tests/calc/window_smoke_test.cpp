// The real window under a virtual X server, with real X key events sent by
// xdotool:
// - the editor runs in a window (not headless) and its script writes the
//   screen at the end: the cursor moved right, then painted downwards with
//   SHIFT held;
// - in a child process of the test, the window front end alone over a blank
//   machine: which host key holds which key of the matrix, and what typing
//   puts into the BIOS key buffer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/front/window/window.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/shared.h"
#include "tests/support/deadlines.h"
#include "tests/support/xwin.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::pump_until;
using xwin::in_child;
using xwin::on_path;
using xwin::slurp;
using xwin::spawn;
using xwin::VirtualX;
using xwin::wait_for;

// The text screen as 64 rows of 128 characters.
std::vector<std::string> screen_rows(const std::string& text) {
    std::vector<std::string> rows;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) rows.push_back(line);
    return rows;
}

// One virtual X server for the tests of this file.
class Window : public ::testing::Test {
public:
    static std::string display() { return x ? x->display : ""; }

protected:
    static inline VirtualX* x = nullptr;
    static inline fs::path dir;

    static void SetUpTestSuite() {
        if (!on_path("Xvfb") || !on_path("xdotool")) return;
        dir = fs::temp_directory_path() / ("window_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        x = new VirtualX;
        start_error = x->start(dir);
    }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
        if (!dir.empty()) fs::remove_all(dir);
    }
    void SetUp() override {
        if (!x) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_EQ(start_error, "");
    }
    static inline std::string start_error;
};

// xdotool on the suite's display.
std::string xdotool(const fs::path& dir, const std::vector<std::string>& args, std::string* out = nullptr) {
    return xwin::xdotool(Window::display(), dir, args, out);
}

TEST_F(Window, RealKeyEventsMoveAndPaintThroughTheEditorsWindow) {
    const VirtualX& xs = *x;

    fs::path screen = dir / "screen.txt";
    {
        std::ofstream script(dir / "keys.txt");
        script << "# the keys come from the X server; the script only ends the run\n"
               << "wait 8s\n"
               << "screen " << screen.string() << "\n";
    }
    std::vector<std::string> env = {"DISPLAY=" + xs.display, "SDL_VIDEODRIVER=x11",
                                    // The X and SDL libraries keep some of their
                                    // allocations to the end of the process.
                                    "ASAN_OPTIONS=detect_leaks=0"};
    pid_t editor = spawn({VELLUMIX_BIN, "--memory", (dir / "memory.img").string(), "--script",
                          (dir / "keys.txt").string(), "--scale", "2"},
                         env, (dir / "editor.out").string(), (dir / "editor.err").string());

    // Once the window is there, give it the keyboard and hold the keys: Right
    // alone, then SHIFT and Down together.
    std::vector<std::string> xenv = {"DISPLAY=" + xs.display};
    pid_t find = spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vellumix"}, xenv,
                       (dir / "window.id").string(), (dir / "xdotool.err").string());
    ASSERT_EQ(wait_for(find, 20s), 0) << slurp(dir / "xdotool.err") << slurp(dir / "editor.err");
    std::string id = slurp(dir / "window.id");
    id = id.substr(0, id.find('\n'));
    pid_t keys = spawn({"xdotool", "windowfocus", "--sync", id, "sleep", "0.3",  //
                        "keydown", "Right", "sleep", "0.6", "keyup", "Right",    //
                        "keydown", "shift", "keydown", "Down", "sleep", "0.4",   //
                        "keyup", "Down", "keyup", "shift"},
                       xenv, (dir / "xdotool.out").string(), (dir / "xdotool.err").string());
    EXPECT_EQ(wait_for(keys, 20s), 0) << slurp(dir / "xdotool.err");

    ASSERT_EQ(wait_for(editor, 60s), 0) << slurp(dir / "editor.err");
    std::vector<std::string> rows = screen_rows(slurp(screen));
    ASSERT_EQ(rows.size(), 64u);
    for (const std::string& r : rows) ASSERT_EQ(r.size(), 128u);
    auto at = [&](int px, int py) { return rows[size_t(py)][size_t(px)]; };

    // The start-up cursor is gone from (60, 30).
    EXPECT_EQ(at(58, 30), '.');
    EXPECT_EQ(at(62, 30), '.');
    EXPECT_EQ(at(60, 28), '.');
    EXPECT_EQ(at(60, 32), '.');

    // The painted column: the one right of the start with the most black
    // pixels in the picture area (rows 0 to 56).
    int col = -1, most = 0;
    for (int cx = 61; cx < 128; cx++) {
        int n = 0;
        for (int cy = 0; cy < 57; cy++) n += at(cx, cy) == '#';
        if (n > most) most = n, col = cx;
    }
    ASSERT_GE(col, 64) << "the cursor did not move right";
    // Its lowest black pixel is the cursor's lower mark, two below the centre.
    int bottom = 56;
    while (at(col, bottom) != '#') bottom--;
    int cy = bottom - 2;
    ASSERT_GE(cy, 34) << "the cursor did not move down";
    ASSERT_LT(bottom, 57);

    // SHIFT with Down stamped pen 1 in black at each row from 31 down to the
    // cursor centre; the cursor's upper mark inverts the stamp at cy - 2.
    for (int py = 31; py <= cy; py++) EXPECT_EQ(at(col, py), py == cy - 2 ? '.' : '#') << "row " << py;
    EXPECT_EQ(at(col - 2, cy), '#');
    EXPECT_EQ(at(col + 2, cy), '#');
    EXPECT_EQ(at(col, cy + 1), '.');

    // Nothing else in the picture area: the trail (possibly with one stamp at
    // row 30 where SHIFT came first) and the three white-on-white marks, and
    // every pixel in black or white, none grey.
    int black = 0;
    for (int py = 0; py < 57; py++)
        for (int px = 0; px < 128; px++) {
            EXPECT_TRUE(at(px, py) == '.' || at(px, py) == '#') << px << "," << py;
            black += at(px, py) == '#';
        }
    int trail = cy - 31;  // rows 31..cy less the inverted one
    int marks = 3;
    int start_stamp = at(col, 30) == '#' ? 1 : 0;
    EXPECT_EQ(black, trail + marks + start_stamp);
}

// ---- The window front end alone, in a child process ----

// Powers on a blank machine with the window attached and the keyboard focus
// on it.
std::string open_focused_window(const fs::path& dir, const std::string& display, const std::string& title) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    calc::power_on_blank();
    calc::WindowOptions options;
    options.program = title;
    options.scale = 1;
    std::string e = calc::window_open(options);
    if (!e.empty()) return "window_open: " + e;
    calc::attach(calc::window_driver());
    std::string id;
    e = xdotool(dir, {"search", "--sync", "--onlyvisible", "--name", title}, &id);
    if (!e.empty()) return e;
    id = id.substr(0, id.find('\n'));
    return xdotool(dir, {"windowfocus", "--sync", id});
}

// Every matrix key held now, as "rRcC" names.
std::string held_keys() {
    std::string held;
    for (uint8_t r = 0; r < calc::MATRIX_ROWS; r++)
        for (uint8_t c = 0; c < 8; c++)
            if (calc::key_held({r, c})) held += (held.empty() ? "r" : " r") + std::to_string(r) + "c" + std::to_string(c);
    return held;
}

std::string key_name(calc::KeyPos k) { return "r" + std::to_string(k.row) + "c" + std::to_string(k.col); }

// What a polling program does: read every row of the matrix once. A key let go
// before any read of its row stays held until that read.
void read_all_rows() {
    calc::outw(0x13, 0x07FF);
    calc::inb(0x13);
}

TEST_F(Window, HostKeysHoldTheirMatrixKeysWhileTheyAreDown) {
    struct Case {
        const char* host;  // X key name
        bool mapped;
        calc::KeyPos key;
    };
    const Case cases[] = {
        {"Left", true, calc::KEY_POS_LEFT},     {"Up", true, calc::KEY_POS_UP},
        {"Down", true, calc::KEY_POS_DOWN},     {"Right", true, calc::KEY_POS_RIGHT},
        {"Shift_L", true, calc::KEY_POS_SHIFT}, {"Shift_R", true, calc::KEY_POS_SHIFT},
        {"F1", true, calc::KEY_POS_F1},         {"F2", true, calc::KEY_POS_F2},
        {"F3", true, calc::KEY_POS_F3},         {"F4", true, calc::KEY_POS_F4},
        {"F5", true, calc::KEY_POS_F5},         {"F6", true, calc::KEY_POS_F6},
        {"Return", true, calc::KEY_POS_EXE},    {"KP_Enter", true, calc::KEY_POS_EXE},
        {"Escape", true, calc::KEY_POS_ESC},    {"0", true, calc::KEY_POS_0},
        {"KP_0", true, calc::KEY_POS_0},        {"period", true, calc::KEY_POS_POINT},
        {"KP_Decimal", true, calc::KEY_POS_POINT}, {"minus", true, calc::KEY_POS_MINUS},
        {"KP_Subtract", true, calc::KEY_POS_MINUS}, {"x", true, calc::KEY_POS_X10X},
        // Keys of no calculator key hold nothing.
        {"a", false, {}},                       {"1", false, {}},
        {"F7", false, {}},
    };
    std::string display = x->display;
    std::string r = in_child(dir, [&]() -> std::string {
        std::string e = open_focused_window(dir, display, "window-keys");
        if (!e.empty()) return e;
        std::string wrong;
        for (const Case& c : cases) {
            if (!(e = xdotool(dir, {"keydown", c.host})).empty()) return e;
            std::string want = c.mapped ? key_name(c.key) : "";
            if (c.mapped)
                pump_until([&] { return held_keys() == want; }, 2 * calc::NS_PER_S);
            else
                pump_until([] { return false; }, 300 * calc::NS_PER_MS);
            if (held_keys() != want) wrong += std::string(c.host) + " held {" + held_keys() + "}, not {" + want + "}; ";
            read_all_rows();
            if (!(e = xdotool(dir, {"keyup", c.host})).empty()) return e;
            if (!pump_until([] { return held_keys().empty(); }, 2 * calc::NS_PER_S))
                wrong += std::string(c.host) + " released still holds {" + held_keys() + "}; ";
        }

        // SHIFT stays down until the last of the two Shift keys is let go.
        auto shift = [] { return calc::key_held(calc::KEY_POS_SHIFT); };
        if (!(e = xdotool(dir, {"keydown", "Shift_L", "keydown", "Shift_R", "keyup", "Shift_L"})).empty()) return e;
        pump_until([] { return false; }, 300 * calc::NS_PER_MS);
        read_all_rows();
        if (!shift()) wrong += "SHIFT let go while the right Shift key is still down; ";
        if (!(e = xdotool(dir, {"keyup", "Shift_R"})).empty()) return e;
        if (!pump_until([&] { return !shift(); }, 2 * calc::NS_PER_S)) wrong += "SHIFT held after both Shift keys are up; ";
        calc::window_close();
        return wrong;
    });
    EXPECT_EQ(r, "");
}

TEST_F(Window, TypingReachesTheBiosBufferOnlyWhileTheBiosHandlerIsIn) {
    std::string display = x->display;
    std::string r = in_child(dir, [&]() -> std::string {
        std::string e = open_focused_window(dir, display, "window-typing");
        if (!e.empty()) return e;
        std::vector<std::pair<int, int>> got;
        auto collect = [&](size_t n, calc::ns_t limit = 3 * calc::NS_PER_S) {
            pump_until(
                [&] {
                    uint8_t ch, scan;
                    while (calc::kbuf_pop(ch, scan)) got.push_back({ch, scan});
                    return got.size() >= n;
                },
                limit);
        };
        auto show = [&] {
            std::string s;
            for (auto [ch, scan] : got) s += "(" + std::to_string(ch) + "," + std::to_string(scan) + ")";
            return s;
        };
        std::string wrong;

        // The BIOS handler is in vector 9 from power-on. Letters come as
        // capitals, other printable keys as themselves; Enter is 28, Backspace
        // and Delete are 0 with scan code 83.
        if (!(e = xdotool(dir, {"type", "--delay", "20", "az/1.Q"})).empty()) return e;
        if (!(e = xdotool(dir, {"key", "--delay", "20", "Return", "KP_Enter", "BackSpace", "Delete"})).empty())
            return e;
        collect(10);
        collect(11, 300 * calc::NS_PER_MS);  // nothing more should come
        const char text[] = "AZ/1.Q";
        bool ok = got.size() == 10;
        for (size_t i = 0; ok && i < 6; i++) ok = got[i].first == text[i];
        ok = ok && got[6] == std::pair<int, int>(28, 28) && got[7] == std::pair<int, int>(28, 28) &&
             got[8] == std::pair<int, int>(0, 83) && got[9] == std::pair<int, int>(0, 83);
        if (!ok) wrong += "typed " + show() + "; ";

        // A held key types again and again, as the BIOS's repeat would.
        got.clear();
        if (!(e = xdotool(dir, {"keydown", "BackSpace", "sleep", "1.5", "keyup", "BackSpace"})).empty()) return e;
        collect(3);
        bool repeated = got.size() >= 3;
        for (auto entry : got) repeated = repeated && entry == std::pair<int, int>(0, 83);
        if (!repeated) wrong += "Backspace held for 1.5 s typed " + show() + "; ";

        // With the keyboard interrupt taken over, keys reach only the matrix.
        got.clear();
        desactint9();
        if (!(e = xdotool(dir, {"type", "--delay", "20", "c5"})).empty()) return e;
        if (!(e = xdotool(dir, {"key", "--delay", "20", "Return", "BackSpace"})).empty()) return e;
        collect(1, 500 * calc::NS_PER_MS);
        if (!got.empty()) wrong += "with vector 9 taken over, typing gave " + show() + "; ";
        actint9();
        calc::window_close();
        return wrong;
    });
    EXPECT_EQ(r, "");
}

}  // namespace

TEST_F(Window, ABriefTapIsHeldUntilItsRowIsReadOrFiftyMillisecondsHavePassed) {
    std::string display = x->display;
    std::string r = in_child(dir, [&]() -> std::string {
        std::string e = open_focused_window(dir, display, "window-tap");
        if (!e.empty()) return e;
        std::string wrong;
        // Press and release reach the window together, before the program
        // has read row 10.
        if (!(e = xdotool(dir, {"key", "F2"})).empty()) return e;
        if (!pump_until([] { return calc::key_held(calc::KEY_POS_F2); }, 2 * calc::NS_PER_S))
            wrong += "the tap was lost before the program read the keys; ";
        calc::outw(0x13, 0x0200);  // another row: the tap waits on
        calc::inb(0x13);
        uint8_t first = (calc::outw(0x13, 0x0400), calc::inb(0x13));
        uint8_t second = (calc::outw(0x13, 0x0400), calc::inb(0x13));
        if (first != 0x20) wrong += "the first read of row 10 did not see F2; ";
        if (second != 0x00) wrong += "F2 still held after it was read; ";

        // A tap whose row is never read goes by itself, 50 ms after it was
        // let go (the release came at most one refresh after the press).
        if (!(e = xdotool(dir, {"key", "F3"})).empty()) return e;
        if (!pump_until([] { return calc::key_held(calc::KEY_POS_F3); }, 2 * calc::NS_PER_S))
            wrong += "the second tap was lost; ";
        calc::ns_t seen = calc::now();
        pump_until([] { return !calc::key_held(calc::KEY_POS_F3); }, 200 * calc::NS_PER_MS);
        calc::ns_t held_for = calc::now() - seen;
        if (calc::key_held(calc::KEY_POS_F3) || held_for < 49 * calc::NS_PER_MS || held_for > 70 * calc::NS_PER_MS)
            wrong += "the unread tap was held " + std::to_string(held_for / calc::NS_PER_MS) + " ms; ";
        calc::window_close();
        return wrong;
    });
    EXPECT_EQ(r, "");
}
