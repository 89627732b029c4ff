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

#include "editor/zones/zones.h"

constexpr uint16_t PIC_FILE_SIZE = 2084;
constexpr uint16_t PIC_MAGIC_POS = 1;
constexpr uint16_t PIC_MAGIC_LEN = 9;
constexpr uint16_t PIC_PLANE1_POS = 10;
constexpr uint16_t PIC_PLANE2_POS = 1034;
constexpr uint16_t PIC_PLANE_LEN = 1024;
// A data area shorter than this cannot hold both planes.
constexpr uint16_t PIC_DATA_MIN = PIC_PLANE2_POS + PIC_PLANE_LEN;

// The picture magic, nine characters with no terminator.
constexpr uint8_t PIC_MAGIC[PIC_MAGIC_LEN] = {'z', 'e', 'l', 'q', '7', '-', 'B', 'M', 'P'};

// Does the file hold a picture: the magic at offset 1, and a data area long
// enough for both planes?
bool is_pic(const ZoneFileInfo* info, const uint8_t* magic);

// Make the zone-1 file name a picture file holding the two planes (1024 bytes
// each, laid out as a display page): the file of that name, old_size bytes
// long (-1: there is none), is deleted and a new one of PIC_FILE_SIZE bytes
// created, found again into record, and written. Returns 0 when done; -2 when
// the storage could not hold the new file once the old one is gone (nothing
// is changed then); -1 when the new file could not be made or found once the
// old one was deleted (nothing is written then).
int16_t write_pic(const char* name, int32_t old_size, ZoneFileInfo* record, const uint8_t* plane1,
                  const uint8_t* plane2, const uint8_t* magic);

// Copy the two planes of a picture file out (1024 bytes each).
void read_pic(const ZoneFileInfo* info, uint8_t* plane1, uint8_t* plane2);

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
