// The programs' options: every mistake is one line naming it, with status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "calc/memory.h"
#include "calc/script.h"
#include "calc/storage.h"
#include "tests/support/run.h"

using testsupport::run;

namespace {
// Counts newline characters, so text after the last newline adds nothing: "a\nb" counts 1. A
// result of 1 for an error output therefore means that a newline was printed, and just one.
int lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }
}  // namespace

// Each case starts the real program with its own arguments and looks at the exit status and the
// error output only. Status 2 is shared by a malformed command line, an option that needs another
// one, a script that cannot be read and an output path that collides with a file of the same run.
TEST(Options, MistakesAreOneLineNamingTheOptionWithStatusTwo) {
    std::string dir = testsupport::temp_dir();
    // A script that parses, so that in the cases using it the option under test is the one
    // mistake. It also serves as a plain file standing where a folder is needed, in the path
    // ok.keys/c.gif.
    testsupport::write_file(dir + "/ok.keys", "wait 1s\n");
    struct Case {
        std::vector<std::string> args;
        // A piece that the message has to contain, not the whole message. Where two mistakes could
        // be confused it is long enough to tell them apart, as with the memory image and the key
        // script under --record.
        std::string names;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--headless"}, "--headless needs --script"},
        {{"--script"}, "--script needs"},
        {{"--memory"}, "--memory needs"},
        {{"--clock", "soon", "--headless", "--script", dir + "/ok.keys"}, "--clock"},
        {{"--clock=-1", "--headless", "--script", dir + "/ok.keys"}, "--clock"},
        {{"--scale", "0"}, "--scale"},
        {{"--scale", "99"}, "--scale"},
        {{"--shots"}, "--shots needs a folder"},
        {{"--shots="}, "--shots needs a folder"},
        {{"--no-keypad=1"}, "--no-keypad"},
        {{"picture.img"}, "picture.img"},
        {{"--headless", "--script", dir + "/missing.keys"}, "missing.keys"},
        // A folder opens like a file but is no script.
        {{"--headless", "--script", dir}, "--script " + dir + ": cannot read"},
        // Recording is for the window; a clip needs its file.
        {{"--record", dir + "/r.keys", "--headless", "--script", dir + "/ok.keys"}, "--record records a session"},
        {{"--record"}, "--record needs"},
        {{"--gif"}, "--gif needs"},
        {{"--gif-scale", "2", "--headless", "--script", dir + "/ok.keys"}, "--gif-scale needs --gif"},
        {{"--gif", dir + "/c.gif", "--gif-scale", "17", "--headless", "--script", dir + "/ok.keys"}, "--gif-scale"},
        {{"--gif", dir + "/ok.keys/c.gif", "--headless", "--script", dir + "/ok.keys"},
         "--gif: cannot write " + dir + "/ok.keys/c.gif"},
        // Nothing the run reads or keeps is written over.
        {{"--memory", dir + "/m.img", "--record", dir + "/m.img"},
         "--record: '" + dir + "/m.img' is the memory image of this run; record into another file"},
        {{"--memory", dir + "/r.keys.img", "--record", dir + "/r.keys"},
         "--record: '" + dir + "/r.keys.img' is the memory image"},
        {{"--script", dir + "/ok.keys", "--record", dir + "/./ok.keys"}, "--record: '" + dir + "/./ok.keys' is the key script"},
        {{"--memory", dir + "/m.img", "--gif", dir + "/m.img", "--headless", "--script", dir + "/ok.keys"},
         "--gif: '" + dir + "/m.img' is the memory image of this run; write the clip into another file"},
        {{"--gif", dir + "/ok.keys", "--headless", "--script", dir + "/ok.keys"},
         "--gif: '" + dir + "/ok.keys' is the key script of this run; write the clip into another file"},
    };
    // The three checks do not stop the loop, so one run of the test reports all the cases that
    // fail.
    for (const Case& c : cases) {
        auto r = run(VELLUMIX_BIN, c.args);
        EXPECT_EQ(r.status, 2) << c.names << ": " << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    }
}

// Tells three failures apart by status: 2 for a script that does not parse, 1 for a step that
// fails while the script runs, 3 for an image that is refused. The whole error output is compared
// here, so a change of wording, or an extra line, fails the test.
TEST(Options, ExitStatusAndMessageOfABadScriptAFailedStepAndARefusedImage) {
    std::string dir = testsupport::temp_dir();
    std::string script = dir + "/k.keys", image = dir + "/m.img", small = dir + "/small.img";
    testsupport::write_file(small, std::string(1000, '\0'));
    // A blank memory whose zone 1 starts at 0x9D6F4 and zone 2 below it, at
    // 0x9A43B: a zone's 3-byte start is its low word, then its high nibble
    // times 16.
    std::string damaged = dir + "/damaged.img";
    // Starts from a full-size blank image, so that neither the size nor the rest of the storage
    // gives a reason to refuse it before the zone order does.
    std::vector<uint8_t> bytes(calc::MEM_SIZE, 0);
    calc::format_blank_storage(bytes.data());
    // For zone 1 the low word is stored low byte first: F4 D6 gives 0xD6F4, and 0x90 is the high
    // nibble 9 times 16, together 0x9D6F4. In the same way 3B A4 90 gives 0x9A43B, which is lower.
    const uint8_t zone1[3] = {0xF4, 0xD6, 0x90}, zone2[3] = {0x3B, 0xA4, 0x90};
    // The entries lie 5 bytes apart, so zone 1 is at offset 5 and zone 2 at offset 10. Only the 3
    // start bytes of each are replaced; the other bytes stay as the formatting left them.
    std::copy(zone1, zone1 + 3, bytes.begin() + calc::BLANK_DIRECTORY + 5);
    std::copy(zone2, zone2 + 3, bytes.begin() + calc::BLANK_DIRECTORY + 10);
    testsupport::write_bytes(damaged, bytes);
    struct Case {
        const char* keys;
        std::string memory;
        int status;
        std::string err;
    } cases[] = {
        {"wait 1s\ntap F9\n", image, 2, script + ":2: unknown key 'F9'\n"},
        {"wait 1s\nended\n", image, 1, script + ":2: ended: not done within 60 s of virtual time\n"},
        {"wait 1s\n", small, 3, small + ": is 1000 bytes, but a memory image is exactly 1048576 bytes\n"},
        {"wait 1s\n", damaged, 3,
         damaged + ": not a memory image of this calculator, or its zone storage is damaged: zone 2 starts at "
                   "0x9A43B, below the start 0x9D6F4 of zone 1\n"},
        {"jump\x01\n", image, 2, script + ":1: control character \\x01\n"},
    };
    for (const Case& c : cases) {
        // Every case rewrites the same script path, which is why the expected messages could be
        // built from it before the loop.
        testsupport::write_file(script, c.keys);
        auto r = run(VELLUMIX_BIN, {"--headless", "--script", script, "--memory", c.memory});
        EXPECT_EQ(r.status, c.status) << c.keys;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Options, HelpVersionAndScriptsFromStandardInput) {
    const std::string xdg = testsupport::temp_dir();  // the default image that the help names
    auto help = run(VELLUMIX_BIN, {"--help"}, "", xdg);
    EXPECT_EQ(help.status, 0);
    for (const char* opt : {"--memory", "--script", "--headless", "--clock", "--scale", "--no-keypad", "--shots",
                            "--record", "--gif", "--gif-scale", "--version", "-h"})
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
    // Runs with the same data folder as --help: the text names the default image, so another
    // folder would make the two outputs differ.
    auto h = run(VELLUMIX_BIN, {"-h"}, "", xdg);
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(h.out, help.out);
    EXPECT_EQ(h.err, "");
    auto version = run(VELLUMIX_BIN, {"--version"});
    EXPECT_EQ(version.status, 0);
    // A search from the end that may start no later than position 0 is a test for a prefix.
    EXPECT_EQ(version.out.rfind("vellumix ", 0), 0u);

    std::string dir = testsupport::temp_dir();
    // The name "-" takes the script from standard input, given here as the third argument of run.
    // The screen file shows that the piped steps were carried out, not merely accepted.
    auto piped = run(VELLUMIX_BIN, {"--headless", "--script", "-", "--memory", dir + "/m.img"},
                     "wait 1s\nscreen " + dir + "/s.txt\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(testsupport::read_screen(dir + "/s.txt").size(), 64u);
}

TEST(Options, NoDisplayAndNoHeadlessSaysHowToRunHeadless) {
    std::string dir = testsupport::temp_dir();
    // env removes both display variables and then becomes the program, so the test also holds on a
    // desktop, and the status is the program's own.
    auto r = run("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", VELLUMIX_BIN, "--memory", dir + "/m.img"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/m.img")) << "nothing ran, so no image is written";

    // The image is judged before any window is opened: a refused one gives
    // its own line and status, display or none.
    std::string small = dir + "/small.img";
    testsupport::write_file(small, std::string(1000, '\0'));
    // Same surroundings as the run above, but status 3 instead of 1: the bad image is reported
    // before the absent display.
    auto refused = run("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", VELLUMIX_BIN, "--memory", small});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.err, small + ": is 1000 bytes, but a memory image is exactly 1048576 bytes\n");

    // A session that never started leaves no recording behind.
    auto unrecorded = run("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", VELLUMIX_BIN, "--memory",
                                           dir + "/m.img", "--record", dir + "/r.keys"});
    EXPECT_EQ(unrecorded.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/r.keys"));
    // The second file that a recording can leave, the image beside the script, must be absent too.
    EXPECT_FALSE(std::filesystem::exists(dir + "/r.keys.img"));
}

// Neither run gets --memory, so what appears in the data folder is the program's own choice.
TEST(Options, TheEditorKeepsItsImageUnderXdgDataHomeAndTheGameKeepsNothing) {
    std::string xdg = testsupport::temp_dir();
    std::string dir = testsupport::temp_dir();
    testsupport::write_file(dir + "/k.keys", "wait 1s\n");
    auto ed = run(VELLUMIX_BIN, {"--headless", "--script", dir + "/k.keys"}, "", xdg);
    EXPECT_EQ(ed.status, 0) << ed.err;
    EXPECT_EQ(testsupport::read_bytes(xdg + "/vellumix/memory.img").size(), 1048576u);
#ifdef TUMBLORB2_BIN
    // A fresh folder, since the editor has already put its image in the first one.
    std::string xdg2 = testsupport::temp_dir();
    auto game = run(TUMBLORB2_BIN, {"--headless", "--script", dir + "/k.keys"}, "", xdg2);
    EXPECT_EQ(game.status, 0) << game.err;
    EXPECT_TRUE(std::filesystem::is_empty(xdg2) || !std::filesystem::exists(xdg2 + "/vellumix"));
#endif
}

// One reader of whole numbers serves the command lines and the scripts.
TEST(Options, WholeNumbersAreDigitsOnlyUpToTheirLimit) {
    // The limit itself is accepted: 16 passes with max 16, 17 does not. Leading zeros do not count
    // against it. The two longest numbers exceed 64 bits: unchecked arithmetic would wrap
    // 18446744073709551616 to 0 and 99999999999999999999 to 7766279631452241919, both under the
    // limit.
    struct Case {
        const char* text;
        unsigned long long max;
        bool ok;
        unsigned long long value;
    } cases[] = {
        {"0", 0, true, 0},
        {"1", 0, false, 0},
        {"16", 16, true, 16},
        {"17", 16, false, 0},
        {"0016", 16, true, 16},
        {"4294967295", 0xFFFFFFFFull, true, 0xFFFFFFFFull},
        {"4294967296", 0xFFFFFFFFull, false, 0},
        {"18446744073709551615", ~0ull, true, ~0ull},
        {"18446744073709551616", ~0ull, false, 0},
        {"99999999999999999999", ~0ull, false, 0},
        {"", 10, false, 0},
        {"-1", 10, false, 0},
        {"+1", 10, false, 0},
        {" 1", 10, false, 0},
        {"1e3", 5000, false, 0},
    };
    for (const Case& c : cases) {
        // A start value that no accepted case expects, so a reader that reports success without
        // storing the number is caught. After a refusal n is not looked at.
        unsigned long long n = 12345;
        EXPECT_EQ(calc::parse_whole_number(c.text, c.max, n), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.value) << c.text;
        }
    }
}
