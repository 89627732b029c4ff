// Helpers for tests that follow the layer's virtual time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "calc/clock.h"
#include "calc/machine.h"

namespace testsupport {

// A driver that asks for on_time at each of its deadlines in turn and notes
// the virtual time of each call and of each key matrix read; optionally it
// switches the machine off at the last deadline.
struct DeadlineClock : calc::Driver {
    std::vector<calc::ns_t> at;          // the deadlines, in order
    bool off_at_last = false;            // throw PowerOff once the last is met
    std::vector<calc::ns_t> met, reads;  // when on_time came; when the matrix was read
    size_t next = 0;

    DeadlineClock() = default;
    explicit DeadlineClock(std::vector<calc::ns_t> times, bool off = false) : at(std::move(times)), off_at_last(off) {}

    void on_time() override {
        met.push_back(calc::now());
        while (next < at.size() && at[next] <= calc::now()) next++;
        if (off_at_last && next == at.size()) throw calc::PowerOff{};
    }
    void on_matrix_read(uint16_t, uint8_t) override { reads.push_back(calc::now()); }
    int64_t deadline() const override { return next < at.size() ? at[next] : INT64_MAX; }
};

// Lets virtual time pass a millisecond at a time until pred holds; false
// when it still does not after `limit`. (With the window attached, which
// keeps virtual time in step with real time, the X events arrive meanwhile.)
template <class Pred>
bool pump_until(Pred pred, calc::ns_t limit) {
    calc::ns_t end = calc::now() + limit;
    while (!pred()) {
        if (calc::now() >= end) return false;
        calc::spend(calc::NS_PER_MS);
    }
    return true;
}

}  // namespace testsupport
