#include "calc/machine.h"
#include "calc/state.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "calc/clock.h"
#include "calc/console.h"
#include "calc/display.h"
#include "calc/keyboard.h"
#include "calc/memory.h"
#include "calc/storage.h"

namespace calc {

namespace detail {
CALC_STATE unsigned g_wanted = 0;
}

namespace {
struct Attached {
    Driver* driver;
    unsigned wants;
};
// The drivers in the order they were attached, each with what it wanted when
// last asked.
CALC_STATE Attached g_drivers[MAX_DRIVERS];
CALC_STATE size_t g_count = 0;
}  // namespace

void attach(Driver* d) {
    if (g_count == MAX_DRIVERS) throw std::length_error("more than " + std::to_string(MAX_DRIVERS) + " drivers");
    g_drivers[g_count++] = {d, 0};
    deadline_changed();
}

void detach(Driver* d) {
    size_t kept = 0;
    for (size_t i = 0; i < g_count; i++)
        if (g_drivers[i].driver != d) g_drivers[kept++] = g_drivers[i];
    g_count = kept;
    deadline_changed();
}

void detach_all() {
    g_count = 0;
    detail::g_deadline = INT64_MAX;
    detail::g_wanted = 0;
}

size_t attached_drivers(Driver** out) {
    for (size_t i = 0; i < g_count; i++) out[i] = g_drivers[i].driver;
    return g_count;
}

void deadline_changed() {
    ns_t d = INT64_MAX;
    unsigned wanted = 0;
    for (size_t i = 0; i < g_count; i++) {
        Attached& a = g_drivers[i];
        d = std::min(d, a.driver->deadline());
        a.wants = a.driver->wants();
        wanted |= a.wants;
    }
    detail::g_deadline = d;
    detail::g_wanted = wanted;
}

namespace {
// Every driver that wants the event, in turn (over a copy on the stack: a
// driver may switch the machine off, or detach, in the middle), then the
// deadlines and wants again.
template <class Call>
void notify(unsigned want, Call call) {
    Attached drivers[MAX_DRIVERS];
    size_t n = g_count;
    std::copy(g_drivers, g_drivers + n, drivers);
    for (size_t i = 0; i < n; i++)
        if ((drivers[i].wants & want) == want) call(drivers[i].driver);
    deadline_changed();
}

// Byte and word writes reach the same devices; port 2 and port 7 take a byte.
void port_write(uint16_t port, uint16_t value) {
    spend(COST_PORT);
    switch (port) {
        case 2:
        case 7: display_port_write(port, uint8_t(value)); break;
        case 5: display_port_write(port, value); break;
        case 0x13: matrix_select(value); break;
        default: break;  // no device: the write goes nowhere
    }
}
}  // namespace

void event_time() {
    notify(0, [](Driver* d) {
        if (now() >= d->deadline()) d->on_time();
    });
}

namespace detail {
void notify_matrix_read(uint16_t select, uint8_t result) {
    notify(WANTS_MATRIX_READS, [&](Driver* d) { d->on_matrix_read(select, result); });
}

void notify_console() {
    notify(WANTS_CONSOLE, [](Driver* d) { d->on_console(); });
}

void notify_ended() {
    notify(WANTS_END, [](Driver* d) { d->on_ended(); });
}
}  // namespace detail

void outb(uint16_t port, uint8_t value) { port_write(port, value); }

void outw(uint16_t port, uint16_t value) { port_write(port, value); }

uint8_t inb(uint16_t port) {
    spend(COST_PORT);
    if (port == 0x13) {
        // A change of the zone storage reaches the disk before the program
        // sees another key.
        if (watch_dirty) sync_image();
        return matrix_read();
    }
    return 0xFF;  // an unconnected port reads as all ones
}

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
