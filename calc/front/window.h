// The window front end (SDL2): shows the LCD at an integer scale, feeds host
// keys into the key matrix and, while the BIOS keyboard handler is installed,
// into the BIOS key buffer; keeps virtual time in step with real time.
#pragma once
#include <string>

namespace calc {

struct Driver;

// Returns "" or an error line (for instance: no display).
std::string window_open(int scale, const std::string& title);
// The driver to attach: pumps events and refreshes at 60 Hz of virtual time,
// sleeps while virtual time is ahead of real time, and switches the machine
// off when the window is closed.
Driver* window_driver();
void window_close();

}  // namespace calc
