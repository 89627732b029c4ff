// The LCD: 128 x 64 pixels over display memory at 0x1A200 (five 1024-byte
// pages), the display-mode port 2, the start-address ports 5 and 7, and the
// contrast (the BIOS byte at 0040:00E5 and its request, int 0x7C AH = 0x22).
//
// Without grey mode the display shows the page at the start address; with grey
// mode that page as plane 1 and the page 2048 bytes further on as plane 2.
// Pixel (x, y) of a page is bit 7 - (x mod 8) of byte 1023 - 16y - x/8.
#pragma once
#include <cstdint>
#include <string>

namespace calc {

constexpr uint32_t DISPLAY_BASE = 0x1A200;
constexpr uint32_t CONTRAST_BYTE = 0x4E5;  // 0040:00E5
constexpr uint8_t CONTRAST_POWER_ON = 38;   // level 10
constexpr int LCD_W = 128;
constexpr int LCD_H = 64;

// What a pixel shows: bit 0 plane 1, bit 1 plane 2 (without grey mode a set
// pixel of the one page shown counts as both planes).
enum Shade : uint8_t { SHADE_WHITE = 0, SHADE_GREY = 1, SHADE_FOURTH = 2, SHADE_BLACK = 3 };

void display_power_on();
// The calculator is switched off while a program runs: the contrast byte goes
// back to what it was at power-on, as the program's own exit would have left
// it, so that a run cut short never leaves the next one darker.
void display_switch_off();
// The contrast byte that a switch-off would leave (the one at power-on): what
// a memory image written while the program runs holds, so that no kill
// changes the next start.
uint8_t contrast_at_switch_off();
void display_port_write(uint16_t port, uint16_t value);
void display_contrast_request(uint8_t bl);

bool grey_mode();
uint32_t display_start();
// The contrast level as the display shows it: (byte - 18) / 2, may be negative.
int contrast_level();

Shade shade_at(int x, int y);

// The screen as text: 64 lines of 128 characters and a newline each:
// '.' clear, '+' plane 1 only, '-' plane 2 only, '#' both.
std::string screen_text();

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
// Whether the display shows s now: take_lcd_state would take s (without
// the copy).
bool display_shows(const LcdState& s);
// The shade of pixel (x, y) in a state, as shade_at() gives it for the display.
Shade state_shade(const LcdState& s, int x, int y);
// The state's picture, one RGB triple a pixel (LCD_W x LCD_H x 3), as
// screen_rgb() gives the display's.
void state_rgb(const LcdState& s, uint8_t* rgb);
// The state as text, as screen_text() gives the display's.
std::string state_text(const LcdState& s);

// The LCD as the window shows it, one RGB triple per pixel (128 x 64 x 3).
void screen_rgb(uint8_t* out);
// The colour of a shade at a contrast level.
void shade_rgb(Shade s, int level, uint8_t rgb[3]);

// Write a display state to FILE: as text (.txt) or as its picture, one
// image pixel a display pixel (.png). Returns an empty string or an error.
std::string write_screen(const std::string& path, const LcdState& s);

// Write w x h RGB triples as a PNG. Returns "" or an error line.
std::string write_png_rgb(const std::string& path, const uint8_t* rgb, int w, int h);
// The same with four bytes a pixel: RGB and alpha (0 transparent, 255 opaque).
std::string write_png_rgba(const std::string& path, const uint8_t* rgba, int w, int h);

// Write the LCD as the window shows it now as a PNG at an integer scale
// (each display pixel a scale x scale square). Returns "" or an error line.
// LCD_W x LCD_H RGB triples as a PNG at an integer scale (each pixel a
// scale x scale square). Returns "" or an error line naming path.
std::string write_rgb_png_scaled(const std::string& path, const uint8_t* rgb, int scale);
std::string write_screen_png(const std::string& path, int scale);

}  // namespace calc
