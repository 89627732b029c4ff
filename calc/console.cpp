/*
 * Turns buffered key presses into a byte stream: an extended key reads as 0, and the next read
 * gives its scan code.
 */
#include "calc/console.h"
#include "calc/state.h"

#include "calc/clock.h"
#include "calc/keyboard.h"
#include "calc/machine.h"

namespace calc {

namespace {
// The scan code of an extended key whose 0 the last 07h returned.
CALC_STATE bool g_pending = false;
CALC_STATE uint8_t g_pending_scan = 0;
}  // namespace

// Drops a half-read extended key; the stale scan code is harmless, since it is read only while
// g_pending is set.
void console_power_on() { g_pending = false; }

uint8_t console_getch() {
    for (;;) {
        event_console();
        if (g_pending) {
            g_pending = false;
            return g_pending_scan;
        }
        uint8_t ch, scan;
        if (kbuf_pop(ch, scan)) {
            if (ch == 0) {
                g_pending = true;
                g_pending_scan = scan;
            }
            return ch;
        }
        // Each empty poll moves virtual time on by 1 ms towards the next driver deadline; PowerOff
        // may leave the loop from here.
        spend(COST_CONSOLE_IDLE);
    }
}

bool console_has_char() {
    event_console();
    // A scan code still owed counts as a character, even with the buffer empty.
    return g_pending || !kbuf_empty();
}

}  // namespace calc
