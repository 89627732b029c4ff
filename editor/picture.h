// Picture files: saving the picture into a zone-1 file and opening it again.
//
// A picture file is a zone-1 file of PIC_FILE_SIZE bytes. Its data area (2060
// bytes) holds:
//
//   0      1     zero, as file creation leaves it
//   1      9     the picture magic "zelq7-BMP", no terminator
//   10     1024  plane 1: byte k of display page 0 at 10 + k
//   1034   1024  plane 2: byte k of display page 2 at 1034 + k
//   2058   2     zero, as file creation leaves them
//
// The whole screen is stored, the menu bar's rows 57 to 63 included; the
// cursor never is. The magic is the only mark of a picture file.
//
// The file index is shared by SAVE and LOAD: the entry of `file` that the
// browser returned last, -1 after BACK, taken as 0 when a browser opens on a
// negative index.
#pragma once
#include <cstdint>

constexpr uint16_t PIC_FILE_SIZE = 2084;
constexpr uint16_t PIC_MAGIC_POS = 1;
constexpr uint16_t PIC_MAGIC_LEN = 9;
constexpr uint16_t PIC_PLANE1_POS = 10;
constexpr uint16_t PIC_PLANE2_POS = 1034;
constexpr uint16_t PIC_PLANE_LEN = 1024;
// A data area shorter than this cannot hold both planes.
constexpr uint16_t PIC_DATA_MIN = PIC_PLANE2_POS + PIC_PLANE_LEN;

// SAVE: remove the cursor at (x, y), put the picture aside, let the user pick a
// file in the browser and replace it by a picture file of the same name; then
// bring the picture and the cursor back. When zone 1 could not hold the new
// file once the old one is gone, nothing is deleted and "<ERROR>" over
// "MEMORY FULL" stays until EXE.
void save_pic(int16_t x, int16_t y, int16_t* file_index, const uint8_t* magic);

// LOAD: put the picture (with its cursor) aside, let the user pick a picture
// file in the browser (other files are refused with "<ERROR>" over "BAD FILE
// TYPE" until EXE) and bring the chosen picture, or after BACK the old one,
// back on the screen. A picture opened gets the cursor at (x, y) and the menu
// row of menu_page.
void load_pic(int16_t x, int16_t y, int16_t* file_index, int16_t menu_page, const uint8_t* magic);
