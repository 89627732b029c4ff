#include "calc/clock.h"
#include "calc/state.h"

#include "calc/machine.h"

namespace calc {

namespace detail {
CALC_STATE ns_t g_now = 0;
// The earliest driver deadline; machine.cpp keeps it up to date.
CALC_STATE ns_t g_deadline = INT64_MAX;

int64_t spend_passes_to_deadline(int64_t n, ns_t cost) {
    // The first pass after which the time has reached the deadline: at least
    // the first one, as spend() tests after it charges.
    int64_t m = 1;
    if (g_deadline > g_now) m = (g_deadline - g_now - 1) / cost + 1;
    if (m > n) m = n;
    g_now += m * cost;
    if (g_now >= g_deadline) event_time();
    return m;
}
}  // namespace detail

namespace {
CALC_STATE uint32_t g_calendar_base = 0;
}  // namespace

using detail::g_now;

uint32_t calendar_seconds() { return g_calendar_base + uint32_t(g_now / NS_PER_S); }

void set_calendar_base(uint32_t seconds) { g_calendar_base = seconds; }

void reset_clock() { g_now = 0; }

}  // namespace calc
