#include "calc/clock.h"

#include "calc/machine.h"

namespace calc {

namespace {
ns_t g_now = 0;
uint32_t g_calendar_base = 0;
}  // namespace

// The earliest driver deadline; machine.cpp keeps it up to date.
ns_t g_deadline = INT64_MAX;

ns_t now() { return g_now; }

void spend(ns_t ns) {
    g_now += ns;
    if (g_now >= g_deadline) event_time();
}

uint32_t calendar_seconds() { return g_calendar_base + uint32_t(g_now / NS_PER_S); }

void set_calendar_base(uint32_t seconds) { g_calendar_base = seconds; }

void reset_clock() { g_now = 0; }

}  // namespace calc
