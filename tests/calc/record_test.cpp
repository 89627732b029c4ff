// Recording a session as a key script: what the file says, and that replaying
// it gives the program exactly what the recorded run gave it (every key read
// and console answer at the same virtual nanosecond), taps let go right after
// a read included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/front/record.h"
#include "calc/front/run.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/script.h"
#include "calc/shared.h"
#include "tests/support/run.h"

using namespace calc;

namespace {

// A stand-in for the window's hold on the keys: presses and releases at given
// virtual times, taken at the first step of time that reaches them; a key let
// go before the program has read its row stays down until that read, and is
// let go right after it. Typing goes into the BIOS key buffer while the BIOS
// handler is in. CLOSE switches the machine off, as closing the window does.
struct HostAction {
    enum Kind { PRESS, RELEASE, TYPE, CLOSE } kind;
    ns_t at;
    KeyPos key{};
    uint8_t ch = 0, scan = 0;
};

class FakeHost : public Driver {
public:
    explicit FakeHost(std::vector<HostAction> actions) : actions_(std::move(actions)) {}

    void on_time() override {
        while (next_ < actions_.size() && actions_[next_].at <= now()) apply(actions_[next_++]);
    }
    void on_matrix_read(uint16_t select, uint8_t) override {
        for (uint8_t r = 0; r < MATRIX_ROWS; r++)
            for (uint8_t c = 0; c < 8; c++)
                if (select & (1u << r)) {
                    seen_[r][c] = true;
                    if (late_[r][c]) {
                        late_[r][c] = false;
                        key_set(SRC_HOST, {r, c}, false);
                    }
                }
    }
    int64_t deadline() const override { return next_ < actions_.size() ? actions_[next_].at : INT64_MAX; }

private:
    void apply(const HostAction& a) {
        uint8_t r = a.key.row, c = a.key.col;
        switch (a.kind) {
            case HostAction::PRESS:
                if (late_[r][c])
                    late_[r][c] = false;
                else
                    key_set(SRC_HOST, a.key, true);
                seen_[r][c] = false;
                break;
            case HostAction::RELEASE:
                if (seen_[r][c])
                    key_set(SRC_HOST, a.key, false);
                else
                    late_[r][c] = true;
                break;
            case HostAction::TYPE:
                if (bios_handler_installed()) kbuf_push(a.ch, a.scan);
                break;
            case HostAction::CLOSE: throw PowerOff{};
        }
    }
    std::vector<HostAction> actions_;
    size_t next_ = 0;
    bool seen_[MATRIX_ROWS][8] = {}, late_[MATRIX_ROWS][8] = {};
};

// What the program saw: every key read and console answer, with its moment.
struct Seen {
    ns_t at;
    int what;  // 0x1000 | select, or 0x2000 | character
    int value;
    bool operator==(const Seen&) const = default;
};
using Trace = std::vector<Seen>;

std::string show(const Trace& t, size_t i) {
    if (i >= t.size()) return "nothing";
    return "at " + std::to_string(t[i].at) + " " + std::to_string(t[i].what) + " = " + std::to_string(t[i].value);
}

// The first difference of two traces, or "".
std::string compare(const Trace& recorded, const Trace& replayed) {
    for (size_t i = 0; i < std::max(recorded.size(), replayed.size()); i++)
        if (i >= recorded.size() || i >= replayed.size() || !(recorded[i] == replayed[i]))
            return "event " + std::to_string(i) + ": recorded " + show(recorded, i) + ", replayed " + show(replayed, i);
    return "";
}

struct Recorded {
    RunOutcome outcome;
    std::string script;
    std::string finish_error;
    ns_t end = 0;
};

// Runs program with the host's actions, recorded; then the recording replayed.
Recorded record(const std::vector<HostAction>& actions, const std::function<void()>& program) {
    std::string path = testsupport::temp_dir() + "/session.keys";
    power_on_blank();
    SessionRecorder rec;
    Recorded r;
    std::string e = rec.start(path, {"made by a test", "  second line"});
    EXPECT_EQ(e, "");
    FakeHost host(actions);
    attach(&rec);
    attach(&host);
    r.outcome = run_machine(program, nullptr);
    r.end = now();
    r.finish_error = rec.finish();
    r.script = testsupport::read_file(path);
    return r;
}

RunOutcome replay(const std::string& script, const std::function<void()>& program, ns_t* end = nullptr) {
    HeadlessRun run;
    run.script = script;
    RunOutcome out = run_headless(run, program);
    if (end) *end = now();
    return out;
}

// A program that reads every row once a millisecond, with no cost for the
// read itself, until 500 ms.
Trace g_trace;
void read_each_millisecond() {
    while (now() < 500 * NS_PER_MS) {
        spend(NS_PER_MS);
        matrix_select(0x7FF);
        g_trace.push_back({now(), 0x17FF, matrix_read()});
    }
}

const KeyPos F1 = KEY_POS_F1, EXE = KEY_POS_EXE;

TEST(Record, TheScriptSaysWhatTheKeysDidWhenTheMatrixChanged) {
    g_trace.clear();
    Recorded r = record(
        {
            {HostAction::PRESS, 100 * NS_PER_MS, F1},
            {HostAction::RELEASE, 250500 * NS_PER_US, F1},  // taken at 251 ms
            // Pressed and let go between two reads: down from 301 ms until
            // the read at 301 ms has seen it; up at the next step of time.
            {HostAction::PRESS, 300200 * NS_PER_US, EXE},
            {HostAction::RELEASE, 300600 * NS_PER_US, EXE},
            {HostAction::TYPE, 400 * NS_PER_MS, {}, 'A', 0},
            {HostAction::TYPE, 400 * NS_PER_MS, {}, 28, 28},
            {HostAction::TYPE, 400 * NS_PER_MS, {}, 0, 83},
            // A key with no name of its own.
            {HostAction::PRESS, 450 * NS_PER_MS + 1, {0, 7}},
        },
        read_each_millisecond);
    Trace recorded = g_trace;
    EXPECT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.finish_error, "");
    EXPECT_EQ(r.script,
              "# made by a test\n"
              "#   second line\n"
              "wait 100ms\n"
              "down F1\n"
              "wait 151ms\n"
              "up F1\n"
              "wait 50ms\n"
              "down EXE\n"
              "wait 1ms\n"
              "up EXE\n"
              "wait 98ms\n"
              "bios 65\n"
              "bios 28:28\n"
              "bios 0 83\n"
              "wait 51ms\n"
              "down r0c7\n"
              "ended\n");

    // The read at 301 ms saw EXE, the one at 302 ms did not.
    ASSERT_GE(recorded.size(), 302u);
    EXPECT_EQ(recorded[300].at, 301 * NS_PER_MS);
    EXPECT_EQ(recorded[300].value, 0x04 | 0);
    EXPECT_EQ(recorded[301].value, 0);

    g_trace.clear();
    ns_t end = 0;
    RunOutcome out = replay(r.script, read_each_millisecond, &end);
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(compare(recorded, g_trace), "");
    EXPECT_EQ(end, r.end);
}

TEST(Record, AWindowClosedEndsTheScriptWithTheWaitToTheSwitchOff) {
    g_trace.clear();
    Recorded r = record({{HostAction::PRESS, 100 * NS_PER_MS, F1}, {HostAction::CLOSE, 450500 * NS_PER_US}}, [] {
        for (;;) read_each_millisecond();
    });
    Trace recorded = g_trace;
    EXPECT_EQ(r.outcome.status, 0) << r.outcome.message;
    EXPECT_EQ(r.end, 451 * NS_PER_MS);
    // The keys let go at the switch-off are not part of the session.
    EXPECT_EQ(r.script, "# made by a test\n#   second line\nwait 100ms\ndown F1\nwait 351ms\n");

    g_trace.clear();
    ns_t end = 0;
    replay(r.script, [] { for (;;) read_each_millisecond(); }, &end);
    EXPECT_EQ(compare(recorded, g_trace), "");
    EXPECT_EQ(end, r.end);
}

// A program that does what the real ones do, in a tangle: reads of single
// rows and of all rows through the port (each with its cost), settling
// countdowns, busy waits of many lengths, and while the BIOS handler is in,
// console status and input requests.
uint32_t g_seed;
uint32_t next_random() {
    g_seed = g_seed * 1103515245u + 12345u;
    return g_seed >> 8;
}
void tangle() {
    g_seed = 7;
    bool bios = true;
    while (now() < 20 * NS_PER_S) {
        uint32_t r = next_random();
        switch (r % 8) {
            case 0:
            case 1:
            case 2: {
                uint16_t select = r % 3 == 0 ? 0x7FF : uint16_t(1u << (r / 8 % 11));
                outw(0x13, select);
                for (uint32_t i = 0; i < r / 64 % 20; i++) settle_pass();
                g_trace.push_back({now(), 0x1000 | select, inb(0x13)});
                break;
            }
            case 3:
            case 4:
                for (uint32_t i = 0; i < r / 16 % 100; i++) wait_pass();
                break;
            case 5:
                for (uint32_t i = 0; i < r / 16 % 100; i++) spin_pass();
                break;
            case 6:
                if (r % 64 < 4) {
                    if (bios)
                        desactint9();
                    else
                        actint9();
                    bios = !bios;
                }
                break;
            case 7:
                if (bios) {
                    Regs q;
                    q.set_ah(0x0B);
                    int86(0x21, q);
                    g_trace.push_back({now(), 0x200B, q.al()});
                    if (q.al() && r % 2) {
                        q.set_ah(0x07);
                        int86(0x21, q);
                        g_trace.push_back({now(), 0x2007, q.al()});
                    }
                }
                break;
        }
    }
}

TEST(Record, ATangleOfHostKeysTapsAndTypingReplaysReadForRead) {
    // Host actions at odd moments: presses held a while, taps let go before
    // or right after their row is read, typing while the handler is in or not.
    std::vector<HostAction> actions;
    uint32_t seed = 99;
    auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    const KeyPos keys[] = {KEY_POS_F1, KEY_POS_F6, KEY_POS_LEFT, KEY_POS_RIGHT, KEY_POS_SHIFT,
                           KEY_POS_ESC, KEY_POS_0, KEY_POS_EXE, {4, 4}, {10, 0}};
    ns_t t = 3 * NS_PER_MS;
    while (t < 19 * NS_PER_S) {
        KeyPos k = keys[rnd() % 10];
        uint32_t how = rnd() % 6;
        if (how < 4) {
            actions.push_back({HostAction::PRESS, t, k});
            ns_t hold = how == 0 ? ns_t(rnd() % 50000) : ns_t(rnd() % 400) * NS_PER_MS + ns_t(rnd() % 1000);
            actions.push_back({HostAction::RELEASE, t + hold, k});
        } else {
            uint8_t ch = how == 4 ? uint8_t('A' + rnd() % 26) : 0;
            actions.push_back({HostAction::TYPE, t, {}, ch, uint8_t(ch ? 0 : 83)});
        }
        t += ns_t(rnd() % 90) * NS_PER_MS + ns_t(rnd() % 1000000);
    }
    std::stable_sort(actions.begin(), actions.end(), [](const HostAction& a, const HostAction& b) { return a.at < b.at; });

    g_trace.clear();
    Recorded r = record(actions, tangle);
    Trace recorded = g_trace;
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.message;
    ASSERT_GT(recorded.size(), 10000u);
    // Enough of everything happened: keys seen held, characters read.
    size_t held = 0, typed = 0;
    for (const Seen& s : recorded) {
        held += (s.what & 0x1000) && s.value;
        typed += s.what == 0x2007;
    }
    EXPECT_GT(held, 1000u);
    EXPECT_GT(typed, 20u);

    g_trace.clear();
    ns_t end = 0;
    RunOutcome out = replay(r.script, tangle, &end);
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(compare(recorded, g_trace), "");
    EXPECT_EQ(end, r.end);
}

TEST(Record, TheFileIsWrittenAsTheSessionGoes) {
    std::string path = testsupport::temp_dir() + "/live.keys";
    std::string seen_mid_run;
    power_on_blank();
    SessionRecorder rec;
    ASSERT_EQ(rec.start(path, {"live"}), "");
    FakeHost host({{HostAction::PRESS, 10 * NS_PER_MS, F1}});
    attach(&rec);
    attach(&host);
    run_machine(
        [&] {
            while (now() < 20 * NS_PER_MS) spend(NS_PER_MS);
            seen_mid_run = testsupport::read_file(path);
        },
        nullptr);
    rec.finish();
    EXPECT_EQ(seen_mid_run, "# live\nwait 10ms\ndown F1\n");
}

TEST(Record, UnwritableFileIsOneLineNamingIt) {
    std::string dir = testsupport::temp_dir();
    testsupport::write_file(dir + "/file", "");
    SessionRecorder rec;
    std::string e = rec.start(dir + "/file/session.keys", {"x"});
    EXPECT_NE(e.find(dir + "/file/session.keys"), std::string::npos) << e;
    EXPECT_EQ(e.find('\n'), std::string::npos);
    EXPECT_FALSE(rec.recording());
}

TEST(Record, WaitsInTheLargestExactUnit) {
    struct Case {
        ns_t ns;
        const char* text;
    } cases[] = {
        {16666667, "16666667ns"},    {250 * NS_PER_MS, "250ms"},       {3 * NS_PER_S, "3s"},
        {NS_PER_S + 1, "1000000001ns"}, {1, "1ns"},                     {20000 * NS_PER_S, "20000s"},
        {12345678 * NS_PER_MS, "12345678000000ns"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(duration_text(c.ns), c.text);
        std::vector<Step> steps;
        ASSERT_EQ(parse_script(std::string("wait ") + c.text + "\n", "k", steps), "") << c.text;
        EXPECT_EQ(steps.at(0).duration, c.ns) << c.text;
    }
}

}  // namespace

// The first lines say how to replay the recording, with the installed program
// and from the source tree, and how to see what the replay shows; they are
// comments of the script.
TEST(Record, TheCommentSaysHowToReplayAndHowToSeeTheResult) {
    struct Case {
        const char* program;
        bool image;
        std::vector<std::string> lines;
    } cases[] = {
        {"tumblorb2", false,
         {"# tumblorb2 session recorded with --record. To replay it:",
          "#   tumblorb2 --headless --script DIR/game.keys --clock 1700000000", "# or from the source tree:",
          "#   ./run tumblorb2 --headless --script DIR/game.keys --clock 1700000000"}},
        {"vellumix", true,
         {"# vellumix session recorded with --record. To replay it:",
          "#   vellumix --headless --script DIR/game.keys --clock 1700000000 --memory DIR/game.keys.img",
          "# or from the source tree:",
          "#   ./run vellumix --headless --script DIR/game.keys --clock 1700000000 --memory DIR/game.keys.img"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        std::string dir = testsupport::temp_dir();
        power_on_blank();
        SessionRecording rec(dir + "/game.keys", c.image);
        ASSERT_EQ(rec.start(c.program, 1700000000), "");
        rec.recorder.finish();
        std::string text = testsupport::read_file(dir + "/game.keys");
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t nl = text.find('\n', at);
            lines.push_back(text.substr(at, nl - at));
            at = nl + 1;
        }
        ASSERT_GE(lines.size(), c.lines.size() + 2);
        for (size_t i = 0; i < c.lines.size(); i++) {
            std::string want = c.lines[i];
            for (size_t at; (at = want.find("DIR")) != std::string::npos;) want.replace(at, 3, dir);
            EXPECT_EQ(lines[i], want);
        }
        // How to see it: a clip of the run, or a screen line.
        EXPECT_NE(text.find("--gif FILE.gif"), std::string::npos) << text;
        EXPECT_NE(text.find("'screen end.png'"), std::string::npos) << text;
        std::vector<Step> steps;
        EXPECT_EQ(parse_script(text, "k", steps), "");
        EXPECT_EQ(steps.size(), 0u) << text;
    }
}
