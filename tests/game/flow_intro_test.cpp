// The intro: both pictures, as drawn from their text sources, each shown in
// turn, then a blank screen until the title menu.
#include <gtest/gtest.h>

#include <string>

#include "calc/display.h"
#include "calc/front/headless.h"
#include "game/art.h"
#include "game/display.h"
#include "game/flow.h"
#include "tests/support/run.h"

namespace {

std::string source(int i) {
    return testsupport::read_file(std::string(TEST_SOURCE_DIR) + "/../game/art/intro" + std::to_string(i + 1) + ".txt");
}

// The program's data is the text picture: '.' white, '+' grey, '#' black.
TEST(Intro, PicturesMatchTheirSources) {
    for (int i = 0; i < ART_INTRO_COUNT; i++) {
        calc::power_on_blank();
        openScreen();
        loadPlane(ART_INTRO[i][0], backPage);
        loadPlane(ART_INTRO[i][1], uint16_t(backPage + PLANE2_SEG));
        present();
        EXPECT_EQ(calc::screen_text(), source(i)) << "picture " << i + 1;
    }
}

// A fade is 16 levels of 2500 passes (0.5 s), a picture stays 20000 passes
// (0.25 s): the first picture shows from about 0.5 s to 1.75 s, the second
// from 1.75 s to 3 s.
TEST(Intro, ShowsThePicturesInTurnThenABlankScreen) {
    const std::string dir = testsupport::temp_dir() + "/";
    calc::HeadlessRun run;
    run.script = "wait 1100ms\nscreen " + dir + "one.txt\nwait 1300ms\nscreen " + dir + "two.txt\nended\nscreen " +
                 dir + "after.txt\n";
    calc::RunOutcome out = calc::run_headless(run, [] {
        openScreen();
        intro();
    });
    ASSERT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(testsupport::read_file(dir + "one.txt"), source(0));
    EXPECT_EQ(testsupport::read_file(dir + "two.txt"), source(1));
    std::string blank;
    for (int y = 0; y < 64; y++) blank += std::string(128, '.') + "\n";
    EXPECT_EQ(testsupport::read_file(dir + "after.txt"), blank);
    EXPECT_EQ(calc::contrast_level(), 1);  // dark until the title fades in
}

}  // namespace
