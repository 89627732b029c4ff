// Seeded random runs of both programs that travel in time, each compared
// byte for byte with the straight runs of the same timelines.
//
// A seed makes a key script (run A) of the keys a user gives each screen:
// strokes, menu keys, file browser keys and typed names in the editor; the
// title menu, steering and ESC in the game. Between them: waits of 0.1 s to
// 8 s (past checkpoints, taken at most one a second), syncs, undos and redos, and
// `session sK.session` steps, each followed by `screen aK.txt` and
// `memory aK.bin`. Then:
//
//   - B_K, the plain key script of each session's timeline (its log up to the
//     moment, and a wait up to the moment's time), run from the same start
//     image with the same clock, writes bK.txt and bK.bin: they equal aK.
//   - B_final, the same of a session written at the very end of A: its
//     screen, memory and memory image equal A's.
//   - C_K resumes A's session K and runs the rest of A's script: every
//     screen and memory dump it writes, and the image it leaves, equal A's,
//     and its session files hold A's moments of the same timelines.
//
// Each run's script stays in its folder (printed on a failure), so that a
// failing seed can be replayed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run.h"
#include "tests/timetravel/runs.h"

namespace {

using timetravel::Rng;

// ---- The editor, as far as the keys lead through its screens ----

struct EditorFile {
    std::string name;
    bool picture;
};

// Where the editor stands between two undo points, and what its files are.
// Each step is one undo point: its first key goes down with no key held.
struct Editor {
    enum Where { MAIN, ASK, HELP, INFO, BROWSER, ENTRY, MESSAGE, BAD_FILE } where = MAIN;
    enum Ask { ASK_CLEA, ASK_EXIT, ASK_DEL } ask = ASK_CLEA;
    int page = 0;          // MAIN: the menu page
    bool loading = false;  // BROWSER: LOAD's (else SAVE's)
    std::vector<EditorFile> files;  // zone 1, in name order
    int file_index = 0;             // the mark a browser opens at (-1 after BACK)
    int mark = 0;                   // the browser's mark
    std::string typed, meant;       // ENTRY: the name so far, and the one meant
    int fresh = 0;                  // names made so far

    static constexpr size_t MAX_FILES = 9;

    // The browser's mark is kept on a file: -1 with none.
    int clamp(int i) const { return files.empty() ? -1 : std::clamp(i, 0, int(files.size()) - 1); }
    void open_browser(bool load) {
        where = BROWSER;
        loading = load;
        mark = clamp(std::max(file_index, 0));
    }
    bool named(const std::string& n) const {
        return std::any_of(files.begin(), files.end(), [&](const EditorFile& f) { return f.name == n; });
    }
    // "A" .. "Z", "AA" ...: never one made before.
    std::string fresh_name() {
        std::string s;
        for (int n = fresh++; ; n = n / 26 - 1) {
            s.insert(s.begin(), char('A' + n % 26));
            if (n < 26) break;
        }
        return s;
    }
    std::string step(Rng& r);
    std::string main_step(Rng& r);
    std::string browser_step(Rng& r);
    std::string entry_step(Rng& r);
};

std::string tap(const std::string& key) { return "tap " + key + "\n"; }

std::string Editor::main_step(Rng& r) {
    static const char* const ONE[] = {"RIGHT", "DOWN", "LEFT", "UP"};
    static const char* const TWO[] = {"RIGHT DOWN", "RIGHT UP", "LEFT DOWN", "LEFT UP"};
    size_t what = r.weighted({24, 6, 70});
    if (what < 2) {
        std::string arrows = r.percent(30) ? TWO[r.below(4)] : ONE[r.below(4)];
        std::string hold = "hold " + std::to_string(r.between(1, 24)) + " " + arrows + "\n";
        return what == 0 ? "down SHIFT\n" + hold + "up SHIFT\n" : hold;
    }
    static const std::vector<int> WEIGHTS[4] = {
        {10, 10, 8, 8, 6, 25}, {10, 10, 10, 10, 10, 20}, {10, 10, 10, 4, 4, 20}, {12, 12, 25, 15, 4, 12}};
    int key = int(r.weighted(WEIGHTS[page])) + 1;
    switch (page * 10 + key) {
        case 1: page = 1; break;
        case 2: page = 2; break;
        case 4:
            where = ASK;
            ask = ASK_CLEA;
            break;
        case 5: where = HELP; break;
        case 6: page = 3; break;
        case 16: case 26: page = 0; break;
        case 33: open_browser(false); break;
        case 34: open_browser(true); break;
        case 35:
            where = ASK;
            ask = ASK_EXIT;
            break;
        case 36: page = 0; break;
        default: break;  // INV, a pen, a colour, an empty slot, CON+, CON-
    }
    std::string name = "F";
    name += char('0' + key);
    return tap(name);
}

std::string Editor::browser_step(Rng& r) {
    struct Choice {
        const char* key;
        int weight;
    };
    // NEW more often while there are few files; BACK soon from a LOAD with
    // nothing to open.
    std::vector<Choice> choices = {{"DOWN", 10}, {"UP", 10}, {"RIGHT", 3}, {"LEFT", 3}, {"F3", 6},
                                   {"F6", loading && files.empty() ? 30 : 8}};
    if (!files.empty()) choices.push_back({"F1", 22});
    if (!loading) choices.push_back({"F2", files.size() < 3 ? 35 : 15});
    std::vector<int> weights;
    for (const Choice& c : choices) weights.push_back(c.weight);
    std::string key = choices[r.weighted(weights)].key;
    if (key == "DOWN") mark = clamp(mark + 1);
    if (key == "UP") mark = clamp(mark - 1);
    if (key == "RIGHT") mark = clamp(mark + 9);
    if (key == "LEFT") mark = clamp(mark - 9);
    if (key == "F1") {
        file_index = mark;
        if (!loading) files[size_t(mark)].picture = true;
        where = !loading || files[size_t(mark)].picture ? MAIN : BAD_FILE;
    }
    if (key == "F2") {
        // Mostly a new name; sometimes none or one that exists (BAD NAME).
        where = ENTRY;
        typed.clear();
        if (r.percent(10))
            meant.clear();
        else if (!files.empty() && (files.size() >= MAX_FILES || r.percent(12)))
            meant = files[size_t(r.below(int(files.size())))].name;
        else
            meant = fresh_name();
    }
    if (key == "F3") {
        where = ASK;
        ask = ASK_DEL;
    }
    if (key == "F6") {
        file_index = -1;
        where = MAIN;
    }
    return tap(key);
}

std::string Editor::entry_step(Rng& r) {
    auto type = [&](char c) {
        if (typed.size() < 8) typed += c;
        return std::string("type ") + c + "\n";
    };
    auto wrong = [&] { return type(char('A' + r.below(26))); };
    if (meant.compare(0, typed.size(), typed) != 0 || (!typed.empty() && r.percent(8))) {
        typed.pop_back();
        return "code 0 83\n";  // delete
    }
    if (r.percent(8)) return wrong();
    if (typed.size() < meant.size()) return type(meant[typed.size()]);
    // The end of the entry: the file is made when the name is new.
    where = MESSAGE;
    if (!typed.empty() && !named(typed)) {
        files.push_back({typed, false});
        std::sort(files.begin(), files.end(),
                  [](const EditorFile& a, const EditorFile& b) { return a.name < b.name; });
    }
    return "code 28\n";
}

std::string Editor::step(Rng& r) {
    switch (where) {
        case MAIN: return main_step(r);
        case ASK:
            if (ask == ASK_EXIT) {
                where = MAIN;  // NO: the editor is never left
                return tap("F6");
            } else {
                bool yes = r.percent(50);
                if (ask == ASK_CLEA) {
                    where = MAIN;
                } else {
                    if (yes && mark >= 0) files.erase(files.begin() + mark);
                    mark = clamp(mark);
                    where = BROWSER;
                }
                return tap(yes ? "F1" : "F6");
            }
        case HELP: where = INFO; return tap("EXE");
        case INFO: where = MAIN; return tap("EXE");
        case BROWSER: return browser_step(r);
        case ENTRY: return entry_step(r);
        case MESSAGE:
        case BAD_FILE:
            where = BROWSER;
            mark = clamp(mark);
            return tap("EXE");
    }
    return "";
}

// ---- The game ----

struct Game {
    enum Where { TITLE, PLAY } where = TITLE;
    bool two = false;  // two balls
    int steers = 0;    // steering strokes in this game
    std::string step(Rng& r);
};

std::string Game::step(Rng& r) {
    if (where == TITLE) {
        // The mode's key held until the key-help screen reads its start key
        // (the menu tests F1, F2, F3, F4 one after another, so a tap of F2
        // could pass unseen).
        static const char* const MODES[] = {"F1", "F2", "F3", "F4"};
        std::string mode = MODES[r.weighted({30, 25, 25, 20})];
        two = mode == "F2" || mode == "F3";
        where = PLAY;
        steers = 0;
        return "down " + mode + "\n" + tap(two ? "X10X" : "DOWN") + "up " + mode + "\n";
    }
    // A game is lost within seconds without steering: ESC then comes well
    // within a step's 60 s.
    if (steers >= 1 && r.percent(15 + 15 * steers)) {
        where = TITLE;
        return tap("ESC");
    }
    static const char* const ONE[] = {"F1", "F6"};
    static const char* const TWO[] = {"0", "POINT", "MINUS", "EXE"};
    std::string keys = two ? TWO[r.below(4)] : ONE[r.below(2)];
    if (two && r.percent(30)) {
        std::string other = TWO[r.below(4)];
        if (other != keys) keys += " " + other;
    }
    steers++;
    return "down " + keys + "\nwait " + std::to_string(r.between(40, 900)) + "ms\nup " + keys + "\n";
}

// ---- A run's script ----

struct Plan {
    std::vector<std::string> lines;  // the script, a step a line
    std::vector<size_t> sessions;    // where each `session sK.session` line is
    std::string text(size_t from = 0) const {
        std::string out;
        for (size_t i = from; i < lines.size(); i++) out += lines[i] + "\n";
        return out;
    }
};

// The undo points of the timeline as a model follows them: the state before
// each point, and what a redo would bring back.
template <class Model>
struct History {
    Model now;
    std::vector<Model> before;
    std::vector<std::pair<std::vector<Model>, Model>> redos;

    void point(Rng& r, Plan& plan) {
        before.push_back(now);
        redos.clear();  // a new timeline
        std::istringstream in(now.step(r));
        for (std::string l; std::getline(in, l);) plan.lines.push_back(l);
    }
    void undo() {
        if (before.empty()) return;  // before the first key: nothing changes
        redos.push_back({before, now});
        now = before.back();
        before.pop_back();
    }
    void redo() {
        if (redos.empty()) return;
        before = std::move(redos.back().first);
        now = std::move(redos.back().second);
        redos.pop_back();
    }
};

std::string ms(int n) { return "wait " + std::to_string(n) + "ms"; }

template <class Model>
Plan make_plan(uint64_t seed, int points) {
    Rng r(seed);
    History<Model> h;
    Plan p;
    auto session = [&] {
        std::string k = std::to_string(p.sessions.size());
        p.sessions.push_back(p.lines.size());
        p.lines.push_back("session s" + k + ".session");
        p.lines.push_back("screen a" + k + ".txt");
        p.lines.push_back("memory a" + k + ".bin");
    };
    if (r.percent(30)) session();  // at power-on, before the program runs
    for (int i = 0; i < points; i++) {
        h.point(r, p);
        if (r.percent(35)) p.lines.push_back(r.percent(40) ? ms(r.between(1000, 8000)) : ms(r.between(100, 900)));
        if (r.percent(15)) p.lines.push_back("sync");
        if (r.percent(14)) {
            for (int n = r.between(1, 3); n > 0; n--) {
                p.lines.push_back("undo");
                h.undo();
                if (r.percent(30)) p.lines.push_back(ms(r.between(100, 2500)));
            }
        }
        if (!h.redos.empty() && r.percent(35)) {
            p.lines.push_back("redo");
            h.redo();
        }
        if (r.percent(12)) session();
    }
    p.lines.push_back("session final.session");
    p.lines.push_back("screen final.txt");
    p.lines.push_back("memory final.bin");
    return p;
}

// ---- The runs and their comparison ----

struct Subject {
    const char* name;
    const char* bin;
    const char* clock;
    Plan (*plan)(uint64_t seed, int points);
};

#define EXPECT_SAME_FILE(a, b)                            \
    do {                                                  \
        std::string diff_ = timetravel::difference(a, b); \
        EXPECT_TRUE(diff_.empty()) << diff_;              \
    } while (0)

// A folder of its own under root, with a copy of the start image as run.img.
std::string folder(const std::string& root, const std::string& name) {
    std::string d = root + name + "/";
    std::filesystem::create_directories(d);
    timetravel::copy_file(root + "start.img", d + "run.img");
    return d;
}

// B: the straight run of the session file's moment, writing screen NAME.txt
// and memory NAME.bin in its folder.
std::string straight_run(const Subject& s, const std::string& root, const std::string& session,
                         const std::string& name) {
    timetravel::SessionFile f = timetravel::read_session(testsupport::read_file(session));
    if (!f.error.empty()) {
        ADD_FAILURE() << session << ": " << f.error;
        return "";
    }
    EXPECT_EQ(f.clock, uint32_t(std::stoul(s.clock))) << session;
    std::string error, plain = timetravel::straight_script(f, error);
    if (!error.empty()) {
        ADD_FAILURE() << session << ": " << error;
        return "";
    }
    std::string d = folder(root, name);
    std::string script = plain + "screen " + name + ".txt\nmemory " + name + ".bin\n";
    testsupport::Result res = testsupport::run_script(s.bin, script, {"--memory", "run.img", "--clock", s.clock}, d);
    if (res.status != 0) {
        ADD_FAILURE() << d << "script.keys: exit status " << res.status << ": " << res.err;
        return "";
    }
    return d;
}

void differential(const Subject& s, uint64_t seed, int points) {
    const std::string root = testsupport::temp_dir() + "/";
    SCOPED_TRACE(std::string(s.name) + " seed " + std::to_string(seed) + ": the scripts are " + root +
                 "*/script.keys");
    Plan plan = s.plan(seed, points);

    // The start image: what a run that starts the program leaves.
    std::filesystem::create_directories(root + "start");
    testsupport::Result res =
        testsupport::run_script(s.bin, "sync\n", {"--memory", root + "start.img", "--clock", s.clock}, root + "start");
    ASSERT_EQ(res.status, 0) << res.err;

    const std::string a = folder(root, "A");
    res = testsupport::run_script(s.bin, plan.text(), {"--memory", "run.img", "--clock", s.clock}, a);
    ASSERT_EQ(res.status, 0) << a << "script.keys: " << res.err;

    for (size_t k = 0; k < plan.sessions.size(); k++) {
        std::string n = std::to_string(k);
        SCOPED_TRACE("session s" + n + ".session, at line " + std::to_string(plan.sessions[k] + 1));
        std::string b = straight_run(s, root, a + "s" + n + ".session", "b" + n);
        if (b.empty()) continue;
        EXPECT_SAME_FILE(a + "a" + n + ".txt", b + "b" + n + ".txt");
        EXPECT_SAME_FILE(a + "a" + n + ".bin", b + "b" + n + ".bin");
    }
    {
        SCOPED_TRACE("the final session");
        std::string b = straight_run(s, root, a + "final.session", "bfinal");
        if (!b.empty()) {
            EXPECT_SAME_FILE(a + "final.txt", b + "bfinal.txt");
            EXPECT_SAME_FILE(a + "final.bin", b + "bfinal.bin");
            EXPECT_SAME_FILE(a + "run.img", b + "run.img");
        }
    }
    // Resumed from each session, on the start image as it was (the session
    // rebuilds the memory from its own start), with the rest of A.
    for (size_t k = 0; k < plan.sessions.size(); k++) {
        std::string n = std::to_string(k);
        SCOPED_TRACE("resumed from s" + n + ".session");
        std::string rest = plan.text(plan.sessions[k] + 1);
        std::string c = folder(root, "c" + n);
        res = testsupport::run_script(s.bin, rest, {"--resume", a + "s" + n + ".session", "--memory", "run.img"}, c);
        if (res.status != 0) {
            ADD_FAILURE() << c << "script.keys: exit status " << res.status << ": " << res.err;
            continue;
        }
        for (const std::string& f : timetravel::written_files(rest)) {
            if (f.size() > 8 && f.compare(f.size() - 8, 8, ".session") == 0) {
                std::string diff = timetravel::session_difference(c + f, a + f);
                EXPECT_TRUE(diff.empty()) << diff;
            } else {
                EXPECT_SAME_FILE(c + f, a + f);
            }
        }
        EXPECT_SAME_FILE(c + "run.img", a + "run.img");
    }
}

Plan editor_plan(uint64_t seed, int points) { return make_plan<Editor>(seed, points); }
Plan game_plan(uint64_t seed, int points) { return make_plan<Game>(seed, points); }

const Subject EDITOR{"vellumix", VELLUMIX_BIN, "9", &editor_plan};
const Subject GAME{"tumblorb2", TUMBLORB2_BIN, "1700000000", &game_plan};

struct Seed {
    uint64_t seed;
    int points;  // undo points of run A
};

// Shown as the seed and its points in the test's messages.
void PrintTo(const Seed& s, std::ostream* os) { *os << "seed " << s.seed << ", " << s.points << " points"; }

class EditorDifferential : public ::testing::TestWithParam<Seed> {};
class GameDifferential : public ::testing::TestWithParam<Seed> {};

TEST_P(EditorDifferential, TimeTravelRunsEqualTheirStraightRuns) {
    differential(EDITOR, GetParam().seed, GetParam().points);
}

TEST_P(GameDifferential, TimeTravelRunsEqualTheirStraightRuns) {
    differential(GAME, GetParam().seed, GetParam().points);
}

// Seeds 9, 18 and 23 lead through every screen of the editor between them
// (the YES/NO of CLEA, EXIT and DEL, HELP and INFO, both browsers, typed
// names, BAD NAME and BAD FILE TYPE).
std::string seed_name(const ::testing::TestParamInfo<Seed>& info) {
    return "seed" + std::to_string(info.param.seed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditorDifferential,
                         ::testing::Values(Seed{1, 100}, Seed{2, 100}, Seed{9, 100}, Seed{18, 100}, Seed{23, 100}),
                         seed_name);
INSTANTIATE_TEST_SUITE_P(Seeds, GameDifferential,
                         ::testing::Values(Seed{1, 40}, Seed{2, 40}, Seed{3, 40}, Seed{4, 60}, Seed{5, 60}),
                         seed_name);

}  // namespace
