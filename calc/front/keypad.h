// The on-screen calculator: the LCD in its bezel with the keypad below, laid
// out in logical units (one unit is one LCD pixel at scale 1), and its hit
// test. Nothing here draws: a front end draws the rectangles and labels with
// whatever it has (SDL rectangles, a canvas).
//
//   0     8                                  136   144
//   +--------------------------------------------+  0
//   |     +------------------------------+       |  8
//   |     |          LCD 128 x 64        |       |
//   |     +------------------------------+       |  72
//   |  F1    F2    F3    F4    F5    F6          |  80   each under its slot
//   |                              UP            |       of the menu bar
//   |  SHIFT  ESC             LEFT    RIGHT      |
//   |                              DOWN          |
//   |  0    POINT   X10X   MINUS   EXE           |
//   +--------------------------------------------+  158
//
// The whole frame is drawn at one integer scale, so that the function keys
// stay under the six slots of the editor's menu bar (slot s spans LCD x 21s to
// 21s + 20); the frame is centred in the window, the rest is bezel.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "calc/keyboard.h"

namespace calc {

constexpr int FRAME_W = 144;
constexpr int BEZEL = 8;                        // around the LCD
constexpr int LCD_AREA_H = 64 + 2 * BEZEL;      // 80: the frame without the keypad
constexpr int KEYPAD_H = 78;                    // below the LCD area
constexpr int FRAME_H = LCD_AREA_H + KEYPAD_H;  // 158

struct Rect {
    int x, y, w, h;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct PadKey {
    KeyPos key;
    const char* label;       // the calculator's label (UTF-8: the arrows are U+2190 to U+2193)
    const char* host_label;  // the host key that presses it, drawn smaller
    Rect box;                // in logical units of the frame
};

// Every key of the keypad, in logical units of the frame.
std::span<const PadKey> keypad_keys();
// The bezel's rewind key, between ESC and the arrows: no key of the
// calculator (its KeyPos is none), held to rewind as F7 is. Its host_label is
// that of the built-in keys; the painter names the key map's own.
const PadKey& rewind_pad_key();

// Label heights, in logical units: the calculator's label is drawn with font
// pixels of LABEL_PX units, the host key's with HOST_LABEL_PX (rounded down to
// whole device pixels, at least one); the labels' top edges lie this far below
// the key's top, the host label's bottom this far above its bottom.
constexpr int LABEL_TOP = 2;
constexpr int HOST_LABEL_BOTTOM = 1;
constexpr double HOST_LABEL_PX = 0.6;

// Where things go in a window of w x h device pixels.
struct Frame {
    int scale;      // device pixels per logical unit (>= 1)
    int x, y;       // device position of the frame's logical (0, 0)
    bool keypad;    // the keypad is shown
    Rect lcd;       // the LCD in device pixels (128 * scale x 64 * scale)
    // Device rectangle of a logical one.
    Rect device(const Rect& logical) const {
        return {x + logical.x * scale, y + logical.y * scale, logical.w * scale, logical.h * scale};
    }
};

// The largest integer scale at which the frame (with or without the keypad)
// fits w x h, at least 1, with the frame centred.
Frame fit_frame(int w, int h, bool keypad);
// The window size that shows the frame at scale exactly.
void frame_size(int scale, bool keypad, int& w, int& h);
// The start scale: `wanted`, lowered until the frame fits usable_w x
// usable_h (never below 1). A usable size of 0 means unknown: no lowering.
int start_scale(int wanted, bool keypad, int usable_w, int usable_h);

// True when device pixel (px, py) is on the bezel's rewind key.
bool rewind_hit(const Frame& f, int px, int py);
// The keypad key under device pixel (px, py), or nullptr.
const PadKey* keypad_hit(const Frame& f, int px, int py);

}  // namespace calc
