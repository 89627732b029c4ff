// Console input over the BIOS key buffer: DOS functions 07h (one character,
// no echo, waits) and 0Bh (is one waiting). An entry whose character is 0 is an
// extended key: 07h returns 0, and the next 07h returns its scan code.
#pragma once
#include <cstdint>

namespace calc {

void console_power_on();
uint8_t console_getch();    // DOS 07h
bool console_has_char();    // DOS 0Bh

}  // namespace calc
