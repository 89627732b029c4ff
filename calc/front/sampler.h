// What the front ends show of the LCD: only display states that the program
// finished, never one caught halfway through its drawing (a page copied plane
// by plane, seen after the first plane, shows one plane of the new frame over
// the other of the old). The window, the web page, screenshots and clips all
// take their pictures from a DisplaySampler; what the program sees is not
// touched.
//
// The rule. Virtual time moves on only inside spend(), and a program writes
// to display memory only between two of its spends: a display state that a
// driver sees has stood unchanged at least since the spend that brought the
// driver its turn began. A state counts as finished
//   - when it has stood unchanged for STAND_NS of virtual time, as far as the
//     looks can tell (a state caught between two planes of one copy stands
//     only as long as the spend between them);
//   - or when the program reads the keys or waits for a character while it
//     shows (it has finished drawing then);
//   - or, for a screen that changes without pause, when a change has waited
//     LONGEST_WAIT_NS (most of a refresh) without either: the state then, so
//     that such a screen is still shown at every refresh.
//
// The sampler belongs to a driver (its owner), which calls look() at each of
// its on_time calls, program_waits() at the key reads and console requests it
// wants while waiting() holds, and asks for on_time at deadline() too. The
// owner says when it next shows the sampler's picture (refresh_at): the
// sampler looks once STAND_NS before then, so that a state that stands
// through that stretch is taken at the refresh itself.
#pragma once
#include <cstdint>

#include "calc/clock.h"
#include "calc/display.h"

namespace calc {

// (The display's state, LcdState, and its shades and picture are the
// display's own: calc/display.h.)

constexpr ns_t STAND_NS = 4 * NS_PER_MS;
// Shorter than a refresh (1/60 s) by the stretch a state must stand, so that
// a screen that never stands still is taken once every refresh.
constexpr ns_t LONGEST_WAIT_NS = NS_PER_S / 60 - STAND_NS;

class DisplaySampler {
public:
    // Starts over showing what the display shows now, or `shown`.
    void reset();
    void reset(const LcdState& shown);

    // Looks at the display at now(). `due` is the owner's deadline() as it
    // stood when this on_time call came: since every driver asks for times
    // ahead of the moment it asks, the display has stood unchanged from due
    // to now. Returns true when the state shown changed.
    bool look(ns_t due);
    // The program reads the keys or waits for a character: what the display
    // shows now is finished. Returns true when the state shown changed.
    bool program_waits();

    // The owner next shows the sampler's picture at t.
    void refresh_at(ns_t t) { pre_look_ = t - STAND_NS; }

    // A change waits to be taken: the owner then wants key reads and console
    // requests (and on_time at deadline()).
    bool waiting() const { return waiting_; }
    // When the sampler wants to look next: before the owner's next refresh,
    // and while a change waits (INT64_MAX when neither).
    ns_t deadline() const;

    const LcdState& shown() const { return shown_; }

private:
    void take(const LcdState& s);

    LcdState shown_, seen_, now_;
    bool waiting_ = false;   // seen_ differs from shown_ and is not taken yet
    ns_t seen_since_ = 0;    // seen_ has stood unchanged from then on
    ns_t waiting_from_ = 0;  // when the first look saw a state other than shown_
    ns_t pre_look_ = INT64_MIN;  // the look before the owner's next refresh
    ns_t last_look_ = INT64_MIN;
};

// What a key script's `screen` step shows: a display state the program
// finished, by the same rule, never one caught halfway through a drawing.
// Unlike a front end's sampler it keeps nothing from earlier moments, so
// that a screen depends on the run alone: the same in a straight run, after
// an undo or a redo, in a resumed session, with the window, headless or in
// the page.
//   - Where the program waits (`in_time` false: a key read, a console
//     request, its end, before it starts), the display as it stands.
//   - In a turn of time (`in_time` true) the program stands inside a pass of
//     time, maybe between two steps of a drawing. It is run on from there
//     alone, no driver told of anything and no save of the memory image
//     made, looking at the display after every pass of time, until the
//     display shows a finished state: one that stands STAND_NS (the state
//     on show at the screen's moment counted from then, a later one from
//     its drawing), or the one on show when the program next reads the
//     keys, asks for a character or ends (a screen that never stands
//     still: the one on show LONGEST_WAIT_NS on). Then the
//     run is put back exactly as it stood (calc/front/snapshot.h; as for an
//     undo, the program's frames own nothing outside the run's state, see
//     calc/fiber.h); the program and the drivers never know.
// Host side, in a driver's turn; the program's fiber suspended.
void take_finished_state(LcdState& into, bool in_time);
// True while take_finished_state runs the program on. A program that ends
// then is put back to before its end, so its fiber must not end: the run's
// entry point suspends it as returned instead.
bool looking_ahead();

}  // namespace calc
