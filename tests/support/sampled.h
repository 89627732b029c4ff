// A driver that shows the display as the front ends do: it refreshes every
// 1/60 s of virtual time, and its display sampler looks at its deadlines (a
// look before each refresh, and while a change waits) and takes a finished
// state at the key reads and console requests it asks for.
// Every change of what it shows is noted with its virtual time. With `plain`
// it shows instead what the display holds at each refresh, with no sampler
// (for comparison: what a front end without the rule would show).
#pragma once
#include <algorithm>
#include <vector>

#include "calc/clock.h"
#include "calc/front/sampler.h"
#include "calc/machine.h"

namespace testsupport {

struct SampledScreen : calc::Driver {
    struct Shown {
        calc::ns_t at;
        calc::LcdState state;
    };
    static constexpr calc::ns_t REFRESH_NS = calc::NS_PER_S / 60;

    explicit SampledScreen(bool plain_look = false) : plain(plain_look) {
        calc::LcdState none;
        none.start = UINT32_MAX;  // nothing shown yet: the first look is a change
        sampler.reset(none);
    }

    bool plain;
    calc::DisplaySampler sampler;
    calc::ns_t next = 0;
    std::vector<Shown> shown;
    size_t refreshes = 0, calls = 0;

    void note(const calc::LcdState& s) {
        if (s.start == UINT32_MAX) return;  // nothing taken yet
        if (shown.empty() || !(shown.back().state == s)) shown.push_back({calc::now(), s});
    }

    void on_time() override {
        calls++;
        calc::ns_t due = deadline();
        if (plain) {
            calc::LcdState s;
            calc::take_lcd_state(s);
            note(s);
        } else {
            sampler.look(due);
            note(sampler.shown());
        }
        if (calc::now() >= next) {
            refreshes++;
            next += REFRESH_NS;
            if (next <= calc::now()) next = calc::now() + REFRESH_NS;
            sampler.refresh_at(next);
        }
    }
    void on_matrix_read(uint16_t, uint8_t) override {
        if (sampler.program_waits()) note(sampler.shown());
    }
    void on_console() override {
        if (sampler.program_waits()) note(sampler.shown());
    }
    int64_t deadline() const override { return plain ? next : std::min(next, sampler.deadline()); }
    unsigned wants() const override {
        return !plain && sampler.waiting() ? unsigned(calc::WANTS_MATRIX_READS | calc::WANTS_CONSOLE) : 0u;
    }
};

}  // namespace testsupport
