// The key map: which host key holds which calculator key, and which host key
// (with Ctrl, Alt or Shift, or alone) gives which shortcut. The built-in table is
// the default; a key file replaces it as a whole. The same for every front
// end: a front end turns its own key codes into HostKey and asks
// matrix_key_of and shortcut_of (bindings.h), which read the map in use.
//
// A key file is plain text, one binding a line:
//
//   # comment (from '#' to the end of the line); blank lines are ignored
//   Left = LEFT           HOSTKEY = CALCKEY   (a script's key name, or rRcC)
//   Ctrl+P = pause        [Ctrl+][Alt+][Shift+]HOSTKEY = SHORTCUT
//
// Names ignore case. A host key (with its modifiers) is bound at most once;
// modifiers go only with shortcuts, and Shift+Shift is no key. Any other line
// is refused with one line "FILE:LINE: what is wrong", and so is a line of
// more than 64 KiB or a file of more than 1 MiB (read no further than that);
// a file that binds no key at all is refused with "FILE: the key file binds
// no key".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/front/bindings.h"
#include "calc/keyboard.h"

namespace calc {

struct KeyBinding {
    HostKey host;
    uint8_t mods;   // MOD_CTRL, MOD_ALT (shortcuts only)
    Action action;  // NONE: the binding holds `key`
    KeyPos key;
};

struct KeyMap {
    std::vector<KeyBinding> bindings;  // in the order of the file
};

const KeyMap& builtin_key_map();
// The map in use (the built-in one until use_key_map).
const KeyMap& key_map();
void use_key_map(const KeyMap& map);

// Host key names as a key file writes them ("Left", "PageUp", "A", "0",
// "Period"); "" for NONE. host_key_by_name ignores case.
std::string host_key_name(HostKey k);
bool host_key_by_name(std::string_view name, HostKey& out);
// True when the map in use binds k (alone or with modifiers) to anything.
bool key_bound(HostKey k);
// A shortcut's name in a key file ("fast-forward", "full-screen" ...).
std::string action_name(Action a);

// The key file's text into a map: "" or one line "FILE:LINE: what is wrong"
// (map is then left as it was).
std::string parse_key_map(std::string_view text, const std::string& file, KeyMap& map);
// The map as a key file that parses back into the same map, with a head of
// comments that explain the format.
std::string print_key_map(const KeyMap& map);

// Reads and parses a key file, a piece at a time (at most 1 MiB and a byte of
// it is ever read): "" or one line naming the file (and line).
std::string load_key_map(const std::string& path, KeyMap& map);
// $XDG_CONFIG_HOME/vellumix/keys.conf ($HOME/.config when it is not set).
std::string default_keys_path();

// The host key the keypad names on the key of k: the first of the map that
// holds k without modifiers (NONE when none does), and its short label
// ("Shift", "Enter", "." and the arrows as the keypad draws them).
HostKey keypad_host_key(KeyPos k);
std::string host_key_label(HostKey k);
// What the bezel's key of shortcut a (the rewind key) names: the map's first
// host key for a without modifiers, else its first with them, the modifiers
// by their initials ("C+R" for Ctrl+R, "C+S+Z"), as host_key_label gives it;
// "" when the map gives a no key.
std::string shortcut_key_label(Action a);

}  // namespace calc
