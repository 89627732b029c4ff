// The window front end (SDL2): the LCD in a resizable window with the
// on-screen keypad below it; the host keyboard, the mouse (touch arrives as
// mouse events) and gamepads on the key matrix, and the host keyboard's text
// in the BIOS key buffer while the BIOS keyboard handler is installed; virtual
// time held in step with real time, with pause and fast-forward; screenshots
// and GIF clips on demand. What is not SDL lives in the front-end core
// (calc/front/frontend.h), whose driver the window is.
#pragma once
#include <string>

#include "calc/front/keypad.h"

namespace calc {

struct Driver;

struct WindowOptions {
    std::string program;       // first word of the title, and of picture and clip names
    std::string image;         // the memory image's path, for the title ("" for none)
    int scale = 5;             // the start scale, lowered to fit the screen
    bool scale_given = false;  // a lowered scale is then said on standard error
    bool keypad = true;        // start with the keypad shown
    std::string shots;         // the folder for pictures and clips ("" the user's pictures folder)
};

// Returns "" or an error line (for instance: no display).
std::string window_open(const WindowOptions& options);
// The driver to attach: pumps events and refreshes at 60 Hz of virtual time,
// sleeps while virtual time is ahead of real time (and while paused), lets go
// of taps whose time is up, and switches the machine off when the window is
// closed.
Driver* window_driver();
// Ends a running clip and closes the window.
void window_close();

// The frame as last drawn (for tests: where the keys are).
Frame window_frame();

}  // namespace calc
