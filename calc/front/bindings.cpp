#include "calc/front/bindings.h"

#include <algorithm>
#include <bit>

#include "calc/front/keymap.h"

namespace calc {

namespace {

const HostBinding kHostKeys[] = {
    {HostKey::LEFT, KEY_POS_LEFT},     {HostKey::UP, KEY_POS_UP},       {HostKey::DOWN, KEY_POS_DOWN},
    {HostKey::RIGHT, KEY_POS_RIGHT},   {HostKey::SHIFT, KEY_POS_SHIFT}, {HostKey::F1, KEY_POS_F1},
    {HostKey::F2, KEY_POS_F2},         {HostKey::F3, KEY_POS_F3},       {HostKey::F4, KEY_POS_F4},
    {HostKey::F5, KEY_POS_F5},         {HostKey::F6, KEY_POS_F6},       {HostKey::ENTER, KEY_POS_EXE},
    {HostKey::ESCAPE, KEY_POS_ESC},    {HostKey::DIGIT0, KEY_POS_0},    {HostKey::PERIOD, KEY_POS_POINT},
    {HostKey::MINUS, KEY_POS_MINUS},   {HostKey::X, KEY_POS_X10X},
};

const Shortcut kShortcuts[] = {
    {HostKey::F8, 0, Action::FAST_FORWARD, "F8 (held)", "fast-forward: up to four times real time"},
    {HostKey::F9, 0, Action::KEYPAD, "F9", "show or hide the keypad"},
    {HostKey::F10, 0, Action::RECORD, "F10", "start or stop a GIF clip"},
    {HostKey::F11, 0, Action::FULL_SCREEN, "F11", "full screen on or off"},
    {HostKey::ENTER, MOD_ALT, Action::FULL_SCREEN, "Alt+Enter", "full screen on or off"},
    {HostKey::F12, 0, Action::SCREENSHOT, "F12", "screenshot (PNG)"},
    {HostKey::PAUSE, 0, Action::PAUSE, "Pause", "pause or go on"},
    {HostKey::P, MOD_CTRL, Action::PAUSE, "Ctrl+P", "pause or go on"},
    // Of the entries whose modifiers are held, the one with the most wins.
    {HostKey::Z, MOD_CTRL | MOD_SHIFT, Action::REDO, "Ctrl+Shift+Z", "redo"},
    {HostKey::Z, MOD_CTRL, Action::UNDO, "Ctrl+Z", "undo the last key press"},
    {HostKey::Y, MOD_CTRL, Action::REDO, "Ctrl+Y", "redo"},
    {HostKey::S, MOD_CTRL, Action::SAVE_SESSION, "Ctrl+S", "save the session (resume it with --resume)"},
    {HostKey::F7, 0, Action::REWIND, "F7 (held)", "rewind: the LCD runs backwards; let go to play on from there"},
};

using P = PadInput;

// The game: the first pad steers the one ball (or the first of two) with
// both of its key pairs, so it works in every mode; the second pad steers the
// second ball. A starts a one-ball game on the key-help screen, B a two-ball
// one; the shoulders, the triggers and Start choose on the title menu.
const PadBinding kGamePad[] = {
    {0, P::DPAD_LEFT, KEY_POS_F1},       {0, P::DPAD_LEFT, KEY_POS_0},
    {0, P::STICK_LEFT, KEY_POS_F1},      {0, P::STICK_LEFT, KEY_POS_0},
    {0, P::DPAD_RIGHT, KEY_POS_F6},      {0, P::DPAD_RIGHT, KEY_POS_POINT},
    {0, P::STICK_RIGHT, KEY_POS_F6},     {0, P::STICK_RIGHT, KEY_POS_POINT},
    {0, P::A, KEY_POS_DOWN},             {0, P::B, KEY_POS_X10X},
    {0, P::BACK, KEY_POS_ESC},           {0, P::LEFT_SHOULDER, KEY_POS_F1},
    {0, P::RIGHT_SHOULDER, KEY_POS_F2},  {0, P::LEFT_TRIGGER, KEY_POS_F3},
    {0, P::RIGHT_TRIGGER, KEY_POS_F4},   {0, P::START, KEY_POS_F6},
    {1, P::DPAD_LEFT, KEY_POS_MINUS},    {1, P::STICK_LEFT, KEY_POS_MINUS},
    {1, P::DPAD_RIGHT, KEY_POS_EXE},     {1, P::STICK_RIGHT, KEY_POS_EXE},
};

// The editor: the d-pad moves the cursor, A paints (SHIFT), B is EXE.
const PadBinding kEditorPad[] = {
    {0, P::DPAD_LEFT, KEY_POS_LEFT},      {0, P::DPAD_RIGHT, KEY_POS_RIGHT}, {0, P::DPAD_UP, KEY_POS_UP},
    {0, P::DPAD_DOWN, KEY_POS_DOWN},      {0, P::A, KEY_POS_SHIFT},          {0, P::B, KEY_POS_EXE},
    {0, P::LEFT_SHOULDER, KEY_POS_F1},    {0, P::RIGHT_SHOULDER, KEY_POS_F6}, {0, P::BACK, KEY_POS_ESC},
};

}  // namespace

std::span<const HostBinding> builtin_host_keys() { return kHostKeys; }

bool matrix_key_of(HostKey k, KeyPos& out) {
    for (const KeyBinding& b : key_map().bindings)
        if (b.host == k && b.action == Action::NONE) {
            out = b.key;
            return true;
        }
    return false;
}

std::span<const Shortcut> shortcuts() { return kShortcuts; }

Action shortcut_of(HostKey k, uint8_t mods) {
    // Of the entries whose modifiers are all held, the one with the most wins:
    // Alt+Enter is full screen, Enter alone is EXE; Ctrl+Shift+Z is redo
    // where Ctrl+Z is undo.
    Action best = Action::NONE;
    int best_mods = -1;
    for (const KeyBinding& b : key_map().bindings) {
        if (b.host != k || b.action == Action::NONE || (b.mods & mods) != b.mods) continue;
        int n = std::popcount(unsigned(b.mods));
        if (n > best_mods) {
            best = b.action;
            best_mods = n;
        }
    }
    return best;
}

bool gives_action(HostKey k, Action a) {
    for (const KeyBinding& b : key_map().bindings)
        if (b.host == k && b.action == a) return true;
    return false;
}

bool gives_fast_forward(HostKey k) { return gives_action(k, Action::FAST_FORWARD); }

namespace {
constexpr uint8_t KBUF_ENTER = 28;
constexpr uint8_t KBUF_DELETE_SCAN = 83;
}  // namespace

bool typing_allowed(bool paused) { return bios_handler_installed() && !paused; }

void type_enter() { kbuf_push(KBUF_ENTER, KBUF_ENTER); }

void type_delete() { kbuf_push(0, KBUF_DELETE_SCAN); }

void type_char(int c) {
    if (c < 0x20 || c > 0x7E) return;  // not printable ASCII: nothing the calculator types
    if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    kbuf_push(uint8_t(c), 0);
}

std::span<const PadBinding> pad_bindings(std::string_view program) {
    if (program == "tumblorb2") return kGamePad;
    if (program == "vellumix") return kEditorPad;
    return {};
}

bool stick_pushed(int value, bool positive, bool was) {
    int v = positive ? value : -value;
    return was ? v >= PAD_RELEASE_AT : v >= PAD_PRESS_AT;
}

int PadSlots::add(int host_id) {
    if (slot_of(host_id) >= 0) return -1;
    for (int i = 0; i < MAX_PADS; i++)
        if (!used_[i]) {
            used_[i] = true;
            ids_[i] = host_id;
            return i;
        }
    return -1;
}

int PadSlots::remove(int host_id) {
    int i = slot_of(host_id);
    if (i >= 0) {
        used_[i] = false;
        ids_[i] = -1;
    }
    return i;
}

int PadSlots::slot_of(int host_id) const {
    for (int i = 0; i < MAX_PADS; i++)
        if (used_[i] && ids_[i] == host_id) return i;
    return -1;
}

}  // namespace calc
