// Text and number entry over the console input.
//
// For the time of an entry the BIOS keyboard handler is put back into vector 9,
// so that the host's keys arrive as characters; the entry reads them one at a
// time without echo (DOS 07h) and draws them itself with the editor's font.
#pragma once
#include <cstdint>

// Longest text that get_str stores; out_str has room for it and its zero.
constexpr int16_t ENTRY_MAX_LEN = 8;

// Console codes of the entry.
constexpr uint8_t ENTRY_END = 28;      // ends the entry
constexpr uint8_t ENTRY_EXTENDED = 0;  // the next code is an extended key
constexpr uint8_t ENTRY_DEL_SCAN = 83; // extended code of the delete key
constexpr uint8_t ENTRY_DELETE = 199;  // get_str's own code for delete

// The text of the last get_str, zero-terminated: only 'A' to 'Z', space and
// '/'. It stays until the next get_str empties it.
extern char out_str[ENTRY_MAX_LEN + 1];

// Read a name of up to maximum characters into out_str. (x, y) is the top-left
// pixel of cell 0; cell i lies at x + 5i. The field (maximum cells and one for
// the block cursor) is cleared in field_colour; characters and the cursor are
// drawn in text_colour. The digit keys type the letters that they carry
// (7 8 9 4 5 6 1 2 3 0 give M N O P Q R U V W Z) and '.' types a space. Code
// 28 ends the entry; 0 then 83 deletes the last character. A maximum above
// ENTRY_MAX_LEN is taken as ENTRY_MAX_LEN, so out_str can never overflow.
// Expects the BIOS keyboard handler off, and leaves it off.
void get_str(int16_t x, int16_t y, int16_t maximum, uint8_t text_colour, uint8_t field_colour);

// Read a decimal number of up to maximum digits, drawn in colour at cell i as
// they come (no field, no cursor, no deleting). Ends by itself after the last
// permitted digit, or on 28 once a digit has been typed.
int32_t get_val(int16_t x, int16_t y, int16_t maximum, uint8_t colour);
