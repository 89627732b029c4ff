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

// Everything the LCD's picture is made of: the pages on show, grey mode and
// the contrast. Far cheaper to take and compare than the picture itself.
struct LcdState {
    uint32_t start = 0;
    bool grey = false;
    int level = 0;
    uint8_t planes[2 * 1024] = {};  // plane 1, then plane 2 (zero without grey mode)
    bool operator==(const LcdState&) const = default;
};

// The display as it stands now.
void take_lcd_state(LcdState& s);
// The shade of pixel (x, y) in a state, as shade_at() gives it for the display.
Shade state_shade(const LcdState& s, int x, int y);
// The state's picture, one RGB triple a pixel (LCD_W x LCD_H x 3), as
// screen_rgb() gives the display's.
void state_rgb(const LcdState& s, uint8_t* rgb);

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

}  // namespace calc
