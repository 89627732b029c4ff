// The editor's start-up, main loop and shutdown; the cursor and the pens.
#include <cstdint>
#include "calc/state.h"

#include "calc/shared.h"
#include "editor/editor.h"
#include "editor/gfx/draw.h"
#include "editor/gfx/font.h"
#include "editor/gfx/keys.h"
#include "editor/picture.h"

CALC_PROGRAM_STATE uint8_t cont = 0;

namespace {

constexpr int16_t SCREEN_W = 128;
constexpr int16_t SCREEN_H = 64;
constexpr int16_t START_X = 60;
constexpr int16_t START_Y = 30;
constexpr int16_t PEN_COUNT = 5;
constexpr int16_t PEN_MAX_PIXELS = 13;
constexpr int32_t WAIT_PASS = 10;
constexpr int32_t WAIT_COMMAND = 30;

// Offsets (dx, dy) from the cursor centre of each pen's pixels, dy growing
// downwards, and how many each pen has.
const int8_t PEN_PIXELS[PEN_COUNT][PEN_MAX_PIXELS][2] = {
    {{0, 0}},
    {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}},
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}},
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1},
     {-2, 0}, {2, 0}, {0, -2}, {0, 2}},
    {{0, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {-2, -2}, {2, 2}, {2, -2}, {-2, 2}},
};
const int16_t PEN_SIZES[PEN_COUNT] = {1, 5, 9, 13, 9};

bool on_screen(int16_t x, int16_t y) { return x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H; }

// Marks and pen pixels that fall off the screen are dropped, so nothing
// outside the two planes is touched.
void mark(int16_t x, int16_t y) {
    if (on_screen(x, y)) invPix(x, y);
}

void stamp(int16_t pen, int16_t x, int16_t y, Colour colour) {
    if (pen < 1 || pen > PEN_COUNT) return;
    const int16_t p = int16_t(pen - 1);
    for (int16_t k = 0; k < PEN_SIZES[p]; ++k) {
        int16_t px = int16_t(x + PEN_PIXELS[p][k][0]);
        int16_t py = int16_t(y + PEN_PIXELS[p][k][1]);
        if (on_screen(px, py)) setPix(px, py, colour);
    }
}

// The whole arrow byte is looked up: opposite arrows, three arrows, or another
// key of the row held with them move nothing. The centre stops at the edges.
void move(uint8_t arrows, int16_t* x, int16_t* y) {
    int16_t dx = 0, dy = 0;
    switch (arrows) {
        case ARROW_RIGHT: dx = 1; break;
        case ARROW_DOWN: dy = 1; break;
        case ARROW_RIGHT | ARROW_DOWN: dx = 1; dy = 1; break;
        case ARROW_UP: dy = -1; break;
        case ARROW_RIGHT | ARROW_UP: dx = 1; dy = -1; break;
        case ARROW_LEFT: dx = -1; break;
        case ARROW_LEFT | ARROW_DOWN: dx = -1; dy = 1; break;
        case ARROW_LEFT | ARROW_UP: dx = -1; dy = -1; break;
        default: return;
    }
    int16_t nx = int16_t(*x + dx), ny = int16_t(*y + dy);
    if (nx >= 0 && nx < SCREEN_W) *x = nx;
    if (ny >= 0 && ny < SCREEN_H) *y = ny;
}

bool is_function_key(uint8_t key) {
    return key == KEY_F1 || key == KEY_F2 || key == KEY_F3 || key == KEY_F4 || key == KEY_F5 ||
           key == KEY_F6;
}

}  // namespace

void cur(int16_t x, int16_t y) {
    mark(int16_t(x - 2), y);
    mark(int16_t(x + 2), y);
    mark(x, int16_t(y + 2));
    mark(x, int16_t(y - 2));
}

void vellumix::main() {
    int16_t pen = 1;
    Colour colour = COLOUR_BLACK;
    int16_t quit = 0;
    const uint8_t* magic = PIC_MAGIC;

    const uint8_t saved_contrast = get_contrast();
    EnableGreyMode();
    cont = get_contrast();
    desactint9();

    int16_t x = START_X, y = START_Y;
    int16_t menu_page = 0;
    int16_t file_index = 0;
    clear();
    cur(x, y);
    drawMenu(menu + 25 * menu_page);

    while (!quit) {
        const uint8_t arrows = getkey_a();
        const uint8_t key = getkey_b();
        cur(x, y);
        move(arrows, &x, &y);
        if (key == KEY_SHIFT) stamp(pen, x, y, colour);
        cur(x, y);
        wait(WAIT_PASS);
        if (is_function_key(key)) {
            menu_command(key, x, y, &pen, &colour, &menu_page, &file_index, &quit, magic);
            wait(WAIT_COMMAND);
        }
    }

    clear();
    DisableGreyMode();
    contrast(saved_contrast);
    emptybuf();
    actint9();
}
