// What the editor's files share: the cursor, the YES/NO question, the
// menu rows, the contrast level and the back-up of the picture.
#pragma once
#include <cstdint>

#include "editor/gfx/draw.h"

// The contrast level while the editor runs; CON+ and CON- change it.
extern uint8_t cont;

// The four menu rows, 25 bytes each (24 characters and a zero): row n is
// drawn with drawMenu(menu + 25 * n).
extern const char menu[4 * 25];

// Invert the four cursor marks (x - 2, y), (x + 2, y), (x, y + 2), (x, y - 2);
// a second call at the same place removes them. Marks off the screen are
// dropped.
void cur(int16_t x, int16_t y);

// Show "YES                  NO " in the menu bar and wait for F1 (returns 1)
// or F6 (returns 0); every other key is ignored. The bar is not put back.
int16_t yes_no();

// Copy plane 1 to display page 3 and plane 2 to display page 4, and back.
void backup_picture();
void restore_picture();

// Carry out the command of function key `key` (KEY_F1 to KEY_F6) on the menu
// page *menu_page, over the state of the main loop. The loop's own wait(30)
// follows in the caller.
void menu_command(uint8_t key, int16_t x, int16_t y, int16_t* pen, uint8_t* colour,
                  int16_t* menu_page, int16_t* file_index, int16_t* quit, const uint8_t* magic);

namespace vellumix {
// The editor: start-up, the loop until a confirmed EXIT, shutdown.
void main();
}  // namespace vellumix
