#include "calc/clock.h"
#include "calc/state.h"

#include "calc/machine.h"

namespace calc {

namespace detail {
CALC_STATE ns_t g_now = 0;
CALC_STATE uint64_t g_points = 0;
// The earliest driver deadline; machine.cpp keeps it up to date (the host's
// bookkeeping, outside the device state).
ns_t g_deadline = INT64_MAX;

}  // namespace detail

namespace {
CALC_STATE uint32_t g_calendar_base = 0;
}  // namespace

using detail::g_now;

uint32_t calendar_seconds() { return g_calendar_base + uint32_t(g_now / NS_PER_S); }

void set_calendar_base(uint32_t seconds) { g_calendar_base = seconds; }

void reset_clock() {
    g_now = 0;
    detail::g_points = 0;
}

}  // namespace calc
