// The game's pace: a frame of the one-player mode with a full playfield lasts
// about 20 ms of the calculator's time, so play runs at about 50 steps a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "game/display.h"
#include "game/keys.h"
#include "game/rows.h"

namespace {

const Sprite8 BALL = {{0x3C, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E, 0x3C},
                      {0x3C, 0x42, 0x81, 0x81, 0x81, 0x81, 0x42, 0x3C}};

// One frame as the one-player mode runs it: the keys read once, one game step
// of the rows, then the whole picture drawn afresh and shown, with no wait.
void frame(int16_t ballY, uint32_t score) {
    keyDown(COL_F1, ROW_F1);
    keyDown(COL_F6, ROW_F6);
    riseRows();
    if (rowScroll == 8) refillRow(rowHead);
    wipePage(backPage);
    drawRows();
    const Placement trail[3] = {{56, ballY, &BALL}, {57, int16_t(ballY - 1), &BALL}, {58, int16_t(ballY - 2), &BALL}};
    for (const Placement& p : trail) drawPlacement(&p);
    putNum(0, 0, score, 6, COLOUR_BLACK);
    present();
    spin(0);
}

}  // namespace

TEST(Pace, FullPlayfieldFrameLastsAboutTwentyMilliseconds) {
    std::vector<calc::ns_t> frames;
    calc::HeadlessRun run;
    run.script = "ended\n";
    calc::RunOutcome out = calc::run_headless(run, [&] {
        clearRows();
        rowHead = 0;
        rowScroll = 0;
        runMax = 4;
        gapMax = 3;
        gapExtra = 0;
        seedRandom(4242);
        for (uint8_t r = 0; r < ROW_RING; ++r) refillRow(r);  // five rows of platforms
        for (int i = 0; i < 160; ++i) {
            const calc::ns_t t0 = calc::now();
            frame(int16_t(20 + i % 16), 100000u + uint32_t(i));
            frames.push_back(calc::now() - t0);
        }
    });
    ASSERT_EQ(out.status, 0) << out.message;
    ASSERT_EQ(frames.size(), 160u);
    calc::ns_t total = 0;
    for (calc::ns_t f : frames) total += f;
    const calc::ns_t mean = total / calc::ns_t(frames.size());
    EXPECT_GE(mean, 18 * calc::NS_PER_MS);
    EXPECT_LE(mean, 22 * calc::NS_PER_MS);
    // Frames vary with how much of the rows shows, but stay near the mean.
    EXPECT_GE(*std::min_element(frames.begin(), frames.end()), 14 * calc::NS_PER_MS);
    EXPECT_LE(*std::max_element(frames.begin(), frames.end()), 26 * calc::NS_PER_MS);
}
