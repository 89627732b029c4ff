/*
 * Turns the display bytes in mem, the start address, the grey flag and the contrast byte into
 * shades, text, RGB triples and PNG files. Port writes and contrast requests only change those
 * inputs; no picture is kept, so a reader works it out when asked. There are two routes: live,
 * through shade_at, and from a snapshot filled by take_lcd_state, through state_shade. Both repeat
 * the same pixel addressing and plane rules, so a change to one must be made in the other too.
 */
#include "calc/display.h"
#include "calc/state.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "calc/memory.h"
#include "calc/storage.h"

namespace calc {

namespace {
CALC_STATE bool g_grey = false;
CALC_STATE uint8_t g_contrast_at_power_on = CONTRAST_POWER_ON;
CALC_STATE uint16_t g_start_low = 0xA200;
CALC_STATE uint8_t g_start_high = 0x01;

// The file's ending, in either case (the script reader takes "A.TXT" too).
bool ends_with(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The length test comes first: without it a string shorter than the suffix would put the
    // pointer before its start.
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}
}  // namespace

void display_power_on() {
    g_grey = false;
    g_start_low = uint16_t(DISPLAY_BASE & 0xFFFF);
    g_start_high = uint8_t(DISPLAY_BASE >> 16);
    std::memset(mem + DISPLAY_BASE, 0, 5 * 1024);
    // A contrast byte for a level from 0 to 22 survives in the memory image;
    // anything else is set to the power-on level 10.
    uint8_t b = mem[CONTRAST_BYTE];
    if (b < 18 || b > 63) mem[CONTRAST_BYTE] = CONTRAST_POWER_ON;
    // Taken after the repair above, so that a switch-off puts back a byte in 18 to 63 and not the
    // rejected one.
    g_contrast_at_power_on = mem[CONTRAST_BYTE];
}

void display_switch_off() { mem[CONTRAST_BYTE] = g_contrast_at_power_on; }

uint8_t contrast_at_switch_off() { return g_contrast_at_power_on; }

void display_port_write(uint16_t port, uint16_t value) {
    switch (port) {
        case 2:
            if (value == 0xDB) g_grey = true;
            if (value == 0xC3) g_grey = false;
            break;
        case 5: g_start_low = value; break;
        // Four bits over the 16 of port 5 make a 20-bit address: 0x01 and 0xA200 give 0x1A200.
        case 7: g_start_high = uint8_t(value & 0x0F); break;
        default: break;
    }
}

void display_contrast_request(uint8_t bl) {
    // One step of the contrast is 2 in the BIOS byte.
    int b = mem[CONTRAST_BYTE];
    // The limits are those of the byte, not of levels 0 to 22, so requests can take the level
    // below 0.
    if (bl == 0) b = std::min(255, b + 2);
    if (bl == 1) b = std::max(0, b - 2);
    mem[CONTRAST_BYTE] = uint8_t(b);
}

bool grey_mode() { return g_grey; }

uint32_t display_start() { return (uint32_t(g_start_high) << 16) | g_start_low; }

int contrast_level() {
    int b = mem[CONTRAST_BYTE];
    // The shift rounds down where a division would round towards 0: byte 38 gives 10, byte 17
    // gives -1.
    return (b - 18) >> 1;
}

Shade shade_at(int x, int y) {
    // Bytes run backwards from the page's end: pixel (0, 0) is bit 7 of byte 1023, pixel (127, 63)
    // is bit 0 of byte 0.
    uint32_t off = uint32_t(1023 - 16 * y - x / 8);
    uint8_t mask = uint8_t(0x80 >> (x % 8));
    uint32_t start = display_start();
    bool p1 = peek(start + off) & mask;
    if (!g_grey) return p1 ? SHADE_BLACK : SHADE_WHITE;
    bool p2 = peek(start + 2048 + off) & mask;
    return Shade((p1 ? 1 : 0) | (p2 ? 2 : 0));
}

namespace {
// The text of a screen: a character a pixel, by its shade.
template <class ShadeOf>
std::string text_of(ShadeOf shade) {
    static const char glyph[4] = {'.', '+', '-', '#'};
    std::string s;
    s.reserve(LCD_H * (LCD_W + 1));
    for (int y = 0; y < LCD_H; y++) {
        for (int x = 0; x < LCD_W; x++) s += glyph[shade(x, y)];
        s += '\n';
    }
    return s;
}
}  // namespace

std::string screen_text() {
    return text_of([](int x, int y) { return shade_at(x, y); });
}

void take_lcd_state(LcdState& s) {
    s.start = display_start();
    s.grey = grey_mode();
    s.level = contrast_level();
    for (uint32_t i = 0; i < 1024; i++) {
        s.planes[i] = peek(s.start + i);
        // Written even without grey mode: a reused state would otherwise keep an old plane 2 and
        // compare unequal to the same picture.
        s.planes[1024 + i] = s.grey ? peek(s.start + 2048 + i) : 0;
    }
}

namespace {
// Whether the page at `start` holds `plane`, byte for byte.
bool page_holds(uint32_t start, const uint8_t* plane) {
    start &= MEM_MASK;
    // The quick comparison needs the whole page inside mem; one that runs over the end goes byte
    // by byte through peek.
    if (start + 1024 <= MEM_SIZE) return std::memcmp(mem + start, plane, 1024) == 0;
    for (uint32_t i = 0; i < 1024; i++)
        if (peek(start + i) != plane[i]) return false;
    return true;
}
}  // namespace

bool display_shows(const LcdState& s) {
    static const uint8_t none[1024] = {};
    if (s.start != display_start() || s.grey != grey_mode() || s.level != contrast_level()) return false;
    if (!page_holds(s.start, s.planes)) return false;
    // take_lcd_state zeroes plane 2 here, so a state holding anything else there cannot match.
    if (!s.grey) return std::memcmp(s.planes + 1024, none, 1024) == 0;
    return page_holds(s.start + 2048, s.planes + 1024);
}

Shade state_shade(const LcdState& s, int x, int y) {
    size_t off = size_t(1023 - 16 * y - x / 8);
    uint8_t mask = uint8_t(0x80 >> (x % 8));
    bool p1 = s.planes[off] & mask;
    if (!s.grey) return p1 ? SHADE_BLACK : SHADE_WHITE;
    bool p2 = s.planes[1024 + off] & mask;
    return Shade((p1 ? 1 : 0) | (p2 ? 2 : 0));
}

std::string state_text(const LcdState& s) {
    return text_of([&s](int x, int y) { return state_shade(s, x, y); });
}

void shade_rgb(Shade s, int level, uint8_t rgb[3]) {
    // A reflective LCD: pale green-grey paper, dark ink. The ink's strength
    // grows with the contrast level (full at 16); above 16 the paper itself
    // begins to darken, below it everything fades towards the paper.
    static const double paper[3] = {196, 206, 178};
    static const double ink[3] = {24, 32, 28};
    // Both middle shades count as half ink, so they look alike in colour, though the text tells
    // them apart.
    double amount = (s == SHADE_WHITE) ? 0.0 : (s == SHADE_BLACK ? 1.0 : 0.5);
    double k = std::clamp(level / 16.0, 0.0, 1.6);
    double paper_dark = std::clamp((level - 16) * 0.05, 0.0, 0.6);
    // Ink fills only what the darkened paper leaves, so d stays within 0 to 1. Black at level 10:
    // k and d are 0.625, and red is 196 - 107.5 = 88.5, stored as 89.
    double d = paper_dark + (1.0 - paper_dark) * std::min(1.0, amount * k);
    for (int i = 0; i < 3; i++) rgb[i] = uint8_t(paper[i] + (ink[i] - paper[i]) * d + 0.5);
}

void state_rgb(const LcdState& s, uint8_t* rgb) {
    uint8_t lut[4][3];
    // Only four colours can occur at one level, so they are worked out once and copied for each
    // pixel.
    for (int i = 0; i < 4; i++) shade_rgb(Shade(i), s.level, lut[i]);
    for (int y = 0; y < LCD_H; y++)
        for (int x = 0; x < LCD_W; x++) std::memcpy(rgb + 3 * (y * LCD_W + x), lut[state_shade(s, x, y)], 3);
}

void screen_rgb(uint8_t* out) {
    int level = contrast_level();
    uint8_t lut[4][3];
    for (int s = 0; s < 4; s++) shade_rgb(Shade(s), level, lut[s]);
    for (int y = 0; y < LCD_H; y++)
        for (int x = 0; x < LCD_W; x++) std::memcpy(out + 3 * (y * LCD_W + x), lut[shade_at(x, y)], 3);
}

std::string write_rgb_png_scaled(const std::string& path, const uint8_t* lcd, int scale) {
    // The upper bound also limits the buffer: scale 64 means 8192 x 4096 pixels, about 100 MB.
    if (scale < 1 || scale > 64) return "cannot write " + path + ": scale " + std::to_string(scale) + " is out of range";
    int w = LCD_W * scale, h = LCD_H * scale;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            std::memcpy(&rgb[3 * (size_t(y) * size_t(w) + size_t(x))], &lcd[3 * ((y / scale) * LCD_W + x / scale)], 3);
    return write_png_rgb(path, rgb.data(), w, h);
}

std::string write_screen_png(const std::string& path, int scale) {
    std::vector<uint8_t> lcd(LCD_W * LCD_H * 3);
    screen_rgb(lcd.data());
    return write_rgb_png_scaled(path, lcd.data(), scale);
}

std::string write_screen(const std::string& path, const LcdState& s) {
    if (ends_with(path, ".png")) {
        std::vector<uint8_t> rgb(LCD_W * LCD_H * 3);
        state_rgb(s, rgb.data());
        return write_png_rgb(path, rgb.data(), LCD_W, LCD_H);
    }
    // Refused before the text is built, so a wrong ending writes nothing.
    if (!ends_with(path, ".txt")) return "screen file " + path + " must end in .txt or .png";
    std::string text = state_text(s);
    return write_host_file(path, text.data(), text.size());
}

}  // namespace calc
