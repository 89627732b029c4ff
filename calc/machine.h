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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "calc/clock.h"
#include "calc/keyboard.h"
#include "calc/memory.h"

namespace calc {

// Inline below: a key read, row select, settling and byte back, is the
// programs' busiest path.
inline void outb(uint16_t port, uint8_t value);
inline void outw(uint16_t port, uint16_t value);
inline uint8_t inb(uint16_t port);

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

// Thrown by a driver, in its turn on the host's side, when the machine is
// switched off (end of script, window closed): the run ends with the program
// suspended where it stood, and is switched off as a program cut short.
struct PowerOff {};

// Thrown by a driver in its turn when a script step fails; carries
// "script:LINE: ...".
struct ScriptFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a driver can ask to be told of besides its deadline (Driver::wants).
enum DriverWants : unsigned {
    WANTS_MATRIX_READS = 1u << 0,  // on_matrix_read
    WANTS_CONSOLE = 1u << 1,       // on_console
    WANTS_END = 1u << 2,           // on_ended
    WANTS_ALL = WANTS_MATRIX_READS | WANTS_CONSOLE | WANTS_END,
};

// A driver is told of the points at which the program touches the outside
// world that it wants to hear of, and may press or release keys, type
// characters, write pictures, or switch the machine off (by throwing PowerOff
// or ScriptFailure). Its calls run on the host's side of the program's fiber
// (calc/fiber.h), while the program is suspended at that point.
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
    // Which of the other events the driver wants now (DriverWants bits). The
    // machine reads it, with the deadline, after every event it tells the
    // driver of (on_time included), at attach and detach, and at
    // deadline_changed(); a driver whose deadline or wants change at any other
    // moment (in another driver's event, say) calls deadline_changed(). A
    // driver that does not say is told of everything; one that waits for time
    // alone says 0, and a key read then costs it nothing.
    virtual unsigned wants() const { return WANTS_ALL; }
    // The run was taken to another moment (an undo, a redo, a rewind, a
    // resumed session): virtual time may have gone back. A driver whose
    // deadline counts from an earlier now() sets it anew from this one.
    virtual void time_moved() {}
};

// Drivers receive events in the order they were attached. At most
// MAX_DRIVERS are attached at once.
constexpr size_t MAX_DRIVERS = 16;
void attach(Driver* d);
// Detach one driver (nothing happens if it is not attached).
void detach(Driver* d);
void detach_all();
// The attached drivers, in order, into out (room for MAX_DRIVERS); returns
// how many.
size_t attached_drivers(Driver** out);
// A driver's deadline or wants changed: read them all again.
void deadline_changed();
// Host side: tells the drivers of the event the program's fiber was
// suspended for (calc/fiber.h), as they would have been told in place.
enum class Turn : uint8_t;
void tell_turn(Turn why);

namespace detail {
// What the attached drivers want, together; kept by machine.cpp so that an
// event nobody wants costs one test.
extern unsigned g_wanted;
void notify_matrix_read(uint16_t select, uint8_t result);
void notify_console();
void notify_ended();
}  // namespace detail

// Events, raised by the devices.
inline void event_matrix_read(uint16_t select, uint8_t result) {
    if (detail::g_wanted & WANTS_MATRIX_READS) detail::notify_matrix_read(select, result);
}
inline void event_console() {
    detail::g_points++;
    if (detail::g_wanted & WANTS_CONSOLE) detail::notify_console();
}
inline void event_ended() {
    if (detail::g_wanted & WANTS_END) detail::notify_ended();
}
void event_time();  // called by spend() when the earliest deadline is reached

namespace detail {
// A write to a port other than 0x13, after its charge.
void port_write(uint16_t port, uint16_t value);
// The storage file device's save of a changed zone storage.
void save_zones();

// A read of the key matrix: the byte, its time noted, then the drivers.
inline uint8_t read_matrix() {
    uint8_t result = matrix_value();
    g_points++;
    g_read_at = g_now;
    event_matrix_read(g_select, result);
    return result;
}
}  // namespace detail

// Byte and word writes reach the same devices; port 2 and port 7 take a byte.
inline void outw(uint16_t port, uint16_t value) {
    spend(COST_PORT);
    if (port == 0x13)
        matrix_select(value);
    else
        detail::port_write(port, value);
}

inline void outb(uint16_t port, uint8_t value) { outw(port, value); }

inline uint8_t inb(uint16_t port) {
    spend(COST_PORT);
    if (port != 0x13) return 0xFF;  // an unconnected port reads as all ones
    // A change of the zone storage reaches the disk before the program sees
    // another key.
    if (watch_dirty) detail::save_zones();
    return detail::read_matrix();
}

// Power-on state of every device except memory contents (which the storage
// file device loads or formats): vectors 9 and 0xFF, empty key buffer, grey mode
// off, display start 0x1A200, display pages zero, contrast byte 38 unless the
// memory holds a valid one, no keys held, virtual time 0.
void power_on_devices();

}  // namespace calc
