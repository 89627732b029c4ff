// An editor session in the real window, driven by real X events (painting with
// SHIFT and the arrows, a new file named by typing, a SAVE into it, EXIT) and
// recorded with --record: replayed headless, it gives the same screens at the
// same virtual moments, the same clip and the same memory image at the end.
#include <gtest/gtest.h>

#include <cstring>

#include "calc/memory.h"
#include "editor/zones/zones.h"
#include "tests/support/run.h"
#include "tests/support/session.h"

namespace {

TEST(RecordWindow, AnEditorSessionReplaysScreenForScreen) {
    testsupport::Session s = testsupport::record_and_replay(
        VELLUMIX_BIN, "vellumix", true,
        {"sleep", "1",                                                              //
         "keydown", "Right", "sleep", "0.5", "keyup", "Right",                      // move
         "keydown", "shift", "keydown", "Down", "sleep", "0.4", "keyup", "Down",    // paint down
         "keydown", "Left", "sleep", "0.3", "keyup", "Left", "keyup", "shift",      // and left
         "sleep", "0.3", "key", "F6", "sleep", "0.6",                               // menu page 3
         "key", "F3", "sleep", "0.8",                                               // SAVE: the browser
         "key", "F2", "sleep", "0.8",                                               // NEW
         "key", "--delay", "120", "p", "i", "c", "sleep", "0.3", "key", "Return",   // its name
         "sleep", "1", "key", "F1", "sleep", "1",                                   // SAVE into it
         "key", "F5", "sleep", "0.8", "key", "F1"},                                 // EXIT, YES
        "500ms");
    if (s.error.rfind("SKIP", 0) == 0) GTEST_SKIP() << s.error;
    ASSERT_EQ(s.error, "");

    // The session ended through EXIT, and typing went into the recording.
    size_t p = s.recorded.find("\nbios 80\n");
    size_t pi = s.recorded.find("\nbios 73\n", p == std::string::npos ? 0 : p);
    size_t pic = s.recorded.find("\nbios 67\n", pi == std::string::npos ? 0 : pi);
    EXPECT_TRUE(p != std::string::npos && pi != std::string::npos && pic != std::string::npos) << s.recorded;
    EXPECT_NE(s.recorded.find("\nbios 28:28\n", pic == std::string::npos ? 0 : pic), std::string::npos) << s.recorded;
    ASSERT_FALSE(s.replay_end.empty()) << "the editor did not end:\n" << s.recorded;
    EXPECT_EQ(s.replay_end, s.window_end);

    ASSERT_GE(s.window_screens.size(), 8u) << s.recorded;
    size_t changed = 0;
    for (size_t i = 0; i < s.window_screens.size(); i++) {
        EXPECT_EQ(s.replay_screens[i], s.window_screens[i]) << "screen " << i;
        changed += i > 0 && s.window_screens[i] != s.window_screens[i - 1];
    }
    EXPECT_GE(changed, 4u) << "the session did too little to show anything";
    EXPECT_EQ(testsupport::read_bytes(s.replay_gif), testsupport::read_bytes(s.window_gif));

    // The same memory at the end, with the picture saved as PIC.
    std::vector<uint8_t> window = testsupport::read_bytes(s.window_memory);
    ASSERT_EQ(window.size(), calc::MEM_SIZE);
    EXPECT_TRUE(testsupport::read_bytes(s.replay_memory) == window);
    std::memcpy(calc::mem, window.data(), calc::MEM_SIZE);
    ZoneFileInfo info{};
    EXPECT_EQ(search_mem_zone(1, "PIC", &info), 2084);
}

}  // namespace
