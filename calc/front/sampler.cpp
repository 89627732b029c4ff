#include "calc/front/sampler.h"

#include <algorithm>

#include "calc/fiber.h"
#include "calc/machine.h"
#include "calc/storage.h"
#include "calc/front/snapshot.h"

namespace calc {

void DisplaySampler::reset() {
    take_lcd_state(now_);
    reset(now_);
}

void DisplaySampler::reset(const LcdState& shown) {
    shown_ = shown;
    waiting_ = false;
    pre_look_ = last_look_ = INT64_MIN;
}

void DisplaySampler::take(const LcdState& s) {
    shown_ = s;
    waiting_ = false;
}

bool DisplaySampler::look(ns_t due) {
    ns_t t = now();
    last_look_ = t;
    take_lcd_state(now_);
    if (now_ == shown_) {
        waiting_ = false;  // nothing changed, or it changed back
        return false;
    }
    // A further change restarts seen_since_ but not waiting_from_, so constant drawing cannot put
    // off the take forever.
    if (!waiting_ || !(now_ == seen_)) {
        // A state not seen before: it has stood from due at least.
        seen_ = now_;
        seen_since_ = std::min(due, t);
        if (!waiting_) waiting_from_ = t;
        waiting_ = true;
    }
    if (t - seen_since_ >= STAND_NS || t - waiting_from_ >= LONGEST_WAIT_NS) {
        take(now_);
        return true;
    }
    return false;
}

bool DisplaySampler::program_waits() {
    // A change that no look has met yet is left to the next look.
    if (!waiting_) return false;
    take_lcd_state(now_);
    if (now_ == shown_) {
        waiting_ = false;
        return false;
    }
    take(now_);
    return true;
}

ns_t DisplaySampler::deadline() const {
    // Once a look has reached pre_look_ it no longer counts, so no past moment is asked for again.
    ns_t d = pre_look_ > last_look_ ? pre_look_ : INT64_MAX;
    if (!waiting_) return d;
    return std::min({d, seen_since_ + STAND_NS, waiting_from_ + LONGEST_WAIT_NS});
}

namespace {
bool g_looking_ahead = false;
}

bool looking_ahead() { return g_looking_ahead; }

void take_finished_state(LcdState& into, bool in_time) {
    take_lcd_state(into);
    if (!in_time || !fiber_live()) return;
    // The run as it stands, to be put back (its buffers kept from one screen
    // to the next).
    static Snapshot before;
    take_snapshot(before);
    bool held = saves_held();
    hold_saves(true);
    // Every pass of time, key read and console request is a turn of this
    // loop's, and no driver hears of any (the drivers' own deadlines and
    // wants are asked again when the run is put back).
    detail::g_deadline = now();
    detail::g_wanted = WANTS_MATRIX_READS | WANTS_CONSOLE;
    const ns_t from = now();
    ns_t since = from;  // `into` has stood unchanged from then on
    g_looking_ahead = true;
    for (;;) {
        ns_t before_pass = now();
        Turn why = fiber_resume();
        bool same = display_shows(into);
        if (!same) take_lcd_state(into);
        // The program waits, or has ended: what it shows is finished.
        if (why != Turn::TIME) break;
        ns_t t = now();
        if (!same)
            since = before_pass;  // drawn between the last pass of time and this one
        else if (t - since >= STAND_NS)
            break;
        if (t - from >= LONGEST_WAIT_NS) break;  // a screen that never stands still
    }
    g_looking_ahead = false;
    put_snapshot(before);
    hold_saves(held);  // as they were: a look-ahead releases no saves held before it
}

}  // namespace calc
