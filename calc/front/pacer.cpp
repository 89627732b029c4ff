#include "calc/front/pacer.h"

#include <utility>

namespace calc {

Pacer::Pacer(std::function<ns_t()> real_clock) : clock_(std::move(real_clock)) {}

void Pacer::start(ns_t virt) {
    virt0_ = virt;
    real0_ = clock_();
    started_ = true;
}

ns_t Pacer::wait_before(ns_t virt) {
    if (!started_) start(virt);
    ns_t real = clock_();
    // How far virtual time is ahead of where real time has brought it.
    ns_t ahead = (virt - virt0_) - (real - real0_) * rate();
    if (ahead > 0) return (ahead + rate() - 1) / rate();
    if (-ahead > MAX_LAG_NS) {
        // Forgive all but MAX_LAG_NS: move the anchor as if the program had
        // started that much later.
        virt0_ = virt + MAX_LAG_NS;
        real0_ = real;
    }
    return 0;
}

void Pacer::set_fast(bool on, ns_t virt) {
    if (on == fast_) return;
    fast_ = on;
    start(virt);
}

void Pacer::set_paused(bool on, ns_t virt) {
    if (on == paused_) return;
    paused_ = on;
    if (!on) start(virt);
}

}  // namespace calc
