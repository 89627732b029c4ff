#include "editor/browser.h"
#include "calc/state.h"

#include <cstring>

#include "editor/editor.h"
#include "editor/gfx/draw.h"
#include "editor/gfx/entry.h"
#include "editor/gfx/font.h"
#include "editor/gfx/keys.h"
#include "editor/zones/zones.h"

CALC_PROGRAM_STATE ZoneFileInfo file[FILE_MAX];
CALC_PROGRAM_STATE int16_t files = -1;

const char f_menu[2][25] = {
    "OPEN    DEL         BACK",
    "SAVENEW DEL         BACK",
};

// Where the names and marks stand: columns 42 pixels apart, rows 6 apart.
static const int16_t F_COLUMN_W = 42;
static const int16_t F_ROW_H = 6;

void read_f_list() {
    files = 0;
    int16_t r = b_findfirst(&file[0], 1);
    // Each new entry starts as a copy of the one before and is stepped on to
    // the next file. The last record of the array is kept for the one at which
    // the walk stops, so a zone with more files lists only the first
    // FILE_MAX - 1 of them.
    while (r == 1 && files < FILE_MAX - 1) {
        file[files + 1] = file[files];
        files = int16_t(files + 1);
        r = b_findnext(&file[files]);
    }
    files = int16_t(files - 1);
}

void show_f_list(int16_t first) {
    clear();
    hLine(0, 0, 127, COLOUR_BLACK);
    hLine(0, 63, 127, COLOUR_BLACK);
    vLine(0, 1, 62, COLOUR_BLACK);
    vLine(127, 1, 62, COLOUR_BLACK);
    vLine(42, 1, 57, COLOUR_BLACK);
    vLine(84, 1, 57, COLOUR_BLACK);

    int16_t x = 2;
    int16_t r = 0;
    if (first < 0) return;
    for (int16_t i = first; i <= files; i = int16_t(i + 1)) {
        drawStr(x, int16_t(F_ROW_H * r + 2), file[i].name, COLOUR_GREY);
        r = int16_t(r + 1);
        if (r > F_COLUMN - 1) {
            r = 0;
            x = int16_t(x + F_COLUMN_W);
        }
        if (x > 100) break;
    }
}

void inv_f(int16_t q) {
    int16_t x = 1;
    while (q > F_COLUMN - 1) {
        x = int16_t(x + F_COLUMN_W);
        q = int16_t(q - F_COLUMN);
    }
    for (int16_t y = int16_t(F_ROW_H * q + 1); y <= F_ROW_H * q + 7; y = int16_t(y + 1))
        invhLine(x, y, int16_t(x + 40));
}

// True when the menu row holds word at character position at. A row may end
// before its last slots (the bar shows them empty): nothing past its zero is
// read.
static bool offers(const char* row, int16_t at, const char* word) {
    for (int16_t i = 0; i < at; i = int16_t(i + 1))
        if (row[i] == 0) return false;
    return std::strncmp(row + at, word, std::strlen(word)) == 0;
}

int16_t choose_file(int16_t selection, const char* row) {
    const bool can_new = offers(row, 4, "NEW");
    const bool can_del = offers(row, 8, "DEL");
    const bool can_back = offers(row, 20, "BACK");
    int16_t page = 0;

    for (;;) {
        // Show the list afresh: at the start and after every NEW and DEL.
        read_f_list();
        show_f_list(int16_t(F_PAGE * page));
        drawMenu(row);
        bool marked = false;
        if (selection >= 0 && selection <= files && selection / F_PAGE == page) {
            inv_f(int16_t(selection - F_PAGE * page));
            marked = true;
        }
        int16_t previous = selection;
        bool moved = true;
        bool reshow = false;

        while (!reshow) {
            wait(30);
            bool polling = true;
            while (polling) {
                uint8_t a = getkey_a();
                uint8_t k = getkey_b();

                int16_t step = 0;
                if (a == ARROW_RIGHT) step = F_COLUMN;
                else if (a == ARROW_DOWN) step = 1;
                else if (a == ARROW_UP) step = -1;
                else if (a == ARROW_LEFT) step = -F_COLUMN;
                if (step != 0) {
                    previous = selection;
                    selection = int16_t(selection + step);
                    moved = true;
                }

                if (moved) {
                    if (marked) inv_f(int16_t(previous - F_PAGE * page));
                    marked = false;
                    if (selection < 0) selection = 0;
                    if (selection > files) selection = files;  // -1 for an empty list
                    if (selection / F_PAGE != page) {
                        page = int16_t(selection / F_PAGE);
                        show_f_list(int16_t(F_PAGE * page));
                        drawMenu(row);
                    }
                    if (files >= 0) {
                        inv_f(int16_t(selection - F_PAGE * page));
                        marked = true;
                    }
                    wait(30);
                    moved = false;
                }

                if (k == KEY_F6 && can_back) return -1;
                if (k == KEY_F1) return selection;
                if (k == KEY_F3 && can_del) {
                    if (yes_no()) {
                        // With an empty list there is nothing to delete.
                        if (selection >= 0 && selection <= files)
                            create_mem_zone(1, file[selection].name, file[selection].size, 3);
                        reshow = true;
                    } else {
                        drawMenu(row);
                    }
                    polling = false;
                } else if (k == KEY_F2 && can_new) {
                    new_file();
                    reshow = true;
                    polling = false;
                }
            }
        }
    }
}

// The dialog's message lines stand in the white area x 25 to 99.
static void message(int16_t x1, const char* line1, int16_t x2, const char* line2) {
    drawStr(x1, 37, line1, COLOUR_BLACK);
    drawStr(x2, 44, line2, COLOUR_BLACK);
}

void new_file() {
    fill_rect(20, 9, 104, 52, COLOUR_GREY);
    fill_rect(21, 10, 103, 17, COLOUR_BLACK);
    drawStr(44, 11, "NEW FILE:", COLOUR_WHITE);
    empty_buf();
    drawStr(25, 23, "NAME:", COLOUR_BLACK);
    get_str(50, 23, 8, COLOUR_BLACK, COLOUR_WHITE);
    fill_rect(25, 35, 99, 50, COLOUR_WHITE);

    ZoneFileInfo info;
    if (out_str[0] == 0 || search_mem_zone(1, out_str, &info) >= 0) {
        message(45, "<ERROR>", 43, "BAD NAME");
    } else {
        int16_t r = create_mem_zone(1, out_str, F_EMPTY_SIZE, 0);
        if (r == 0) {
            drawStr(51, 37, "<OK>", COLOUR_BLACK);
            drawStr(27, 44, "File", COLOUR_BLACK);
            drawStr(51, 44, "is", COLOUR_BLACK);
            drawStr(64, 44, "created", COLOUR_BLACK);
        } else if (r == -2) {
            // Zone 1 has no room for the file (or the storage no memory for
            // its work): nothing was created.
            message(45, "<ERROR>", 35, "MEMORY FULL");
        } else {
            message(45, "<ERROR>", 43, "BAD NAME");
        }
    }
    wait(50);
    waitkey_b(KEY_EXE);
}
