// A program over the layer, as its main file hands it to the start-up.
//
// boot() reads the options, settles the memory image, picks the front end
// (the window, or headless under a key script; the page's start-up is its
// own) and runs the program to its switch-off. Its options:
//
//   --memory FILE     memory image (editor default: default_image_path())
//   --script FILE     key script ('-' is standard input)
//   --headless        no window (needs --script)
//   --clock SECONDS   calendar clock at power-on
//   --resume FILE     go on from a session file
//   --keys FILE       the host keys from a key file
//   --print-keys      print the key map in use and end
//   --scale N         window scale (default 5, lowered to fit the screen)
//   --no-keypad       the window starts without its keypad
//   --shots DIR       folder for screenshots, clips and sessions
//   --record FILE     record the window session as a key script
//   --gif FILE        the whole run as a GIF clip (--gif-scale N)
//   -h, --help, --version
//
// Exit status: 0 done; 1 a script step failed (or no display); 2 usage error;
// 3 the memory image (or a session file) was refused.
#pragma once

namespace calc {

struct Program {
    const char* name;     // "vellumix"
    const char* summary;  // one line for --help
    bool keeps_image;     // true: default image path; false: blank memory unless --memory
    // The program; its static state is marked CALC_PROGRAM_STATE
    // (calc/state.h), so that snapshots and a run from power-on find it.
    void (*main)();
};

// Defined by the start-up above the front ends (calc/front/window/boot.cpp
// natively, calc/front/web/web.cpp in the page).
int boot(int argc, char** argv, const Program& program);

}  // namespace calc
