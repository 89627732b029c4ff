// What the host's keys, shortcuts and gamepads do, the same for every front
// end. A front end turns its own key codes into HostKey (both Shift keys are
// SHIFT, Enter and keypad Enter are ENTER, the main and keypad 0 are DIGIT0
// ...) and its pads' buttons and sticks into PadInput; the tables here say
// the rest.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "calc/keyboard.h"

namespace calc {

enum class HostKey : uint8_t {
    NONE,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    LEFT, UP, DOWN, RIGHT,
    SHIFT, ENTER, ESCAPE, SPACE, TAB, BACKSPACE, DELETE, INSERT, HOME, END, PAGE_UP, PAGE_DOWN,
    PERIOD, MINUS, SLASH, PAUSE,
    DIGIT0, DIGIT1, DIGIT2, DIGIT3, DIGIT4, DIGIT5, DIGIT6, DIGIT7, DIGIT8, DIGIT9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
};
constexpr int HOST_KEYS = int(HostKey::Z) + 1;

// The built-in table of host keys (the key map's default).
struct HostBinding {
    HostKey host;
    KeyPos key;
};
std::span<const HostBinding> builtin_host_keys();

// The matrix key that a host key holds in the key map in use (keymap.h);
// false for keys of no calculator key.
bool matrix_key_of(HostKey k, KeyPos& out);

// Shortcuts of the front end. FAST_FORWARD lasts while its key is held; the
// others act once per press (key repeats do nothing).
// UNDO, REDO, SAVE_SESSION and REWIND go through the timeline
// (calc/front/timeline.h); REWIND lasts while its key is held. While Ctrl is
// held, no key reaches the matrix (Ctrl+Shift+Z holds no SHIFT).
enum class Action : uint8_t {
    NONE, FAST_FORWARD, KEYPAD, RECORD, FULL_SCREEN, SCREENSHOT, PAUSE, UNDO, REDO, SAVE_SESSION, REWIND
};

constexpr uint8_t MOD_CTRL = 1, MOD_ALT = 2, MOD_SHIFT = 4;

struct Shortcut {
    HostKey key;
    uint8_t mods;  // these modifiers must be held (others may be)
    Action action;
    const char* keys;  // as the README and the help name it
    const char* what;
};

// The action of a host key pressed with mods held in the key map in use
// (NONE: it is no shortcut, and goes to the matrix as usual).
Action shortcut_of(HostKey k, uint8_t mods);
// True when the key gives fast-forward with some modifiers: its release ends
// the fast-forward, whatever is held then.
bool gives_fast_forward(HostKey k);
// True when the key gives the action with some modifiers (the held shortcuts,
// fast-forward and rewind, end when it is let go).
bool gives_action(HostKey k, Action a);

// Typing into the BIOS key buffer, the same from every front end. The host's
// keys type only while the BIOS keyboard handler is in vector 9 and the
// calculator runs: nothing is typed into a paused calculator.
bool typing_allowed(bool paused);
// Enter (28 with scan code 28) and Delete or Backspace (0 with scan code 83).
void type_enter();
void type_delete();
// A printable ASCII character, letters as capitals; anything else types
// nothing.
void type_char(int c);
// The built-in table of shortcuts (the key map's default).
std::span<const Shortcut> shortcuts();

// Gamepads: the buttons and directions a pad mapping can name. The stick
// counts as a direction while it is pushed far enough (see stick_pushed).
enum class PadInput : uint8_t {
    DPAD_LEFT, DPAD_RIGHT, DPAD_UP, DPAD_DOWN,
    STICK_LEFT, STICK_RIGHT, STICK_UP, STICK_DOWN,
    A, B, X, Y, BACK, START,
    LEFT_SHOULDER, RIGHT_SHOULDER, LEFT_TRIGGER, RIGHT_TRIGGER,
};
constexpr int PAD_INPUTS = int(PadInput::RIGHT_TRIGGER) + 1;
// Pads are numbered in the order they came (0 the first); a pad that leaves
// frees its number for the next that comes.
constexpr int MAX_PADS = 4;

struct PadBinding {
    uint8_t pad;
    PadInput input;
    KeyPos key;
};

// The mapping of one program (by its name; an unknown name has none).
std::span<const PadBinding> pad_bindings(std::string_view program);

// A stick axis or trigger (-32768 to 32767) as a pressed direction, with a
// margin so that a stick resting near the threshold does not flicker:
// pressed from PAD_PRESS_AT on, let go below PAD_RELEASE_AT. `positive` picks
// the direction (right or down, or a trigger); was is the state before.
constexpr int PAD_PRESS_AT = 16000, PAD_RELEASE_AT = 8000;
bool stick_pushed(int value, bool positive, bool was);

// Numbering of the pads that come and go: a host's id of a pad to its number.
class PadSlots {
public:
    // The number of a pad that came (the lowest free one), or -1 when all are
    // taken or the pad has one already.
    int add(int host_id);
    // The number of a pad that left (-1 if it had none); it becomes free.
    int remove(int host_id);
    int slot_of(int host_id) const;

private:
    int ids_[MAX_PADS] = {-1, -1, -1, -1};
    bool used_[MAX_PADS] = {};
};

}  // namespace calc
