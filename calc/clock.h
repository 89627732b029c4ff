// Virtual time and the calendar clock.
//
// Nothing on the calculator is paced by a timer: the programs busy-wait. The
// layer therefore keeps a virtual clock that advances only by the modelled cost
// of what the programs do. The costs below are the calibration:
//
//   editor `wait` loop pass   30 us   (one `wait` unit = 100 passes = 3 ms, so a
//                                      main-loop pass with its wait(10) is ~30 ms)
//   game `spin` pass          12.5 us (a fade of 16 levels x 2500 passes ~ 0.5 s)
//   port read or write        1 us
//   settling countdown pass   0.5 us
//   BIOS or DOS request       20 us
//   console poll while idle   1 ms    (DOS 07h waiting for a character)
//
// The game's drawing work (the game's processor time, which sets its frame rate):
//
//   page word wiped or copied     2 us   COST_PAGE_WORD  (a word move with its
//                                        loop; a wipe or copy of a page is 1024
//                                        words, ~2 ms)
//   image row drawn into a plane  21 us  COST_SPRITE_ROW (sprites and characters
//                                        alike: clip, shift across two bytes,
//                                        OR into both)
//
// A frame of the one-player mode with a full playfield (one wipe and one copy
// of the back page, about 44 platform cells, a ball with its two trail images
// and a six-digit score: some 750 image rows in all) then lasts about 20 ms,
// give or take a millisecond with how much of the rows shows: about 50 game
// steps a second.
//
// In a window the front end keeps virtual time in step with real time; headless
// runs let it run as fast as the host allows. Either way the same keys give the
// same virtual times, so a run is exactly repeatable.
#pragma once
#include <cstdint>

namespace calc {

using ns_t = int64_t;

constexpr ns_t NS_PER_US = 1000;
constexpr ns_t NS_PER_MS = 1000 * NS_PER_US;
constexpr ns_t NS_PER_S = 1000 * NS_PER_MS;

constexpr ns_t COST_WAIT_PASS = 30 * NS_PER_US;
constexpr ns_t COST_SPIN_PASS = 12500;
constexpr ns_t COST_PORT = 1 * NS_PER_US;
constexpr ns_t COST_SETTLE_PASS = 500;
constexpr ns_t COST_BIOS = 20 * NS_PER_US;
constexpr ns_t COST_CONSOLE_IDLE = 1 * NS_PER_MS;
constexpr ns_t COST_PAGE_WORD = 2 * NS_PER_US;
constexpr ns_t COST_SPRITE_ROW = 21 * NS_PER_US;

// Virtual nanoseconds since power-on.
ns_t now();

// Advance virtual time by ns. This is where the machine's drivers (the key
// script, the window) get their turn; it may not return if the machine is
// switched off (it then throws calc::PowerOff, see machine.h).
void spend(ns_t ns);

// One pass of a program's busy-wait loop; the programs call these from the body
// of their loops, so that no pass can be optimised away.
inline void wait_pass() { spend(COST_WAIT_PASS); }
inline void spin_pass() { spend(COST_SPIN_PASS); }
inline void settle_pass() { spend(COST_SETTLE_PASS); }

// The calendar clock in seconds: the host's clock at power-on (or --clock),
// advancing with virtual time.
uint32_t calendar_seconds();

// Set by the front end before power-on.
void set_calendar_base(uint32_t seconds);

// Reset virtual time to 0 (power-on).
void reset_clock();

}  // namespace calc
