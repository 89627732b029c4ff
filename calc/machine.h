// The machine: I/O ports, software interrupts, power, and the drivers (key
// script, window) that feed it keys and take pictures out.
//
// Ports:
//   2     8-bit write   display mode: 0xDB grey mode on, 0xC3 off
//   5     16-bit write  display start address, bits 0-15
//   7     8-bit write   display start address, bits 16-19
//   0x13  16-bit write  key matrix row select; 8-bit read: held keys of the rows
// Interrupts:
//   0x7C  AH = 0x22     contrast step: BL = 0 raises, BL = 1 lowers (2 per step)
//   0x21  AH = 0x07     console input without echo (waits); AL = character
//   0x21  AH = 0x0B     console status: AL = 0xFF when a character waits, else 0
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace calc {

void outb(uint16_t port, uint8_t value);
void outw(uint16_t port, uint16_t value);
uint8_t inb(uint16_t port);

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t al() const { return uint8_t(ax); }
    uint8_t bh() const { return uint8_t(bx >> 8); }
    uint8_t bl() const { return uint8_t(bx); }
    void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
};

// A software interrupt request (int n) with the registers in r.
void int86(uint8_t n, Regs& r);

// Thrown out of a hook when the machine is switched off (end of script, window
// closed). It unwinds the program; the front end catches it.
struct PowerOff {};

// Thrown out of a hook when a script step fails; carries "script:LINE: ...".
struct ScriptFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A driver is told of every point at which the program touches the outside
// world, and may press or release keys, type characters, write pictures, or
// switch the machine off (by throwing PowerOff or ScriptFailure).
struct Driver {
    virtual ~Driver() = default;
    // Virtual time has reached the deadline the driver asked for (or later).
    virtual void on_time() {}
    // The program read port 0x13 with this row select; `result` is what it got.
    virtual void on_matrix_read(uint16_t select, uint8_t result) {}
    // The program asked the console for input (DOS 07h, each idle poll of it,
    // or 0Bh).
    virtual void on_console() {}
    // The program returned.
    virtual void on_ended() {}
    // Earliest virtual time at which on_time is wanted (INT64_MAX: never).
    virtual int64_t deadline() const { return INT64_MAX; }
};

// Drivers receive events in the order they were attached.
void attach(Driver* d);
// Detach one driver (nothing happens if it is not attached).
void detach(Driver* d);
void detach_all();
// A driver's deadline changed: recompute the earliest one.
void deadline_changed();

// Events, raised by the devices.
void event_matrix_read(uint16_t select, uint8_t result);
void event_console();
void event_ended();
void event_time();  // called by spend() when the earliest deadline is reached

// Power-on state of every device except memory contents (which the storage
// file device loads or formats): vectors 9 and 0xFF, empty key buffer, grey mode
// off, display start 0x1A200, display pages zero, contrast byte 38 unless the
// memory holds a valid one, no keys held, virtual time 0.
void power_on_devices();

}  // namespace calc
