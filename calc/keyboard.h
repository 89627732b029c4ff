// The keyboard: the key matrix at port 0x13, the keyboard interrupt vectors
// and the BIOS key buffer.
//
// The matrix has 11 rows of 8 keys; the key at row R, column C is bit 7 - C of
// the byte that a read with bit R of the row select returns.
//
// Vector 9 (0000:0024) holds the BIOS keyboard handler at power-on, vector 0xFF
// (0000:03FC) a handler that drops keys. Host keys become characters in the
// BIOS key buffer only while vector 9 holds the BIOS handler.
//
// The BIOS key buffer: 16 entries of two bytes (character, scan code) at
// 0040:001E to 0040:003D; the read position is the byte at 0040:001B, the write
// position the byte at 0040:001D, each the offset within segment 0x40 of the
// entry it points at. The buffer is empty when they are equal.
#pragma once
#include <bit>
#include <cstdint>
#include <string>

namespace calc {

constexpr int MATRIX_ROWS = 11;
constexpr uint32_t VECTOR9 = 0x24;
constexpr uint32_t VECTORFF = 0x3FC;
constexpr uint16_t BIOS_KBD_SEG = 0xF000, BIOS_KBD_OFF = 0xE987;
constexpr uint16_t DROP_KBD_SEG = 0xF000, DROP_KBD_OFF = 0xFF53;
constexpr uint32_t KBUF_READ = 0x41B;
constexpr uint32_t KBUF_WRITE = 0x41D;
constexpr uint8_t KBUF_FIRST = 0x1E;
constexpr uint8_t KBUF_END = 0x3E;

// Named keys of the matrix.
struct KeyPos {
    uint8_t row, col;
};
constexpr KeyPos KEY_POS_F1{10, 1}, KEY_POS_F2{10, 2}, KEY_POS_F3{10, 3}, KEY_POS_F4{10, 4},
    KEY_POS_F5{10, 5}, KEY_POS_F6{10, 6};
constexpr KeyPos KEY_POS_LEFT{9, 1}, KEY_POS_UP{9, 2}, KEY_POS_DOWN{9, 3}, KEY_POS_RIGHT{9, 4};
constexpr KeyPos KEY_POS_SHIFT{8, 1};
constexpr KeyPos KEY_POS_ESC{7, 4};
constexpr KeyPos KEY_POS_0{1, 1}, KEY_POS_POINT{1, 2}, KEY_POS_X10X{1, 3}, KEY_POS_MINUS{1, 4},
    KEY_POS_EXE{1, 5};

// Key by name as a script writes it (F1..F6, SHIFT, ESC, EXE, LEFT, UP, DOWN,
// RIGHT, 0, POINT, X10X, MINUS, rRcC); case is ignored. False if unknown.
bool key_by_name(const std::string& name, KeyPos& out);

void keyboard_power_on();

// Held keys. Several sources (script, window) may hold the same key; a key is
// down while any source holds it.
enum KeySource { SRC_SCRIPT = 0, SRC_HOST = 1 };
void key_set(KeySource src, KeyPos k, bool down);
void key_release_all(KeySource src);
bool key_held(KeyPos k);
// Every key held, whatever holds it, is held by the script from now on (a
// state taken with the host's keys down goes on under a replay).
void keys_held_by_script();

// The matrix as all sources hold it: bit 7 - C of row R is the key rRcC.
uint8_t keys_held_row(int row);
// A key's name as a script writes it: its own name where it has one, else rRcC.
std::string script_key_name(KeyPos k);

// Told of every change made to the held keys and of every entry offered to
// the BIOS key buffer, from any source, as it happens (the session recorder
// is one). At most one is set.
struct KeyObserver {
    virtual ~KeyObserver() = default;
    // key_set or key_release_all ran (what is held may or may not differ).
    // A change made right after a key read (the drivers of that read hear of
    // it only after the read) is known by last_matrix_read_at().
    virtual void keys_changed() {}
    // kbuf_push was called with this entry (before it is taken or dropped).
    virtual void kbuf_offered(uint8_t ch, uint8_t scan) {}
};
void set_key_observer(KeyObserver* o);
KeyObserver* get_key_observer();

namespace detail {
// The row select last written to port 0x13, each row's keys as all sources
// hold them together, and the key observer: here so that a read of the port
// is a few instructions inline.
extern uint16_t g_select;
extern uint8_t g_rows[MATRIX_ROWS];
extern KeyObserver* g_key_observer;
// The virtual time of the program's last read of port 0x13 (-1: none since
// power-on).
extern int64_t g_read_at;
}  // namespace detail

inline int64_t last_matrix_read_at() { return detail::g_read_at; }

// Port 0x13.
inline void matrix_select(uint16_t select) { detail::g_select = select; }
// What a read of port 0x13 gives now: the keys of the selected rows, ORed
// (a select bit above row 10 selects nothing). It raises no event.
inline uint8_t matrix_value() {
    uint8_t result = 0;
    for (unsigned s = detail::g_select & ((1u << MATRIX_ROWS) - 1); s != 0; s &= s - 1)
        result = uint8_t(result | detail::g_rows[std::countr_zero(s)]);
    return result;
}
uint8_t matrix_read();  // raises event_matrix_read

// True while vector 9 holds the BIOS keyboard handler.
bool bios_handler_installed();

// BIOS key buffer. Returns false when the buffer is full.
bool kbuf_push(uint8_t ch, uint8_t scan);
bool kbuf_empty();
// Removes the next entry; false when empty.
bool kbuf_pop(uint8_t& ch, uint8_t& scan);

}  // namespace calc
