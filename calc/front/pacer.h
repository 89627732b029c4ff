// Holding virtual time to real time, the same for every front end.
//
// Virtual time runs at real time (or up to FAST_RATE times real time while
// fast-forward is on) from an anchor pair (virtual, real). When the program
// falls behind by more than MAX_LAG_NS of virtual time (a slow host, a window
// being dragged), the lag is forgiven instead of being caught up at full speed
// afterwards. Pause stops virtual time: the front end stops running the
// program, and when the pause ends the pacing starts afresh from there. Every
// change of rate re-anchors, so nothing jumps.
//
// The real clock is the front end's (a monotonic clock in nanoseconds), so
// tests can run it by hand.
#pragma once
#include <functional>

#include "calc/clock.h"

namespace calc {

class Pacer {
public:
    static constexpr ns_t MAX_LAG_NS = 100 * NS_PER_MS;
    static constexpr int FAST_RATE = 4;

    explicit Pacer(std::function<ns_t()> real_clock);

    // Start afresh at virtual time virt.
    void start(ns_t virt);
    // Real nanoseconds to wait before virtual time virt is due (0 when it is
    // due or late). A lag beyond MAX_LAG_NS is forgiven here.
    ns_t wait_before(ns_t virt);

    void set_fast(bool on, ns_t virt);
    bool fast() const { return fast_; }
    void set_paused(bool on, ns_t virt);
    bool paused() const { return paused_; }

    ns_t real_now() const { return clock_(); }

private:
    int rate() const { return fast_ ? FAST_RATE : 1; }
    std::function<ns_t()> clock_;
    ns_t virt0_ = 0, real0_ = 0;
    bool started_ = false, fast_ = false, paused_ = false;
};

}  // namespace calc
