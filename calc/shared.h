// The five routines that both programs link: the keyboard interrupt switch,
// the BIOS key buffer, and the contrast.
#pragma once
#include <cstdint>

extern uint16_t OldInt9Off;
extern uint16_t OldInt9Seg;

// Switch the BIOS keyboard interrupt off: save vector 9, then copy vector 0xFF
// into it. A second call without actint9 in between does nothing (it would
// otherwise save the replacement over the BIOS's vector).
void desactint9();
// Switch it back on: restore the saved vector 9.
void actint9();
// Empty the BIOS keyboard buffer: the read position is copied into the write
// position.
void emptybuf();
// The contrast level: (byte at 0040:00E5 - 18) >> 1, in 8 bits.
uint8_t get_contrast();
// Set the contrast level: store 2 * level + 16 and make one raising request.
void contrast(uint8_t level);
