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

// Called by spend() when virtual time reaches the earliest driver deadline
// (machine.cpp).
void event_time();

namespace detail {
// Virtual time and the earliest driver deadline (machine.cpp keeps it up to
// date); here so that the time and the deadline test inline.
extern ns_t g_now;
extern ns_t g_deadline;
// The program's calls into the layer's time and its key reads and console
// requests, counted since power-on (see points()).
extern uint64_t g_points;
}  // namespace detail

// Virtual nanoseconds since power-on.
inline ns_t now() { return detail::g_now; }

// Where the program stands in its own run: how many of its points have
// passed since power-on. A point is a pass of time charged (spend() is one,
// spend_passes() as many as it charges), a key read, or a console request;
// every place at which a driver can be told of something is one, and each
// has a number of its own. Drivers do not change the count, so a moment
// named by it is the same in a window, a page, a script or a replay.
inline uint64_t points() { return detail::g_points; }

// Advance virtual time by ns. This is where the machine's drivers (the key
// script, the window) get their turn; it may not return if the machine is
// switched off (it then throws calc::PowerOff, see machine.h).
inline void spend(ns_t ns) {
    detail::g_now += ns;
    detail::g_points++;
    if (detail::g_now >= detail::g_deadline) event_time();
}

// Up to n passes (n >= 1) of a busy-wait loop whose every pass costs `cost`
// (above 0), charged at once. Returns how many were charged: all n, unless a
// pass reaches a driver deadline first; then the charge stops right after
// that pass, the drivers get their turn just as they would from spend() in
// that pass, and the number of passes up to it is returned. A loop that adds
// the result to its count and goes on until the count is done therefore
// charges the very virtual times, and meets the drivers at the very same
// nanoseconds, as a loop that calls spend(cost) once a pass.
inline int64_t spend_passes(int64_t n, ns_t cost) {
    if (detail::g_now + n * cost < detail::g_deadline) {
        detail::g_now += n * cost;
        detail::g_points += uint64_t(n);
        return n;
    }
    // The first pass after which the time has reached the deadline: at least
    // the first one, as spend() tests after it charges. (Inline, so that the
    // division is by the loop's constant cost.)
    int64_t m = 1;
    if (detail::g_deadline > detail::g_now) m = (detail::g_deadline - detail::g_now - 1) / cost + 1;
    if (m > n) m = n;
    detail::g_now += m * cost;
    detail::g_points += uint64_t(m);
    if (detail::g_now >= detail::g_deadline) event_time();
    return m;
}

// The programs' busy-wait loops: one pass each, or up to n passes at once.
inline void wait_pass() { spend(COST_WAIT_PASS); }
inline void spin_pass() { spend(COST_SPIN_PASS); }
inline void settle_pass() { spend(COST_SETTLE_PASS); }
inline int64_t wait_passes(int64_t n) { return spend_passes(n, COST_WAIT_PASS); }
inline int64_t spin_passes(int64_t n) { return spend_passes(n, COST_SPIN_PASS); }
inline int64_t settle_passes(int64_t n) { return spend_passes(n, COST_SETTLE_PASS); }

// The calendar clock in seconds: the host's clock at power-on (or --clock),
// advancing with virtual time.
uint32_t calendar_seconds();

// Set by the front end before power-on.
void set_calendar_base(uint32_t seconds);

// Reset virtual time and the points to 0 (power-on).
void reset_clock();

}  // namespace calc
