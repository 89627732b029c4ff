// The host's hold on the key matrix, the same for every front end.
//
// Several host sources can hold matrix keys at once: keys of the host
// keyboard, the mouse button or a touch point on the on-screen keypad, the
// buttons and sticks of gamepads, and keys latched down by a right click. Each
// source is named by a HostId: its kind and a code of the front end's own (a
// scan code, a finger, a pad's slot and input, a keypad key). A matrix key is
// down while any source holds it; the matrix sees the changes through
// key_set(SRC_HOST, ...), and through nothing else.
//
// Taps: a source let go before the program has read its key's row stays held
// until the program has read that row once, or until TAP_HOLD_NS of virtual
// time have passed since it was let go, whichever comes first. So a tap
// between two refreshes of the window is seen by a program that reads the row,
// and a tap that the screen on show never reads is gone 50 ms later instead of
// waiting for some later screen.
//
// While frozen (pause) the matrix stays as it was, and what happens to the
// sources meanwhile does not reach it as it happens: when the freeze ends,
// the keys still held then are pressed then, those held before and let go
// meanwhile are let go then (under the tap rule), and everything else done
// meanwhile is dropped (a key tapped during the pause does not act after it).
//
// The sources that hold or wait are kept in a small set: a matrix read looks
// only at them, and no event allocates.
#pragma once
#include <cstdint>
#include <vector>

#include "calc/clock.h"
#include "calc/keyboard.h"

namespace calc {

constexpr ns_t TAP_HOLD_NS = 50 * NS_PER_MS;

enum class HostKind : uint8_t { KEYBOARD, MOUSE, TOUCH, PAD, LATCH };

struct HostId {
    HostKind kind;
    int code;
    bool operator==(const HostId&) const = default;
};

class HostKeys {
public:
    HostKeys();

    // Forget every source and let go of every key the host holds (power-on,
    // window opened).
    void reset();

    // id holds k (one id may hold several keys: a pad's left presses two).
    // A press of an id that already holds k changes nothing (key repeat); a
    // press of one that was let go and is still waiting holds it again.
    void press(HostId id, KeyPos k, ns_t now);
    // id lets go of every key it holds, under the tap rule.
    void release(HostId id, ns_t now);
    // Every source of one kind lets go (the window lost the keyboard, the
    // mouse left the window).
    void release_kind(HostKind kind, ns_t now);

    // Right click on a keypad key: latch it down, or let go of the latch.
    // Returns true when the key is latched now.
    bool toggle_latch(KeyPos k, ns_t now);
    bool latched(KeyPos k) const;
    // True when id holds a key now (waiting taps count as let go).
    bool holds(HostId id) const;

    // The program read the rows of select: every key of them has been seen,
    // and the waiting taps of them are let go.
    void rows_read(uint16_t select);
    // Let go the waiting taps whose time is up at now.
    void expire(ns_t now);
    // The earliest virtual time at which a waiting tap is let go (INT64_MAX
    // when none waits): the front end's driver asks for a call then.
    ns_t next_expiry() const;
    // True while a source's key has not been seen by a read of its row: only
    // then does a matrix read change anything here (so the front end's driver
    // asks to hear of reads only then).
    bool waits_for_reads() const;

    void set_frozen(bool frozen);
    bool frozen() const { return frozen_; }

    // Number of sources holding or waiting (for tests and the draw code).
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        HostId id;
        KeyPos key;
        bool down;    // the source holds it now
        bool seen;    // the program has read its row since it was pressed
        ns_t let_go;  // when it was let go (valid while !down)
    };
    void apply();
    // Lets go of the sources for which `of(id)` holds.
    template <class Of>
    void release_where(Of of, ns_t now);

    // The sources as they were when the freeze began, and room to build the
    // sources when it ends.
    std::vector<Entry> before_, scratch_;
    void thaw();

    std::vector<Entry> entries_;
    uint8_t applied_[MATRIX_ROWS]{};
    bool frozen_ = false;
};

}  // namespace calc
