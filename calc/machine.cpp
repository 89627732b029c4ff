#include "calc/machine.h"
#include "calc/state.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "calc/clock.h"
#include "calc/console.h"
#include "calc/display.h"
#include "calc/fiber.h"
#include "calc/keyboard.h"
#include "calc/memory.h"
#include "calc/storage.h"

namespace calc {

// The drivers' bookkeeping is the host's, not the machine's: it lies outside
// the device state that a snapshot copies.
namespace detail {
unsigned g_wanted = 0;
}

namespace {
struct Attached {
    Driver* driver;
    unsigned wants;
    ns_t deadline;
};
// The drivers in the order they were attached, each with what it wanted and
// the deadline it asked for when last asked.
Attached g_drivers[MAX_DRIVERS];
size_t g_count = 0;

// A round of telling an event, driver by driver: the next place to look at
// and the end of the drivers that were attached when it began. A detach in
// the middle moves both (no copy of the drivers is made); an attach in the
// middle adds a driver past the end, which hears of the next event.
struct Round {
    size_t next, end;
    Round* outer;  // an event told from inside a driver's call
};
Round* g_rounds = nullptr;
// Counts the attaches, detaches and deadline_changed() calls: a driver's call
// during which it did not move knows the driver's place.
uint64_t g_moves = 0;

// The key read or console request whose turn the host is giving.
uint16_t g_turn_select = 0;
uint8_t g_turn_result = 0;

// The earliest deadline and the wants together, from what was last asked.
void gather() {
    ns_t d = INT64_MAX;
    unsigned wanted = 0;
    for (size_t i = 0; i < g_count; i++) {
        d = std::min(d, g_drivers[i].deadline);
        wanted |= g_drivers[i].wants;
    }
    detail::g_deadline = d;
    detail::g_wanted = wanted;
}

// Asks one driver again; true when its deadline or wants changed.
bool ask(Attached& a) {
    ns_t d = a.driver->deadline();
    unsigned w = a.driver->wants();
    if (d == a.deadline && w == a.wants) return false;
    a.deadline = d;
    a.wants = w;
    return true;
}
}  // namespace

void attach(Driver* d) {
    if (g_count == MAX_DRIVERS) throw std::length_error("more than " + std::to_string(MAX_DRIVERS) + " drivers");
    g_drivers[g_count++] = {d, 0, INT64_MAX};
    deadline_changed();
}

void detach(Driver* d) {
    size_t kept = 0;
    for (size_t i = 0; i < g_count; i++) {
        if (g_drivers[i].driver != d) {
            g_drivers[kept++] = g_drivers[i];
            continue;
        }
        // Every event being told skips the driver from now on.
        for (Round* t = g_rounds; t; t = t->outer) {
            if (kept < t->next) t->next--;
            if (kept < t->end) t->end--;
        }
    }
    g_count = kept;
    deadline_changed();
}

void detach_all() {
    g_count = 0;
    for (Round* t = g_rounds; t; t = t->outer) t->next = t->end = 0;
    g_moves++;
    detail::g_deadline = INT64_MAX;
    detail::g_wanted = 0;
}

size_t attached_drivers(Driver** out) {
    for (size_t i = 0; i < g_count; i++) out[i] = g_drivers[i].driver;
    return g_count;
}

void deadline_changed() {
    g_moves++;
    for (size_t i = 0; i < g_count; i++) ask(g_drivers[i]);
    gather();
}

namespace {
// Tells every driver that `wanted(attached)` selects, in turn, and asks each
// of them again for its deadline and wants after its call (the others' can
// have changed only where they said so with deadline_changed()); the earliest
// deadline is gathered again only when one of them changed.
template <class Wanted, class Call>
void tell(Wanted wanted, Call call) {
    Round t{0, g_count, g_rounds};
    g_rounds = &t;
    struct Done {
        Round& t;
        ~Done() { g_rounds = t.outer; }
    } done{t};
    bool changed = false;
    while (t.next < t.end) {
        size_t i = t.next++;
        if (!wanted(g_drivers[i])) continue;
        Driver* d = g_drivers[i].driver;
        uint64_t moves = g_moves;
        call(d);
        if (moves != g_moves) {
            // The drivers moved, or were all asked again, in the call: find
            // this one, if it is still attached.
            i = 0;
            while (i < g_count && g_drivers[i].driver != d) i++;
            if (i == g_count) continue;
        }
        changed = ask(g_drivers[i]) || changed;
    }
    if (changed) gather();
}

template <class Call>
void tell_wanting(unsigned want, Call call) {
    tell([want](const Attached& a) { return (a.wants & want) == want; }, call);
}

void tell_time() {
    tell([](const Attached& a) { return now() >= a.deadline; }, [](Driver* d) { d->on_time(); });
}

void tell_matrix_read(uint16_t select, uint8_t result) {
    tell_wanting(WANTS_MATRIX_READS, [&](Driver* d) { d->on_matrix_read(select, result); });
}

void tell_console() {
    tell_wanting(WANTS_CONSOLE, [](Driver* d) { d->on_console(); });
}

}  // namespace

// On the program's stack an event is the host's turn: the fiber is suspended
// and the drivers are told on the host's side (tell_turn). Raised anywhere
// else (a driver's own call, a test without a fiber), it is told at once.
void event_time() {
    if (on_fiber())
        fiber_suspend(Turn::TIME);
    else
        tell_time();
}

namespace detail {
void notify_matrix_read(uint16_t select, uint8_t result) {
    if (!on_fiber()) return tell_matrix_read(select, result);
    g_turn_select = select;
    g_turn_result = result;
    fiber_suspend(Turn::MATRIX_READ);
}

void notify_console() {
    if (on_fiber())
        fiber_suspend(Turn::CONSOLE);
    else
        tell_console();
}

void notify_ended() {
    tell_wanting(WANTS_END, [](Driver* d) { d->on_ended(); });
}
}  // namespace detail

void tell_turn(Turn why) {
    switch (why) {
        case Turn::TIME: tell_time(); break;
        case Turn::MATRIX_READ: tell_matrix_read(g_turn_select, g_turn_result); break;
        case Turn::CONSOLE: tell_console(); break;
        case Turn::RETURNED: detail::notify_ended(); break;
    }
}

namespace detail {
void port_write(uint16_t port, uint16_t value) {
    switch (port) {
        case 2:
        case 7: display_port_write(port, uint8_t(value)); break;
        case 5: display_port_write(port, value); break;
        default: break;  // no device: the write goes nowhere
    }
}

void save_zones() { sync_image(); }
}  // namespace detail

void int86(uint8_t n, Regs& r) {
    spend(COST_BIOS);
    if (n == 0x7C && r.ah() == 0x22) {
        display_contrast_request(r.bl());
    } else if (n == 0x21 && r.ah() == 0x07) {
        sync_image();
        r.set_al(console_getch());
    } else if (n == 0x21 && r.ah() == 0x0B) {
        sync_image();
        r.set_al(console_has_char() ? 0xFF : 0x00);
    }
}

void power_on_devices() {
    reset_clock();
    display_power_on();
    keyboard_power_on();
    console_power_on();
}

}  // namespace calc
