// Drawing the on-screen calculator, the same for every front end: the bezel
// colour, the keypad's keys up or pressed with their labels and latch marks,
// the LCD dimmed with PAUSED over it, the recording dot and the line of
// notices under the LCD. Everything is
// filled rectangles in the front end's device pixels: a front end passes its
// own fill (SDL rectangles, a pixel buffer for a canvas).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "calc/display.h"
#include "calc/front/font.h"
#include "calc/front/keymap.h"
#include "calc/front/keypad.h"

namespace calc {

struct Rgb {
    uint8_t r, g, b;
};

// Colours of the bezel and the keypad (none is the LCD's: those come from the
// display's own shades).
namespace paint {
constexpr Rgb BEZEL{40, 44, 52};
constexpr Rgb KEY_FACE{84, 90, 106};
constexpr Rgb KEY_EDGE{24, 26, 32};
constexpr Rgb KEY_PRESSED{168, 188, 120};
constexpr Rgb LABEL{238, 238, 232};
constexpr Rgb HOST_LABEL{222, 196, 120};
constexpr Rgb LABEL_PRESSED{24, 30, 20};
constexpr Rgb HOST_LABEL_PRESSED{70, 64, 30};
constexpr Rgb LATCH_MARK{200, 40, 40};
constexpr Rgb REC_DOT{224, 32, 32};
constexpr Rgb PAUSE_TEXT{250, 250, 250};
constexpr Rgb NOTICE_TEXT{236, 222, 160};
}  // namespace paint

// fill(const Rect&, Rgb) is called for each rectangle, in drawing order.

// A text in the front ends' font, font pixels of px device pixels, its top
// left corner at (x, y).
template <class Fill>
void paint_text(std::string_view text, int x, int y, int px, Rgb c, Fill&& fill) {
    text_pixels(text, [&](int fx, int fy) { fill(Rect{x + fx * px, y + fy * px, px, px}, c); });
}

// One key of the keypad, with its host key's label as given.
template <class Fill>
void paint_key(const Frame& f, const PadKey& k, std::string_view host_label, bool pressed, bool latched,
               Fill&& fill) {
    Rect d = f.device(k.box);
    fill(d, paint::KEY_EDGE);
    int edge = std::max(1, f.scale / 2);
    fill(Rect{d.x + edge, d.y + edge, d.w - 2 * edge, d.h - 2 * edge}, pressed ? paint::KEY_PRESSED : paint::KEY_FACE);
    int px = f.scale;
    int hpx = std::max(1, int(f.scale * HOST_LABEL_PX));
    paint_text(k.label, d.x + (d.w - text_width(k.label) * px) / 2, d.y + LABEL_TOP * f.scale, px,
               pressed ? paint::LABEL_PRESSED : paint::LABEL, fill);
    paint_text(host_label, d.x + (d.w - text_width(host_label) * hpx) / 2,
               d.y + d.h - HOST_LABEL_BOTTOM * f.scale - GLYPH_H * hpx, hpx,
               pressed ? paint::HOST_LABEL_PRESSED : paint::HOST_LABEL, fill);
    if (latched) {
        int m = std::max(2, f.scale);
        fill(Rect{d.x + d.w - edge - m - 1, d.y + edge + 1, m, m}, paint::LATCH_MARK);
    }
}

// The whole keypad: bit i of pressed and latched stands for keypad_keys()[i].
// Each key names the host key that holds it in the key map in use (none when
// no host key does). With digits_too a host key F1 to F6 is named with the
// digit 1 to 6 that stands for it (the browser, which keeps some function
// keys for itself), unless the map binds that digit itself.
template <class Fill>
void paint_keypad(const Frame& f, uint32_t pressed, uint32_t latched, bool digits_too, Fill&& fill) {
    auto keys = keypad_keys();
    for (size_t i = 0; i < keys.size(); i++) {
        const PadKey& k = keys[i];
        HostKey hk = keypad_host_key(k.key);
        std::string host = host_key_label(hk);
        if (digits_too && hk >= HostKey::F1 && hk <= HostKey::F6) {
            int n = int(hk) - int(HostKey::F1) + 1;
            if (!key_bound(HostKey(int(HostKey::DIGIT0) + n))) {
                host.push_back('/');
                host.push_back(char('0' + n));
            }
        }
        paint_key(f, k, host, (pressed >> i) & 1, (latched >> i) & 1, fill);
    }
}

// The bezel's rewind key, pressed while the LCD runs backwards. It names the
// host key that rewinds in the key map in use (none when no key does).
template <class Fill>
void paint_rewind_key(const Frame& f, bool pressed, Fill&& fill) {
    paint_key(f, rewind_pad_key(), shortcut_key_label(Action::REWIND), pressed, false, fill);
}

// The bits of the keypad's keys for which held(KeyPos) is true.
template <class Held>
uint32_t keypad_mask(Held&& held) {
    uint32_t m = 0;
    auto keys = keypad_keys();
    for (size_t i = 0; i < keys.size(); i++)
        if (held(keys[i].key)) m |= 1u << i;
    return m;
}

// The LCD's colours (LCD_W x LCD_H RGB triples) dimmed for the pause: each
// halfway to the bezel.
void dim_for_pause(uint8_t* rgb);

// The word PAUSED over the middle of the LCD.
template <class Fill>
void paint_paused(const Frame& f, Fill&& fill) {
    int px = 2 * f.scale;
    const char* word = "PAUSED";
    paint_text(word, f.lcd.x + (f.lcd.w - text_width(word) * px) / 2, f.lcd.y + (f.lcd.h - GLYPH_H * px) / 2, px,
               paint::PAUSE_TEXT, fill);
}

// A small red dot in the bezel's top right corner while a clip records.
template <class Fill>
void paint_rec_dot(const Frame& f, Fill&& fill) {
    int s = f.scale;
    fill(Rect{f.x + (FRAME_W - 6) * s, f.y + 3 * s, 3 * s, 3 * s}, paint::REC_DOT);
}

// Where the line of notices goes: in the bezel between the LCD and the
// keypad (or the frame's bottom edge), centred, in font pixels of px device
// pixels (the frame's scale, or smaller so that the line fits the frame's
// width; at least one). `text` is what is drawn: the line, or when even one
// device pixel a font pixel is too wide, its start and its end with "..."
// between them.
struct NoticeLayout {
    std::string text;
    int x, y, px;
};
NoticeLayout notice_layout(const Frame& f, std::string_view line);

// The line of notices (notice_line() of the title's state), "" for none.
template <class Fill>
void paint_notices(const Frame& f, std::string_view line, Fill&& fill) {
    if (line.empty()) return;
    NoticeLayout l = notice_layout(f, line);
    paint_text(l.text, l.x, l.y, l.px, paint::NOTICE_TEXT, fill);
}

}  // namespace calc
