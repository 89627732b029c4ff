// The display sampler: the front ends show only display states the program
// finished. A page copied plane by plane is never shown half copied, however
// the copy falls against the refreshes; a screen that never stands still is
// still shown at every refresh; at a key read or a console request the screen
// as it stands shows at once; the contrast and grey mode count as changes; a
// still screen costs one look before each refresh. And a state's picture is
// the display's.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/headless.h"
#include "calc/front/sampler.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "tests/support/sampled.h"

namespace {

using namespace calc;
using testsupport::SampledScreen;

constexpr uint32_t PLANE1 = DISPLAY_BASE, PLANE2 = DISPLAY_BASE + 2048;

class Sampler : public ::testing::Test {
protected:
    void SetUp() override {
        power_on_blank();
        outb(2, 0xDB);  // grey mode: two planes
    }
    void TearDown() override { detach_all(); }
    // Virtual time passes in steps of `step`, as a program's small drawing
    // costs would bring it.
    static void pass(ns_t how_long, ns_t step = 21 * NS_PER_US) {
        for (ns_t end = now() + how_long; now() < end;) spend(step);
    }
};

// A frame drawn elsewhere and copied onto the display a plane at a time, the
// copy of each plane costing `copy` of virtual time: plane 1 and plane 2 of
// frame k hold k in every byte.
void copy_frame(uint8_t k, ns_t copy) {
    fill_bytes(PLANE1, k, 1024);
    spend(copy);
    fill_bytes(PLANE2, k, 1024);
    spend(copy);
}

bool mixed(const LcdState& s) { return s.planes[0] != s.planes[1024]; }

TEST_F(Sampler, APageCopiedPlaneByPlaneIsNeverShownHalfCopied) {
    // Copies of a plane that take from a fraction of a millisecond up to
    // nearly the time a state must stand, frames of odd lengths so that the
    // copies fall anywhere against the refreshes.
    for (ns_t copy : {300 * NS_PER_US, 1024 * NS_PER_US, 2500 * NS_PER_US, STAND_NS - NS_PER_US}) {
        SetUp();
        SampledScreen sampled, plain(true);
        attach(&sampled);
        attach(&plain);
        pass(50 * NS_PER_MS);
        const int frames = 150;
        for (int k = 1; k <= frames; k++) {
            copy_frame(uint8_t(k), copy);
            pass(17 * NS_PER_MS + k * 37 * NS_PER_US);
        }
        size_t plain_mixed = 0, whole = 0;
        for (const auto& s : plain.shown) plain_mixed += mixed(s.state);
        EXPECT_GT(plain_mixed, 0u) << "copy " << copy << ": the refreshes never fell inside a copy";
        for (const auto& s : sampled.shown) {
            EXPECT_FALSE(mixed(s.state)) << "copy " << copy << ": frame " << int(s.state.planes[0]) << " over "
                                         << int(s.state.planes[1024]) << " at " << s.at;
            whole += !mixed(s.state);
        }
        // Each frame stands longer than a refresh: every one is shown.
        EXPECT_EQ(whole, size_t(frames) + 1) << "copy " << copy;  // and the blank screen before them
        detach_all();
    }
}

TEST_F(Sampler, EachFrameShowsSoonAfterTheRefreshThatFindsIt) {
    SampledScreen sampled;
    attach(&sampled);
    pass(50 * NS_PER_MS);
    std::vector<ns_t> drawn;
    for (int k = 1; k <= 40; k++) {
        copy_frame(uint8_t(k), NS_PER_MS);
        drawn.push_back(now());
        pass(30 * NS_PER_MS + k * 113 * NS_PER_US);
    }
    ASSERT_EQ(sampled.shown.size(), drawn.size() + 1);
    for (size_t i = 0; i < drawn.size(); i++) {
        ns_t late = sampled.shown[i + 1].at - drawn[i];
        EXPECT_GE(late, 0);
        // At the latest: the next refresh, then the stretch it must stand
        // from there, looked at once more.
        EXPECT_LE(late, SampledScreen::REFRESH_NS + 2 * STAND_NS) << "frame " << i + 1;
    }
}

TEST_F(Sampler, AScreenThatNeverStandsStillIsStillShownAtEveryRefresh) {
    SampledScreen sampled;
    attach(&sampled);
    pass(50 * NS_PER_MS);
    size_t before = sampled.shown.size();
    ns_t from = now();
    for (int i = 0; now() - from < NS_PER_S; i++) {
        poke(PLANE1 + uint32_t(i % 1024), uint8_t(i + i / 1024));
        spend(100 * NS_PER_US);
    }
    size_t changes = sampled.shown.size() - before;
    EXPECT_GE(changes, 55u);
    EXPECT_LE(changes, 61u);
    for (size_t i = before + 1; i < sampled.shown.size(); i++)
        EXPECT_LE(sampled.shown[i].at - sampled.shown[i - 1].at, SampledScreen::REFRESH_NS + NS_PER_MS);
}

TEST_F(Sampler, AtAKeyReadOrAConsoleRequestTheScreenAsItStandsShowsAtOnce) {
    struct Case {
        const char* what;
        std::function<void()> wait;
    };
    const Case cases[] = {
        {"key read", [] { outw(0x13, 0x0400); inb(0x13); }},
        {"console request", [] {
             Regs r;
             r.set_ah(0x0B);
             int86(0x21, r);
         }},
    };
    uint8_t k = 1;
    for (const Case& c : cases) {
        SampledScreen sampled;
        attach(&sampled);
        pass(50 * NS_PER_MS);
        fill_bytes(PLANE1, k, 1024);
        fill_bytes(PLANE2, k, 1024);
        // Up to the refresh that finds it, which cannot take it yet.
        while (!sampled.sampler.waiting()) spend(50 * NS_PER_US);
        ASSERT_NE(sampled.shown.back().state.planes[0], k) << c.what;
        c.wait();
        ASSERT_EQ(sampled.shown.back().state.planes[0], k) << c.what;
        EXPECT_EQ(sampled.shown.back().at, now()) << c.what;
        EXPECT_FALSE(sampled.sampler.waiting());
        detach_all();
        k++;
    }
}

TEST_F(Sampler, TheContrastGreyModeAndTheStartAddressAreChangesToo) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"contrast", [] { poke(CONTRAST_BYTE, uint8_t(peek(CONTRAST_BYTE) + 2)); }},
        {"grey mode off", [] { outb(2, 0xC3); }},
        {"start address", [] { outw(5, uint16_t((DISPLAY_BASE + 1024) & 0xFFFF)); }},
    };
    for (const Case& c : cases) {
        SetUp();
        SampledScreen sampled;
        attach(&sampled);
        pass(50 * NS_PER_MS);
        LcdState before = sampled.shown.back().state;
        ns_t at = now();
        c.change();
        pass(SampledScreen::REFRESH_NS + 2 * STAND_NS);
        ASSERT_FALSE(sampled.shown.back().state == before) << c.what;
        EXPECT_LE(sampled.shown.back().at - at, SampledScreen::REFRESH_NS + 2 * STAND_NS) << c.what;
        LcdState now_showing;
        take_lcd_state(now_showing);
        EXPECT_TRUE(sampled.shown.back().state == now_showing) << c.what;
        detach_all();
    }
}

TEST_F(Sampler, AStillScreenCostsOneLookBeforeEachRefresh) {
    SampledScreen sampled;
    attach(&sampled);
    pass(50 * NS_PER_MS);
    EXPECT_FALSE(sampled.sampler.waiting());
    EXPECT_GE(sampled.sampler.deadline(), sampled.next - STAND_NS);
    EXPECT_EQ(sampled.wants(), 0u);
    size_t calls = sampled.calls, refreshes = sampled.refreshes;
    pass(NS_PER_S, 100 * NS_PER_US);
    EXPECT_EQ(sampled.calls - calls, 2 * (sampled.refreshes - refreshes));
    EXPECT_NEAR(double(sampled.refreshes - refreshes), 60.0, 1.0);
}

TEST_F(Sampler, AStatesPictureAndShadesAreTheDisplays) {
    for (bool grey : {true, false}) {
        outb(2, grey ? 0xDB : 0xC3);
        for (uint32_t i = 0; i < 5 * 1024; i++) poke(DISPLAY_BASE + i, uint8_t(i * 131 + (i >> 7)));
        poke(CONTRAST_BYTE, 18 + 2 * 13);
        LcdState s;
        take_lcd_state(s);
        std::vector<uint8_t> want(LCD_W * LCD_H * 3), got(want.size());
        screen_rgb(want.data());
        state_rgb(s, got.data());
        EXPECT_TRUE(want == got) << "grey " << grey;
        int wrong = 0;
        for (int y = 0; y < LCD_H; y++)
            for (int x = 0; x < LCD_W; x++) wrong += state_shade(s, x, y) != shade_at(x, y);
        EXPECT_EQ(wrong, 0) << "grey " << grey;
    }
}

}  // namespace
