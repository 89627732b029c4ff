// The game copies each frame onto the displayed page a plane at a time
// (present). A front end that took the display at each refresh as it stood
// would now and then show one plane of the new frame over the other of the
// old one (a doubled ball); taken through the display sampler, as the window,
// the web page, screenshots and clips take it, no frame shown mixes two
// presents, and the play is still shown frame for frame. A clip of the game
// (--gif) holds no mixed frame either.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/headless.h"
#include "calc/front/sampler.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "game/display.h"
#include "calc/front/window/clip.h"
#include "game/flow.h"
#include "tests/support/gif.h"
#include "tests/support/run.h"
#include "tests/support/sampled.h"

namespace {

using namespace calc;
using testsupport::SampledScreen;

std::string planes_of(const LcdState& s) { return std::string(reinterpret_cast<const char*>(s.planes), sizeof s.planes); }

// Notes the displayed planes at every moment they equal the back page's, as
// they do from the end of each present until the next frame's drawing
// begins: the display states that whole presents leave (and, in `pictures`,
// their pictures at the contrast of the moment). It looks every 100 us of
// virtual time, far more often than that stretch lasts.
struct Presents : Driver {
    std::set<std::string> whole, pictures;
    LcdState last;
    ns_t next = 0;
    void on_time() override {
        next = now() + 100 * NS_PER_US;
        const uint8_t* shown = mem + lin(screenPage, 0);
        const uint8_t* back = mem + lin(backPage, 0);
        if (!grey_mode() || display_start() != lin(screenPage, 0)) return;
        if (std::memcmp(shown, back, 1024) != 0 || std::memcmp(shown + 2048, back + 2048, 1024) != 0) return;
        LcdState s;
        take_lcd_state(s);
        if (s == last) return;  // noted already
        last = s;
        whole.insert(planes_of(s));
        std::string rgb(LCD_W * LCD_H * 3, '\0');
        state_rgb(s, reinterpret_cast<uint8_t*>(rgb.data()));
        pictures.insert(rgb);
    }
    int64_t deadline() const override { return next; }
    unsigned wants() const override { return 0; }
};

bool in_play(const LcdState& s) { return s.grey && s.start == lin(screenPage, 0); }

// A game of one player steered both ways, to its end, then out.
const char* const kGame =
        "tap F1\n"
        "tap DOWN\n"
        "down F6\nwait 1500ms\nup F6\n"
        "down F1\nwait 1500ms\nup F1\n"
        "down F6\nwait 700ms\nup F6\n"
        "tap ESC\n"
        "sync\nsync\n"
        "down F6\n"
        "ended\n";

TEST(TornFrames, NoFrameShownMixesTwoPresentsAndThePlayShowsFrameForFrame) {
    const std::string script = kGame;
    Presents presents;
    SampledScreen sampled, plain(true);
    HeadlessRun run;
    run.script = script;
    run.clock = 1700000000;
    RunOutcome out = run_headless(run, [&] {
        attach(&presents);
        attach(&sampled);
        attach(&plain);
        tumblorb2::main();
    });
    ASSERT_EQ(out.status, 0) << out.message;
    ASSERT_GT(presents.whole.size(), 50u) << "the game hardly played";

    // Only what the game's grey pages show counts (before it opens its
    // screen and after it closes it the display is blank).
    auto mixed = [&](const SampledScreen& screen, size_t& frames) {
        size_t n = 0;
        frames = 0;
        for (const auto& s : screen.shown) {
            if (!in_play(s.state)) continue;
            frames++;
            n += !presents.whole.count(planes_of(s.state));
        }
        return n;
    };
    size_t plain_frames = 0, sampled_frames = 0;
    size_t plain_mixed = mixed(plain, plain_frames);
    size_t sampled_mixed = mixed(sampled, sampled_frames);
    EXPECT_GT(plain_mixed, 0u) << "the refreshes never fell inside a present: this run shows nothing";
    EXPECT_EQ(sampled_mixed, 0u) << "of " << sampled_frames << " frames shown";
    // Every whole frame the plain look showed, the sampler showed too (the
    // frames last longer than the stretch a state must stand).
    std::set<std::string> sampled_set;
    for (const auto& s : sampled.shown) sampled_set.insert(planes_of(s.state));
    size_t missed = 0, plain_whole = 0;
    for (const auto& s : plain.shown) {
        if (!in_play(s.state) || !presents.whole.count(planes_of(s.state))) continue;
        plain_whole++;
        missed += !sampled_set.count(planes_of(s.state));
    }
    EXPECT_EQ(missed, 0u) << "of " << plain_whole;
    EXPECT_GE(sampled_frames, plain_whole);
}

TEST(TornFrames, AClipOfTheGameHoldsOnlyPicturesOfWholePresents) {
    std::string path = testsupport::temp_dir() + "/game.gif";
    Presents presents;
    ClipRecorder clip;
    HeadlessRun run;
    run.script = kGame;
    run.clock = 1700000000;
    std::string started;
    RunOutcome out = run_headless(run, [&] {
        attach(&presents);
        started = clip.start(path, 1);
        attach(&clip);
        tumblorb2::main();
    });
    ASSERT_EQ(out.status, 0) << out.message;
    ASSERT_EQ(started, "");
    ASSERT_EQ(clip.stop(), "");
    testsupport::Clip c = testsupport::decode(path, 1);
    ASSERT_EQ(c.error, "");
    ASSERT_GT(c.frames.size(), 100u);
    // The blank screen before the game opens its own, and after it closes it.
    std::string blank(LCD_W * LCD_H * 3, '\0');
    LcdState none;
    none.level = 10;
    state_rgb(none, reinterpret_cast<uint8_t*>(blank.data()));
    size_t mixed = 0;
    for (size_t i = 0; i < c.frames.size(); i++) {
        std::string f(c.frames[i].begin(), c.frames[i].end());
        if (f != blank && !presents.pictures.count(f)) mixed++;
    }
    EXPECT_EQ(mixed, 0u) << "of " << c.frames.size() << " frames";
}

}  // namespace
