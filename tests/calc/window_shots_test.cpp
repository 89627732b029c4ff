// Pictures out of the window, with real X events: F12 writes the LCD as a
// PNG at the window's scale, F10 starts and stops a GIF clip, a folder that
// cannot take them is one line on standard error and a note in the title, and
// a memory image that cannot be saved shows in the title.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/headless.h"
#include "calc/front/keypad.h"
#include "calc/front/window/window.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "tests/support/gif.h"
#include "tests/support/run.h"
#include "tests/support/deadlines.h"
#include "tests/support/xwin.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::pump_until;

bool have_x() {
    return xwin::on_path("Xvfb") && xwin::on_path("xdotool") && xwin::on_path("xprop");
}

// Each replacement restarts the search from the beginning of the text, so the loop ends only if
// the path put in does not itself contain "DIR/". With dir /tmp/a, "screen DIR/x.txt" becomes
// "screen /tmp/a/x.txt", and "DIR/" alone becomes "/tmp/a/".
std::string replace_dir(std::string script, const fs::path& dir) {
    for (size_t at; (at = script.find("DIR/")) != std::string::npos;) script.replace(at, 4, dir.string() + "/");
    return script;
}

// One run of the real program on its own virtual X server, with a folder shared by script, memory
// image and pictures. Members are destroyed in reverse order, so the program's window w goes
// before the server x it is shown on.
struct ShotRun {
    xwin::VirtualX x;
    xwin::ProgramWindow w;
    fs::path dir;

    // Returns the first error, or an empty string once the window is there. The folder has to
    // exist first, because the server and the script file both use it. "DIR/" is replaced in the
    // arguments as well as in the script.
    std::string start(const std::string& script, const std::vector<std::string>& args) {
        dir = testsupport::temp_dir();
        std::string e = x.start(dir);
        if (!e.empty()) return e;
        testsupport::write_file((dir / "keys.txt").string(), replace_dir(script, dir));
        std::vector<std::string> all = {"--script", (dir / "keys.txt").string()};
        for (const std::string& a : args) all.push_back(replace_dir(a, dir));
        return w.start(x, dir, VELLUMIX_BIN, all, "vellumix");
    }
    // The result comes from a last look at the folder, not from the clock, so a file that appears
    // just at the deadline still counts.
    bool await(const std::string& name) {
        auto end = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(dir / name) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        return fs::exists(dir / name);
    }
    std::string xdo(const std::vector<std::string>& args) { return xwin::xdotool(x.display, dir, args); }
    // The title changes some time after the key is sent, so it is polled: 100 looks 20 ms apart
    // give it at least 2 s.
    bool title_has(const std::string& part) {
        for (int i = 0; i < 100; i++) {
            if (xwin::window_title(x.display, dir, w.id).find(part) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

// A macro rather than a function, because GTEST_SKIP and ASSERT_EQ return from the function they
// stand in, which must be the test itself. It is variadic because the preprocessor splits a braced
// argument list at its commas; __VA_ARGS__ puts the pieces together again.
#define START(run, ...)                                                   \
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed"; \
    ASSERT_EQ((run).start(__VA_ARGS__), "") << (run).w.err()

// The files of a folder whose names match re.
std::vector<std::string> files_like(const fs::path& dir, const std::string& re) {
    std::vector<std::string> out;
    // regex_match has to cover the whole file name, so a name with anything after ".png" does not
    // count for a pattern that ends there. The paths come back in no particular order.
    std::regex r(re);
    for (const auto& e : fs::directory_iterator(dir))
        if (std::regex_match(e.path().filename().string(), r)) out.push_back(e.path().string());
    return out;
}

// A short diagonal, drawn by the script.
const char* kDiagonal =
    "sync\n"
    "down SHIFT RIGHT DOWN\nwait 300ms\nup all\n"
    "sync\n";

TEST(WindowShots, F12WritesTheLcdAtTheWindowsScaleAsTheHeadlessScreenShowsIt) {
    ShotRun r;
    fs::path shots;
    // ready.txt tells the test that the diagonal is drawn; the 3 s after it keep the program alive
    // while F12 is sent and the title is read.
    START(r, std::string(kDiagonal) + "screen DIR/ready.txt\nwait 3s\n",
          {"--memory", "DIR/w.img", "--scale", "3", "--shots", "DIR/"});
    ASSERT_TRUE(r.await("ready.txt"));
    ASSERT_EQ(r.xdo({"key", "F12"}), "");
    // The title names the whole path, and so does standard error.
    EXPECT_TRUE(r.title_has("screenshot " + r.dir.string() + "/vellumix-"))
        << xwin::window_title(r.x.display, r.dir, r.w.id);
    ASSERT_EQ(r.w.wait(60s), 0) << r.w.err();

    std::vector<std::string> pngs = files_like(r.dir, R"(vellumix-\d{8}-\d{6}\.png)");
    ASSERT_EQ(pngs.size(), 1u);
    // An exact comparison, so anything else the program says on standard error fails the test too.
    EXPECT_EQ(r.w.err(), "vellumix: screenshot " + pngs[0] + "\n");
    xwin::Picture shot;
    ASSERT_EQ(xwin::read_png(pngs[0], shot), "");

    // The reference is the same diagonal drawn by a run without the window, which gives one
    // picture pixel for each LCD pixel.
    testsupport::Result h =
        testsupport::run_script(VELLUMIX_BIN, std::string(kDiagonal) + "screen h.png\n", {"--memory", "h.img"});
    ASSERT_EQ(h.status, 0) << h.err;
    xwin::Picture ref;
    ASSERT_EQ(xwin::read_png(testsupport::last_dir() + "/h.png", ref), "");
    ASSERT_EQ(ref.w, 128);
    ASSERT_EQ(ref.h, 64);

    const int s = 3;
    ASSERT_EQ(shot.w, 128 * s);
    ASSERT_EQ(shot.h, 64 * s);
    // Integer division maps each 3 by 3 block back to its LCD pixel: (5, 7) in the shot is
    // compared with (1, 2) in the reference. Differences are counted so that a bad picture gives
    // one failure and not up to 73728.
    int wrong = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            if (std::memcmp(shot.at(x, y), ref.at(x / s, y / s), 3) != 0) wrong++;
    EXPECT_EQ(wrong, 0);
}

TEST(WindowShots, AFolderThatCannotTakeThemIsALineOnStandardErrorAndTheProgramGoesOn) {
    ShotRun r;
    // end.txt is written after the 2 s in which both keys are sent, so its presence shows that the
    // script went on after the failures.
    START(r, "sync\nscreen DIR/ready.txt\nwait 2s\nscreen DIR/end.txt\n",
          {"--memory", "DIR/w.img", "--shots", "DIR/missing"});
    ASSERT_TRUE(r.await("ready.txt"));
    ASSERT_EQ(r.xdo({"key", "F12"}), "");
    EXPECT_TRUE(r.title_has("screenshot NOT written: cannot write " + (r.dir / "missing").string()));
    ASSERT_EQ(r.xdo({"key", "F10"}), "");
    EXPECT_TRUE(r.title_has("clip NOT started: "));
    ASSERT_EQ(r.w.wait(60s), 0) << r.w.err();
    EXPECT_TRUE(fs::exists(r.dir / "end.txt"));
    std::string err = r.w.err();
    // The \S* after the extension lets the message name a file with a further suffix, and the
    // final .+ demands a reason after the colon.
    std::regex line(R"(vellumix: cannot write .*/missing/vellumix-\d{8}-\d{6}\.(png|gif)\S*: .+)");
    std::vector<std::string> lines;
    std::stringstream ss(err);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    // One line for F12 and one for F10.
    ASSERT_EQ(lines.size(), 2u) << err;
    for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
    EXPECT_FALSE(fs::exists(r.dir / "missing"));
}

TEST(WindowShots, AClipThatRunsWhenTheCalculatorIsSwitchedOffIsFinishedProperly) {
    ShotRun r;
    // F10 is sent just once, so the clip is still running when the script ends. RIGHT is held
    // after ready.txt to give the clip changing pictures.
    START(r, std::string(kDiagonal) + "screen DIR/ready.txt\ndown RIGHT\nwait 1s\nup RIGHT\nwait 500ms\n",
          {"--memory", "DIR/w.img", "--shots", "DIR/"});
    ASSERT_TRUE(r.await("ready.txt"));
    ASSERT_EQ(r.xdo({"key", "F10"}), "");
    EXPECT_TRUE(r.title_has("REC"));
    ASSERT_EQ(r.w.wait(60s), 0) << r.w.err();
    std::vector<std::string> gifs = files_like(r.dir, R"(vellumix-\d{8}-\d{6}\.gif)");
    ASSERT_EQ(gifs.size(), 1u);
    // This pattern leaves the extension open, so it also counts whatever else was written under
    // the program's name; the finished GIF must be the sole match.
    EXPECT_EQ(files_like(r.dir, R"(vellumix-.*)").size(), 1u) << "a temporary file was left behind";
    testsupport::Clip c = testsupport::decode(gifs[0], 3);
    ASSERT_EQ(c.error, "");
    EXPECT_TRUE(c.loops);
    EXPECT_GT(c.frames.size(), 10u);  // the cursor moving right
    // Up to the end of the script, some 1.5 s after F10.
    EXPECT_GE(c.total_cs(), 100);
    // total_cs is in hundredths of a second, so the clip must last from 1.0 to 1.6 s. The time F10
    // takes to arrive is lost from the 1.5 s.
    EXPECT_LE(c.total_cs(), 160);
}

// The window's own SDL window, in the process that opened it.
SDL_Window* our_window() {
    for (Uint32 id = 1; id < 16; id++)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

// Also false when there is no window, so waiting for a text to go would end at once without one.
bool title_has(const std::string& part) {
    SDL_Window* w = our_window();
    return w && std::string(SDL_GetWindowTitle(w)).find(part) != std::string::npos;
}

// The sum wraps modulo 256: with seed 1, byte 7 is 260 - 256 = 4. Another seed changes every byte,
// so each call gives a different picture.
void fill_lcd(uint8_t seed) {
    for (uint32_t i = 0; i < 1024; i++) calc::poke(calc::DISPLAY_BASE + i, uint8_t(i * 37 + seed));
}

TEST(WindowShots, F10TwiceWritesAClipThatStartsWithTheLcdAndLastsTheVirtualTimeRecorded) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    fs::path dir = testsupport::temp_dir();
    xwin::VirtualX x;
    ASSERT_EQ(x.start(dir), "");
    std::string display = x.display;
    fs::path clips = dir / "clips";
    fs::create_directories(clips);
    testsupport::write_file((dir / "times").string(), "");
    // Variables set in the child do not reach the parent, so the first picture and the recorded
    // time come back through files, and errors through the returned string.
    std::string r = xwin::in_child(dir, [&]() -> std::string {
        // Both variables must be set before window_open, since SDL picks its video driver and
        // display when it starts.
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        calc::power_on_blank();
        calc::WindowOptions o;
        o.program = "window-clip";
        o.scale = 2;
        o.shots = clips.string();
        std::string e = calc::window_open(o);
        if (!e.empty()) return "window_open: " + e;
        calc::attach(calc::window_driver());
        std::string id;
        e = xwin::xdotool(display, dir, {"search", "--sync", "--onlyvisible", "--name", "window-clip"}, &id);
        if (!e.empty()) return e;
        // The search prints one window id per line; the first is taken.
        id = id.substr(0, id.find('\n'));
        if (!(e = xwin::xdotool(display, dir, {"windowfocus", "--sync", id})).empty()) return e;

        fill_lcd(1);
        std::vector<uint8_t> first(calc::LCD_W * calc::LCD_H * 3);
        calc::screen_rgb(first.data());
        // A condition that is never true makes pump_until a plain wait that lasts the whole limit.
        pump_until([] { return false; }, 100 * calc::NS_PER_MS);
        if (!(e = xwin::xdotool(display, dir, {"key", "F10"})).empty()) return e;
        if (!pump_until([] { return title_has("REC"); }, 3 * calc::NS_PER_S)) return "no REC in the title";
        calc::ns_t t0 = calc::now();
        pump_until([] { return false; }, 300 * calc::NS_PER_MS);
        // Two more pictures during the recording, after the one filled with seed 1, are why at
        // least three frames are expected below.
        fill_lcd(2);
        pump_until([] { return false; }, 457 * calc::NS_PER_MS);
        fill_lcd(3);
        pump_until([] { return false; }, 200 * calc::NS_PER_MS);
        if (!(e = xwin::xdotool(display, dir, {"key", "F10"})).empty()) return e;
        if (!pump_until([] { return !title_has("REC"); }, 3 * calc::NS_PER_S)) return "REC stayed in the title";
        calc::ns_t t1 = calc::now();
        calc::window_close();
        testsupport::write_bytes((dir / "first.rgb").string(), first);
        testsupport::write_file((dir / "times").string(), std::to_string(t1 - t0));
        return "";
    });
    ASSERT_EQ(r, "");
    std::vector<std::string> gifs = files_like(clips, R"(window-clip-\d{8}-\d{6}\.gif)");
    ASSERT_EQ(gifs.size(), 1u);
    EXPECT_EQ(files_like(clips, ".*").size(), 1u) << "a temporary file was left behind";
    testsupport::Clip c = testsupport::decode(gifs[0], 3);
    ASSERT_EQ(c.error, "");
    ASSERT_FALSE(c.frames.empty());
    // The window was opened at scale 2, so the clip's width does not follow the window's scale.
    EXPECT_EQ(c.width, 3 * calc::LCD_W);
    EXPECT_TRUE(c.frames[0] == testsupport::read_bytes((dir / "first.rgb").string()))
        << "the first frame is not the LCD at the start";
    EXPECT_GE(c.frames.size(), 3u);
    // The title shows REC from the refresh in which F10 was taken, and the
    // loop above looks at it every millisecond.
    calc::ns_t recorded = std::stoll(testsupport::read_file((dir / "times").string()));
    // Both sides are in milliseconds, and the tolerance is one GIF time unit: 963 ms recorded
    // against 96 hundredths is 960, off by 3.
    EXPECT_NEAR(double(c.total_cs()) * 10.0, double(recorded) / 1e6, 10.0);
}

// ---- A memory image that cannot be saved ----

TEST(WindowShots, ASaveThatFailsDuringARunShowsInTheTitle) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    // The save must fail for the program: as root it runs as nobody, whom a
    // folder's mode does stop.
    bool root = geteuid() == 0;
    if (root && !xwin::on_path("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    fs::path dir = testsupport::temp_dir();
    fs::path images = dir / "images";
    fs::create_directories(images);
    // An image made by a first run, so that the run under test only saves.
    testsupport::Result made =
        testsupport::run_script(VELLUMIX_BIN, "sync\n", {"--memory", (images / "m.img").string()});
    ASSERT_EQ(made.status, 0) << made.err;
    if (root) {
        struct stat st;
        // The folder and the image go to the user id that setpriv switches to, so that saving
        // works until the folder's mode is changed.
        ASSERT_EQ(chown(images.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown((images / "m.img").c_str(), 65534, 65534), 0);
        ASSERT_EQ(stat(images.c_str(), &st), 0);
    }

    xwin::VirtualX x;
    ASSERT_EQ(x.start(dir), "");
    // The browser's NEW makes a file: the zone storage changes and is saved
    // before the program reads its next key.
    std::string script = replace_dir(
        "sync\nscreen DIR/ready.txt\nwait 1s\n"
        "tap F6\nsync\ntap F3\nsync\ntap F2\nsync\ntype AB\ncode 28\nwait 500ms\n"
        "screen DIR/tried.txt\nwait 3s\n",
        dir);
    testsupport::write_file((dir / "keys.txt").string(), script);
    std::vector<std::string> args;
    if (root) args = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    args.insert(args.end(), {VELLUMIX_BIN, "--script", (dir / "keys.txt").string(), "--memory",
                             (images / "m.img").string()});
    chmod(dir.c_str(), 0777);  // the program (perhaps nobody) writes its screens here
    xwin::ProgramWindow w;
    // The program to start is setpriv when the test is root, otherwise the calculator itself; the
    // rest stay as its arguments.
    std::string bin = args[0];
    args.erase(args.begin());
    ASSERT_EQ(w.start(x, dir, bin, args, "vellumix", false), "") << w.err();
    auto end = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(dir / "ready.txt") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(dir / "ready.txt")) << w.err();
    // Done after ready.txt, so start-up is over, and within the script's 1 s wait, before the keys
    // that cause the save.
    ASSERT_EQ(chmod(images.c_str(), 0555), 0);  // no new file can go into the folder now
    std::string title;
    for (int i = 0; i < 200 && title.find("NOT SAVED") == std::string::npos; i++) {
        std::this_thread::sleep_for(20ms);
        title = xwin::window_title(x.display, dir, w.id);
    }
    EXPECT_NE(title.find(" \u2014 memory image NOT SAVED: "), std::string::npos) << title;
    EXPECT_NE(title.find("m.img"), std::string::npos) << title;
    // This must come before the script's last wait runs out, or the save at the end would fail as
    // well.
    ASSERT_EQ(chmod(images.c_str(), 0755), 0);  // the last save, at the end, can go through
    EXPECT_EQ(w.wait(60s), 0) << w.err();
    EXPECT_NE(w.err().find("m.img"), std::string::npos) << "the failure was not said on standard error";
}

}  // namespace
