// Gamepads in the game's window, through SDL's virtual joysticks, in-process:
// two pads come after the window has opened; the first pad's left steers the
// one ball of mode F1, the second pad's right the second ball of mode F2.
#include <SDL.h>

#include <gtest/gtest.h>

#include <sstream>

#include "calc/front/headless.h"
#include "calc/front/run.h"
#include "calc/front/window/window.h"
#include "calc/machine.h"
#include "calc/script.h"
#include "game/ball.h"
#include "game/flow.h"
#include "tests/support/run.h"
#include "tests/support/xwin.h"

namespace {

namespace fs = std::filesystem;

// Presses a pad's button once the game is in play: 300 ms after the key-help
// screen first reads its start key's row (no screen before it reads that
// row), when the script's start key (held 100 ms) has begun the game.
// With unplug_after, the pad is unplugged that long after the press, and
// ball1's x is noted then.
struct PadPresser : calc::Driver {
    SDL_Joystick* pad = nullptr;
    int index = -1;  // the pad's device index
    int button = 0;
    uint16_t help_row = 0;  // the key-help screen's row select
    calc::ns_t unplug_after = 0;
    calc::ns_t at = INT64_MAX;
    bool pressed = false, unplugged = false;
    int x_unplugged = -1;

    void on_matrix_read(uint16_t select, uint8_t) override {
        if (select == help_row && at == INT64_MAX && !pressed) at = calc::now() + 300 * calc::NS_PER_MS;
    }
    void on_time() override {
        if (!pressed) {
            SDL_JoystickSetVirtualButton(pad, button, 1);
            pressed = true;
            at = unplug_after > 0 ? calc::now() + unplug_after : INT64_MAX;
        } else if (!unplugged) {
            SDL_JoystickClose(pad);
            SDL_JoystickDetachVirtual(index);
            unplugged = true;
            x_unplugged = ball1.curPos.x;
            at = INT64_MAX;
        }
    }
    int64_t deadline() const override { return at; }
};

struct PadRun {
    std::string mode_key, start_key;
    int pad;  // 0: the first pad, 1: the second
    SDL_GameControllerButton button;
    uint16_t help_row;
    calc::ns_t unplug_after = 0;
};

// Runs the game in the window with two virtual pads; returns "" or what went
// wrong, and the balls' x at the end.
std::string run_with_pads(const fs::path& dir, const std::string& display, const PadRun& p, int& x1, int& x2,
                          int& x_unplugged) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    calc::power_on_blank(1000);
    calc::WindowOptions o;
    o.program = "tumblorb2";
    o.scale = 1;
    std::string e = calc::window_open(o);
    if (!e.empty()) return "window_open: " + e;
    SDL_Joystick* pads[2] = {};
    int indexes[2] = {-1, -1};
    for (int i = 0; i < 2; i++) {
        SDL_Joystick*& j = pads[i];
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "test pad";
        int index = indexes[i] = SDL_JoystickAttachVirtualEx(&d);
        if (index < 0) return std::string("SDL_JoystickAttachVirtualEx: ") + SDL_GetError();
        j = SDL_JoystickOpen(index);
        if (!j) return std::string("SDL_JoystickOpen: ") + SDL_GetError();
    }
    std::vector<calc::Step> steps;
    std::string script = "sync\n"
                         "down " + p.mode_key + "\nwait 100ms\nup " + p.mode_key + "\n"
                         "sync\n"
                         "down " + p.start_key + "\nwait 100ms\nup " + p.start_key + "\n"
                         "wait 800ms\n";
    e = calc::parse_script(script, "pads", steps);
    if (!e.empty()) return e;
    calc::ScriptDriver sd(std::move(steps), "pads");
    PadPresser presser;
    presser.pad = pads[p.pad];
    presser.index = indexes[p.pad];
    presser.unplug_after = p.unplug_after;
    presser.button = p.button;
    presser.help_row = p.help_row;
    calc::attach(&sd);
    calc::attach(calc::window_driver());
    calc::attach(&presser);
    calc::RunOutcome out = calc::run_machine(&tumblorb2::main, &sd);
    x1 = ball1.curPos.x;
    x2 = ball2.curPos.x;
    x_unplugged = presser.x_unplugged;
    calc::window_close();
    if (out.status != 0) return out.message;
    if (!presser.pressed) return "the game never came to play";
    return "";
}

std::string pad_case(const PadRun& p, int& x1, int& x2, int* x_unplugged = nullptr) {
    fs::path dir = testsupport::temp_dir();
    xwin::VirtualX x;
    std::string e = x.start(dir);
    if (!e.empty()) return e;
    std::string display = x.display;
    fs::path result = dir / "balls";
    e = xwin::in_child(dir, [&]() -> std::string {
        int a = -1, b = -1, u = -1;
        std::string r = run_with_pads(dir, display, p, a, b, u);
        testsupport::write_file(result.string(), std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(u));
        return r;
    });
    int u = -1;
    std::istringstream(testsupport::read_file(result.string())) >> x1 >> x2 >> u;
    if (x_unplugged) *x_unplugged = u;
    return e;
}

#define NEED_X()                                                              \
    if (!xwin::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed"

TEST(Pads, TheFirstPadsLeftSteersTheOneBallOfModeF1) {
    NEED_X();
    int x1 = -1, x2 = -1;
    // The one-player key-help screen reads row 9 (DOWN).
    ASSERT_EQ(pad_case({"F1", "DOWN", 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0200}, x1, x2), "");
    // The ball starts at x 56 and moves only when steered.
    EXPECT_LT(x1, 56 - 8);
}

TEST(Pads, TheSecondPadsRightSteersTheSecondBallOfModeF2) {
    NEED_X();
    int x1 = -1, x2 = -1;
    // The two-player key-help screen reads row 1 (X10X).
    ASSERT_EQ(pad_case({"F2", "X10X", 1, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0002}, x1, x2), "");
    // The balls start at 36 and 74; only the second moves.
    EXPECT_EQ(x1, 36);
    EXPECT_GT(x2, 74 + 8);
}

TEST(Pads, APadUnpluggedWhileItSteersLetsGoOfItsKeys) {
    NEED_X();
    int x1 = -1, x2 = -1, unplugged = -1;
    ASSERT_EQ(pad_case({"F1", "DOWN", 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0200, 200 * calc::NS_PER_MS}, x1, x2,
                       &unplugged),
              "");
    // Steered left for 200 ms, then no more (a step or so until the window
    // next looks at its pads).
    EXPECT_LT(unplugged, 56 - 4);
    EXPECT_GE(x1, unplugged - 2);
    EXPECT_LE(x1, unplugged);
}

}  // namespace
