/*
 * Keeps the table that ties host keys to calculator keys and shortcuts, and reads, prints and
 * searches such tables. The map in use begins as a copy of the built-in one and is replaced as a
 * whole by use_key_map; lookups scan its bindings in order, so where several fit, order decides.
 * Text from memory and from a file takes one path: a line reader with size limits feeds a parser
 * that fills a fresh map, which reaches the caller only when each line is good. Loading a map does
 * not put it in use; that takes a separate call of use_key_map.
 */
#include "calc/front/keymap.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calc/script.h"

namespace calc {

namespace {

struct HostName {
    HostKey key;
    const char* name;   // in a key file
    const char* label;  // on the keypad
};

// Holds the keys outside the three runs that host_key_name works out by arithmetic (F1 to F12, the
// digits, the letters). A new HostKey outside those runs needs a row here, or its name is empty.
// HOST_KEY_LIST and the head in print_key_map repeat the names by hand and must be kept in step.
const HostName kHostNames[] = {
    {HostKey::LEFT, "Left", "\u2190"},       {HostKey::UP, "Up", "\u2191"},
    {HostKey::DOWN, "Down", "\u2193"},       {HostKey::RIGHT, "Right", "\u2192"},
    {HostKey::SHIFT, "Shift", "Shift"},      {HostKey::ENTER, "Enter", "Enter"},
    {HostKey::ESCAPE, "Esc", "Esc"},         {HostKey::SPACE, "Space", "Space"},
    {HostKey::TAB, "Tab", "Tab"},            {HostKey::BACKSPACE, "Backspace", "Bksp"},
    {HostKey::DELETE, "Delete", "Del"},      {HostKey::INSERT, "Insert", "Ins"},
    {HostKey::HOME, "Home", "Home"},         {HostKey::END, "End", "End"},
    {HostKey::PAGE_UP, "PageUp", "PgUp"},    {HostKey::PAGE_DOWN, "PageDown", "PgDn"},
    {HostKey::PERIOD, "Period", "."},        {HostKey::MINUS, "Minus", "-"},
    {HostKey::SLASH, "Slash", "/"},          {HostKey::PAUSE, "Pause", "Pause"},
};

struct ActionName {
    Action action;
    const char* name;
};

// Used in both directions: parse_key_line looks a name up and action_name prints it. An action
// without a row would print as nothing after the '=', a line that the parser refuses.
const ActionName kActionNames[] = {
    {Action::FAST_FORWARD, "fast-forward"}, {Action::KEYPAD, "keypad"},         {Action::RECORD, "clip"},
    {Action::FULL_SCREEN, "full-screen"},   {Action::SCREENSHOT, "screenshot"}, {Action::PAUSE, "pause"},
    {Action::UNDO, "undo"},                 {Action::REDO, "redo"},             {Action::SAVE_SESSION, "save-session"},
    {Action::REWIND, "rewind"},
};

const char* const HOST_KEY_LIST =
    "A to Z, 0 to 9, F1 to F12, Left, Up, Down, Right, Shift, Enter, Esc, Space, Tab, Backspace, Delete, "
    "Insert, Home, End, PageUp, PageDown, Period, Minus, Slash, Pause";

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: tolower is undefined for a negative char other than EOF, and a key file
    // may hold bytes above 0x7F.
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result is a view into the same buffer as s, so it lives no longer than the text it was cut
// from.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The order is fixed, whatever order the file used, because a binding keeps only the bits:
// Shift+Ctrl+Z is printed as Ctrl+Shift+Z.
std::string with_mods(uint8_t mods, HostKey k) {
    std::string s;
    if (mods & MOD_CTRL) s += "Ctrl+";
    if (mods & MOD_ALT) s += "Alt+";
    if (mods & MOD_SHIFT) s += "Shift+";
    return s + host_key_name(k);
}

// The order within the first group counts: keypad_host_key takes the first binding that fits, so
// the earlier host key in builtin_host_keys() is the one shown on the keypad.
KeyMap make_builtin() {
    KeyMap m;
    for (const HostBinding& b : builtin_host_keys()) m.bindings.push_back({b.host, 0, Action::NONE, b.key});
    for (const Shortcut& s : shortcuts()) m.bindings.push_back({s.key, s.mods, s.action, KeyPos{0, 0}});
    return m;
}

KeyMap& in_use() {
    // A copy, not a reference, so that use_key_map leaves the built-in table whole. As a local
    // static it is built at the first call and does not depend on the order in which source files
    // initialise their globals.
    static KeyMap m = builtin_key_map();
    return m;
}

}  // namespace

const KeyMap& builtin_key_map() {
    static const KeyMap m = make_builtin();
    return m;
}

const KeyMap& key_map() { return in_use(); }

// Assigns into the one shared map: a reference got from key_map() sees the new table, but pointers
// and iterators into the old bindings must not be used afterwards.
void use_key_map(const KeyMap& map) { in_use() = map; }

std::string host_key_name(HostKey k) {
    // This and the two tests below need F1 to F12, the digits and the letters to be consecutive in
    // HostKey, since the distance from the first gives the name: F5 lies 4 past F1, and 4 + 1
    // prints "F5".
    if (k >= HostKey::F1 && k <= HostKey::F12) {
        char name[8];
        std::snprintf(name, sizeof name, "F%d", int(k) - int(HostKey::F1) + 1);
        return name;
    }
    if (k >= HostKey::DIGIT0 && k <= HostKey::DIGIT9) return std::string(1, char('0' + int(k) - int(HostKey::DIGIT0)));
    if (k >= HostKey::A && k <= HostKey::Z) return std::string(1, char('A' + int(k) - int(HostKey::A)));
    for (const HostName& n : kHostNames)
        if (n.key == k) return n.name;
    return "";
}

bool host_key_by_name(std::string_view name, HostKey& out) {
    // Value 0 is passed over. Every later value needs a name, because an unnamed one would match
    // the empty key name that "Ctrl+" leaves in parse_key_line.
    for (int i = 1; i < HOST_KEYS; i++)
        if (same_name(name, host_key_name(HostKey(i)))) {
            out = HostKey(i);
            return true;
        }
    return false;
}

bool key_bound(HostKey k) {
    for (const KeyBinding& b : key_map().bindings)
        if (b.host == k) return true;
    return false;
}

std::string action_name(Action a) {
    for (const ActionName& n : kActionNames)
        if (n.action == a) return n.name;
    return "";
}

std::string host_key_label(HostKey k) {
    // Letters, digits and F keys have no row here and fall through to their plain names, which are
    // short enough to serve as labels.
    for (const HostName& n : kHostNames)
        if (n.key == k) return n.label;
    return host_key_name(k);
}

HostKey keypad_host_key(KeyPos k) {
    // The action has to be tested as well as the position: shortcuts carry KeyPos{0, 0} as a
    // filler and would otherwise pass for the key at row 0, column 0.
    for (const KeyBinding& b : key_map().bindings)
        if (b.action == Action::NONE && b.mods == 0 && b.key.row == k.row && b.key.col == k.col) return b.host;
    return HostKey::NONE;
}

namespace {

// A key file's lines, one at a time, read through fill() in pieces so that
// what is held stays bounded whatever the file: a line longer than
// KEY_LINE_MAX_BYTES (its line end, and a CR before it, not counted) stops
// the reading at once, and so does a byte past KEY_FILE_MAX_BYTES; what
// follows either is never read.
constexpr size_t KEY_LINE_MAX_BYTES = 64 * 1024;
constexpr size_t KEY_FILE_MAX_BYTES = 1024 * 1024;

// next() does the splitting and counting, and a subclass only supplies bytes. Each fill() replaces
// the window [at_, end_), so the start of a line that runs over its end is copied into `line`
// before more is asked for.
class KeyLines {
public:
    enum Got { LINE, END, TOO_LONG, TOO_BIG, FAILED };
    virtual ~KeyLines() = default;

    // The next line into `line`; number() is then its number (that of the
    // line in progress for TOO_LONG and TOO_BIG).
    Got next(std::string& line) {
        line.clear();
        number_++;
        // Tells the end of the input from a last line without a line end: a final "A = UP" with no
        // '\n' still comes back as LINE, and the call after it gives END.
        bool any = false;
        for (;;) {
            if (at_ == end_) {
                // Reached once the bytes within the limit have been split up, so a mistake in an
                // earlier complete line is reported before the size of the file is.
                if (over_) return TOO_BIG;
                // Never ask for more than one byte past the largest file: that
                // byte is enough to know the file is too big.
                size_t want = KEY_FILE_MAX_BYTES + 1 - taken_;
                // taken_ is at most the limit here, so want is at least 1. After exactly 1048576
                // bytes want is 1: a fill() of 0 then means that the file just fits, and a fill()
                // of 1 that it is too big.
                size_t n = fill(want);
                if (failed_) return FAILED;
                if (n == 0) {
                    if (!any) return END;
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    return line.size() > KEY_LINE_MAX_BYTES ? TOO_LONG : LINE;
                }
                taken_ += n;
                if (taken_ > KEY_FILE_MAX_BYTES) {
                    over_ = true;
                    end_--;  // the byte past the largest file is no part of a line
                    if (at_ == end_) return TOO_BIG;
                }
            }
            any = true;
            const char* nl = static_cast<const char*>(std::memchr(at_, '\n', size_t(end_ - at_)));
            const char* stop = nl ? nl : end_;
            size_t n = size_t(stop - at_);
            // Tested before the append, so `line` never grows past 65537 bytes. A line of 65536
            // bytes and a CR passes here, and passes below once the CR is gone; 65537 bytes
            // without a CR pass here but are refused below.
            if (line.size() + n > KEY_LINE_MAX_BYTES + 1) return TOO_LONG;  // +1: the CR of a CRLF
            line.append(at_, n);
            at_ = nl ? nl + 1 : end_;
            if (nl) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line.size() > KEY_LINE_MAX_BYTES ? TOO_LONG : LINE;
            }
        }
    }
    int number() const { return number_; }

protected:
    // Up to `want` (> 0) more bytes into [at_, end_): how many, 0 at the end;
    // on a read error sets failed_.
    virtual size_t fill(size_t want) = 0;
    // The part of the current piece not yet split into lines. next() calls fill() only when it is
    // used up, so fill() may overwrite it freely.
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    bool failed_ = false;

private:
    size_t taken_ = 0;  // bytes given by fill() so far
    bool over_ = false;
    int number_ = 0;
};

class TextKeyLines : public KeyLines {
public:
    explicit TextKeyLines(std::string_view text) : text_(text) {}

private:
    // Hands out the caller's own text without copying it, so that text must outlive the reader.
    // The first want is 1 MiB and a byte, so a text within the limit comes as a single piece.
    size_t fill(size_t want) override {
        size_t n = std::min(want, text_.size());
        at_ = text_.data();
        end_ = at_ + n;
        text_.remove_prefix(n);
        return n;
    }
    std::string_view text_;
};

class FileKeyLines : public KeyLines {
public:
    explicit FileKeyLines(std::FILE* f) : f_(f) {}
    int error = 0;

private:
    size_t fill(size_t want) override {
        errno = 0;
        size_t n = std::fread(buf_, 1, std::min(want, sizeof buf_), f_);
        // Bytes that arrive before an error are still handed on; the failure is reported by a call
        // that gets none. errno was cleared above so that an older value is not taken for this
        // one, and EIO stands in when fread leaves it at 0.
        if (n == 0 && std::ferror(f_)) {
            error = errno != 0 ? errno : EIO;
            failed_ = true;
        }
        at_ = buf_;
        end_ = buf_ + n;
        return n;
    }
    std::FILE* f_;
    char buf_[16384];
};

// One line of a key file into `out` (`lines`: the line of each binding, for
// duplicates): "" or what is wrong, after "FILE:LINE: ".
std::string parse_key_line(std::string_view raw, const std::string& where, int number, KeyMap& out,
                           std::vector<int>& lines) {
    std::string_view line = raw;
    // The comment goes first, so that an '=' or a control character inside it is not held against
    // the line.
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) return "";
    for (char ch : line) {
        unsigned char c = static_cast<unsigned char>(ch);
        // trim has already taken blanks and CRs off both ends, so a CR caught here stands inside
        // the line. Tabs pass, and so do bytes from 0x80 up.
        if ((c < 0x20 && ch != '\t') || c == 0x7F) return where + "control character " + shown_text(std::string(1, ch));
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || line.find('=', eq + 1) != std::string_view::npos)
        return where + "'" + shown_text(line) + "' is not HOSTKEY = CALCKEY (one '=' between two names)";
    std::string_view left = trim(line.substr(0, eq)), right = trim(line.substr(eq + 1));
    if (left.empty() || right.empty())
        return where + "'" + shown_text(line) + "' is not HOSTKEY = CALCKEY (a name on each side of '=')";
    for (std::string_view side : {left, right})
        for (char c : side)
            if (is_space(c)) return where + "'" + shown_text(side) + "' is more than one name: one key on each side of '='";

    // [Ctrl+][Alt+][Shift+]HOSTKEY
    uint8_t mods = 0;
    std::string_view key_name = left;
    // Each round takes one modifier off the front: Ctrl+Shift+Z gives Ctrl, then Shift, and leaves
    // Z. What follows the last '+' is the host key, so "Shift" alone is a key, and the second '+'
    // of "Ctrl++A" fails as an empty modifier.
    while (true) {
        size_t plus = key_name.find('+');
        if (plus == std::string_view::npos) break;
        std::string_view mod = key_name.substr(0, plus);
        uint8_t bit = same_name(mod, "Ctrl")    ? MOD_CTRL
                      : same_name(mod, "Alt")   ? MOD_ALT
                      : same_name(mod, "Shift") ? MOD_SHIFT
                                                : 0;
        if (!bit) return where + "unknown modifier '" + shown_text(mod) + "' in '" + shown_text(left) + "' (Ctrl, Alt or Shift)";
        if (mods & bit)
            return where + "'" + shown_text(left) + "' names " +
                   std::string(bit == MOD_CTRL ? "Ctrl" : bit == MOD_ALT ? "Alt" : "Shift") + " twice";
        mods |= bit;
        key_name = key_name.substr(plus + 1);
    }
    HostKey host;
    if (!host_key_by_name(key_name, host))
        return where + "unknown host key '" + shown_text(key_name) + "' (host keys: " + HOST_KEY_LIST + ")";
    // Shift is both a modifier and a host key: held as the one, it cannot be
    // pressed again as the other.
    if (host == HostKey::SHIFT && (mods & MOD_SHIFT))
        return where + "'" + shown_text(left) + "' combines Shift with itself (Shift alone, or Ctrl+ or Alt+ before it)";

    // Action::NONE marks a calculator key. Shortcut names are tried first and set the action;
    // otherwise key_by_name fills in the position and the action stays NONE, which the modifier
    // test below relies on.
    KeyBinding b{host, mods, Action::NONE, KeyPos{0, 0}};
    bool found = false;
    for (const ActionName& n : kActionNames)
        if (same_name(right, n.name)) {
            b.action = n.action;
            found = true;
        }
    if (!found && !key_by_name(std::string(right), b.key))
        return where + "unknown calculator key or shortcut '" + shown_text(right) +
               "' (keys: F1 to F6, SHIFT, ESC, EXE, LEFT, UP, DOWN, RIGHT, 0, POINT, X10X, MINUS, rRcC; "
               "shortcuts: fast-forward, keypad, clip, full-screen, screenshot, pause, undo, redo, save-session, "
               "rewind)";
    if (b.action == Action::NONE && mods)
        return where + "'" + shown_text(left) + "': Ctrl, Alt and Shift go only with a shortcut; a calculator key is held by "
               "a host key alone";
    // Host key and modifiers together identify a binding: P and Ctrl+P may both stand, but F7 for
    // a calculator key and F7 for a shortcut may not. Several host keys may share one target.
    // lines[i] belongs to bindings[i], so the two vectors must grow together.
    for (size_t i = 0; i < out.bindings.size(); i++)
        if (out.bindings[i].host == host && out.bindings[i].mods == mods)
            return where + with_mods(mods, host) + " is bound already on line " + std::to_string(lines[i]);
    out.bindings.push_back(b);
    lines.push_back(number);
    return "";
}

// Every line of `in`; map is set only when all of them are sound.
std::string parse_key_lines(KeyLines& in, const std::string& file, KeyMap& map) {
    KeyMap out;
    std::vector<int> lines;
    std::string raw;
    for (;;) {
        KeyLines::Got got = in.next(raw);
        std::string where = file + ":" + std::to_string(in.number()) + ": ";
        if (got == KeyLines::END) break;
        if (got == KeyLines::FAILED) return "";  // the caller names the error
        if (got == KeyLines::TOO_LONG)
            return where + "line too long (a line holds at most " + std::to_string(KEY_LINE_MAX_BYTES) + " bytes)";
        if (got == KeyLines::TOO_BIG)
            return where + "the key file goes on past 1 MiB (a key file holds at most " +
                   std::to_string(KEY_FILE_MAX_BYTES) + " bytes)";
        // The first bad line ends the reading, so one message is given however many lines are
        // wrong.
        if (std::string e = parse_key_line(raw, where, in.number(), out, lines); !e.empty()) return e;
    }
    // A file that binds nothing would leave every key dead, with no word of
    // why: most likely a file emptied or commented out by mistake.
    if (out.bindings.empty()) return file + ": the key file binds no key (it is empty or holds only comments)";
    map = std::move(out);
    return "";
}

}  // namespace

std::string shortcut_key_label(Action a) {
    const KeyBinding* with = nullptr;
    for (const KeyBinding& b : key_map().bindings) {
        // Bindings of calculator keys carry NONE, so a question for NONE must match nothing
        // instead of the first of them.
        if (b.action != a || a == Action::NONE) continue;
        if (b.mods == 0) return host_key_label(b.host);
        // Only a fallback: with Ctrl+R listed before F7 for the same action, the loop goes on and
        // returns "F7".
        if (!with) with = &b;
    }
    if (!with) return "";
    // The key is narrow: the modifiers by their initials.
    std::string s;
    if (with->mods & MOD_CTRL) s += "C+";
    if (with->mods & MOD_ALT) s += "A+";
    if (with->mods & MOD_SHIFT) s += "S+";
    return s + host_key_label(with->host);
}

std::string parse_key_map(std::string_view text, const std::string& file, KeyMap& map) {
    TextKeyLines in(text);
    return parse_key_lines(in, file, map);
}

std::string print_key_map(const KeyMap& map) {
    // Each line of the head starts with '#', so parse_key_line drops it when the output is read
    // back as a key file.
    std::string s =
        "# Keys of vellumix and tumblorb2: one HOSTKEY = CALCKEY or HOSTKEY = SHORTCUT a line.\n"
        "# Keep it as $XDG_CONFIG_HOME/vellumix/keys.conf (~/.config/vellumix/keys.conf), or give it\n"
        "# with --keys FILE. It replaces the whole built-in table: a host key not named here does nothing.\n"
        "# Host keys: A to Z, 0 to 9, F1 to F12, Left, Up, Down, Right, Shift, Enter, Esc, Space, Tab,\n"
        "# Backspace, Delete, Insert, Home, End, PageUp, PageDown, Period, Minus, Slash, Pause (the digits,\n"
        "# Enter, Period, Minus and Slash of the keypad too); Ctrl+, Alt+ and Shift+ before one for a shortcut.\n"
        "# Calculator keys: F1 to F6, SHIFT, ESC, EXE, LEFT, UP, DOWN, RIGHT, 0, POINT, X10X, MINUS, rRcC.\n"
        "# Shortcuts: fast-forward (while held), keypad, clip, full-screen, screenshot, pause, undo, redo,\n"
        "# save-session, rewind (while held).\n";
    for (const KeyBinding& b : map.bindings)
        s += with_mods(b.mods, b.host) + " = " + (b.action == Action::NONE ? script_key_name(b.key) : action_name(b.action)) +
             "\n";
    return s;
}

std::string load_key_map(const std::string& path, KeyMap& map) {
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return path + ": cannot read the key file (" + std::strerror(errno != 0 ? errno : EIO) + ")";
    // Unbuffered: the reader asks for what it takes, and no more is read.
    std::setvbuf(f, nullptr, _IONBF, 0);
    FileKeyLines in(f);
    KeyMap got;
    std::string e = parse_key_lines(in, path, got);
    std::fclose(f);
    // Has to come before e is looked at: after a read error parse_key_lines returns "" with got
    // still empty, and that empty map would replace the caller's as if the load had worked.
    if (in.error != 0) return path + ": cannot read the key file (" + std::strerror(in.error) + ")";
    if (e.empty()) map = std::move(got);
    return e;
}

std::string default_keys_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask. If HOME is unset
    // or empty as well, the result is ./.config/vellumix/keys.conf.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return base + "/vellumix/keys.conf";
}

}  // namespace calc
