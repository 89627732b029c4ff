// Undo and redo in key scripts: a script that takes key presses back gives
// exactly the screens and memory of the script that never made them (the
// rebuilt state, and every screen after it), by the real programs. An undo
// point is each key press (or typed character) made while no key is held;
// undo goes to just before the latest one, at its virtual moment; redo goes
// back to the moment the undo was made from; a new key after an undo drops
// what could have been redone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "calc/png_stored.h"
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

// ---- Session files -----------------------------------------------------------

namespace session {

// A session file as the programs write it: the start memory, the clock and
// the input log up to a moment, with a checksum at the end.
std::string file_of(const std::string& program, uint32_t clock, const std::vector<uint8_t>& memory,
                    const std::string& log, uint64_t time) {
    std::string out = "calc-session 1\nprogram " + program + "\nclock " + std::to_string(clock) + "\ntime " +
                      std::to_string(time) + "\nmemory " + std::to_string(memory.size()) + "\n";
    out.append(memory.begin(), memory.end());
    out += "log " + std::to_string(log.size()) + "\n" + log;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", calc::crc32(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
    return out + "crc32 " + crc + "\n";
}

// The memory at power-on of a run without an image: the first step of a
// script runs before the program does.
std::vector<uint8_t> blank_start(const char* bin) {
    testsupport::Result r = testsupport::run_script(bin, "memory start.bin\n");
    EXPECT_EQ(r.status, 0) << r.err;
    return testsupport::read_bytes(testsupport::last_dir() + "/start.bin");
}

const std::string GAME_LOG = "wait 1s\ndown F1\nwait 300ms\nup F1\nwait 200ms\ndown DOWN\nwait 100ms\nup DOWN\n"
                             "wait 500ms\ndown F6\nwait 700ms\nup F6\nwait 250ms\n";
constexpr uint64_t GAME_TIME = 3050000000ull;

}  // namespace session

// A resumed session goes on from its moment exactly: the screens and memory
// of a straight run of its log and then the same keys.
TEST(SessionResume, HeadlessResumeGoesOnAsTheStraightRun) {
    std::vector<uint8_t> start = session::blank_start(TUMBLORB2_BIN);
    ASSERT_EQ(start.size(), 1048576u);
    const std::string then = "down F1\nwait 600ms\nup F1\nwait 1s\nscreen a.txt\nscreen a.png\nmemory a.bin\n";
    std::string dir = testsupport::temp_dir();
    testsupport::write_bytes(dir + "/s.session", {});
    std::string file = session::file_of("tumblorb2", 4242, start, session::GAME_LOG, session::GAME_TIME);
    testsupport::write_file(dir + "/s.session", file);
    testsupport::Result a = testsupport::run_script(TUMBLORB2_BIN, then, {"--resume", dir + "/s.session"});
    ASSERT_EQ(a.status, 0) << a.err;
    std::string da = testsupport::last_dir() + "/";
    testsupport::Result b = testsupport::run_script(TUMBLORB2_BIN, session::GAME_LOG + then, {"--clock", "4242"});
    ASSERT_EQ(b.status, 0) << b.err;
    std::string db = testsupport::last_dir() + "/";
    for (const char* f : {"a.txt", "a.png", "a.bin"}) {
        ASSERT_FALSE(testsupport::read_bytes(db + f).empty()) << f;
        EXPECT_TRUE(testsupport::read_bytes(da + f) == testsupport::read_bytes(db + f)) << f << " differs";
    }
}

// Refused with one line naming the file and exit status 3, the memory image
// left as it was: cut short, a byte flipped, the other program's, or no
// session file at all.
// The session file with its "log N" count moved by `by`, the checksum made
// right again.
std::string recount(const std::string& file, long by) {
    // The count's line follows the memory's last byte; the log holds no "log ".
    size_t at = file.rfind("log ") + 4, end = file.find('\n', at);
    long n = std::stol(file.substr(at, end - at)) + by;
    std::string out = file.substr(0, at) + std::to_string(n) + file.substr(end, file.rfind("crc32 ") - end);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", calc::crc32(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
    return out + "crc32 " + crc + "\n";
}

TEST(SessionResume, DamagedOrForeignFilesAreRefused) {
    std::vector<uint8_t> start = session::blank_start(TUMBLORB2_BIN);
    std::string good = session::file_of("tumblorb2", 4242, start, session::GAME_LOG, session::GAME_TIME);
    std::string flipped_log = good, flipped_memory = good;
    flipped_log[good.size() - 40] ^= 0x04;
    flipped_memory[5000] ^= 0x01;
    struct Bad {
        const char* name;
        const char* bin;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"cut short", TUMBLORB2_BIN, good.substr(0, good.size() / 2), "cut short"},
        {"cut by its last byte", TUMBLORB2_BIN, good.substr(0, good.size() - 1), "cut short"},
        {"a byte of the log flipped", TUMBLORB2_BIN, flipped_log, "checksum"},
        {"a byte of the memory flipped", TUMBLORB2_BIN, flipped_memory, "checksum"},
        {"the other program's", VELLUMIX_BIN, good, "a session of tumblorb2, not of vellumix"},
        {"a picture", TUMBLORB2_BIN, "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a session file"},
        {"empty", TUMBLORB2_BIN, "", "not a session file"},
        {"a later version", TUMBLORB2_BIN, "calc-session 3\nprogram tumblorb2\n", "version 3"},
        // Checksums right, the log wrong: the entry is named by its number.
        {"an unknown key in the log", TUMBLORB2_BIN,
         session::file_of("tumblorb2", 4242, start, "wait 1s\ndown F1\nwait 300ms\ndown NOPE\n", 1300000000),
         "entry 4"},
        {"a negative wait in the log", TUMBLORB2_BIN,
         session::file_of("tumblorb2", 4242, start, "wait 1s\ndown F1\nwait -1ns\nup F1\n", 1000000000), "entry 3"},
        {"a step no log holds", TUMBLORB2_BIN,
         session::file_of("tumblorb2", 4242, start, "wait 1s\ntap F1\n", 1000000000), "entry 2: 'tap F1'"},
        {"a log count too large", TUMBLORB2_BIN, recount(good, +5), "its input log says"},
        {"a log count too small", TUMBLORB2_BIN, recount(good, -5), "its input log says"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = testsupport::temp_dir();
        testsupport::write_file(dir + "/s.session", c.bytes);
        const std::vector<uint8_t> image(start.begin(), start.end());
        testsupport::write_bytes(dir + "/keep.img", image);
        testsupport::Result r =
            testsupport::run(c.bin, {"--headless", "--script", "/dev/null", "--resume", dir + "/s.session", "--memory",
                                     dir + "/keep.img"});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(dir + "/s.session"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(testsupport::read_bytes(dir + "/keep.img") == image);
        EXPECT_EQ(testsupport::read_file(dir + "/s.session"), c.bytes);
    }
}

namespace {

// A `session` step writes the session as it stands (after an undo: without
// what was undone); resumed, the run goes on as the script that wrote it.
TEST(SessionResume, ASessionStepResumesWhereTheScriptStood) {
    for (const char* bin : {VELLUMIX_BIN, TUMBLORB2_BIN}) {
        SCOPED_TRACE(bin);
        const std::string keys = std::string(bin) == VELLUMIX_BIN
                                     ? "wait 300ms\nhold 12 SHIFT RIGHT DOWN\nwait 300ms\ntap F4\nwait 200ms\nundo\n"
                                     : "tap F1\ntap DOWN\ndown F6\nwait 700ms\nup F6\nwait 200ms\ndown F1\nwait 100ms\n"
                                       "up F1\nundo\n";
        const std::string then = std::string(std::string(bin) == VELLUMIX_BIN ? "hold 5 SHIFT LEFT\n" : "down F6\n") +
                                 "wait 1s\nup all\nwait 200ms\nscreen a.txt\nmemory a.bin\n";
        testsupport::Result a =
            testsupport::run_script(bin, keys + "session s.session\n" + then, {"--clock", "99", "--memory", "a.img"});
        ASSERT_EQ(a.status, 0) << a.err;
        std::string da = testsupport::last_dir() + "/";
        testsupport::Result b =
            testsupport::run_script(bin, then, {"--resume", da + "s.session", "--memory", "b.img"});
        ASSERT_EQ(b.status, 0) << b.err;
        std::string db = testsupport::last_dir() + "/";
        for (const char* f : {"a.txt", "a.bin"}) {
            ASSERT_FALSE(testsupport::read_bytes(da + f).empty()) << f;
            EXPECT_TRUE(testsupport::read_bytes(da + f) == testsupport::read_bytes(db + f)) << f << " differs";
        }
        EXPECT_TRUE(testsupport::read_bytes(da + "a.img") == testsupport::read_bytes(db + "b.img"));
    }
}

// A session saved after an undo keeps what could be redone: the resumed run's
// redo brings back what the saved run's redo does.
TEST(SessionResume, AResumedRunRedoesWhatTheSavedOneCould) {
    for (const char* bin : {VELLUMIX_BIN, TUMBLORB2_BIN}) {
        SCOPED_TRACE(bin);
        const bool editor = std::string(bin) == VELLUMIX_BIN;
        const std::string keys = editor ? "sync\nhold 12 SHIFT RIGHT DOWN\nwait 2s\nhold 9 SHIFT LEFT\nwait 1500ms\nundo\n"
                                        : "tap F1\ntap DOWN\ndown F6\nwait 700ms\nup F6\nwait 1200ms\ndown F1\n"
                                          "wait 400ms\nup F1\nwait 300ms\nundo\n";
        const std::string then = "screen before.txt\nredo\nwait 300ms\nscreen a.txt\nmemory a.bin\n";
        testsupport::Result a =
            testsupport::run_script(bin, keys + "session s.session\n" + then, {"--clock", "99", "--memory", "a.img"});
        ASSERT_EQ(a.status, 0) << a.err;
        std::string da = testsupport::last_dir() + "/";
        testsupport::Result b = testsupport::run_script(bin, then, {"--resume", da + "s.session", "--memory", "b.img"});
        ASSERT_EQ(b.status, 0) << b.err;
        std::string db = testsupport::last_dir() + "/";
        // The redo changed the screen, in both runs alike.
        EXPECT_FALSE(testsupport::read_bytes(da + "before.txt") == testsupport::read_bytes(da + "a.txt"));
        for (const char* f : {"before.txt", "a.txt", "a.bin"}) {
            ASSERT_FALSE(testsupport::read_bytes(da + f).empty()) << f;
            EXPECT_TRUE(testsupport::read_bytes(da + f) == testsupport::read_bytes(db + f)) << f << " differs";
        }
        EXPECT_TRUE(testsupport::read_bytes(da + "a.img") == testsupport::read_bytes(db + "b.img"));
    }
}

}  // namespace

namespace {

// Long sessions: the rebuilds go from checkpoints of the run (taken every
// few virtual seconds, in the run and in its replays) rather than from
// power-on, and give the same screens and memory all the same: undos deep
// into the session, redos, an undo after a redo, and keys played on.
TEST(ScriptUndo, LongSessionsRebuildExactlyFromCheckpoints) {
    std::string steer;
    const char* keys[] = {"0", "POINT", "MINUS", "EXE"};
    for (int i = 0; i < 40; i++)
        steer += std::string("down ") + keys[i % 4] + "\nwait " + std::to_string(150 + (i * 37) % 500) + "ms\nup " +
                 keys[i % 4] + "\nwait " + std::to_string(100 + (i * 53) % 400) + "ms\n";
    const std::string start = "down F2\ntap X10X\nup F2\nwait 300ms\n";
    // The last 40 presses of steer, less the last 7: what 7 undos leave.
    std::string kept;
    {
        std::istringstream in(steer);
        std::string line;
        int downs = 0;
        while (std::getline(in, line)) {
            if (line.rfind("down ", 0) == 0 && ++downs > 33) break;
            kept += line + "\n";
        }
    }
    const std::string on = "down EXE\nwait 2s\nup EXE\nwait 1s\nscreen s.txt\nscreen s.png\nmemory m.bin\nwait 7s\n"
                           "screen t.txt\n";
    Case game{"a game of 30 s and more, seven presses taken back", TUMBLORB2_BIN,
              start + steer + "wait 3s\nundo\nundo\nundo\nredo\nundo\nundo\nundo\nundo\nundo\nredo\nundo\n" + on,
              start + kept + on, {"--clock", "1700000000"}};
    expect_same_run(game);
    // The editor: strokes over 40 s, then back over the last five and a
    // redo of two.
    std::string strokes;
    const char* arrows[] = {"RIGHT", "DOWN", "LEFT", "UP"};
    for (int i = 0; i < 24; i++)
        strokes += std::string("down SHIFT\nwait 50ms\ndown ") + arrows[i % 4] + "\nwait " +
                   std::to_string(200 + (i * 71) % 500) + "ms\nup " + arrows[i % 4] + "\nup SHIFT\nwait " +
                   std::to_string(900 + (i * 113) % 900) + "ms\n";
    std::string first21;
    {
        std::istringstream in(strokes);
        std::string line;
        int downs = 0;
        while (std::getline(in, line)) {
            if (line == "down SHIFT" && ++downs > 21) break;
            first21 += line + "\n";
        }
    }
    Case editor{"40 s of strokes, five taken back, two given again", VELLUMIX_BIN,
                strokes + "wait 1s\nundo\nundo\nundo\nundo\nundo\nredo\nredo\nwait 200ms\nscreen s.txt\nmemory m.bin\n",
                first21 + "wait 200ms\nscreen s.txt\nmemory m.bin\n", {}};
    expect_same_run(editor);
}

}  // namespace
