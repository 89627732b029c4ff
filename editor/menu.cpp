// The menu pages and their commands: pens, colours, INV, CLEA, HELP and INFO,
// CON+, CON-, SAVE, LOAD and EXIT, and the YES/NO question.
#include <cstdint>

#include "calc/shared.h"
#include "editor/editor.h"
#include "editor/gfx/draw.h"
#include "editor/gfx/font.h"
#include "editor/gfx/keys.h"
#include "editor/picture.h"

// Four rows of 24 characters and a zero; slot k of a row is characters
// 4(k - 1) to 4(k - 1) + 3 and belongs to function key Fk.
const char menu[4 * 25] =
    "PEN COL INV CLEAHELP >> \0"
    " 1   2   3   4   5   << \0"
    " B   G   W           << \0"
    "CON+CON-SAVELOADEXIT << ";

namespace {

constexpr int16_t MENU_ROW = 25;
constexpr int16_t PICTURE_LAST_ROW = 56;  // rows 57 to 63 are the menu bar
constexpr uint8_t CONTRAST_MAX = 22;
constexpr int32_t WAIT_CONTRAST = 30;
constexpr int32_t WAIT_BEFORE_EXIT = 20;
constexpr int32_t WAIT_INFO = 50;
constexpr uint8_t HELP_PATTERN = 0x53;
constexpr uint8_t INFO_PATTERN = 0x6F;

void show_page(int16_t* menu_page, int16_t n) {
    *menu_page = n;
    drawMenu(menu + MENU_ROW * n);
}

void do_inv(int16_t x, int16_t y) {
    cur(x, y);
    for (int16_t r = 0; r <= PICTURE_LAST_ROW; ++r) invhLine(0, r, 127);
    cur(x, y);
}

void do_clea(int16_t x, int16_t y, Colour colour, int16_t menu_page) {
    if (yes_no()) {
        cur(x, y);
        for (int16_t r = 0; r <= PICTURE_LAST_ROW; ++r) hLine(0, r, 127, colour);
        cur(x, y);
    }
    drawMenu(menu + MENU_ROW * menu_page);
}

// Black frame over a background of vertical stripes: the columns whose bit is
// set in pattern are black, the others have plane 2 only.
void help_background(uint8_t pattern) {
    fill_rect(0, 0, 127, 63, COLOUR_BLACK);
    ScreenColor(pattern, SEG1);
    rect(0, 0, 127, 63, COLOUR_BLACK);
}

// A line of white text on a help screen, at the position of its first
// character.
struct HelpLine {
    int16_t x, y;
    const char* text;
};

const HelpLine HELP_LINES[] = {
    {44, 5, "<<HELP>>"},
    {10, 17, "*Keys:"},
    {10, 23, " SHIFT - draw"},
    {10, 36, "*Menu:"},
    {10, 42, " >> - next page"},
    {9, 48, " <<"},
    {30, 48, "- previous page"},
};

const HelpLine INFO_LINES[] = {
    {44, 5, "<<INFO>>"},
    {10, 17, "*made by:"},
    {10, 23, " zelq7"},
    {10, 36, "*contact:"},
    {10, 42, " vellumix@example.org"},
    {10, 48, " example.org/vellumix"},
};

void draw_lines(const HelpLine* lines, int16_t count) {
    for (int16_t k = 0; k < count; ++k) drawStr(lines[k].x, lines[k].y, lines[k].text, COLOUR_WHITE);
}

void do_help() {
    // The cursor goes aside with the picture and comes back with it.
    backup_picture();
    clear();
    help_background(HELP_PATTERN);
    draw_lines(HELP_LINES, int16_t(sizeof HELP_LINES / sizeof HELP_LINES[0]));
    waitkey_b(KEY_EXE);

    help_background(INFO_PATTERN);
    draw_lines(INFO_LINES, int16_t(sizeof INFO_LINES / sizeof INFO_LINES[0]));
    wait(WAIT_INFO);
    waitkey_b(KEY_EXE);
    restore_picture();
}

void con_plus() {
    cont = uint8_t(cont + 1);
    if (cont > CONTRAST_MAX) cont = CONTRAST_MAX;
    contrast(cont);
    wait(WAIT_CONTRAST);
}

void con_minus() {
    // The level stops at 0: it must never wrap round to 255.
    if (cont > 0) cont = uint8_t(cont - 1);
    contrast(cont);
    wait(WAIT_CONTRAST);
}

void do_exit(int16_t* quit) {
    wait(WAIT_BEFORE_EXIT);
    if (yes_no())
        *quit = 1;
    else
        drawMenu(menu + MENU_ROW * 3);
}

int16_t slot_of(uint8_t key) {
    switch (key) {
        case KEY_F1: return 1;
        case KEY_F2: return 2;
        case KEY_F3: return 3;
        case KEY_F4: return 4;
        case KEY_F5: return 5;
        case KEY_F6: return 6;
        default: return 0;
    }
}

}  // namespace

void backup_picture() {
    CopyPage(SEG4, SEG1);
    CopyPage(SEG5, SEG3);
}

void restore_picture() {
    CopyPage(SEG1, SEG4);
    CopyPage(SEG3, SEG5);
}

int16_t yes_no() {
    drawMenu("YES                  NO ");
    for (;;) {
        const uint8_t key = getkey_b();
        if (key == KEY_F1) return 1;
        if (key == KEY_F6) return 0;
    }
}

void menu_command(uint8_t key, int16_t x, int16_t y, int16_t* pen, uint8_t* colour,
                  int16_t* menu_page, int16_t* file_index, int16_t* quit, const uint8_t* magic) {
    const int16_t slot = slot_of(key);
    if (slot == 0) return;
    switch (*menu_page) {
        case 0:
            switch (slot) {
                case 1: show_page(menu_page, 1); break;
                case 2: show_page(menu_page, 2); break;
                case 3: do_inv(x, y); break;
                case 4: do_clea(x, y, *colour, *menu_page); break;
                case 5: do_help(); break;
                case 6: show_page(menu_page, 3); break;
            }
            break;
        case 1:
            if (slot <= 5)
                *pen = slot;
            else
                show_page(menu_page, 0);
            break;
        case 2:
            switch (slot) {
                case 1: *colour = COLOUR_BLACK; break;
                case 2: *colour = COLOUR_GREY; break;
                case 3: *colour = COLOUR_WHITE; break;
                case 6: show_page(menu_page, 0); break;
                default: break;  // the empty slots
            }
            break;
        case 3:
            switch (slot) {
                case 1: con_plus(); break;
                case 2: con_minus(); break;
                case 3: save_pic(x, y, file_index, magic); break;
                case 4: load_pic(x, y, file_index, *menu_page, magic); break;
                case 5: do_exit(quit); break;
                case 6: show_page(menu_page, 0); break;
            }
            break;
        default: break;
    }
}
