// The game's drawing layer: a displayed page and a back page of two planes
// each, 8 x 8 two-plane images with clipping at the screen edges, a 4 x 5 font,
// whole-page wipes and copies, contrast fades, and the opening and closing of
// the display.
//
// A plane is 1024 bytes: pixel (x, y) is bit 7 - (x mod 8) of byte
// 1023 - 16y - x/8. Plane 1 of a page lies at offset 0 of the page's segment,
// plane 2 at offset 0 of the segment 0x80 further on (2048 bytes). With grey
// mode on, plane 1 alone shows grey and both planes show black.
//
// All drawing goes to the back page and only sets pixels; the displayed page
// changes through present() (and the wipes at opening and closing).
#pragma once
#include <cstdint>

// An 8 x 8 image: rows top to bottom, bit 7 the leftmost pixel.
struct Sprite8 {
    uint8_t plane1[8];
    uint8_t plane2[8];
};

// Where one image goes: its top-left pixel on screen (may be off screen).
struct Placement {
    int16_t x;
    int16_t y;
    const Sprite8* sprite;
};

constexpr uint16_t screenPage = 0x1A20;  // the page the display shows
constexpr uint16_t backPage = 0x1A60;    // the page every frame is drawn on
constexpr uint16_t PLANE2_SEG = 0x80;    // plane 2 lies this many segments on

constexpr uint8_t COLOUR_WHITE = 0;  // draws nothing
constexpr uint8_t COLOUR_GREY = 1;   // plane 1 only
constexpr uint8_t COLOUR_BLACK = 2;  // both planes

constexpr uint8_t LCD_GREY_ON = 0xDB;
constexpr uint8_t LCD_GREY_OFF = 0xC3;

constexpr int16_t GLYPH_COUNT = 41;
constexpr int16_t CHAR_PITCH = 5;  // characters are set 5 pixels apart
constexpr int16_t LINE_PITCH = 6;  // lines of text 6 pixels apart
constexpr uint8_t NUM_WIDTH_MAX = 11;

// The contrast level at which the game runs and fades end.
extern uint8_t fadeTop;
// The contrast level found at opening, given back at closing.
extern uint8_t savedContrast;

// 0-9, A-Z, space, ':', '?', '.', '!': 4 pixels wide (bits 7 to 4), rows 0-4.
extern const uint8_t glyphs[GLYPH_COUNT][8];

void lcdMode(uint8_t value);
void lcdStart(uint16_t segment);
void wipePage(uint16_t segment);
void blitPage(uint16_t source, uint16_t target);
void loadPlane(const uint8_t* data, uint16_t segment);
void present();

void putSprite(int16_t x, int16_t y, const uint8_t* rows, uint16_t plane);
void putSprite2(int16_t x, int16_t y, const Sprite8* sprite);
void drawPlacement(const Placement* placement);

// The glyph index of a character; every byte without a glyph gives 0 ("0").
uint8_t glyphIndex(char c);
void putChar(int16_t x, int16_t y, char c, uint8_t colour);
void putStr(int16_t x, int16_t y, const char* s, uint8_t colour);
void putNum(int16_t x, int16_t y, uint32_t value, uint8_t width, uint8_t colour);

void fadeIn();
void fadeOut();

void openScreen();
void closeScreen();
