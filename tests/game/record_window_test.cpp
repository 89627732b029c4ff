// A one-player game in the real window, steered by real X events and recorded
// with --record: replayed headless, it gives the same screens at the same
// virtual moments (the end screen with its score among them), the same clip,
// and ends where the session ended.
#include <gtest/gtest.h>

#include "flow_screen.h"
#include "tests/support/run.h"
#include "tests/support/session.h"

namespace {

TEST(RecordWindow, AGameReplaysScreenForScreenToTheSameScore) {
    // The title menu fades in after the intro (about 3.5 s): one player,
    // then one ball from the key help. The keys are held a while: the title
    // menu tests its keys one read at a time, and a tap can fall between.
    std::vector<std::string> keys = {"sleep", "6",   "keydown", "F1",   "sleep", "0.3", "keyup", "F1",
                                     "sleep", "2",   "keydown", "Down", "sleep", "0.3", "keyup", "Down"};
    // Steer right again and again; once the ball is lost, ESC leaves the end
    // screen (no other screen reads it) and F6 held on the title menu quits.
    for (int i = 0; i < 40; i++)
        keys.insert(keys.end(),
                    {"keydown", "F6", "sleep", "0.3", "keyup", "F6", "keydown", "Escape", "sleep", "0.2", "keyup", "Escape"});
    testsupport::Session s = testsupport::record_and_replay(TUMBLORB2_BIN, "tumblorb2", false, keys);
    if (s.error.rfind("SKIP", 0) == 0) GTEST_SKIP() << s.error;
    ASSERT_EQ(s.error, "");
    ASSERT_FALSE(s.replay_end.empty()) << "the game did not end:\n" << s.recorded;
    EXPECT_EQ(s.replay_end, s.window_end);
    EXPECT_EQ(s.recorded.find("--memory"), std::string::npos) << "the game keeps no memory image";

    // The end screen was among the screens, and is the same in both runs.
    flowtest::Screen lose = flowtest::end_score_screen("");
    int end_screens = 0;
    ASSERT_GE(s.window_screens.size(), 5u);
    for (size_t i = 0; i < s.window_screens.size(); i++) {
        EXPECT_EQ(s.replay_screens[i], s.window_screens[i]) << "screen " << i;
        flowtest::Screen w = flowtest::split_screen(s.window_screens[i]);
        bool is_end = w.size() == 64;
        for (int y = 0; is_end && y < 5; y++) is_end = w[size_t(y)] == lose[size_t(y)];
        end_screens += is_end;
    }
    EXPECT_GE(end_screens, 1) << s.recorded;
    EXPECT_EQ(testsupport::read_bytes(s.replay_gif), testsupport::read_bytes(s.window_gif));
}

}  // namespace
