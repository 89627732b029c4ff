// The window's title, the same for every front end: the program, the memory
// image's file name and what the front end is doing, for instance
//
//   vellumix — memory.img
//   tumblorb2 — PAUSED
//   vellumix — memory.img — fast-forward — REC
//   vellumix — memory.img — screenshot /home/u/Pictures/vellumix-20250101-120000.png
//   vellumix — memory.img — memory image NOT SAVED: cannot write ...
#pragma once
#include <cstddef>
#include <string>

namespace calc {

struct TitleState {
    std::string program;
    std::string image;   // the image's path ("" for a blank memory)
    bool paused = false;
    bool fast = false;
    bool recording = false;
    size_t undo = 0;         // undos back from the latest moment (0: now)
    bool rewinding = false;
    std::string notice;  // a passing message: "screenshot FILE", a failure
    std::string save_failure;  // calc::save_failure(): "" when the last save went well
};

std::string title_text(const TitleState& s);

// What the title says besides the program, the image and PAUSED (which the
// LCD shows itself), as the bezel shows it under the LCD: "fast-forward - REC
// - screenshot FILE", "" when there is nothing. The line follows the title:
// whatever the title comes to show, the bezel shows too.
std::string notice_line(const TitleState& s);

// A title in plain ASCII, for the legacy X window name: the dashes as "-",
// every other character that is not ASCII as "?".
std::string title_ascii(const std::string& utf8);

}  // namespace calc
