// The front-end core through a fake front end: a host with a clock of its
// own that moves only when the core waits (or the test moves it), events fed
// by hand, and the titles and views it is handed read back. What holds here
// holds for the window and the page alike, which are adapters over the same
// core.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calc/front/bindings.h"
#include "calc/front/frontend.h"
#include "calc/front/headless.h"
#include "calc/front/keymap.h"
#include "calc/front/keypad.h"
#include "calc/front/run.h"
#include "calc/clock.h"
#include "calc/keyboard.h"
#include "calc/machine.h"

using namespace calc;

namespace {

struct FakeHost : Host {
    ns_t real = 1'000'000'000;  // the fake real clock
    int w = FRAME_W * 4, h = FRAME_H * 4;
    std::vector<std::string> titles, said;
    std::vector<View> views;
    std::vector<bool> keypad_calls;
    int screenshots = 0, full_screens = 0, clips = 0;
    bool recording = false;
    std::string session_error;
    int sessions = 0;

    // Called at every pump with the fake real time: the events of a test.
    std::function<void(ns_t)> events;

    ns_t real_now() override { return real; }
    int waits = 0;
    void wait(ns_t ns) override {
        real += ns;
        waits++;
    }
    void pump() override {
        if (events) events(real);
    }
    void canvas_size(int& cw, int& ch) override {
        cw = w;
        ch = h;
    }
    void present(const View& v, bool) override { views.push_back(v); }
    void set_title(const std::string& t) override { titles.push_back(t); }
    void say(const std::string& line) override { said.push_back(line); }
    void screenshot() override { screenshots++; }
    void toggle_full_screen() override { full_screens++; }
    void toggle_clip() override {
        clips++;
        recording = !recording;
    }
    bool clip_recording() override { return recording; }
    void keypad_changed(bool shown) override { keypad_calls.push_back(shown); }
    std::string keep_session(Timeline&, std::string& where) override {
        sessions++;
        where = "vellumix-1.session";
        return session_error;
    }
};

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The host key and modifiers that give an action in the built-in map.
Shortcut shortcut_for(Action a) {
    for (const Shortcut& s : shortcuts())
        if (s.action == a) return s;
    ADD_FAILURE() << "no shortcut gives the action";
    return {};
}

const HostId KEY1{HostKind::KEYBOARD, 1}, KEY2{HostKind::KEYBOARD, 2}, SHORTCUT{HostKind::KEYBOARD, 9};

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        use_key_map(builtin_key_map());
        power_on_blank();
        core.begin("vellumix", "", true);
    }
    void TearDown() override {
        core.end();
        detach_all();
    }
    // The matrix key that a plain host key holds in the map in use.
    static KeyPos matrix(HostKey k) {
        KeyPos p{};
        EXPECT_TRUE(matrix_key_of(k, p));
        return p;
    }
    void press(Action a, bool repeat = false) {
        Shortcut s = shortcut_for(a);
        core.key_down(SHORTCUT, s.key, s.mods, repeat);
    }
    void let_go(Action a) { core.key_up(SHORTCUT, shortcut_for(a).key); }
    const View& last_view() {
        EXPECT_FALSE(host.views.empty());
        return host.views.back();
    }

    FakeHost host;
    FrontEnd core{host, Pacing{}};
};

// ---- Notices ----

TEST_F(FrontEndTest, ANoticeStandsInTheTitleAndTheBezelForItsTimeOfRealTime) {
    struct Case {
        const char* what;
        bool failure;
        ns_t stands;
    } cases[] = {
        {"screenshot /p/a.png", false, NOTICE_NS},
        {"screenshot NOT written: disk full", true, FAILURE_NOTICE_NS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.said.clear();
        if (c.failure)
            core.tell_failed("cannot write /p/a.png: disk full", c.what);
        else
            core.tell_written(c.what);
        // The host's line names the whole of what happened.
        ASSERT_EQ(host.said.size(), 1u);
        EXPECT_EQ(host.said[0], c.failure ? "cannot write /p/a.png: disk full" : c.what);
        ns_t from = host.real;
        core.refresh();
        EXPECT_TRUE(contains(core.title(), c.what)) << core.title();
        EXPECT_TRUE(contains(last_view().notices, c.what)) << last_view().notices;
        host.real = from + c.stands - 1;
        core.refresh();
        EXPECT_TRUE(contains(core.title(), c.what)) << "gone before its time: " << core.title();
        host.real = from + c.stands;
        core.refresh();
        EXPECT_FALSE(contains(core.title(), c.what)) << "still there after its time: " << core.title();
        EXPECT_EQ(last_view().notices, "") << "the bezel follows the title";
        EXPECT_EQ(core.title(), "vellumix");
    }
}

TEST_F(FrontEndTest, TheTitleIsHandedOverOnlyWhenItChanges) {
    size_t before = host.titles.size();
    core.refresh();
    core.refresh();
    EXPECT_EQ(host.titles.size(), before);
    press(Action::PAUSE);
    core.refresh();
    ASSERT_EQ(host.titles.size(), before + 1);
    EXPECT_TRUE(contains(host.titles.back(), "PAUSED"));
    // PAUSED is in the title but not in the bezel's line: the LCD shows it.
    EXPECT_TRUE(last_view().paused);
    EXPECT_FALSE(contains(last_view().notices, "PAUSED"));
}

// ---- Shortcuts ----

TEST_F(FrontEndTest, EachShortcutOfTheHostServicesActsOncePerPress) {
    struct Case {
        Action a;
        int FakeHost::* count;
    } cases[] = {
        {Action::SCREENSHOT, &FakeHost::screenshots},
        {Action::FULL_SCREEN, &FakeHost::full_screens},
        {Action::RECORD, &FakeHost::clips},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.a));
        int before = host.*c.count;
        press(c.a);
        press(c.a, true);  // the key's repeat
        let_go(c.a);
        EXPECT_EQ(host.*c.count, before + 1);
        // A shortcut reaches neither the matrix nor the BIOS buffer.
        EXPECT_EQ(core.keys().size(), 0u);
        EXPECT_TRUE(kbuf_empty());
    }
    // The clip's dot and REC follow what the host says of its clip.
    core.refresh();
    EXPECT_TRUE(last_view().recording);
    EXPECT_TRUE(contains(core.title(), "REC"));
}

TEST_F(FrontEndTest, TheKeypadShortcutHidesAndShowsTheKeypadAndLetsGoOfThePointers) {
    const PadKey& k = keypad_keys()[0];
    Rect r = core.frame().device(k.box);
    ASSERT_TRUE(core.frame().keypad);
    core.pointer_down(7, r.x + r.w / 2, r.y + r.h / 2, Button::LEFT);
    EXPECT_TRUE(core.keys().holds({HostKind::MOUSE, 7}));
    press(Action::KEYPAD);
    EXPECT_FALSE(core.keypad());
    EXPECT_FALSE(core.frame().keypad);
    EXPECT_FALSE(core.keys().holds({HostKind::MOUSE, 7}));
    press(Action::KEYPAD);
    EXPECT_TRUE(core.keypad());
    EXPECT_EQ(host.keypad_calls, (std::vector<bool>{false, true}));
}

TEST_F(FrontEndTest, FastForwardLastsWhileItsKeyIsHeldAndEndsWhenTheFocusIsLost) {
    press(Action::FAST_FORWARD);
    EXPECT_TRUE(core.fast());
    core.refresh();
    EXPECT_TRUE(contains(core.title(), "fast-forward"));
    let_go(Action::FAST_FORWARD);
    EXPECT_FALSE(core.fast());
    press(Action::FAST_FORWARD);
    core.focus_lost();
    EXPECT_FALSE(core.fast());
}

TEST_F(FrontEndTest, WithoutATimelineUndoRedoRewindAndSessionsDoNothing) {
    for (Action a : {Action::UNDO, Action::REDO, Action::REWIND, Action::SAVE_SESSION}) {
        press(a);
        let_go(a);
    }
    EXPECT_EQ(host.sessions, 0);
    EXPECT_FALSE(core.rewinding());
    EXPECT_TRUE(host.said.empty());
}

TEST_F(FrontEndTest, WithCtrlHeldAKeyReachesNeitherTheMatrixNorTheBuffer) {
    KeyPos left = matrix(HostKey::LEFT);
    core.key_down(KEY1, HostKey::LEFT, MOD_CTRL, false);
    core.key_down(KEY2, HostKey::ENTER, MOD_CTRL, false, Typed::ENTER);
    EXPECT_FALSE(key_held(left));
    EXPECT_TRUE(kbuf_empty());
    core.key_down(KEY1, HostKey::LEFT, 0, false);
    EXPECT_TRUE(key_held(left));
}

// ---- Pause ----

TEST_F(FrontEndTest, NothingIsTypedIntoAPausedCalculator) {
    ASSERT_TRUE(bios_handler_installed()) << "the BIOS handler types the host's keys after power-on";
    press(Action::PAUSE);
    ASSERT_TRUE(core.paused());
    core.key_down(KEY2, HostKey::ENTER, 0, false, Typed::ENTER);
    core.key_down(KEY2, HostKey::NONE, 0, false, Typed::NONE, 'A');
    core.text("BC");
    EXPECT_TRUE(kbuf_empty());
    press(Action::PAUSE);
    ASSERT_FALSE(core.paused());
    core.text("B");
    uint8_t ch = 0, scan = 0;
    ASSERT_TRUE(kbuf_pop(ch, scan));
    EXPECT_EQ(ch, 'B');
    EXPECT_TRUE(kbuf_empty());
}

TEST_F(FrontEndTest, KeysTappedDuringAPauseAreDroppedAndKeysStillHeldArePressedWhenItEnds) {
    KeyPos left = matrix(HostKey::LEFT), up = matrix(HostKey::UP);
    press(Action::PAUSE);
    // Tapped during the pause: never reaches the matrix.
    core.key_down(KEY1, HostKey::LEFT, 0, false);
    core.key_up(KEY1, HostKey::LEFT);
    // Pressed during the pause and still held when it ends.
    core.key_down(KEY2, HostKey::UP, 0, false);
    EXPECT_FALSE(key_held(up));
    press(Action::PAUSE);
    EXPECT_FALSE(key_held(left));
    EXPECT_TRUE(key_held(up));
}

TEST_F(FrontEndTest, RewindIsNotTakenWhilePaused) {
    press(Action::PAUSE);
    press(Action::REWIND);
    EXPECT_FALSE(core.rewinding());
    EXPECT_FALSE(contains(core.title(), "rewinding"));
}

// ---- Pointers and pads ----

TEST_F(FrontEndTest, APointerHoldsTheKeyUnderItUntilItIsLetGoOrDraggedOff) {
    const PadKey& k = keypad_keys()[3];
    Rect r = core.frame().device(k.box);
    HostId mouse{HostKind::MOUSE, 0}, finger{HostKind::TOUCH, 5};
    struct Case {
        int id;
        Button b;
        HostId holder;
    } cases[] = {{0, Button::LEFT, mouse}, {5, Button::TOUCH, finger}};
    for (const Case& c : cases) {
        core.pointer_down(c.id, r.x + 1, r.y + 1, c.b);
        EXPECT_TRUE(core.keys().holds(c.holder));
        core.pointer_move(c.id, r.x + r.w - 1, r.y + r.h - 1);  // still on the key
        EXPECT_TRUE(core.keys().holds(c.holder));
        core.pointer_move(c.id, r.x + r.w, r.y + r.h);  // just off it
        EXPECT_FALSE(core.keys().holds(c.holder));
        core.pointer_down(c.id, r.x + 1, r.y + 1, c.b);
        core.pointer_up(c.id);
        EXPECT_FALSE(core.keys().holds(c.holder));
    }
}

TEST_F(FrontEndTest, ARightClickLatchesAKeyDownAndTheViewMarksIt) {
    const PadKey& k = keypad_keys()[2];
    Rect r = core.frame().device(k.box);
    core.pointer_down(0, r.x + 2, r.y + 2, Button::RIGHT);
    EXPECT_TRUE(core.keys().latched(k.key));
    EXPECT_TRUE(key_held(k.key));
    core.refresh();
    EXPECT_EQ(last_view().latched, 1u << 2);
    core.pointer_down(0, r.x + 2, r.y + 2, Button::RIGHT);
    EXPECT_FALSE(core.keys().latched(k.key));
    core.refresh();
    EXPECT_EQ(last_view().latched, 0u);
}

TEST_F(FrontEndTest, APadPressesItsProgramsKeysAndAPadThatLeavesLetsGo) {
    auto bindings = pad_bindings("vellumix");
    ASSERT_FALSE(bindings.empty());
    const PadBinding& b = bindings[0];
    core.pad_input(b.pad, b.input, true);
    EXPECT_TRUE(key_held(b.key));
    core.pad_gone(b.pad);
    EXPECT_FALSE(core.keys().holds({HostKind::PAD, b.pad * PAD_INPUTS + int(b.input)}));
}

TEST_F(FrontEndTest, LosingTheFocusLetsGoOfTheKeyboardAndThePointers) {
    const PadKey& k = keypad_keys()[0];
    Rect r = core.frame().device(k.box);
    core.key_down(KEY1, HostKey::LEFT, 0, false);
    core.pointer_down(3, r.x + 1, r.y + 1, Button::TOUCH);
    core.focus_lost();
    EXPECT_FALSE(core.keys().holds(KEY1));
    EXPECT_FALSE(core.keys().holds({HostKind::TOUCH, 3}));
}

// ---- The canvas ----

TEST_F(FrontEndTest, TheFrameFollowsTheCanvasAndNothingIsShownWithoutOne) {
    host.w = FRAME_W * 3 + 10;
    host.h = FRAME_H * 3 + 10;
    core.resize(host.w, host.h);
    EXPECT_EQ(core.frame().scale, 3);
    core.refresh();
    EXPECT_EQ(last_view().frame.scale, 3);
    size_t shown = host.views.size();
    host.w = host.h = 0;
    core.redraw();
    core.refresh();
    EXPECT_EQ(host.views.size(), shown);
}

// ---- The loop, in virtual time against the fake real clock ----

// Two seconds of virtual time, in passes of 10 ms.
void two_seconds() {
    for (int i = 0; i < 200; i++) spend(10 * NS_PER_MS);
}

constexpr ns_t TWO_S = 2 * NS_PER_S;

class FrontEndLoop : public FrontEndTest {
protected:
    // Runs the program with the core as its front end; returns the real
    // time it took.
    ns_t run() {
        attach(&core);
        ns_t from = host.real;
        RunOutcome out = run_machine(&two_seconds, nullptr);
        EXPECT_EQ(out.status, 0) << out.message;
        EXPECT_EQ(now(), TWO_S);
        return host.real - from;
    }
};

TEST_F(FrontEndLoop, VirtualTimeKeepsToRealTime) {
    ns_t took = run();
    // The last frame waits until real time has caught up with it.
    EXPECT_GE(took, TWO_S - FRAME_NS);
    EXPECT_LE(took, TWO_S);
}

TEST_F(FrontEndLoop, FastForwardRunsAtFourTimesRealTime) {
    core.act(Action::FAST_FORWARD, true);
    ns_t took = run();
    EXPECT_GE(took, TWO_S / Pacer::FAST_RATE - FRAME_NS);
    EXPECT_LE(took, TWO_S / Pacer::FAST_RATE);
}

TEST_F(FrontEndLoop, APauseStopsVirtualTimeAndTheRunGoesOnAfterIt) {
    ns_t start = host.real;
    ns_t paused_at = -1, resumed_at = -1;
    host.events = [&](ns_t real) {
        if (paused_at < 0 && real - start >= NS_PER_S / 2) {
            core.act(Action::PAUSE, true);
            paused_at = now();
        } else if (paused_at >= 0 && resumed_at < 0 && real - start >= 3 * NS_PER_S + NS_PER_S / 2) {
            core.act(Action::PAUSE, true);
            resumed_at = now();
        }
    };
    ns_t took = run();
    ASSERT_GE(paused_at, 0);
    ASSERT_GE(resumed_at, 0);
    // Nothing ran while paused, and the pause's three seconds of real time
    // come on top of the run's two.
    EXPECT_EQ(resumed_at, paused_at);
    EXPECT_GE(paused_at, NS_PER_S / 2 - FRAME_NS);
    EXPECT_GE(took, TWO_S + 3 * NS_PER_S - 2 * FRAME_NS);
    EXPECT_LE(took, TWO_S + 3 * NS_PER_S + 2 * FRAME_NS);
    EXPECT_FALSE(core.paused());
}

TEST_F(FrontEndLoop, IdleThePagesWaitsStretchOverFourFrames) {
    // The page's pacing: idle after half a second with nothing shown and no
    // event, then one wait for four frames.
    Pacing page;
    page.slice = 100 * NS_PER_MS;
    page.pump_every_turn = true;
    page.idle_after = 500 * NS_PER_MS;
    page.idle_frames = 4;
    FrontEnd idle{host, page};
    core.end();
    idle.begin("vellumix", "", true);
    ns_t start = host.real;
    attach(&idle);
    RunOutcome out = run_machine(&two_seconds, nullptr);
    EXPECT_EQ(out.status, 0) << out.message;
    idle.end();
    // A wait a frame for the first half second and a little (the first
    // picture shown counts as activity), then one for four frames (about 23
    // for the rest): far fewer than the 120 of a wait a frame.
    EXPECT_GE(host.waits, 30 + 20);
    EXPECT_LE(host.waits, 70);
    // Real time runs ahead by at most the frames of one idle wait.
    EXPECT_GE(host.real - start, TWO_S - FRAME_NS);
    EXPECT_LE(host.real - start, TWO_S + 3 * FRAME_NS);
}

}  // namespace
