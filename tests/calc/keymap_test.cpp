// Key files: the host keys to calculator keys and shortcuts. What the parser
// takes and what it refuses (one line naming the file and line, status 2,
// before anything starts), --print-keys and its output read back, the key
// file in the XDG config folder, and the bindings and keypad labels that
// follow the map in use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calc/front/bindings.h"
#include "calc/front/keymap.h"
#include "calc/front/keypad.h"
#include "calc/front/paint.h"
#include "calc/keyboard.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using namespace calc;

int lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

bool same(const KeyMap& a, const KeyMap& b) {
    if (a.bindings.size() != b.bindings.size()) return false;
    for (size_t i = 0; i < a.bindings.size(); i++) {
        const KeyBinding &x = a.bindings[i], &y = b.bindings[i];
        if (x.host != y.host || x.mods != y.mods || x.action != y.action) return false;
        if (x.action == Action::NONE && (x.key.row != y.key.row || x.key.col != y.key.col)) return false;
    }
    return true;
}

// The lines of a printed map that are no comments.
std::vector<std::string> bindings_of(const std::string& printed) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < printed.size()) {
        size_t nl = printed.find('\n', at);
        std::string l = printed.substr(at, nl - at);
        at = nl == std::string::npos ? printed.size() : nl + 1;
        if (!l.empty() && l[0] != '#') out.push_back(l);
    }
    return out;
}

// Runs a program with a clean environment for the key file: no display,
// XDG_CONFIG_HOME as given (unset when empty), HOME in the test's folder.
testsupport::Result run_with_config(const std::string& bin, const std::vector<std::string>& args,
                                    const std::string& config_home, const std::string& home) {
    std::vector<std::string> all = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "XDG_CONFIG_HOME", "HOME=" + home};
    if (!config_home.empty()) all.push_back("XDG_CONFIG_HOME=" + config_home);
    all.push_back(bin);
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::run("/usr/bin/env", all);
}

// The points moved so that their bounding box starts at (0, 0).
std::set<std::pair<int, int>> moved_to_origin(const std::set<std::pair<int, int>>& dots) {
    int x0 = 1 << 30, y0 = 1 << 30;
    for (auto [x, y] : dots) x0 = std::min(x0, x), y0 = std::min(y0, y);
    std::set<std::pair<int, int>> out;
    for (auto [x, y] : dots) out.insert({x - x0, y - y0});
    return out;
}

// A comment line of n bytes, its line end not counted.
std::string comment_of(size_t n) { return "#" + std::string(n - 1, 'x'); }

// The map in use, put back after each test.
class KeyMapInUse : public ::testing::Test {
protected:
    void TearDown() override { use_key_map(builtin_key_map()); }
};

}  // namespace

// The built-in table, as README's tables give it: --print-keys lists exactly
// these bindings, and a key file of them is the built-in map.
TEST(KeyFile, PrintKeysListsTheBuiltInTable) {
    const std::vector<std::string> want = {
        "Left = LEFT",    "Up = UP",       "Down = DOWN",          "Right = RIGHT",   "Shift = SHIFT",
        "F1 = F1",        "F2 = F2",       "F3 = F3",              "F4 = F4",         "F5 = F5",
        "F6 = F6",        "Enter = EXE",   "Esc = ESC",            "0 = 0",           "Period = POINT",
        "Minus = MINUS",  "X = X10X",      "F8 = fast-forward",    "F9 = keypad",     "F10 = clip",
        "F11 = full-screen", "Alt+Enter = full-screen", "F12 = screenshot", "Pause = pause", "Ctrl+P = pause",
        "Ctrl+Shift+Z = redo", "Ctrl+Z = undo", "Ctrl+Y = redo", "Ctrl+S = save-session", "F7 = rewind",
    };
    for (const char* bin : {VELLUMIX_BIN, TUMBLORB2_BIN}) {
        std::string dir = testsupport::temp_dir();
        auto r = run_with_config(bin, {"--print-keys"}, dir + "/config", dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(bindings_of(r.out), want) << bin;
        KeyMap m;
        ASSERT_EQ(parse_key_map(r.out, "printed", m), "");
        EXPECT_TRUE(same(m, builtin_key_map()));
    }
}

// What --print-keys prints, given back with --keys, prints the same again,
// for the built-in table and for a map of one's own with comments, blank
// lines, odd case and spacing.
TEST(KeyFile, PrintedKeysReadBackGiveTheSameMap) {
    std::string dir = testsupport::temp_dir();
    auto builtin = run_with_config(VELLUMIX_BIN, {"--print-keys"}, dir + "/config", dir);
    ASSERT_EQ(builtin.status, 0) << builtin.err;
    testsupport::write_file(dir + "/builtin.conf", builtin.out);
    auto again = run_with_config(VELLUMIX_BIN, {"--keys", dir + "/builtin.conf", "--print-keys"}, dir + "/config", dir);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, builtin.out);

    testsupport::write_file(dir + "/own.conf",
                            "# my keys\n"
                            "\n"
                            "  a\t=  left   # the left hand\n"
                            "d=RIGHT\r\n"
                            "w = up\n"
                            "S = down\n"
                            "space = shift\n"
                            "pageup = r8c1\n"
                            "ctrl+alt+Q = pause\n"
                            "alt+slash = screenshot\n"
                            "Tab = Fast-Forward\n");
    auto own = run_with_config(VELLUMIX_BIN, {"--keys", dir + "/own.conf", "--print-keys"}, dir + "/config", dir);
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(bindings_of(own.out), (std::vector<std::string>{"A = LEFT", "D = RIGHT", "W = UP", "S = DOWN",
                                                              "Space = SHIFT", "PageUp = SHIFT", "Ctrl+Alt+Q = pause",
                                                              "Alt+Slash = screenshot", "Tab = fast-forward"}));
    testsupport::write_file(dir + "/own-printed.conf", own.out);
    auto back =
        run_with_config(TUMBLORB2_BIN, {"--keys", dir + "/own-printed.conf", "--print-keys"}, dir + "/config", dir);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, own.out);
}

// Every refusal: one line "FILE:LINE: what" ("FILE: what" for the whole
// file, line 0 here), status 2, and nothing started (no memory image made, no
// window tried: there is no display here).
TEST(KeyFile, RefusalsNameTheFileAndLineWithStatusTwoBeforeAnythingStarts) {
    // 12 bytes of binding, then comment lines of 1024 bytes with their line
    // end: byte 1048576 (counting from 0), the first past 1 MiB, lies in
    // comment line (1048576 - 12) / 1024 = 1023 counting from 0, line 1025.
    std::string past_a_mib = "Left = LEFT\n";
    for (int i = 0; i < 1100; i++) past_a_mib += comment_of(1023) + "\n";
    struct Case {
        std::string text;
        int line;
        std::string says;
    } cases[] = {
        {"", 0, "the key file binds no key"},
        {"\n\n", 0, "the key file binds no key"},
        {"# my keys, all off for now\n  \n# Left = LEFT\n#Up = UP", 0, "the key file binds no key"},
        {"Shift+Shift = undo\n", 1, "'Shift+Shift' combines Shift with itself"},
        {"Up = UP\nctrl+shift+SHIFT = pause\n", 2, "'ctrl+shift+SHIFT' combines Shift with itself"},
        {"Left = LEFT\n" + comment_of(64 * 1024 + 1) + "\nRight = RIGHT\n", 2, "line too long"},
        {"Left = LEFT\n" + comment_of(64 * 1024 + 1), 2, "line too long"},
        {past_a_mib, 1025, "the key file goes on past 1 MiB"},
        {"Lft = LEFT\n", 1, "unknown host key 'Lft'"},
        {"Left = LFT\n", 1, "unknown calculator key or shortcut 'LFT'"},
        {"Left = r11c0\n", 1, "unknown calculator key or shortcut 'r11c0'"},
        {"Left = zoom\n", 1, "unknown calculator key or shortcut 'zoom'"},
        {"# keys\n\nLeft LEFT\n", 3, "'Left LEFT' is not HOSTKEY = CALCKEY"},
        {"Left = LEFT = RIGHT\n", 1, "is not HOSTKEY = CALCKEY"},
        {"Up = UP\n = LEFT\n", 2, "a name on each side"},
        {"Left =   # nothing\n", 1, "a name on each side"},
        {"Left Right = LEFT\n", 1, "'Left Right' is more than one name"},
        {"Left = LEFT RIGHT\n", 1, "'LEFT RIGHT' is more than one name"},
        {"Super+F1 = pause\n", 1, "unknown modifier 'Super'"},
        {"Shift+Shift+F1 = pause\n", 1, "names Shift twice"},
        {"Shift+F1 = F1\n", 1, "Ctrl, Alt and Shift go only with a shortcut"},
        {"Ctrl+ = pause\n", 1, "unknown host key ''"},
        {"Ctrl+Ctrl+P = pause\n", 1, "names Ctrl twice"},
        {"Ctrl+X = X10X\n", 1, "Ctrl, Alt and Shift go only with a shortcut"},
        {"Left = LEFT\nUp = UP\nleft = RIGHT\n", 3, "Left is bound already on line 1"},
        {"Enter = EXE\r\nEnter = pause\r\n", 2, "Enter is bound already on line 1"},
        {"ctrl+p = pause\nCtrl+P = keypad\n", 2, "Ctrl+P is bound already on line 1"},
        {"Left = LEFT\nRight = RIGHT\x01\n", 2, "control character \\x01"},
    };
    std::string dir = testsupport::temp_dir();
    for (const Case& c : cases) {
        std::string file = dir + "/keys.conf";
        testsupport::write_file(file, c.text);
        std::string image = dir + "/memory.img";
        for (const char* bin : {VELLUMIX_BIN, TUMBLORB2_BIN}) {
            auto r = run_with_config(bin, {"--keys", file, "--memory", image}, dir + "/config", dir);
            EXPECT_EQ(r.status, 2) << c.says << ": " << r.err;
            std::string where = c.line ? file + ":" + std::to_string(c.line) + ": " : file + ": ";
            EXPECT_EQ(r.err.rfind(where, 0), 0u) << r.err.substr(0, 200);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 200);
            EXPECT_EQ(lines(r.err), 1) << r.err.substr(0, 200);
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(fs::exists(image)) << c.says;
        }
        // --print-keys refuses it the same way.
        auto p = run_with_config(VELLUMIX_BIN, {"--keys", file, "--print-keys"}, dir + "/config", dir);
        EXPECT_EQ(p.status, 2) << c.says;
        EXPECT_EQ(p.out, "") << c.says;
    }
}

// The limits are what they say: a line of 64 KiB (a CR before its line end
// not counted) and a file of 1 MiB are taken, one byte more is refused; a
// Shift held with Ctrl on the Shift key is a shortcut like any other.
TEST(KeyFile, LinesAndFilesUpToTheLimitsAreTaken) {
    const size_t KIB64 = 64 * 1024, MIB = 1024 * 1024;
    std::string lines_to_a_mib = "Left = LEFT\n";  // 12 bytes, then 1023 lines of 1024
    for (int i = 0; i < 1023; i++) lines_to_a_mib += comment_of(1023) + "\n";
    lines_to_a_mib += comment_of(1024 - 12);  // the last without a line end
    ASSERT_EQ(lines_to_a_mib.size(), MIB);
    struct Case {
        std::string text;
        std::string error;  // "" when taken
    } cases[] = {
        {"Left = LEFT\n" + comment_of(KIB64) + "\n", ""},
        {"Left = LEFT\n" + comment_of(KIB64) + "\r\n", ""},
        {"Left = LEFT\n" + comment_of(KIB64), ""},
        {"Left = LEFT\n" + comment_of(KIB64 + 1) + "\r\n", "k:2: line too long (a line holds at most 65536 bytes)"},
        {lines_to_a_mib, ""},
        {lines_to_a_mib + "\n", "k:1025: the key file goes on past 1 MiB (a key file holds at most 1048576 bytes)"},
        {"Ctrl+Shift = undo\nShift = SHIFT\n", ""},
    };
    for (const Case& c : cases) {
        KeyMap m;
        EXPECT_EQ(parse_key_map(c.text, "k", m), c.error) << c.text.substr(0, 40);
        if (c.error.empty()) {
            EXPECT_FALSE(m.bindings.empty());
        }
        // Read from a file the same.
        std::string file = testsupport::temp_dir() + "/k";
        testsupport::write_file(file, c.text);
        KeyMap f;
        std::string e = load_key_map(file, f);
        EXPECT_EQ(e, c.error.empty() ? "" : file + c.error.substr(1)) << c.text.substr(0, 40);
    }
    KeyMap refused;
    refused.bindings.push_back({HostKey::A, 0, Action::NONE, KEY_POS_LEFT});
    EXPECT_NE(parse_key_map("# nothing\n", "k", refused), "");
    EXPECT_EQ(refused.bindings.size(), 1u) << "a refused file leaves the map as it was";
}

// A key file is read a piece at a time and no further than its limits: fed
// 50 MB through a FIFO, the reader stops after about 1 MiB (or 64 KiB, for
// one endless line), and what is held stays small. The bytes are counted as
// the writer gets them into the pipe.
TEST(KeyFile, AnEndlessKeyFileIsRefusedAfterItsLimitIsRead) {
    struct sigaction ignore{}, before{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
    struct Case {
        std::string head;   // first bytes
        std::string piece;  // then this, again and again
        std::string error;
        size_t most;  // bytes the reader may take before refusing
    } cases[] = {
        {"Left = LEFT\n", comment_of(1023) + "\n", ":1025: the key file goes on past 1 MiB", 1024 * 1024 + 1},
        {"Left = LEFT\n", std::string(4096, 'x'), ":2: line too long", 64 * 1024 + 2 + 16 * 1024},
    };
    const size_t TOTAL = 50 * 1000 * 1000;
    for (const Case& c : cases) {
        std::string fifo = testsupport::temp_dir() + "/keys.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::atomic<size_t> written{0};
        std::thread writer([&] {
            int fd = open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            fcntl(fd, F_SETPIPE_SZ, 4096);  // the pipe holds little beyond what was read
            std::string all = c.head;
            while (written < TOTAL) {
                if (all.empty()) all = c.piece;
                ssize_t n = write(fd, all.data(), all.size());
                if (n <= 0) break;  // the reader is gone
                written += size_t(n);
                all.erase(0, size_t(n));
            }
            close(fd);
        });
        KeyMap m;
        std::string e = load_key_map(fifo, m);
        // Let a writer that never met its reader go: its open ends once a
        // reader has come, and its first write finds none left.
        int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (unblock >= 0) close(unblock);
        writer.join();
        EXPECT_EQ(e.rfind(fifo + c.error, 0), 0u) << e;
        EXPECT_EQ(lines(e + "\n"), 1);
        EXPECT_LT(written.load(), c.most + 64 * 1024) << "the pipe holds 4 KiB to 64 KiB past what was read";
        EXPECT_LT(written.load(), TOTAL);
    }
    sigaction(SIGPIPE, &before, nullptr);
}

// The key file of the config folder is the one used without --keys: under
// $XDG_CONFIG_HOME, else under ~/.config; one that cannot be read is refused
// as a --keys file is; --keys wins over it; without one, the built-in table.
TEST(KeyFile, TheConfigFoldersKeyFileIsTheDefault) {
    std::string dir = testsupport::temp_dir();
    fs::create_directories(dir + "/config/vellumix");
    fs::create_directories(dir + "/home/.config/vellumix");
    testsupport::write_file(dir + "/config/vellumix/keys.conf", "J = LEFT\n");
    testsupport::write_file(dir + "/home/.config/vellumix/keys.conf", "K = LEFT\n");
    testsupport::write_file(dir + "/other.conf", "L = LEFT\n");
    auto bindings = [&](const std::vector<std::string>& args, const std::string& config, const std::string& home) {
        auto r = run_with_config(VELLUMIX_BIN, args, config, home);
        EXPECT_EQ(r.status, 0) << r.err;
        return bindings_of(r.out);
    };
    using L = std::vector<std::string>;
    EXPECT_EQ(bindings({"--print-keys"}, dir + "/config", dir + "/home"), L{"J = LEFT"});
    EXPECT_EQ(bindings({"--print-keys"}, "", dir + "/home"), L{"K = LEFT"});
    EXPECT_EQ(bindings({"--print-keys", "--keys", dir + "/other.conf"}, dir + "/config", dir + "/home"), L{"L = LEFT"});
    EXPECT_EQ(bindings({"--print-keys"}, dir + "/none", dir + "/none"), bindings_of(print_key_map(builtin_key_map())));

    // A folder in the file's place, and a --keys file that is not there.
    fs::create_directories(dir + "/bad/vellumix/keys.conf");
    auto folder = run_with_config(VELLUMIX_BIN, {"--memory", dir + "/m.img"}, dir + "/bad", dir + "/home");
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.err, dir + "/bad/vellumix/keys.conf: cannot read the key file (Is a directory)\n");
    auto missing = run_with_config(TUMBLORB2_BIN, {"--keys", dir + "/missing.conf"}, dir + "/config", dir + "/home");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, dir + "/missing.conf: cannot read the key file (No such file or directory)\n");
    EXPECT_FALSE(fs::exists(dir + "/m.img"));

    // A headless run reads no host keys: the config folder's file is not
    // read, a --keys file is checked all the same.
    testsupport::write_file(dir + "/s.keys", "wait 1s\n");
    auto headless = run_with_config(VELLUMIX_BIN, {"--headless", "--script", dir + "/s.keys", "--memory", dir + "/h.img"},
                                    dir + "/bad", dir + "/home");
    EXPECT_EQ(headless.status, 0) << headless.err;
    auto checked = run_with_config(
        VELLUMIX_BIN, {"--headless", "--script", dir + "/s.keys", "--keys", dir + "/missing.conf"}, dir + "/c", dir);
    EXPECT_EQ(checked.status, 2);
}

TEST(KeyFile, HelpNamesTheKeyOptions) {
    for (const char* bin : {VELLUMIX_BIN, TUMBLORB2_BIN}) {
        auto r = testsupport::run(bin, {"--help"});
        EXPECT_NE(r.out.find("--keys FILE"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--print-keys"), std::string::npos) << r.out;
    }
}

// The bindings and the keypad's labels follow the map in use.
TEST_F(KeyMapInUse, BindingsAndKeypadLabelsFollowTheMap) {
    KeyMap m;
    ASSERT_EQ(parse_key_map("Left = RIGHT\nRight = LEFT\nA = LEFT\nSpace = pause\nAlt+F1 = keypad\nF1 = F1\n", "k", m),
              "");
    use_key_map(m);
    KeyPos k{};
    ASSERT_TRUE(matrix_key_of(HostKey::LEFT, k));
    EXPECT_TRUE(k.row == KEY_POS_RIGHT.row && k.col == KEY_POS_RIGHT.col);
    ASSERT_TRUE(matrix_key_of(HostKey::A, k));
    EXPECT_TRUE(k.row == KEY_POS_LEFT.row && k.col == KEY_POS_LEFT.col);
    EXPECT_FALSE(matrix_key_of(HostKey::X, k)) << "a key the file leaves out does nothing";
    EXPECT_FALSE(matrix_key_of(HostKey::SPACE, k));
    EXPECT_EQ(shortcut_of(HostKey::SPACE, 0), Action::PAUSE);
    EXPECT_EQ(shortcut_of(HostKey::F1, MOD_ALT), Action::KEYPAD);
    EXPECT_EQ(shortcut_of(HostKey::F1, 0), Action::NONE);
    EXPECT_EQ(shortcut_of(HostKey::F8, 0), Action::NONE);
    EXPECT_EQ(shortcut_of(HostKey::P, MOD_CTRL), Action::NONE);

    // The keypad names the first host key of the file that holds each key.
    EXPECT_EQ(host_key_label(keypad_host_key(KEY_POS_RIGHT)), "\u2190");
    EXPECT_EQ(host_key_label(keypad_host_key(KEY_POS_LEFT)), "\u2192");
    EXPECT_EQ(host_key_label(keypad_host_key(KEY_POS_F1)), "F1");
    EXPECT_EQ(keypad_host_key(KEY_POS_EXE), HostKey::NONE);

    // The built-in map gives the keypad the labels it always had.
    use_key_map(builtin_key_map());
    for (const PadKey& p : keypad_keys()) EXPECT_EQ(host_key_label(keypad_host_key(p.key)), p.host_label) << p.label;
}

// The bezel's rewind key names the host key that rewinds in the map in use,
// as the painter draws it (the window's and the page's alike): F7 with the
// built-in keys, a key of one's own, a bare key before one with modifiers,
// one with modifiers (by their initials, the key being narrow) when there is
// no other, and no key at all when nothing rewinds (its calculator label REW
// still there).
TEST_F(KeyMapInUse, TheRewindKeyNamesTheHostKeyThatRewinds) {
    const Frame f = fit_frame(720, 790, true);  // scale 5
    ASSERT_EQ(f.scale, 5);
    const int hpx = std::max(1, int(f.scale * HOST_LABEL_PX));
    // The pixels of one colour that the painter fills, moved to start at (0, 0).
    auto painted = [&](Rgb colour, bool pressed) {
        std::set<std::pair<int, int>> dots;
        paint_rewind_key(f, pressed, [&](const Rect& r, Rgb c) {
            if (c.r != colour.r || c.g != colour.g || c.b != colour.b) return;
            for (int y = r.y; y < r.y + r.h; y++)
                for (int x = r.x; x < r.x + r.w; x++) dots.insert({x, y});
        });
        return moved_to_origin(dots);
    };
    auto shape = [&](const std::string& text) {
        std::set<std::pair<int, int>> dots;
        text_pixels(text, [&](int fx, int fy) {
            for (int dy = 0; dy < hpx; dy++)
                for (int dx = 0; dx < hpx; dx++) dots.insert({fx * hpx + dx, fy * hpx + dy});
        });
        return moved_to_origin(dots);
    };
    struct Case {
        const char* file;  // "" for the built-in keys
        std::string label;
    } cases[] = {
        {"", "F7"},
        {"Left = LEFT\nR = rewind\n", "R"},
        {"Ctrl+R = rewind\nPageDown = rewind\nF7 = rewind\n", "PgDn"},
        {"Ctrl+Alt+R = rewind\nLeft = LEFT\n", "C+A+R"},
        {"Shift+Tab = rewind\n", "S+Tab"},
        {"F7 = F1\nLeft = LEFT\n", ""},
        {"Left = LEFT\nF7 = undo\n", ""},
    };
    for (const Case& c : cases) {
        KeyMap m = builtin_key_map();
        if (*c.file) {
            ASSERT_EQ(parse_key_map(c.file, "k", m), "") << c.file;
        }
        use_key_map(m);
        EXPECT_EQ(shortcut_key_label(Action::REWIND), c.label) << c.file;
        EXPECT_TRUE(painted(paint::HOST_LABEL, false) == shape(c.label)) << c.file << " is not labelled " << c.label;
        EXPECT_TRUE(painted(paint::HOST_LABEL_PRESSED, true) == shape(c.label)) << c.file << " pressed";
        EXPECT_FALSE(painted(paint::LABEL, false).empty()) << "REW stays";
    }
}

TEST(KeyFile, EveryHostKeyNameReadsBackAndHasAKeypadLabel) {
    for (int i = 1; i < HOST_KEYS; i++) {
        std::string name = host_key_name(HostKey(i));
        ASSERT_FALSE(name.empty()) << i;
        HostKey back = HostKey::NONE;
        EXPECT_TRUE(host_key_by_name(name, back)) << name;
        EXPECT_EQ(int(back), i) << name;
        EXPECT_FALSE(host_key_label(HostKey(i)).empty()) << name;
    }
}

// Of the shortcuts whose modifiers are all held, the one with the most wins,
// in whatever order the file names them: Ctrl+Shift+Z is redo beside Ctrl+Z's
// undo, and a Shift held with Ctrl+Z alone still undoes.
TEST(KeyFile, TheShortcutWithTheMostHeldModifiersWins) {
    for (const char* text : {"Ctrl+Z = undo\nCtrl+Shift+Z = redo\n", "Ctrl+Shift+Z = redo\nCtrl+Z = undo\n"}) {
        calc::KeyMap map;
        ASSERT_EQ(calc::parse_key_map(text, "keys.conf", map), "") << text;
        calc::use_key_map(map);
        EXPECT_EQ(calc::shortcut_of(calc::HostKey::Z, calc::MOD_CTRL), calc::Action::UNDO) << text;
        EXPECT_EQ(calc::shortcut_of(calc::HostKey::Z, calc::MOD_CTRL | calc::MOD_SHIFT), calc::Action::REDO) << text;
        EXPECT_EQ(calc::shortcut_of(calc::HostKey::Z, 0), calc::Action::NONE) << text;
    }
    calc::KeyMap undo_only;
    ASSERT_EQ(calc::parse_key_map("Ctrl+Z = undo\n", "keys.conf", undo_only), "");
    calc::use_key_map(undo_only);
    EXPECT_EQ(calc::shortcut_of(calc::HostKey::Z, calc::MOD_CTRL | calc::MOD_SHIFT), calc::Action::UNDO);
    calc::use_key_map(calc::builtin_key_map());
}
