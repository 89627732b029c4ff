// The pace of play in virtual time: what each mode's frame costs, the first
// frame's wait, and what "SLOWER" adds. Frames are timed at their first key
// read, through a driver that watches the key matrix.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/machine.h"
#include "game/ball.h"
#include "game/bonus.h"
#include "game/display.h"
#include "game/flow.h"
#include "game/rows.h"

namespace {

// Notes the virtual time of each frame's first key read and switches the
// machine off after a number of frames.
struct FrameTimer : calc::Driver {
    int readsPerFrame;
    int frames;
    int reads = 0;
    std::vector<calc::ns_t> starts;
    FrameTimer(int perFrame, int count) : readsPerFrame(perFrame), frames(count) {}
    void on_matrix_read(uint16_t, uint8_t) override {
        if (reads++ % readsPerFrame != 0) return;
        if (int(starts.size()) == frames) throw calc::PowerOff{};
        starts.push_back(calc::now());
    }
    // Length of frame k (0 the first), from its first key read to the next's.
    calc::ns_t frame(size_t k) const { return starts.at(k + 1) - starts.at(k); }
};

enum Mode { F1, F2, F4 };

uint8_t balls_of(Mode m) { return m == F2 ? 2 : 1; }

// Runs frames of a mode from its set-up (after adjust) and times them.
FrameTimer play(Mode m, int frames, void (*adjust)() = nullptr) {
    calc::power_on_blank(5000);
    openScreen();
    if (m == F1) setupSolo();
    if (m == F2) setupPair();
    if (m == F4) setupHard();
    if (adjust) adjust();
    FrameTimer t(m == F2 ? 4 : 2, frames + 1);
    calc::attach(&t);
    try {
        playLoop(balls_of(m));
    } catch (const calc::PowerOff&) {
    }
    calc::detach_all();
    return t;
}

constexpr calc::ns_t SPIN = calc::COST_SPIN_PASS;

// Early frames of a game draw the same things (balls and scores on an empty
// field), so they cost the same but for the wait.
TEST(Pace, FirstTwoBallFrameWaitsNothingLaterOnesBaseDelay) {
    FrameTimer t = play(F2, 3);
    EXPECT_EQ(t.frame(1) - t.frame(0), 500 * SPIN);
    EXPECT_EQ(t.frame(2), t.frame(1));
}

TEST(Pace, HardModeWaitsAThousandPassesMorePerFrameThanOnePlayer) {
    FrameTimer solo = play(F1, 3);
    FrameTimer hard = play(F4, 3);
    for (size_t k = 0; k < 3; k++) EXPECT_EQ(hard.frame(k) - solo.frame(k), 1000 * SPIN) << "frame " << k;
}

void slower() {
    bonus = Bonus{{0, 0, bonusSprite(BONUS_SLOWER)}, BONUS_SLOWER, -500, &ball1};
}

TEST(Pace, SlowerAddsFiveHundredPassesPerStep) {
    struct Case {
        Mode mode;
        int steps;
    } cases[] = {{F1, 1}, {F2, 2}, {F4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        FrameTimer plain = play(c.mode, 3);
        FrameTimer slow = play(c.mode, 3, slower);
        for (size_t k = 0; k < 3; k++)
            EXPECT_EQ(slow.frame(k) - plain.frame(k), 500 * c.steps * SPIN) << "frame " << k;
    }
}

// Five rows of platforms from a fixed seed, on screen from the first frame,
// and the balls at the bottom of the screen, where nothing can lose them in
// the two frames timed.
void five_rows() {
    seedRandom(4242);
    for (uint8_t r = 0; r < ROW_RING; r++) refillRow(r);
    for (Ball* b : {&ball1, &ball2}) b->curPos.y = b->prevPos.y = b->olderPos.y = 56;
}

// A frame of mode F1 with a full playfield lasts about 20 ms: some 50 game
// steps a second. The other modes run two steps a frame with their waits.
TEST(Pace, EachModesTimePerGameStepOnAFullPlayfield) {
    calc::ns_t f1 = play(F1, 2, five_rows).frame(1);
    calc::ns_t f2 = play(F2, 2, five_rows).frame(1);
    calc::ns_t f4 = play(F4, 2, five_rows).frame(1);
    std::printf("virtual time per game step, full playfield: F1 %.2f ms, F2/F3 %.2f ms, F4 %.2f ms\n",
                double(f1) / calc::NS_PER_MS, double(f2) / 2 / calc::NS_PER_MS, double(f4) / 2 / calc::NS_PER_MS);
    EXPECT_GE(f1, 15 * calc::NS_PER_MS);
    EXPECT_LE(f1, 25 * calc::NS_PER_MS);
    // F4 draws what F1 draws, give or take the rows' clipping, and waits 1000
    // passes; F2 draws a second ball and score (at most 7 more images, some 10
    // rows of 21 us each) and waits 500 passes.
    EXPECT_NEAR(double(f4 - f1), double(1000 * SPIN), double(calc::NS_PER_MS));
    EXPECT_GE(f2 - f1, 500 * SPIN);
    EXPECT_LE(f2 - f1, 500 * SPIN + 4 * calc::NS_PER_MS);
}

}  // namespace
