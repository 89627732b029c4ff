#include "calc/front/signals.h"

#include <signal.h>

#include <algorithm>
#include <chrono>

#include "calc/clock.h"
#include "calc/machine.h"

namespace calc {

namespace {

// How often, in virtual time, a request is looked for: a tenth of a second
// at the least, soon enough for a person at the window. A headless run, whose
// virtual time runs thousands of times faster than real time, looks less
// often: the step doubles while a look comes less than LOOK_AT_LEAST of real
// time after the one before, and halves again when it comes later than
// LOOK_AT_MOST, so that a request is seen within some milliseconds of real
// time and the looking costs the run nothing to speak of. (Each look is a
// turn of the host's, a switch away from the program's stack and back.)
constexpr ns_t CHECK_NS = 100 * NS_PER_MS;
constexpr ns_t CHECK_MAX_NS = 600 * NS_PER_S;
constexpr long long LOOK_AT_LEAST = 2 * NS_PER_MS;
constexpr long long LOOK_AT_MOST = 20 * NS_PER_MS;

long long steady_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
long long (*g_real_now)() = &steady_now;

volatile sig_atomic_t g_requested = 0;

extern "C" void note_request(int) { g_requested = 1; }

struct SignalDriver : Driver {
    ns_t next = CHECK_NS;
    ns_t step = CHECK_NS;
    long long looked = 0;

    void on_time() override {
        if (g_requested) throw PowerOff{};
        long long real = g_real_now();
        if (real - looked < LOOK_AT_LEAST)
            step = std::min(step * 2, CHECK_MAX_NS);
        else if (real - looked > LOOK_AT_MOST)
            step = std::max(step / 2, CHECK_NS);
        looked = real;
        next = now() + step;
    }

    // Looked at again a tenth of a second from the moment the run was taken
    // to, not from where it stood before.
    void time_moved() override {
        step = CHECK_NS;
        next = now() + step;
        looked = g_real_now();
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
    g_driver.step = CHECK_NS;
    g_driver.next = now() + CHECK_NS;
    g_driver.looked = g_real_now();
    return &g_driver;
}

void set_signal_real_clock(long long (*real_now)()) { g_real_now = real_now ? real_now : &steady_now; }

}  // namespace calc
