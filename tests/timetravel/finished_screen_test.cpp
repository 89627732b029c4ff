// What a key script's `screen` step shows: a display state the program
// finished. A screen taken in a turn of time, while a page is copied onto the
// display a plane at a time, shows the page whole; one taken while a frame
// stands shows it as it stands, and one taken a moment before the next copy
// shows the frame that copy finishes; a display that never stands still is
// taken as it shows LONGEST_WAIT_NS later. At a key read (`sync`, `tap`) the
// display is shown as it stands, whatever it holds. Looking ahead changes
// nothing the program sees or does, nor what the other drivers are told.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/headless.h"
#include "calc/front/sampler.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "tests/support/run.h"

namespace {

using namespace calc;

constexpr uint32_t PLANE1 = DISPLAY_BASE, PLANE2 = DISPLAY_BASE + 2048;
constexpr ns_t PASS = 10 * NS_PER_US;  // the passes a frame stands in

// The bytes of the two planes that a screen file shows at the top left
// (byte 1023 of each plane: every byte of a frame below holds the same).
struct Planes {
    int p1 = -1, p2 = -1;
    bool operator==(const Planes&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Planes& p) { return o << "(" << p.p1 << ", " << p.p2 << ")"; }

Planes top_left(const std::string& path) {
    std::vector<std::string> s = testsupport::read_screen(path);
    Planes p{0, 0};
    for (int x = 0; x < 8; x++) {
        char c = s[0][size_t(x)];
        int bit = 0x80 >> x;
        if (c == '+' || c == '#') p.p1 |= bit;
        if (c == '-' || c == '#') p.p2 |= bit;
    }
    return p;
}

// Frames 1, 2, 3 ... in grey mode: plane 1 then plane 2 filled with the
// frame's number, each fill followed by `copy` of time, then the frame
// stands for `hold`, spent in passes of PASS. Frame k's plane 1 is written at
// START + (k - 1) * (2 copy + hold), where START is the grey mode port's
// charge.
constexpr ns_t START = COST_PORT;
void copied_frames(ns_t copy, ns_t hold, bool read_between = false) {
    outb(2, 0xDB);
    for (uint8_t k = 1;; k++) {
        fill_bytes(PLANE1, k, 1024);
        spend(copy);
        if (read_between) {
            // The keys read with the frame half copied.
            outw(0x13, 0x0002);
            inb(0x13);
        }
        fill_bytes(PLANE2, k, 1024);
        spend(copy);
        for (ns_t end = now() + hold; now() < end;) spend(PASS);
    }
}

RunOutcome run(const std::string& script, const std::function<void()>& program) {
    HeadlessRun r;
    r.script = script;
    return run_headless(r, program);
}

TEST(FinishedScreen, InATurnOfTimeAFrameCaughtHalfCopiedIsShownWholeAndAStandingOneAsItStands) {
    const ns_t copy = NS_PER_MS, hold = 10 * NS_PER_MS, period = 2 * copy + hold;
    auto plane1_at = [&](int k) { return START + ns_t(k - 1) * period; };
    struct Case {
        const char* what;
        ns_t at;   // the screen's moment
        Planes want;
    } cases[] = {
        // Inside frame 3's copy of plane 1: the display holds plane 1 of
        // frame 3 over plane 2 of frame 2 until the copy ends.
        {"half copied", plane1_at(3) + copy / 2, {3, 3}},
        {"half copied, at the copy's last nanosecond", plane1_at(5) + copy, {5, 5}},
        // Frame 4 stands 10 ms; 5 ms of them are still to come.
        {"standing", plane1_at(4) + 2 * copy + hold / 2, {4, 4}},
        // Frame 4 whole, 4 ms and one pass before frame 5's copy begins:
        // it stands those 4 ms.
        {"standing long enough", plane1_at(5) - STAND_NS - PASS, {4, 4}},
        // Frame 6 whole, but frame 7's copy comes within 2 ms: the screen
        // is the frame that copy finishes.
        {"about to be copied over", plane1_at(7) - 2 * NS_PER_MS, {7, 7}},
    };
    std::string dir = testsupport::temp_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string script = "wait " + std::to_string(c.at) + "ns\nscreen " + dir + "/s.txt\n";
        RunOutcome out = run(script, [&] { copied_frames(copy, hold); });
        ASSERT_EQ(out.status, 0) << out.message;
        EXPECT_EQ(top_left(dir + "/s.txt"), c.want);
    }
}

TEST(FinishedScreen, EveryScreenOfACopyingRunShowsAWholeFrame) {
    // Screens every 0.37 ms to 13 ms, against copies of a plane of 0.3 ms
    // to nearly STAND_NS: each shows one frame on both planes.
    for (ns_t copy : {300 * NS_PER_US, 1024 * NS_PER_US, STAND_NS - NS_PER_US}) {
        SCOPED_TRACE("a plane copied in " + std::to_string(copy) + " ns");
        std::string dir = testsupport::temp_dir();
        std::string script;
        int n = 0;
        const std::pair<ns_t, ns_t> gaps[] = {{370 * NS_PER_US, 60 * NS_PER_MS},
                                              {1100 * NS_PER_US, 100 * NS_PER_MS},
                                              {2900 * NS_PER_US, 150 * NS_PER_MS},
                                              {13 * NS_PER_MS, 250 * NS_PER_MS}};
        for (auto [gap, span] : gaps)
            for (ns_t t = 0; t < span; t += gap, n++)
                script += "wait " + std::to_string(gap) + "ns\nscreen " + dir + "/s" + std::to_string(n) + ".txt\n";
        RunOutcome out = run(script, [&] { copied_frames(copy, 5 * NS_PER_MS); });
        ASSERT_EQ(out.status, 0) << out.message;
        int mixed = 0, first_mixed = -1;
        for (int i = 0; i < n; i++) {
            Planes p = top_left(dir + "/s" + std::to_string(i) + ".txt");
            if (p.p1 != p.p2) {
                mixed++;
                if (first_mixed < 0) first_mixed = i;
            }
        }
        EXPECT_EQ(mixed, 0) << "of " << n << " screens; the first is s" << first_mixed << ".txt";
    }
}

TEST(FinishedScreen, ADisplayThatNeverStandsStillIsTakenAsItShowsTheLongestWaitLater) {
    // A whole new frame every millisecond (one page, no grey mode), frame k
    // written at (k - 1) ms. The screen's turn comes at the end of the pass
    // that reaches 20.5 ms, at 21 ms, with frame 21 on show; the display is
    // looked at after every pass from there, and the first pass that ends
    // LONGEST_WAIT_NS or more after 21 ms ends at 34 ms, with frame 34 on show.
    static_assert(LONGEST_WAIT_NS > 12 * NS_PER_MS && LONGEST_WAIT_NS <= 13 * NS_PER_MS);
    std::string dir = testsupport::temp_dir();
    RunOutcome out = run("wait 20.5ms\nscreen " + dir + "/s.txt\n", [] {
        for (uint8_t k = 1;; k++) {
            fill_bytes(PLANE1, k, 1024);
            spend(NS_PER_MS);
        }
    });
    ASSERT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(top_left(dir + "/s.txt"), (Planes{34, 34}));
}

TEST(FinishedScreen, AtAKeyReadTheDisplayIsShownAsItStandsEvenHalfCopied) {
    // The program reads row 1 of the keys between the two planes of each
    // copy: it shows that state while it waits, so `sync` and the read that
    // lets a `tap` go show it as it stands, while a screen in a turn of time
    // just after shows the frame whole. A frame lasts 12.002 ms (the read
    // costs two port charges): frame k's plane 1 is written at START +
    // (k - 1) * 12.002 ms and its read comes 1.002 ms later.
    const ns_t copy = NS_PER_MS, hold = 10 * NS_PER_MS;
    std::string dir = testsupport::temp_dir();
    std::string script = "wait 30ms\nsync\nscreen " + dir + "/sync.txt\n" +  // frame 4's read, at 37.009 ms
                         "wait 0.1ms\nscreen " + dir + "/after.txt\n" +     // at 38.009 ms, the end of the copy
                         "tap EXE\nscreen " + dir + "/tap.txt\n";           // frame 5's read, at 49.011 ms
    RunOutcome out = run(script, [&] { copied_frames(copy, hold, true); });
    ASSERT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(top_left(dir + "/sync.txt"), (Planes{4, 3}));
    EXPECT_EQ(top_left(dir + "/after.txt"), (Planes{4, 4}));
    EXPECT_EQ(top_left(dir + "/tap.txt"), (Planes{5, 4}));
}

TEST(FinishedScreen, AProgramThatEndsWhileAScreenLooksAheadGoesOnToItsRealEnd) {
    // The program draws a frame, lets 1 ms pass, draws another, lets 1 ms
    // pass and returns; a screen at 1 ms looks ahead to its end (what it
    // shows then is finished: the second frame), and the run goes on from
    // the screen's moment to the real end, where `ended` and the screen
    // after it see what it left. (Under the address sanitizer's fake stacks
    // a fiber that ended while looking ahead would not survive being put
    // back.) The program's last line runs twice: looking ahead, then for
    // real; the count lies on the host's side, which is not put back.
    std::string dir = testsupport::temp_dir();
    int returns = 0;  // on the host's side: not put back with the run
    RunOutcome out = run("wait 1ms\nscreen " + dir + "/a.txt\nended\nscreen " + dir + "/b.txt\n", [&] {
        uint8_t frame[1024];  // a picture of the program's own, on its stack
        std::memset(frame, 7, sizeof frame);
        write_bytes(PLANE1, frame, 1024);
        spend(NS_PER_MS);
        fill_bytes(PLANE1, 9, 1024);
        spend(NS_PER_MS);
        returns++;
    });
    ASSERT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(top_left(dir + "/a.txt"), (Planes{9, 9}));
    EXPECT_EQ(top_left(dir + "/b.txt"), (Planes{9, 9}));
    EXPECT_EQ(returns, 2);
}

// Everything a driver is told of, in order: each key read (its row select,
// result, time and point) and each of its own deadlines every 0.7 ms (the
// time, the point and the display's first byte of each plane).
struct Witness : Driver {
    std::vector<int64_t> log;
    ns_t next = 0;
    void on_time() override {
        log.insert(log.end(), {1, now(), int64_t(points()), peek(PLANE1 + 1023), peek(PLANE2 + 1023)});
        next = now() + 700 * NS_PER_US;
    }
    void on_matrix_read(uint16_t select, uint8_t result) override {
        log.insert(log.end(), {2, select, result, now(), int64_t(points())});
    }
    int64_t deadline() const override { return next; }
};

TEST(FinishedScreen, LookingAheadChangesNothingTheProgramSeesOrDoesNorWhatTheDriversAreTold) {
    // The frames, with a key read after each whole copy and a record of what
    // the program saw (the time and point at each read, and what it read)
    // kept in memory; run with screens every 0.9 ms, and without: the
    // memory at the end and everything another driver was told are the same.
    auto program = [] {
        outb(2, 0xDB);
        uint32_t at = 0x20000;  // the record
        for (uint8_t k = 1;; k++) {
            fill_bytes(PLANE1, k, 1024);
            spend(700 * NS_PER_US);
            fill_bytes(PLANE2, k, 1024);
            spend(700 * NS_PER_US);
            outw(0x13, 0x0002);
            uint8_t keys = inb(0x13);
            for (uint64_t v : {uint64_t(now()), points(), uint64_t(keys)})
                for (int b = 0; b < 8; b++, at++) poke(at, uint8_t(v >> (8 * b)));
            for (int i = 0; i < 300 + keys; i++) spend(PASS);
        }
    };
    std::string dir = testsupport::temp_dir();
    const std::string keys = "wait 40ms\ndown 0\nwait 30ms\nup 0\ndown EXE\nwait 20ms\nup all\nwait 50ms\n";
    std::string with_screens;
    for (int i = 0; i < 150; i++) {
        with_screens += "wait 0.9ms\nscreen " + dir + "/s.txt\n";
        if (i % 50 == 0) with_screens += keys;
    }
    std::string without = with_screens;
    for (size_t at; (at = without.find("screen ")) != std::string::npos;)
        without.erase(at, without.find('\n', at) + 1 - at);

    std::vector<int64_t> logs[2];
    std::string memories[2];
    const std::string* scripts[2] = {&with_screens, &without};
    for (int r = 0; r < 2; r++) {
        Witness w;
        RunOutcome out = run(*scripts[r] + "memory " + dir + "/m" + std::to_string(r) + ".bin\n", [&] {
            attach(&w);
            program();
        });
        ASSERT_EQ(out.status, 0) << out.message;
        logs[r] = w.log;
        memories[r] = testsupport::read_file(dir + "/m" + std::to_string(r) + ".bin");
    }
    ASSERT_GT(logs[1].size(), 1000u);
    EXPECT_TRUE(logs[0] == logs[1]) << "the drivers were told differently (" << logs[0].size() << " against "
                                    << logs[1].size() << " entries)";
    ASSERT_EQ(memories[0].size(), MEM_SIZE);
    EXPECT_TRUE(memories[0] == memories[1]) << "the program did otherwise";
}

}  // namespace
