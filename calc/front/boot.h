// Start-up of a program over the layer: options, memory image, front end.
//
//   --memory FILE     memory image (editor default: default_image_path())
//   --script FILE     key script ('-' is standard input)
//   --headless        no window (needs --script)
//   --clock SECONDS   calendar clock at power-on
//   --scale N         window scale (default 5, lowered to fit the screen)
//   --no-keypad       the window starts without its keypad
//   --shots DIR       folder for screenshots and clips
//   --record FILE     record the window session as a key script
//   --gif FILE        the whole run as a GIF clip (--gif-scale N)
//   -h, --help, --version
//
// Exit status: 0 done; 1 a script step failed (or no display); 2 usage error;
// 3 the memory image was refused.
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

int boot(int argc, char** argv, const Program& program);

}  // namespace calc
