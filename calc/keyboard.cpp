/*
 * Tracks which keys are held, separately for the script and the host, and keeps the BIOS key
 * buffer in the machine's own memory. A change from either source lands in its own g_held rows and
 * is then ORed into g_rows, which matrix reads and held-key queries use, so one source letting go
 * cannot lift a key the other still holds. The buffer functions take their positions from memory
 * on every call and replace an odd or out-of-range one with the first entry. Key names convert
 * both ways through one table, with a row and column form for the rest.
 */
#include "calc/keyboard.h"
#include "calc/state.h"

#include <cctype>
#include <cstring>

#include "calc/machine.h"
#include "calc/memory.h"

namespace calc {

namespace detail {
CALC_STATE uint16_t g_select = 0;
CALC_STATE int64_t g_read_at = -1;
CALC_STATE uint8_t g_rows[MATRIX_ROWS];
KeyObserver* g_key_observer = nullptr;  // the host's, outside the device state
}  // namespace detail

namespace {
using detail::g_key_observer;
using detail::g_rows;
using detail::g_select;

// Each source's keys; g_rows is both together.
CALC_STATE uint8_t g_held[2][MATRIX_ROWS];

// Needed after any change to g_held that spans several rows; key_set rejoins just its own row.
void join_rows() {
    for (int r = 0; r < MATRIX_ROWS; r++) g_rows[r] = uint8_t(g_held[0][r] | g_held[1][r]);
}

struct NamedKey {
    const char* name;
    KeyPos pos;
};
const NamedKey kNames[] = {
    {"F1", KEY_POS_F1},       {"F2", KEY_POS_F2},     {"F3", KEY_POS_F3},       {"F4", KEY_POS_F4},
    {"F5", KEY_POS_F5},       {"F6", KEY_POS_F6},     {"SHIFT", KEY_POS_SHIFT}, {"ESC", KEY_POS_ESC},
    {"EXE", KEY_POS_EXE},     {"LEFT", KEY_POS_LEFT}, {"UP", KEY_POS_UP},       {"DOWN", KEY_POS_DOWN},
    {"RIGHT", KEY_POS_RIGHT}, {"0", KEY_POS_0},       {"POINT", KEY_POS_POINT}, {"X10X", KEY_POS_X10X},
    {"MINUS", KEY_POS_MINUS},
};

// Column 0 gives 0x80 and column 7 gives 0x01. Callers check the column first, as a larger one
// would shift the bit out.
uint8_t bit(KeyPos k) { return uint8_t(0x80 >> k.col); }

// A buffer position is the offset of an entry within segment 0x40.
uint8_t sane_pos(uint8_t p) { return (p >= KBUF_FIRST && p < KBUF_END && (p & 1) == 0) ? p : KBUF_FIRST; }
// The last entry is at 0x3C: 0x3C + 2 reaches KBUF_END, so the position wraps to 0x1E.
uint8_t next_pos(uint8_t p) { return p + 2 >= KBUF_END ? KBUF_FIRST : uint8_t(p + 2); }
}  // namespace

bool key_by_name(const std::string& name, KeyPos& out) {
    std::string up;
    for (char c : name) up += char(std::toupper(static_cast<unsigned char>(c)));
    // The table goes first because RIGHT also starts with R and would fail as a row and column
    // form.
    for (const NamedKey& k : kNames)
        if (up == k.name) {
            out = k.pos;
            return true;
        }
    // rRcC: row 0 to 10, column 0 to 7
    if (up.size() >= 4 && up[0] == 'R') {
        // For "R10C4" c is 3, which gives rs "10" and cs "4".
        size_t c = up.find('C', 1);
        if (c == std::string::npos || c == 1 || c + 1 >= up.size()) return false;
        std::string rs = up.substr(1, c - 1), cs = up.substr(c + 1);
        // At most two row digits also keeps std::stoi below from overflowing.
        if (rs.size() > 2 || cs.size() != 1) return false;
        for (char ch : rs + cs)
            if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
        int r = std::stoi(rs), col = cs[0] - '0';
        if (r > 10 || col > 7) return false;
        out = KeyPos{uint8_t(r), uint8_t(col)};
        return true;
    }
    return false;
}

// Clears the held keys of both sources without telling the observer.
void keyboard_power_on() {
    std::memset(g_held, 0, sizeof g_held);
    join_rows();
    g_select = 0;
    detail::g_read_at = -1;
    pokew(VECTOR9, BIOS_KBD_OFF);
    pokew(VECTOR9 + 2, BIOS_KBD_SEG);
    pokew(VECTORFF, DROP_KBD_OFF);
    pokew(VECTORFF + 2, DROP_KBD_SEG);
    poke(KBUF_READ, KBUF_FIRST);
    poke(KBUF_WRITE, KBUF_FIRST);
}

std::string script_key_name(KeyPos k) {
    for (const NamedKey& n : kNames)
        if (n.pos.row == k.row && n.pos.col == k.col) return n.name;
    // Appended piece by piece: GCC 12 at -O3 takes "r" + std::string for an
    // overlapping copy (-Wrestrict) and the release build stops.
    std::string name = "r";
    name += std::to_string(k.row);
    name += 'c';
    name += std::to_string(k.col);
    return name;
}

void set_key_observer(KeyObserver* o) { g_key_observer = o; }

KeyObserver* get_key_observer() { return g_key_observer; }

void key_set(KeySource src, KeyPos k, bool down) {
    if (k.row >= MATRIX_ROWS || k.col > 7) return;
    if (down)
        g_held[src][k.row] |= bit(k);
    else
        g_held[src][k.row] &= uint8_t(~bit(k));
    // Joined before the observer is called, so that it sees the new state.
    g_rows[k.row] = uint8_t(g_held[0][k.row] | g_held[1][k.row]);
    if (g_key_observer) g_key_observer->keys_changed();
}

void key_release_all(KeySource src) {
    std::memset(g_held[src], 0, sizeof g_held[src]);
    join_rows();
    if (g_key_observer) g_key_observer->keys_changed();
}

uint8_t keys_held_row(int row) { return row >= 0 && row < MATRIX_ROWS ? g_rows[row] : 0; }

// The union of both sources stays the same, so g_rows needs no rejoining.
void keys_held_by_script() {
    for (int r = 0; r < MATRIX_ROWS; r++) {
        g_held[SRC_SCRIPT][r] |= g_held[SRC_HOST][r];
        g_held[SRC_HOST][r] = 0;
    }
}

bool key_held(KeyPos k) {
    if (k.row >= MATRIX_ROWS || k.col > 7) return false;
    return (g_rows[k.row] & bit(k)) != 0;
}

uint8_t matrix_read() { return detail::read_matrix(); }

bool bios_handler_installed() {
    return peekw(VECTOR9) == BIOS_KBD_OFF && peekw(VECTOR9 + 2) == BIOS_KBD_SEG;
}

bool kbuf_push(uint8_t ch, uint8_t scan) {
    if (g_key_observer) g_key_observer->kbuf_offered(ch, scan);
    uint8_t rd = sane_pos(peek(KBUF_READ)), wr = sane_pos(peek(KBUF_WRITE));
    uint8_t nx = next_pos(wr);
    // One entry stays free, since equal positions mean empty: 15 of the 16 can be waiting. With rd
    // 0x1E and wr 0x3C, nx is 0x1E and the push is refused.
    if (nx == rd) return false;
    poke(lin(0x40, wr), ch);
    poke(lin(0x40, uint16_t(wr + 1)), scan);
    // Stores the position as corrected by sane_pos, so memory agrees with the entry just written.
    poke(KBUF_READ, rd);
    poke(KBUF_WRITE, nx);
    return true;
}

bool kbuf_empty() { return sane_pos(peek(KBUF_READ)) == sane_pos(peek(KBUF_WRITE)); }

bool kbuf_pop(uint8_t& ch, uint8_t& scan) {
    uint8_t rd = sane_pos(peek(KBUF_READ)), wr = sane_pos(peek(KBUF_WRITE));
    if (rd == wr) return false;
    ch = peek(lin(0x40, rd));
    scan = peek(lin(0x40, uint16_t(rd + 1)));
    poke(KBUF_READ, next_pos(rd));
    poke(KBUF_WRITE, wr);
    return true;
}

}  // namespace calc
