// Which driver hears of which event: each is told only of what it says it
// wants, what it wants is asked again after every event, and a key script
// wants only what its current step waits for. A driver is asked again only
// after an event it was told of, and the drivers that wait for time alone
// (the switch-off signals' driver) hear of no key read.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/front/signals.h"
#include "calc/machine.h"
#include "calc/script.h"

using namespace calc;

namespace {

uint8_t read_row(uint16_t select) {
    outw(0x13, select);
    return inb(0x13);
}

void console_status() {
    Regs r;
    r.set_ah(0x0B);
    int86(0x21, r);
}

// Counts what it is told; wants what `want` says.
struct Counter : Driver {
    unsigned want;
    int reads = 0, console = 0, ended = 0;
    explicit Counter(unsigned w) : want(w) {}
    void on_matrix_read(uint16_t, uint8_t) override { reads++; }
    void on_console() override { console++; }
    void on_ended() override { ended++; }
    unsigned wants() const override { return want; }
};

// A driver that says nothing of what it wants.
struct Plain : Driver {
    int reads = 0, console = 0, ended = 0;
    void on_matrix_read(uint16_t, uint8_t) override { reads++; }
    void on_console() override { console++; }
    void on_ended() override { ended++; }
};

TEST(DriverEvents, EachDriverIsToldOfWhatItWantsAndOneThatSaysNothingOfEverything) {
    power_on_blank();
    Plain plain;
    Counter keys(WANTS_MATRIX_READS), typing(WANTS_CONSOLE), end(WANTS_END), none(0);
    for (Driver* d : std::initializer_list<Driver*>{&plain, &keys, &typing, &end, &none}) attach(d);
    read_row(0x400);
    read_row(0x002);
    console_status();
    event_ended();
    EXPECT_EQ(plain.reads, 2);
    EXPECT_EQ(plain.console, 1);
    EXPECT_EQ(plain.ended, 1);
    EXPECT_EQ(keys.reads, 2);
    EXPECT_EQ(keys.console + keys.ended, 0);
    EXPECT_EQ(typing.console, 1);
    EXPECT_EQ(typing.reads + typing.ended, 0);
    EXPECT_EQ(end.ended, 1);
    EXPECT_EQ(end.reads + end.console, 0);
    EXPECT_EQ(none.reads + none.console + none.ended, 0);
    detach_all();
}

// Wants key reads only from its first deadline on.
struct Late : Counter {
    ns_t at;
    explicit Late(ns_t t) : Counter(0), at(t) {}
    void on_time() override {
        want = WANTS_MATRIX_READS;
        at = INT64_MAX;
    }
    int64_t deadline() const override { return at; }
};

TEST(DriverEvents, WhatADriverWantsIsAskedAgainAfterEachEventAndOnRequest) {
    power_on_blank();
    Late late(NS_PER_MS);
    attach(&late);
    read_row(0x400);
    EXPECT_EQ(late.reads, 0);
    spend(NS_PER_MS);  // its deadline: from now on it wants the reads
    read_row(0x400);
    EXPECT_EQ(late.reads, 1);
    // A change made outside an event counts from the next time the machine
    // asks: this read is still told of ...
    late.want = 0;
    read_row(0x400);
    EXPECT_EQ(late.reads, 2);
    // ... the one after it not.
    read_row(0x400);
    EXPECT_EQ(late.reads, 2);
    // Or at once, when the driver says so.
    late.want = WANTS_MATRIX_READS;
    deadline_changed();
    read_row(0x400);
    EXPECT_EQ(late.reads, 3);
    detach_all();
}

TEST(DriverEvents, DetachingInTheMiddleOfAnEventAndTooManyDrivers) {
    power_on_blank();
    // Each driver that hears of a read detaches itself; the others of that
    // read are still told of it, and none of the next.
    struct Leaver : Counter {
        Leaver() : Counter(WANTS_MATRIX_READS) {}
        void on_matrix_read(uint16_t, uint8_t) override {
            reads++;
            detach(this);
        }
    };
    Leaver a, b;
    attach(&a);
    attach(&b);
    read_row(0x400);
    read_row(0x400);
    EXPECT_EQ(a.reads, 1);
    EXPECT_EQ(b.reads, 1);

    std::vector<Counter> many(MAX_DRIVERS + 1, Counter(0));
    for (size_t i = 0; i < MAX_DRIVERS; i++) attach(&many[i]);
    EXPECT_THROW(attach(&many[MAX_DRIVERS]), std::length_error);
    detach_all();
}

TEST(DriverEvents, AKeyScriptWantsWhatItsStepWaitsFor) {
    const unsigned KEYS = WANTS_MATRIX_READS, CONSOLE = WANTS_CONSOLE, END = WANTS_END;
    struct Case {
        const char* step;
        unsigned wants;
    } cases[] = {
        {"wait 1s", END},
        {"tap F1", END | KEYS},
        {"hold 3 EXE", END | KEYS},
        {"sync", END | KEYS | CONSOLE},
        {"type AB", END | CONSOLE},
        {"code 28", END | CONSOLE},
        {"ended", END},
    };
    for (const Case& c : cases) {
        power_on_blank();
        std::vector<Step> steps;
        // The step begins once the script's first second has passed.
        ASSERT_EQ(parse_script(std::string("down F2\nwait 1s\n") + c.step + "\n", "keys", steps), "");
        ScriptDriver script(std::move(steps), "keys");
        attach(&script);
        script.start();
        EXPECT_EQ(script.wants(), END) << "waiting its first second, before " << c.step;
        EXPECT_EQ(detail::g_wanted, END);
        spend(NS_PER_S);
        EXPECT_EQ(script.wants(), c.wants) << c.step;
        EXPECT_EQ(detail::g_wanted, c.wants) << c.step;
        detach_all();
    }
}

// On time at the deadlines it is given, in turn; notes when each came and
// counts how often it was asked for its deadline and wants.
struct Clock : Driver {
    std::vector<ns_t> at, met;
    unsigned want = 0;
    mutable int asked = 0;
    size_t next = 0;
    void on_time() override {
        met.push_back(now());
        while (next < at.size() && at[next] <= now()) next++;
    }
    int64_t deadline() const override {
        asked++;
        return next < at.size() ? at[next] : INT64_MAX;
    }
    unsigned wants() const override { return want; }
};

// Wants key reads; each read moves its deadline to 5 us after it.
struct Follower : Driver {
    ns_t at = INT64_MAX;
    std::vector<ns_t> reads, met;
    void on_matrix_read(uint16_t, uint8_t) override {
        reads.push_back(now());
        at = now() + 5 * NS_PER_US;
    }
    void on_time() override {
        met.push_back(now());
        at = INT64_MAX;
    }
    int64_t deadline() const override { return at; }
    unsigned wants() const override { return WANTS_MATRIX_READS; }
};

TEST(DriverEvents, ADriverIsAskedAgainOnlyAfterItsOwnEventsAndMeetsItsDeadlinesAsBefore) {
    power_on_blank();
    Clock clock;
    clock.at = {20 * NS_PER_US, 50 * NS_PER_US};
    Follower follower;
    attach(&clock);
    attach(&follower);
    int asked = clock.asked;
    // Three reads, 2 us apart (a port write and a read, 1 us each): the clock
    // is neither told of them nor asked again.
    for (int i = 0; i < 3; i++) read_row(0x400);
    EXPECT_EQ(clock.asked, asked);
    EXPECT_EQ(follower.reads, (std::vector<ns_t>{2 * NS_PER_US, 4 * NS_PER_US, 6 * NS_PER_US}));
    // The follower's deadline set in its last read, 11 us, is the earliest.
    EXPECT_EQ(detail::g_deadline, 11 * NS_PER_US);
    for (int i = 0; i < 60; i++) spend(NS_PER_US);
    EXPECT_EQ(follower.met, (std::vector<ns_t>{11 * NS_PER_US}));
    EXPECT_EQ(clock.met, (std::vector<ns_t>{20 * NS_PER_US, 50 * NS_PER_US}));
    // A read while the follower waits moves its deadline again, in time.
    read_row(0x400);
    for (int i = 0; i < 10; i++) spend(NS_PER_US);
    EXPECT_EQ(follower.met, (std::vector<ns_t>{11 * NS_PER_US, 73 * NS_PER_US}));
    detach_all();
}

TEST(DriverEvents, ADriverDetachedInTheMiddleOfAnEventHearsNoMoreAndOneAttachedThenHearsTheNext) {
    power_on_blank();
    Counter victim(WANTS_MATRIX_READS), newcomer(WANTS_MATRIX_READS);
    // Hears of the first read, and then detaches the driver after it and
    // attaches another.
    struct Swapper : Counter {
        Counter *out, *in;
        Swapper(Counter* o, Counter* i) : Counter(WANTS_MATRIX_READS), out(o), in(i) {}
        void on_matrix_read(uint16_t, uint8_t) override {
            if (reads++ > 0) return;
            detach(out);
            attach(in);
        }
    } swapper(&victim, &newcomer);
    attach(&swapper);
    attach(&victim);
    read_row(0x400);
    EXPECT_EQ(swapper.reads, 1);
    EXPECT_EQ(victim.reads, 0);
    EXPECT_EQ(newcomer.reads, 0);
    read_row(0x400);
    EXPECT_EQ(swapper.reads, 2);
    EXPECT_EQ(victim.reads, 0);
    EXPECT_EQ(newcomer.reads, 1);
    detach_all();
}

// The real clock the signals' driver sees in the test below.
long long g_fake_real = 0;
long long fake_real() { return g_fake_real; }

// It waits for time alone, every tenth of a second of virtual time while the
// run keeps pace with real time (the window); a run far ahead of real time
// (headless) is looked at less and less often in virtual time, and as often
// again once it slows down.
TEST(DriverEvents, TheSwitchOffSignalsDriverWaitsForTimeAloneEveryTenthOfASecondAtPace) {
    struct Case {
        const char* what;
        long long real_per_ms;  // real nanoseconds per virtual millisecond
        std::vector<ns_t> looks_ms;
    };
    const Case cases[] = {
        {"in step with real time", NS_PER_MS, {100, 200, 300, 400, 500}},
        {"a tenth of real time's pace (still 10 ms between looks)", NS_PER_MS / 10, {100, 200, 300, 400, 500}},
        {"far ahead of real time", 0, {100, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_fake_real = 0;
        set_signal_real_clock(&fake_real);
        power_on_blank();
        Driver* signals = signal_driver();
        attach(signals);
        EXPECT_EQ(signals->wants(), 0u);
        EXPECT_EQ(detail::g_wanted, 0u);  // a key read tells no one
        std::vector<ns_t> looked;
        for (int i = 0; i < 520; i++) {
            ns_t d = signals->deadline();
            read_row(0x7FF);
            spend(NS_PER_MS - 2 * NS_PER_US);
            g_fake_real += c.real_per_ms;
            if (signals->deadline() != d) looked.push_back(now() / NS_PER_MS);
        }
        EXPECT_EQ(looked, c.looks_ms);
        detach_all();
    }
    // Slowed down again after a fast stretch: back to a tenth of a second.
    g_fake_real = 0;
    power_on_blank();
    Driver* signals = signal_driver();
    attach(signals);
    std::vector<ns_t> looked;
    for (int i = 0; i < 3000; i++) {
        ns_t d = signals->deadline();
        spend(NS_PER_MS);
        if (now() > 700 * NS_PER_MS) g_fake_real += 3 * NS_PER_MS;
        if (signals->deadline() != d) looked.push_back(now() / NS_PER_MS);
    }
    ASSERT_GE(looked.size(), 6u);
    EXPECT_EQ(std::vector<ns_t>(looked.begin(), looked.begin() + 3), (std::vector<ns_t>{100, 300, 700}));
    EXPECT_EQ(looked.back() - looked[looked.size() - 2], 100);
    detach_all();
    set_signal_real_clock(nullptr);
}

}  // namespace
