// Small fixtures of faults time travel has had: each runs the real programs
// on key scripts kept in tests/timetravel/fixtures/ and compares what a run
// that travels in time leaves with what the straight run of the same
// timeline leaves, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/timetravel/runs.h"

namespace {

const std::string FIXTURES = std::string(TEST_SOURCE_DIR) + "/timetravel/fixtures/";

// Runs fixture NAME (under FIXTURES) with bin in dir; relative files of the
// script land in dir.
testsupport::Result run_fixture(const char* bin, const std::string& name, const std::string& dir,
                                const std::vector<std::string>& args) {
    return testsupport::run_script(bin, testsupport::read_file(FIXTURES + name), args, dir);
}

#define EXPECT_SAME_FILE(a, b)                               \
    do {                                                     \
        std::string diff_ = timetravel::difference(a, b);    \
        EXPECT_TRUE(diff_.empty()) << diff_;                 \
    } while (0)

// A stroke, six seconds, a second stroke taken back: the picture and the whole
// memory image are those of the run without the second stroke. (The contrast
// byte of the image, at offset 1254, once came out differently on the
// release build.)
TEST(TimeTravelFixture, EditorUndoAcrossACheckpoint) {
    std::string dir = testsupport::temp_dir() + "/";
    const std::vector<std::string> clock = {"--clock", "9"};
    struct Run {
        const char* script;
        const char* image;
    } runs[] = {{"undo-across-checkpoint/a.keys", "a.img"},
                {"undo-across-checkpoint/b.keys", "b.img"},
                {"undo-across-checkpoint/kept.keys", "kept.img"}};
    for (const Run& r : runs) {
        std::vector<std::string> args = clock;
        args.insert(args.end(), {"--memory", r.image});
        testsupport::Result res = run_fixture(VELLUMIX_BIN, r.script, dir, args);
        ASSERT_EQ(res.status, 0) << r.script << ": " << res.err;
    }
    EXPECT_SAME_FILE(dir + "a.img", dir + "b.img");
    EXPECT_SAME_FILE(dir + "a.png", dir + "b.png");
    // The stroke taken back was one the picture shows.
    EXPECT_NE(testsupport::read_file(dir + "kept.png"), testsupport::read_file(dir + "b.png"));
}

// The same in the game: the second ball's move in the middle of a game
// (after a game lost and a wait on the title menu past checkpoints) taken
// back gives the screen and the whole memory of the game without it.
TEST(TimeTravelFixture, GameUndoAcrossACheckpoint) {
    std::string dir = testsupport::temp_dir() + "/";
    for (const char* s : {"a", "b", "kept"}) {
        std::string script = std::string("game-undo-across-checkpoint/") + s + ".keys";
        testsupport::Result res =
            run_fixture(TUMBLORB2_BIN, script, dir, {"--clock", "1700000000", "--memory", std::string(s) + ".img"});
        ASSERT_EQ(res.status, 0) << script << ": " << res.err;
    }
    EXPECT_SAME_FILE(dir + "a.txt", dir + "b.txt");
    EXPECT_SAME_FILE(dir + "a.bin", dir + "b.bin");
    EXPECT_SAME_FILE(dir + "a.img", dir + "b.img");
    EXPECT_NE(testsupport::read_file(dir + "kept.txt"), testsupport::read_file(dir + "b.txt"));
}

// A session written at a key read and resumed with a key pressed at once
// goes on as the run that never stopped: the same screen, the same image. The
// file of so short a run stays small (the start memory is deflated).
TEST(TimeTravelFixture, SessionSavedAtAKeyReadResumesWithAKeyAtOnce) {
    std::string dir = testsupport::temp_dir() + "/";
    testsupport::Result r =
        run_fixture(VELLUMIX_BIN, "resume-at-key-read/s1.keys", dir, {"--memory", "s.img", "--clock", "9"});
    ASSERT_EQ(r.status, 0) << r.err;
    timetravel::copy_file(dir + "s.img", dir + "r.img");
    r = run_fixture(VELLUMIX_BIN, "resume-at-key-read/s2.keys", dir,
                    {"--resume", "s.session", "--memory", "r.img"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_fixture(VELLUMIX_BIN, "resume-at-key-read/s3.keys", dir, {"--memory", "st.img", "--clock", "9"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_SAME_FILE(dir + "r.txt", dir + "st.txt");
    EXPECT_SAME_FILE(dir + "r.img", dir + "st.img");
    EXPECT_LT(testsupport::read_file(dir + "s.session").size(), 16u * 1024u);
}

// A tap's release reaches the log at the end of the program's next step of
// time after the read that saw the key, so that a replay cannot let the key
// go before that read. A run that goes on from the very moment of such a read
// (resumed from a session written there, or taken back there by an undo and
// a redo) still saw the key; its own session, resumed or replayed, must see
// it too.
TEST(TimeTravelFixture, ARunGoingOnFromATapsReadKeepsTheTapInItsLog) {
    const std::string F = "release-after-resume/";
    std::string dir = testsupport::temp_dir() + "/";
    testsupport::Result r =
        run_fixture(VELLUMIX_BIN, F + "straight.keys", dir, {"--memory", "st.img", "--clock", "9"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string straight = dir + "st.txt";
    // The tap shows (menu page 3 in the bar): a run without it differs.
    r = testsupport::run_script(VELLUMIX_BIN, "sync\nwait 500ms\nscreen none.txt\n",
                                {"--memory", "n.img", "--clock", "9"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(testsupport::read_file(straight), testsupport::read_file(dir + "none.txt"));

    struct Way {
        const char* name;
        std::vector<std::pair<std::string, std::vector<std::string>>> runs;  // script, its arguments
    } ways[] = {
        {"resumed from a session at the read",
         {{"tap.keys", {"--memory", "a.img", "--clock", "9"}},
          {"resumed.keys", {"--resume", "s.session", "--memory", "b.img"}}}},
        {"undone and redone at the read", {{"redo.keys", {"--memory", "a.img", "--clock", "9"}}}},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        std::string d = testsupport::temp_dir() + "/";
        for (const auto& [script, args] : w.runs) {
            testsupport::Result res = run_fixture(VELLUMIX_BIN, F + script, d, args);
            ASSERT_EQ(res.status, 0) << script << ": " << res.err;
        }
        EXPECT_SAME_FILE(d + "r.txt", straight);
        // Its session resumed.
        testsupport::Result res =
            run_fixture(VELLUMIX_BIN, F + "again.keys", d, {"--resume", "r.session", "--memory", "c.img"});
        ASSERT_EQ(res.status, 0) << res.err;
        EXPECT_SAME_FILE(d + "again.txt", straight);
        // Its session's timeline replayed as a plain script.
        timetravel::SessionFile s = timetravel::read_session(testsupport::read_file(d + "r.session"));
        ASSERT_EQ(s.error, "");
        std::string error;
        std::string plain = timetravel::straight_script(s, error);
        ASSERT_EQ(error, "");
        res = testsupport::run_script(VELLUMIX_BIN, plain + "screen plain.txt\n", {"--memory", "p.img", "--clock", "9"},
                                      d);
        ASSERT_EQ(res.status, 0) << res.err;
        EXPECT_SAME_FILE(d + "plain.txt", straight);
    }
}

// A session written some time after an undo holds the undone key as its
// redo, earlier than its own moment: it resumes (it is no damaged file), at
// the moment it was written, and its redo goes back to where the undo was
// made.
TEST(TimeTravelFixture, SessionWrittenAfterAnUndoResumesAndRedoes) {
    const std::string F = "session-after-undo/";
    std::string dir = testsupport::temp_dir() + "/";
    struct Run {
        const char* script;
        std::vector<std::string> args;
    } runs[] = {
        {"undo.keys", {"--memory", "u.img", "--clock", "9"}},
        {"straight.keys", {"--memory", "st.img", "--clock", "9"}},
        {"redone.keys", {"--memory", "rs.img", "--clock", "9"}},
        {"resumed.keys", {"--resume", "s.session", "--memory", "r.img"}},
    };
    for (const Run& r : runs) {
        testsupport::Result res = run_fixture(VELLUMIX_BIN, F + r.script, dir, r.args);
        ASSERT_EQ(res.status, 0) << r.script << ": " << res.err;
    }
    EXPECT_SAME_FILE(dir + "u.txt", dir + "st.txt");
    EXPECT_SAME_FILE(dir + "r.txt", dir + "st.txt");
    EXPECT_SAME_FILE(dir + "rr.txt", dir + "rs.txt");
    EXPECT_SAME_FILE(dir + "r.img", dir + "rs.img");
}

// An undo back over a YES/NO question, then a SAVE: the run goes on as the
// straight run on every build, the sanitizer build included, whose checks see
// the program's stack as a rebuild leaves it. Nothing on standard error.
TEST(TimeTravelFixture, SaveAfterAnUndoOverAQuestion) {
    std::string dir = testsupport::temp_dir() + "/";
    for (const char* s : {"a", "b"}) {
        std::string script = std::string("undo-then-save/") + s + ".keys";
        testsupport::Result res =
            run_fixture(VELLUMIX_BIN, script, dir, {"--clock", "9", "--memory", std::string(s) + ".img"});
        ASSERT_EQ(res.status, 0) << script << ": " << res.err;
        EXPECT_EQ(res.err, "") << script;
    }
    EXPECT_SAME_FILE(dir + "a.txt", dir + "b.txt");
    EXPECT_SAME_FILE(dir + "a.bin", dir + "b.bin");
    EXPECT_SAME_FILE(dir + "a.img", dir + "b.img");
}

}  // namespace
