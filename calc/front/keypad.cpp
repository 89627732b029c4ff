/*
 * Lays out the on-screen calculator in logical units and converts to device pixels. fit_frame
 * chooses scale and offset for a window, and the hit tests put each key's box through that Frame,
 * so drawing and hit testing must use the same one. The functions that size or fit the frame take
 * its height from frame_h, with or without the keypad.
 */
#include "calc/front/keypad.h"

#include <algorithm>

namespace calc {

namespace {

constexpr int ROW_F = LCD_AREA_H;  // the function keys, right under the bezel
constexpr int KEY_H = 14;
// Function key s: centred under slot s of the menu bar (LCD x 21s + 10.5).
constexpr Rect fkey(int s) { return {BEZEL + 21 * s + 1, ROW_F, 19, KEY_H}; }
// The bottom row of five, and SHIFT and ESC above its first two.
constexpr int ROW_BOTTOM = ROW_F + 61;
constexpr int ROW_SHIFT = ROW_F + 24;
// Keys are 24 wide at steps of 28, leaving gaps of 4; the fifth ends at 140 of the frame's 144.
constexpr Rect wide(int i, int y) { return {4 + 28 * i, y, 24, KEY_H}; }
// The arrow cross around (112, ROW_F + 37).
constexpr int ARROW_W = 18, ARROW_H = 13, CROSS_X = 103, CROSS_Y = ROW_F + 18;

// No two boxes overlap, so the order does not matter to keypad_hit, which returns the first match.
const PadKey kKeys[] = {
    {KEY_POS_F1, "F1", "F1", fkey(0)},
    {KEY_POS_F2, "F2", "F2", fkey(1)},
    {KEY_POS_F3, "F3", "F3", fkey(2)},
    {KEY_POS_F4, "F4", "F4", fkey(3)},
    {KEY_POS_F5, "F5", "F5", fkey(4)},
    {KEY_POS_F6, "F6", "F6", fkey(5)},
    {KEY_POS_SHIFT, "SHIFT", "Shift", wide(0, ROW_SHIFT)},
    {KEY_POS_ESC, "ESC", "Esc", wide(1, ROW_SHIFT)},
    {KEY_POS_UP, "\u2191", "\u2191", {CROSS_X, CROSS_Y, ARROW_W, ARROW_H}},
    {KEY_POS_LEFT, "\u2190", "\u2190", {CROSS_X - 19, CROSS_Y + ARROW_H, ARROW_W, ARROW_H}},
    {KEY_POS_RIGHT, "\u2192", "\u2192", {CROSS_X + 19, CROSS_Y + ARROW_H, ARROW_W, ARROW_H}},
    {KEY_POS_DOWN, "\u2193", "\u2193", {CROSS_X, CROSS_Y + 2 * ARROW_H, ARROW_W, ARROW_H}},
    {KEY_POS_0, "0", "0", wide(0, ROW_BOTTOM)},
    {KEY_POS_POINT, "POINT", ".", wide(1, ROW_BOTTOM)},
    {KEY_POS_X10X, "X10X", "X", wide(2, ROW_BOTTOM)},
    {KEY_POS_MINUS, "MINUS", "-", wide(3, ROW_BOTTOM)},
    {KEY_POS_EXE, "EXE", "Enter", wide(4, ROW_BOTTOM)},
};

// Kept out of kKeys so that keypad_hit never returns its KeyPos, which names no matrix key;
// rewind_hit tests it instead.
const PadKey kRewind = {{0xFF, 0xFF}, "REW", "F7", {60, ROW_SHIFT, 20, KEY_H}};

int frame_h(bool keypad) { return keypad ? FRAME_H : LCD_AREA_H; }

}  // namespace

std::span<const PadKey> keypad_keys() { return kKeys; }

const PadKey& rewind_pad_key() { return kRewind; }

bool rewind_hit(const Frame& f, int px, int py) { return f.keypad && f.device(kRewind.box).contains(px, py); }

Frame fit_frame(int w, int h, bool keypad) {
    Frame f{};
    f.keypad = keypad;
    // 600 x 500 with the keypad: min(600 / 144, 500 / 158) = min(4, 3) = 3, so the frame is 432 x
    // 474 at (84, 13). In a window too small for scale 1 the offsets turn negative and the frame
    // is cut on both sides.
    f.scale = std::max(1, std::min(w / FRAME_W, h / frame_h(keypad)));
    f.x = (w - FRAME_W * f.scale) / 2;
    f.y = (h - frame_h(keypad) * f.scale) / 2;
    // Must come after scale, x and y are set, since device() reads them.
    f.lcd = f.device({BEZEL, BEZEL, 128, 64});
    return f;
}

void frame_size(int scale, bool keypad, int& w, int& h) {
    w = FRAME_W * scale;
    h = frame_h(keypad) * scale;
}

int start_scale(int wanted, bool keypad, int usable_w, int usable_h) {
    int s = std::max(1, wanted);
    if (usable_w <= 0 || usable_h <= 0) return s;
    while (s > 1 && (FRAME_W * s > usable_w || frame_h(keypad) * s > usable_h)) s--;
    return s;
}

const PadKey* keypad_hit(const Frame& f, int px, int py) {
    if (!f.keypad) return nullptr;
    for (const PadKey& k : kKeys)
        if (f.device(k.box).contains(px, py)) return &k;
    return nullptr;
}

}  // namespace calc
