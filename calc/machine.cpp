#include "calc/machine.h"

#include <algorithm>
#include <vector>

#include "calc/clock.h"
#include "calc/console.h"
#include "calc/display.h"
#include "calc/keyboard.h"
#include "calc/storage.h"

namespace calc {

extern ns_t g_deadline;

namespace {
std::vector<Driver*> g_drivers;
}

void attach(Driver* d) {
    g_drivers.push_back(d);
    deadline_changed();
}

void detach(Driver* d) {
    g_drivers.erase(std::remove(g_drivers.begin(), g_drivers.end(), d), g_drivers.end());
    deadline_changed();
}

void detach_all() {
    g_drivers.clear();
    g_deadline = INT64_MAX;
}

void deadline_changed() {
    ns_t d = INT64_MAX;
    for (Driver* drv : g_drivers) d = std::min(d, drv->deadline());
    g_deadline = d;
}

namespace {
// Every driver in turn (over a copy: a driver may switch the machine off in
// the middle), then the earliest deadline again.
template <class Call>
void notify(Call call) {
    std::vector<Driver*> drivers = g_drivers;
    for (Driver* d : drivers) call(d);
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
    notify([](Driver* d) {
        if (now() >= d->deadline()) d->on_time();
    });
}

void event_matrix_read(uint16_t select, uint8_t result) {
    notify([&](Driver* d) { d->on_matrix_read(select, result); });
}

void event_console() {
    notify([](Driver* d) { d->on_console(); });
}

void event_ended() {
    notify([](Driver* d) { d->on_ended(); });
}

void outb(uint16_t port, uint8_t value) { port_write(port, value); }

void outw(uint16_t port, uint16_t value) { port_write(port, value); }

uint8_t inb(uint16_t port) {
    spend(COST_PORT);
    if (port == 0x13) {
        // A change of the zone storage reaches the disk before the program
        // sees another key.
        sync_image();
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
