#include "calc/front/signals.h"

#include <signal.h>

#include "calc/clock.h"
#include "calc/machine.h"

namespace calc {

namespace {

// How often, in virtual time, a request is looked for: a tenth of a second,
// soon enough for a person at the window, and rarely enough that a headless
// run, whose virtual time runs thousands of times faster than real time, is
// not slowed by the looking.
constexpr ns_t CHECK_NS = 100 * NS_PER_MS;

volatile sig_atomic_t g_requested = 0;

extern "C" void note_request(int) { g_requested = 1; }

struct SignalDriver : Driver {
    ns_t next = CHECK_NS;

    void on_time() override {
        if (g_requested) throw PowerOff{};
        next = now() + CHECK_NS;
    }

    int64_t deadline() const override { return next; }
    // Time alone: no key read or console request is told to it.
    unsigned wants() const override { return 0; }
};

SignalDriver g_driver;

}  // namespace

void catch_switch_off_signals() {
    struct sigaction sa {};
    sa.sa_handler = note_request;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // the final save is not cut short by a second request
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

Driver* signal_driver() {
    g_driver.next = now() + CHECK_NS;
    return &g_driver;
}

}  // namespace calc
