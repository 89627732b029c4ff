// The window's notices and manners, with real X events on a virtual X server:
// a notice of the title drawn in the bezel too (in full screen, where no title
// shows), the legacy X name in plain ASCII, the minimum size that follows the
// keypad, keys tapped during a pause, and the one line said when the display
// has no server.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <thread>

#include "calc/front/keypad.h"
#include "calc/front/paint.h"
#include "tests/game/flow_screen.h"
#include "tests/support/run.h"
#include "tests/support/xwin.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool have_x() {
    return xwin::on_path("Xvfb") && xwin::on_path("xdotool") && xwin::on_path("xprop") && xwin::on_path("import");
}

struct NoticeRun {
    xwin::VirtualX x;
    xwin::ProgramWindow w;
    fs::path dir;

    std::string start(std::string script, const std::vector<std::string>& args) {
        dir = testsupport::temp_dir();
        for (size_t at; (at = script.find("DIR/")) != std::string::npos;) script.replace(at, 4, dir.string() + "/");
        std::string e = x.start(dir);
        if (!e.empty()) return e;
        testsupport::write_file((dir / "keys.txt").string(), script);
        std::vector<std::string> all = {"--script", (dir / "keys.txt").string(), "--memory", (dir / "w.img").string()};
        for (std::string a : args) {
            if (a.rfind("DIR/", 0) == 0) a.replace(0, 4, dir.string() + "/");
            all.push_back(a);
        }
        return w.start(x, dir, VELLUMIX_BIN, all, "vellumix");
    }
    bool await(const std::string& name) {
        auto end = Clock::now() + 60s;
        while (!fs::exists(dir / name) && Clock::now() < end) std::this_thread::sleep_for(10ms);
        return fs::exists(dir / name);
    }
    std::string xdo(const std::vector<std::string>& args) { return xwin::xdotool(x.display, dir, args); }
    std::string title() { return xwin::window_title(x.display, dir, w.id); }
    // What xprop says of the window's properties.
    std::string xprop(const std::vector<std::string>& props) {
        std::vector<std::string> argv = {"xprop", "-id", w.id};
        argv.insert(argv.end(), props.begin(), props.end());
        std::string base = (dir / "xprop-props").string();
        pid_t pid = testsupport::spawn(argv, {"DISPLAY=" + x.display}, base + ".out", base + ".err");
        if (testsupport::wait_for(pid, 20s) != 0) return "xprop failed: " + xwin::slurp(base + ".err");
        return xwin::slurp(base + ".out");
    }
    // Polls pred for up to `limit`.
    template <class Pred>
    bool within(std::chrono::milliseconds limit, Pred pred) {
        auto end = Clock::now() + limit;
        do {
            if (pred()) return true;
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < end);
        return false;
    }
};

#define START(run, ...)                                                                    \
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool, xprop or import is not installed";      \
    ASSERT_EQ((run).start(__VA_ARGS__), "") << (run).w.err()

// Where the window's picture differs, in the strip of bezel between the LCD
// and the keypad, from `line` painted there in the bezel's font (nothing but
// bezel for ""): the number of wrong pixels, or -1 when it cannot be grabbed.
int strip_wrong(NoticeRun& r, const std::string& line, xwin::Picture* grabbed = nullptr) {
    xwin::Picture pic;
    if (!xwin::grab_window(r.x.display, r.dir, r.w.id, pic).empty()) return -1;
    calc::Frame f = calc::fit_frame(pic.w, pic.h, true);
    std::map<std::pair<int, int>, bool> ink;
    calc::paint_notices(f, line, [&](const calc::Rect& rc, calc::Rgb) {
        for (int y = rc.y; y < rc.y + rc.h; y++)
            for (int x = rc.x; x < rc.x + rc.w; x++) ink[{x, y}] = true;
    });
    int wrong = 0;
    int top = f.lcd.y + f.lcd.h, bottom = f.y + calc::LCD_AREA_H * f.scale;
    for (int y = top; y < bottom; y++)
        for (int x = f.x; x < f.x + calc::FRAME_W * f.scale; x++) {
            calc::Rgb want = ink.count({x, y}) ? calc::paint::NOTICE_TEXT : calc::paint::BEZEL;
            const uint8_t* got = pic.at(x, y);
            wrong += got[0] != want.r || got[1] != want.g || got[2] != want.b;
        }
    if (grabbed) *grabbed = pic;
    return wrong;
}

TEST(WindowNotices, InFullScreenTheBezelShowsWhatTheTitleSaysForAsLongAsItSaysIt) {
    NoticeRun r;
    START(r, "sync\nscreen DIR/ready.txt\nwait 10s\n", {"--scale", "2", "--shots", "DIR/"});
    ASSERT_TRUE(r.await("ready.txt"));
    EXPECT_EQ(strip_wrong(r, ""), 0) << "the bezel holds something before any notice";
    ASSERT_EQ(r.xdo({"key", "F11"}), "");
    ASSERT_TRUE(r.within(5s, [&] {
        xwin::Geometry g;
        return xwin::window_geometry(r.x.display, r.dir, r.w.id, g).empty() && g.w == r.x.width && g.h == r.x.height;
    })) << "F11 did not fill the screen";
    ASSERT_EQ(r.xdo({"key", "F12"}), "");
    std::string title;
    ASSERT_TRUE(r.within(3s, [&] { return (title = r.title()).find("screenshot ") != std::string::npos; })) << title;
    // The bezel's line is the title's notice: "screenshot" and the whole path.
    std::string line = title.substr(title.find("screenshot "));
    EXPECT_EQ(line.find("screenshot " + r.dir.string() + "/vellumix-"), 0u) << line;
    int wrong = -1;
    xwin::Picture pic;
    EXPECT_TRUE(r.within(1500ms, [&] { return (wrong = strip_wrong(r, line, &pic)) == 0; }))
        << wrong << " pixels of the bezel's line differ from \"" << line << "\"";
    EXPECT_EQ(pic.w, r.x.width) << "not grabbed in full screen";
    // The title names a screenshot for two seconds; then the bezel is clear.
    EXPECT_TRUE(r.within(6s, [&] { return r.title().find("screenshot") == std::string::npos; }));
    EXPECT_TRUE(r.within(2s, [&] { return strip_wrong(r, "") == 0; })) << "the notice stayed in the bezel";
    ASSERT_EQ(r.xdo({"key", "F11"}), "");
}

TEST(WindowNotices, TheLegacyNameIsPlainAsciiAndTheMinimumSizeFollowsTheKeypad) {
    NoticeRun r;
    START(r, "sync\nscreen DIR/ready.txt\nwait 6s\n", {"--scale", "2"});
    ASSERT_TRUE(r.await("ready.txt"));
    std::string p = r.xprop({"WM_NAME", "WM_NORMAL_HINTS"});
    EXPECT_NE(p.find("WM_NAME(STRING) = \"vellumix - w.img\""), std::string::npos) << p;
    EXPECT_NE(p.find("program specified minimum size: 144 by 158"), std::string::npos) << p;
    // Without the keypad the frame is the LCD in its bezel.
    ASSERT_EQ(r.xdo({"key", "F9"}), "");
    EXPECT_TRUE(r.within(3s, [&] {
        return (p = r.xprop({"WM_NORMAL_HINTS"})).find("program specified minimum size: 144 by 80") != std::string::npos;
    })) << p;
    ASSERT_EQ(r.xdo({"key", "F9"}), "");
    EXPECT_TRUE(r.within(3s, [&] {
        return (p = r.xprop({"WM_NORMAL_HINTS"})).find("program specified minimum size: 144 by 158") != std::string::npos;
    })) << p;
    // The legacy name follows the title.
    ASSERT_EQ(r.xdo({"keydown", "F8"}), "");
    EXPECT_TRUE(r.within(3s, [&] {
        return (p = r.xprop({"WM_NAME"})).find("\"vellumix - w.img - fast-forward\"") != std::string::npos;
    })) << p;
    ASSERT_EQ(r.xdo({"keyup", "F8"}), "");
}

// The cursor's centre: the mean place of what is drawn above the menu bar
// (the editor's cross on a blank picture).
std::pair<double, double> cursor_at(const flowtest::Screen& s) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < 57; y++)
        for (int x = 0; x < 128; x++)
            if (s[y][x] != '.') sx += x, sy += y, n++;
    return n ? std::pair{sx / n, sy / n} : std::pair{-1.0, -1.0};
}

TEST(WindowPause, AKeyTappedDuringAPauseDoesNotActAfterItAndAKeyStillHeldActsFromItsEnd) {
    NoticeRun r;
    START(r, "sync\nscreen DIR/before.txt\nwait 4s\nsync\nscreen DIR/after.txt\n", {"--scale", "2"});
    ASSERT_TRUE(r.await("before.txt"));
    // Paused: Right tapped, Down pressed; the pause ends with Down held.
    ASSERT_EQ(r.xdo({"key", "Pause", "sleep", "0.3", "key", "Right", "sleep", "0.2", "keydown", "Down", "sleep", "0.3"}),
              "");
    EXPECT_NE(r.title().find("PAUSED"), std::string::npos) << r.title();
    ASSERT_EQ(r.xdo({"key", "Pause", "sleep", "0.4", "keyup", "Down"}), "");
    ASSERT_EQ(r.w.wait(60s), 0) << r.w.err();
    auto split = [&](const char* name) { return flowtest::split_screen(testsupport::read_file((r.dir / name).string())); };
    auto [x0, y0] = cursor_at(split("before.txt"));
    auto [x1, y1] = cursor_at(split("after.txt"));
    ASSERT_GE(x0, 0);
    EXPECT_EQ(x1, x0) << "the Right tapped during the pause moved the cursor";
    // Down held some 0.4 s after the pause: a pass of about 30 ms a pixel.
    EXPECT_GE(y1 - y0, 4) << "Down, held when the pause ended, did not act";
    EXPECT_LE(y1 - y0, 20);
}

// A display number no X server of this machine holds (no socket, no lock).
int free_display() {
    for (int n = 4000 + int(getpid() % 1000);; n++) {
        struct stat st;
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(n), lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (stat(socket.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0) return n;
    }
}

TEST(WindowDisplay, ADisplayWithNoServerIsNamedInOneLine) {
    std::string display = ":" + std::to_string(free_display());
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the display libraries keep theirs to the end
    std::string dir = testsupport::temp_dir();
    testsupport::Result r = testsupport::run(VELLUMIX_BIN, {"--memory", dir + "/m.img"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vellumix: cannot open the display " + display +
                         " (no X server answers there, or it refuses the connection); to run without a window use "
                         "--headless --script FILE\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
