/*
 * Copies the LCD's state out of display memory and decides when a changed state may be shown. A
 * look compares the fresh copy with shown_; a differing one is held in seen_ until a time limit or
 * a program wait lets take() make it the shown state.
 */
#include "calc/front/sampler.h"

#include <algorithm>
#include <cstring>

#include "calc/memory.h"

namespace calc {

void take_lcd_state(LcdState& s) {
    s.start = display_start();
    s.grey = grey_mode();
    s.level = contrast_level();
    for (uint32_t i = 0; i < 1024; i++) {
        s.planes[i] = peek(s.start + i);
        // Zeroed because == compares these bytes too: leftovers from grey mode would make equal
        // pictures differ.
        s.planes[1024 + i] = s.grey ? peek(s.start + 2048 + i) : 0;
    }
}

Shade state_shade(const LcdState& s, int x, int y) {
    // Bytes run backwards, 16 to a row: pixel (10, 2) lies in byte 1023 - 32 - 1 = 990, mask 0x20.
    size_t off = size_t(1023 - 16 * y - x / 8);
    uint8_t mask = uint8_t(0x80 >> (x % 8));
    bool p1 = s.planes[off] & mask;
    if (!s.grey) return p1 ? SHADE_BLACK : SHADE_WHITE;
    bool p2 = s.planes[1024 + off] & mask;
    return Shade((p1 ? 1 : 0) | (p2 ? 2 : 0));
}

void state_rgb(const LcdState& s, uint8_t* rgb) {
    uint8_t lut[4][3];
    for (int i = 0; i < 4; i++) shade_rgb(Shade(i), s.level, lut[i]);
    for (int y = 0; y < LCD_H; y++)
        for (int x = 0; x < LCD_W; x++) std::memcpy(rgb + 3 * (y * LCD_W + x), lut[state_shade(s, x, y)], 3);
}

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

}  // namespace calc
