// The file browser: the screen on which the user picks a file of memory zone 1,
// creates an empty one, or deletes one.
//
// Screen: a black frame round the screen and column rules at x 42 and 84 (rows
// 1 to 57); the names of one page of up to 27 entries in grey, in three columns
// of nine (entry q of the page at x = 2 + 42 * (q / 9), y = 2 + 6 * (q % 9));
// the selected name marked by inverting x = 1 + 42c to 41 + 42c, rows 6r + 1 to
// 6r + 7; the menu bar with the caller's menu row.
#pragma once
#include <cstdint>

#include "editor/zones/zones.h"

// Records in `file`: up to FILE_MAX - 1 files and the record at which the walk
// stopped.
constexpr int16_t FILE_MAX = 300;
// Entries on one page of the browser, and in one of its columns.
constexpr int16_t F_PAGE = 27;
constexpr int16_t F_COLUMN = 9;
// Size of an empty zone-1 file: header and trailer only.
constexpr uint16_t F_EMPTY_SIZE = 24;

// The files of zone 1 in storage (name) order after read_f_list; the entry
// after the last holds the record at which the walk stopped.
extern ZoneFileInfo file[FILE_MAX];
// Index of the last file in `file`; -1 when zone 1 holds none.
extern int16_t files;

// The browser's two menu rows: 0 for LOAD, 1 for SAVE. "NEW" at characters 4
// to 6 offers NEW on F2, "DEL" at 8 to 10 offers DEL on F3, "BACK" at 20 to 23
// offers BACK on F6; F1 always chooses.
extern const char f_menu[2][25];

// Read zone 1 into `file` and `files`.
void read_f_list();
// Clear the screen; draw the frame and the names of entries first to `files`,
// at most one page of them.
void show_f_list(int16_t first);
// Invert the mark of position q (0 to 26) of the page; a second call at the
// same position takes it away.
void inv_f(int16_t q);
// Run the browser with the mark first on entry selection and the given menu
// row. Returns the entry chosen with F1, or -1 for BACK and for F1 on an empty
// list; `file` then describes zone 1 as it stands.
int16_t choose_file(int16_t selection, const char* row);
// The dialog that asks for a name and creates an empty zone-1 file of it.
void new_file();
