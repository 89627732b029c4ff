// Undo and redo in key scripts: a script that takes key presses back gives
// exactly the screens and memory of the script that never made them (the
// rebuilt state, and every screen after it), by the real programs. An undo
// point is each key press (or typed character) made while no key is held;
// undo goes to just before the latest one, at its virtual moment; redo goes
// back to the moment the undo was made from; a new key after an undo drops
// what could have been redone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

// The files that `screen` and `memory` steps of a script write.
std::vector<std::string> outputs(const std::string& script) {
    std::vector<std::string> out;
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("screen ", 0) == 0 || line.rfind("memory ", 0) == 0) out.push_back(line.substr(7));
    return out;
}

struct Case {
    const char* name;
    const char* bin;
    std::string undoing;   // with undo and redo steps
    std::string straight;  // the same without the keys taken back
    std::vector<std::string> args;
};

// Runs both scripts, each in a folder of its own, and compares every file the
// straight one writes, and the memory image each run leaves.
void expect_same_run(const Case& c) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--memory", "run.img"});
    testsupport::Result a = testsupport::run_script(c.bin, c.undoing, args);
    ASSERT_EQ(a.status, 0) << a.err;
    std::string da = testsupport::last_dir() + "/";
    testsupport::Result b = testsupport::run_script(c.bin, c.straight, args);
    ASSERT_EQ(b.status, 0) << b.err;
    std::string db = testsupport::last_dir() + "/";
    std::vector<std::string> files = outputs(c.straight);
    ASSERT_FALSE(files.empty());
    files.push_back("run.img");
    for (const std::string& f : files) {
        std::vector<uint8_t> x = testsupport::read_bytes(da + f), y = testsupport::read_bytes(db + f);
        ASSERT_FALSE(y.empty()) << f;
        EXPECT_TRUE(x == y) << f << " differs";
    }
}

// The editor from start-up on menu page 0 (PEN COL INV CLEA HELP >>): a
// stroke, CLEA (F4) and YES (F1).
const std::string STROKE = "wait 300ms\nhold 12 SHIFT RIGHT DOWN\nwait 300ms\n";
const std::string CLEAR = "tap F4\nwait 200ms\ntap F1\nwait 300ms\n";
// Page 3 (F6), SAVE (F3): its browser; NEW (F2) with a typed name, EXE; F1
// saves the picture into the file marked.
const std::string OPEN_SAVE = "tap F6\nwait 200ms\ntap F3\nwait 200ms\n";
const std::string NEW_AB = "tap F2\nwait 100ms\ntype AB\ncode 28\nwait 100ms\ntap EXE\nwait 200ms\n";
const std::string SAVE_INTO = "tap F1\nwait 300ms\n";
// SAVE's browser again, DEL (F3) and YES (F1).
const std::string DELETE = "tap F3\nwait 200ms\ntap F3\nwait 100ms\ntap F1\nwait 300ms\n";

std::vector<Case> editor_cases() {
    const char* V = VELLUMIX_BIN;
    return {
        {"CLEA and YES taken back give the stroke back", V,
         STROKE + CLEAR + "screen cleared.txt\nundo\nundo\nwait 200ms\nscreen s.txt\nmemory m.bin\n" + OPEN_SAVE +
             "screen after.txt\n",
         STROKE + "wait 200ms\nscreen s.txt\nmemory m.bin\n" + OPEN_SAVE + "screen after.txt\n", {}},
        {"a SAVE into a file, NEW and a DEL taken back", V,
         STROKE + OPEN_SAVE + NEW_AB + SAVE_INTO + "screen saved.txt\nmemory saved.bin\n" + DELETE +
             "undo\nundo\nundo\nwait 100ms\nscreen s.txt\nmemory m.bin\n" + STROKE + "screen t.txt\n",
         STROKE + OPEN_SAVE + NEW_AB + SAVE_INTO + "screen saved.txt\nmemory saved.bin\n" +
             "wait 100ms\nscreen s.txt\nmemory m.bin\n" + STROKE + "screen t.txt\n", {}},
        {"the SAVE itself and the NEW taken back", V,
         STROKE + OPEN_SAVE + NEW_AB + SAVE_INTO + "undo\nundo\nwait 100ms\nmemory m.bin\nscreen s.txt\n" +
             "tap F6\nwait 300ms\nscreen t.txt\nmemory n.bin\n",
         STROKE + OPEN_SAVE + "tap F2\nwait 100ms\ntype AB\ncode 28\nwait 100ms\n" +
             "wait 100ms\nmemory m.bin\nscreen s.txt\ntap F6\nwait 300ms\nscreen t.txt\nmemory n.bin\n", {}},
        {"a typed character taken back and another typed", V,
         STROKE + OPEN_SAVE + "tap F2\nwait 100ms\ntype ABC\nundo\ntype D\ncode 28\nwait 100ms\ntap EXE\nwait 200ms\n" +
             SAVE_INTO + "screen s.txt\nmemory m.bin\n",
         STROKE + OPEN_SAVE + "tap F2\nwait 100ms\ntype AB\ntype D\ncode 28\nwait 100ms\ntap EXE\nwait 200ms\n" +
             SAVE_INTO + "screen s.txt\nmemory m.bin\n", {}},
        {"undo back to power-on, and once more changes nothing", V,
         STROKE + CLEAR + "undo\nundo\nundo\nundo\nundo\nwait 500ms\nscreen s.txt\nmemory m.bin\n" + STROKE +
             "screen t.txt\n",
         "wait 300ms\nwait 500ms\nscreen s.txt\nmemory m.bin\n" + STROKE + "screen t.txt\n", {}},
        {"an undo with nothing to undo changes nothing", V,
         "wait 300ms\nundo\nwait 200ms\nscreen s.txt\n" + STROKE + "screen t.txt\nmemory m.bin\n",
         "wait 300ms\nwait 200ms\nscreen s.txt\n" + STROKE + "screen t.txt\nmemory m.bin\n", {}},
        {"redo returns to where the undo was made, idle time dropped", V,
         STROKE + CLEAR + "undo\nwait 700ms\nredo\nwait 100ms\nscreen s.txt\nmemory m.bin\n" + STROKE +
             "screen t.txt\n",
         STROKE + CLEAR + "wait 100ms\nscreen s.txt\nmemory m.bin\n" + STROKE + "screen t.txt\n", {}},
        {"redo step by step up to the first undo, and no further", V,
         STROKE + CLEAR + "undo\nwait 50ms\nundo\nwait 70ms\nundo\nredo\nredo\nredo\nredo\nwait 100ms\n" +
             "screen s.txt\nmemory m.bin\n",
         STROKE + CLEAR + "wait 100ms\nscreen s.txt\nmemory m.bin\n", {}},
        {"a new key after undo drops what could have been redone", V,
         STROKE + CLEAR + "undo\nundo\ntap F3\nwait 300ms\nredo\nwait 100ms\nscreen s.txt\nmemory m.bin\n",
         STROKE + "tap F3\nwait 300ms\nwait 100ms\nscreen s.txt\nmemory m.bin\n", {}},
    };
}

TEST(ScriptUndo, EditorRunsAsTheScriptWithoutTheKeysTakenBack) {
    for (const Case& c : editor_cases()) expect_same_run(c);
}

// The game seeds its rows from the clock: --clock makes the runs the same.
// Each mode from the title menu: F1 one player, F2 two balls together, F3
// two players against each other, F4 the hard one (held, as the menu tests
// the keys of their row one after another), with steering keys of each; then
// keys taken back and others played on.
TEST(ScriptUndo, GameOfEachModeTakenBackAndPlayedOn) {
    const char* T = TUMBLORB2_BIN;
    struct Mode {
        const char* name;
        std::string start;  // into the game, nothing held at its end
        const char* a;      // steering keys
        const char* b;
    };
    const Mode modes[] = {
        {"one player", "tap F1\ntap DOWN\nwait 300ms\n", "F1", "F6"},
        {"two balls together", "down F2\ntap X10X\nup F2\nwait 300ms\n", "0", "MINUS"},
        {"two players", "down F3\ntap X10X\nup F3\nwait 300ms\n", "POINT", "EXE"},
        {"hard", "down F4\ntap DOWN\nup F4\nwait 300ms\n", "F6", "F1"},
    };
    for (const Mode& m : modes) {
        std::string a = m.a, b = m.b;
        std::string play_a = "down " + a + "\nwait 700ms\nup " + a + "\nwait 300ms\n";
        std::string play_b = "down " + b + "\nwait 500ms\nup " + b + "\nwait 200ms\n";
        std::string on = "down " + b + "\nwait 900ms\nup " + b + "\nwait 1s\nscreen s1.txt\nscreen s1.png\n"
                         "memory m1.bin\nwait 2s\nscreen s2.txt\n";
        Case c{m.name, T, m.start + play_a + play_b + "screen before.txt\nundo\nundo\n" + on, m.start + on,
               {"--clock", "1700000000"}};
        expect_same_run(c);
    }
}

}  // namespace
