// Busy-wait passes charged many at a time: the charge stops on the very pass
// that reaches a driver's deadline, so that the drivers meet the program at
// the same virtual nanoseconds as when every pass is charged on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/machine.h"
#include "tests/support/deadlines.h"

using namespace calc;
using testsupport::DeadlineClock;

namespace {

// The end of the first pass of `cost` from `from` that reaches t (at least
// one pass: a deadline already reached is met after the next pass).
ns_t pass_reaching(ns_t from, ns_t cost, ns_t t) {
    ns_t passes = t <= from ? 1 : (t - from + cost - 1) / cost;
    return from + passes * cost;
}

TEST(Passes, OneChargeStopsRightAfterThePassThatReachesTheDeadline) {
    constexpr ns_t C = COST_WAIT_PASS;  // 30 us
    struct Case {
        const char* what;
        ns_t deadline;
        int64_t asked;
        int64_t charged;  // passes charged by this one call
        bool met;         // the driver had its turn
    } cases[] = {
        {"on a pass boundary", 30 * C, 100, 30, true},
        {"a nanosecond after one", 30 * C + 1, 100, 31, true},
        {"a nanosecond before one", 30 * C - 1, 100, 30, true},
        {"on the last pass asked", 100 * C, 100, 100, true},
        {"just past the passes asked", 100 * C + 1, 100, 100, false},
        {"already reached", 0, 100, 1, true},
        {"never", INT64_MAX, 100, 100, false},
        {"one pass asked", 5 * C, 1, 1, false},
    };
    for (const Case& c : cases) {
        power_on_blank();
        DeadlineClock d({c.deadline});
        attach(&d);
        EXPECT_EQ(spend_passes(c.asked, C), c.charged) << c.what;
        EXPECT_EQ(now(), c.charged * C) << c.what;
        EXPECT_EQ(d.met, c.met ? std::vector<ns_t>{c.charged * C} : std::vector<ns_t>{}) << c.what;
        detach_all();
    }
}

// A loop charging as many passes at a time as it may meets a driver with
// many deadlines (a window's refresh at 60 Hz, a script step, a timeout) at
// the same nanoseconds as a loop charging one pass at a time, whatever the
// cost of a pass.
TEST(Passes, ABatchedLoopMeetsTheDriversWhereAPassByPassLoopDoes) {
    const ns_t frame = NS_PER_S / 60;
    std::vector<ns_t> deadlines;
    for (int k = 1; k <= 20; k++) deadlines.push_back(k * frame);
    deadlines.push_back(250 * NS_PER_MS + 1);
    deadlines.push_back(250 * NS_PER_MS + 2);  // met by the same pass as the one before
    std::sort(deadlines.begin(), deadlines.end());
    for (ns_t cost : {COST_WAIT_PASS, COST_SPIN_PASS, COST_SETTLE_PASS, ns_t(70001)}) {
        SCOPED_TRACE(cost);
        const int64_t passes = 400 * NS_PER_MS / cost;
        power_on_blank();
        DeadlineClock batched(deadlines);
        attach(&batched);
        for (int64_t i = 0; i < passes;) i += spend_passes(passes - i, cost);
        EXPECT_EQ(now(), passes * cost);
        detach_all();

        power_on_blank();
        DeadlineClock single(deadlines);
        attach(&single);
        for (int64_t i = 0; i < passes; i++) spend(cost);
        detach_all();
        EXPECT_EQ(batched.met, single.met);

        // And both where the definition puts them.
        std::vector<ns_t> expect;
        for (ns_t t : deadlines)
            if (expect.empty() || expect.back() < t) expect.push_back(pass_reaching(0, cost, t));
        EXPECT_EQ(batched.met, expect);
    }
}

TEST(Passes, ASwitchOffAtADeadlineStopsTheTimeOnThatPass) {
    power_on_blank();
    DeadlineClock d({NS_PER_MS}, true);
    attach(&d);
    EXPECT_THROW(
        {
            for (int64_t i = 0; i < 1000000;) i += spend_passes(1000000 - i, COST_WAIT_PASS);
        },
        PowerOff);
    EXPECT_EQ(now(), 34 * COST_WAIT_PASS);  // 1.02 ms: the 34th pass reaches 1 ms
    detach_all();
}

TEST(Passes, HugeCountsAreChargedWithoutOverflow) {
    power_on_blank();
    const int64_t n = int64_t(INT32_MAX) * 100 + 1;  // the passes of the longest editor wait
    EXPECT_EQ(spend_passes(n, COST_WAIT_PASS), n);
    EXPECT_EQ(now(), n * COST_WAIT_PASS);
}

}  // namespace
