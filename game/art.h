// The two intro pictures, held in the program's data: the game's name, and a
// ball falling among platforms. Each is two 1024-byte planes in the page
// layout (plane 1, then plane 2).
//
// game/art.cpp is generated from the text pictures game/art/intro1.txt and
// game/art/intro2.txt ('.' white, '+' grey, '#' black) by
//   tools/textpic2cpp.py game/art.cpp game/art.h ART_INTRO game/art/intro1.txt game/art/intro2.txt
// Run that after changing a picture; the build itself does not need Python.
#pragma once
#include <cstdint>

constexpr uint8_t ART_INTRO_COUNT = 2;
constexpr uint16_t ART_PLANE_BYTES = 1024;

extern const uint8_t ART_INTRO[ART_INTRO_COUNT][2][ART_PLANE_BYTES];
