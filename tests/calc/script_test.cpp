// Key scripts: parsing, and how each step meets the program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "calc/script.h"
#include "calc/shared.h"
#include "tests/support/run.h"

using namespace calc;

namespace {

// The select word is a mask of rows: 0x0600 asks for rows 0x0400 and 0x0200 together, and their
// keys come back merged in one byte. Each call is one read as the script counts them, so an extra
// call in a test uses up a tap or shortens a hold.
uint8_t read_row(uint16_t select) {
    outw(0x13, select);
    return inb(0x13);
}

// Calls DOS through interrupt 0x21 with the function number in AH and hands back AL. The console
// test uses 0x0B, which gives nonzero when a character is waiting, and 0x07, which waits for one
// character and returns it without echo.
uint8_t dos(uint8_t fn) {
    Regs r;
    r.set_ah(fn);
    int86(0x21, r);
    return r.al();
}

// Runs `fn` as the program while the script presses its keys. A program that loops forever is fine
// here, since the end of the script or a failed step stops it. Messages from these runs begin with
// "script:", whereas the parse tests pass a name of their own.
RunOutcome run(const std::string& script, const std::function<void()>& fn) {
    HeadlessRun r;
    r.script = script;
    return run_headless(r, fn);
}

}  // namespace

// An empty string from parse_script means success; otherwise it is one message with the line
// number, and comments and blank lines count towards that number. The wait of nineteen digits is
// refused although it would fit a signed 64-bit integer; WaitsInNanosecondsAndBiosCodes takes one
// of eighteen.
TEST(ScriptParse, ErrorsNameTheLineAndWhatIsWrong) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"jump F1\n", "keys:1: unknown command 'jump'"},
        {"# comment\n\ntap F7\n", "keys:3: unknown key 'F7'"},
        {"wait 3\n", "keys:1: wait needs one time such as 250ms or 2s"},
        {"wait 2 s\n", "keys:1: wait needs one time such as 250ms or 2s"},
        {"hold 0 F1\n", "keys:1: hold needs a count of reads from 1 up, then keys"},
        {"hold F1\n", "keys:1: hold needs a count of reads from 1 up, then keys"},
        {"code 256\n", "keys:1: code '256' is not a number from 0 to 255"},
        {"tap\n", "keys:1: tap needs at least one key"},
        {"screen out.bmp\n", "keys:1: screen file 'out.bmp' must end in .txt or .png"},
        {"sync now\n", "keys:1: sync takes nothing after it"},
        {"memory\n", "keys:1: memory needs a file name"},
        {"wait 1.5ns\n", "keys:1: wait needs one time such as 250ms or 2s"},
        {"wait 1234567890123456789ns\n", "keys:1: wait needs one time such as 250ms or 2s"},
        {"bios\n", "keys:1: bios needs console codes from 0 to 255"},
        {"bios 65 300\n", "keys:1: bios '300' is not a number from 0 to 255"},
        {"bios 0 x\n", "keys:1: bios 'x' is not a number from 0 to 255"},
        {"bios 28:\n", "keys:1: bios '28:' is not a number from 0 to 255"},
    };
    for (const Case& c : cases) {
        std::vector<Step> steps;
        EXPECT_EQ(parse_script(c.script, "keys", steps), c.message) << c.script;
    }
}

// Commands and key names are read in either case. The line that holds nothing but a comment makes
// no step, so five lines of script give four steps.
TEST(ScriptParse, CommentsCaseAndCodes) {
    std::vector<Step> steps;
    ASSERT_EQ(parse_script("TAP f1 exe  # both\n  # only a comment\nWait 1.5s\ncode 0 83 28 0 72\ntype a#b\n",
                           "k", steps),
              "");
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].kind, Step::TAP);
    ASSERT_EQ(steps[0].keys.size(), 2u);
    // A fraction is accepted when it comes to whole nanoseconds: 1.5s is 1500 ms, while 1.5ns is
    // refused in the test above.
    EXPECT_EQ(steps[1].duration, 1500 * NS_PER_MS);
    // In `code`, a 0 takes the number after it as its scan code, and another number stands alone
    // with scan code 0. So 0 83 28 0 72 splits into 0 83, then 28, then 0 72: three entries from
    // five numbers.
    ASSERT_EQ(steps[2].entries.size(), 3u);
    EXPECT_EQ(steps[2].entries[0], (std::pair<uint8_t, uint8_t>{0, 83}));
    EXPECT_EQ(steps[2].entries[1], (std::pair<uint8_t, uint8_t>{28, 0}));
    EXPECT_EQ(steps[2].entries[2], (std::pair<uint8_t, uint8_t>{0, 72}));
    ASSERT_EQ(steps[3].entries.size(), 3u) << "type keeps the rest of the line as it stands";
    EXPECT_EQ(steps[3].entries[1].first, '#');
}

// A message quotes at most 60 characters of what the line holds, "…" after a
// cut, and every byte that is not printable ASCII as \xHH.
TEST(ScriptParse, MessagesQuoteShortPrintableParts) {
    // One text at the limit and one just past it. The limit counts characters of the script before
    // they are escaped: \x80 and 59 K make 60, though they print as 63.
    const std::string a60(60, 'a'), a61(61, 'a');
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {a60 + "\n", "keys:1: unknown command '" + a60 + "'"},
        {a61 + "\n", "keys:1: unknown command '" + a60 + "\u2026'"},
        {std::string(60000, 'z') + "\n", "keys:1: unknown command '" + std::string(60, 'z') + "\u2026'"},
        {"\xC3\xA9t\xFF\n", "keys:1: unknown command '\\xC3\\xA9t\\xFF'"},
        {"tap F1 \x80" + std::string(100, 'K') + "\n", "keys:1: unknown key '\\x80" + std::string(59, 'K') + "\u2026'"},
        {"code 1 \xFE\n", "keys:1: code '\\xFE' is not a number from 0 to 255"},
        {"screen " + std::string(70, 'p') + ".bmp\n", "keys:1: screen file '" + std::string(60, 'p') + "\u2026' must end in .txt or .png"},
    };
    for (const Case& c : cases) {
        std::vector<Step> steps;
        std::string got = parse_script(c.script, "keys", steps);
        EXPECT_EQ(got, c.message) << c.message;
    }
}

// A control character anywhere in a line is named as such, whatever the line
// would otherwise be; tabs separate words and a CR before the newline ends
// the line.
TEST(ScriptParse, ALineWithAControlCharacterIsReportedAsSuch) {
    // The strings with a zero byte are built with an explicit length, because a plain literal
    // would end at that byte: "tap F1", the zero and the newline make 8. The escape before
    // `[31mtap` shows that this check wins over the unknown command the line would otherwise be.
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {std::string("tap F1\0\n", 8), "keys:1: control character \\x00"},
        {std::string("\0\n", 2), "keys:1: control character \\x00"},
        {"wait 1s\n\x1B[31mtap F1\n", "keys:2: control character \\x1B"},
        {"type AB\x7F\n", "keys:1: control character \\x7F"},
        {"type A\rB\n", "keys:1: control character \\x0D"},
        {"# a bell \x07 in a comment\n", "keys:1: control character \\x07"},
        {"tap\tF1\r\nwait\t1s\n", ""},
    };
    for (const Case& c : cases) {
        std::vector<Step> steps;
        EXPECT_EQ(parse_script(c.script, "keys", steps), c.message) << c.message;
    }
}

// type gives letters as capitals, as the window's letter keys do; nothing
// else changes.
TEST(ScriptParse, TypeGivesLettersAsCapitals) {
    // The signs are chosen for their places in ASCII: @ and [ stand just outside A to Z, ` and {
    // just outside a to z. A range check that is off by one would change one of them.
    std::vector<Step> steps;
    ASSERT_EQ(parse_script("type mycat Zz09./{}~`@[\n", "k", steps), "");
    ASSERT_EQ(steps.size(), 1u);
    std::string typed;
    for (const auto& e : steps[0].entries) {
        typed += char(e.first);
        // Typed characters carry no scan code, just as a nonzero number in `code` does.
        EXPECT_EQ(e.second, 0);
    }
    EXPECT_EQ(typed, "MYCAT ZZ09./{}~`@[");
}

// A failed step quotes its line cut the same way, the file name in the reason
// too.
TEST(ScriptRun, AFailedStepQuotesItsLineCut) {
    // Long enough that the quote must be cut: "type " takes 5 of the 60 characters, which leaves
    // 55 Q.
    const std::string long_text(60000, 'Q');
    auto typed = run("ended\ntype " + long_text + "\n", [] {});
    EXPECT_EQ(typed.status, 1);
    EXPECT_EQ(typed.message, "script:2: type " + std::string(55, 'Q') + "\u2026: the program has ended");

    // The folder `missing` is never created, so opening the file fails with ENOENT whatever rights
    // the test runs under.
    const std::string path = testsupport::temp_dir() + "/missing/" + std::string(100, 'f') + ".txt";
    const std::string cut = path.substr(0, 60) + "\u2026";
    // The step and the path in the reason are cut separately, each to its own 60 characters, so
    // the message holds two ellipses.
    auto screen = run("screen " + path + "\n", [] {});
    EXPECT_EQ(screen.status, 1);
    EXPECT_EQ(screen.message, "script:1: " + ("screen " + path).substr(0, 60) + "\u2026: cannot write " + cut + ": " +
                                  std::strerror(ENOENT));
}

// Zero is a valid wait. Nanoseconds are kept exactly, up to the eighteen digits tried here, so a
// duration must not pass through a double, which would round the last of them.
TEST(ScriptParse, WaitsInNanosecondsAndBiosCodes) {
    std::vector<Step> steps;
    ASSERT_EQ(parse_script("wait 16666667ns\nwait 0ns\nwait 123456789012345678ns\nbios 65 0 83 28:28 0:72 0\n", "k",
                           steps),
              "");
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].duration, 16666667);
    EXPECT_EQ(steps[1].duration, 0);
    EXPECT_EQ(steps[2].duration, 123456789012345678);
    EXPECT_EQ(steps[3].kind, Step::BIOS);
    // `bios` pairs a 0 with the plain number after it, as `code` does, and also takes
    // character:scan in one word. That is why 0:72 is complete in itself, and the last 0, with
    // nothing after it, becomes 0 with scan code 0.
    EXPECT_EQ(steps[3].entries, (std::vector<std::pair<uint8_t, uint8_t>>{{65, 0}, {0, 83}, {28, 28}, {0, 72}, {0, 0}}));
}

TEST(ScriptRun, BiosPutsCodesIntoTheBufferAtOnceOnlyThroughTheBiosHandlerAndDropsThemWhenFull) {
    // 1 ms: the handler is out, the code is dropped. 11 ms: in, three entries
    // at once, with no console request. 21 ms: twenty codes into the empty
    // buffer, of which its sixteen places take fifteen.
    std::string full = "bios";
    // The codes start at 1 because a 0 would take the next number as its scan code, and twenty
    // numbers would no longer be twenty entries.
    for (int c = 1; c <= 20; c++) full += " " + std::to_string(c);
    bool dropped_while_out = false;
    ns_t arrived = -1;
    std::vector<std::pair<int, int>> second, third;
    // Empties the buffer into a list of character and scan code pairs, oldest first.
    auto take = [](std::vector<std::pair<int, int>>& into) {
        uint8_t ch, scan;
        while (kbuf_pop(ch, scan)) into.push_back({ch, scan});
    };
    auto out = run("wait 1ms\nbios 65\nwait 10ms\nbios 66 0 83 28:28\nwait 10ms\n" + full + "\nwait 5ms\n", [&] {
        // The handler must be out before the first spend, as the code of the 1 ms step would
        // otherwise get into the buffer.
        desactint9();
        while (now() < 5 * NS_PER_MS) spend(NS_PER_MS);
        // Looked at while the handler is still out, so an empty buffer here means the code was
        // dropped and not merely taken by someone else.
        dropped_while_out = kbuf_empty();
        actint9();
        while (kbuf_empty()) spend(NS_PER_MS);
        // The loop looks once per virtual millisecond, so the time noted is exactly 1 + 10 = 11
        // ms. The buffer is drained straight after, without spending more time, which shows that
        // the three entries came together.
        arrived = now();
        take(second);
        while (now() < 22 * NS_PER_MS) spend(NS_PER_MS);
        take(third);
        // Keeps the program alive until the script runs out at 1 + 10 + 10 + 5 = 26 ms.
        for (;;) spend(NS_PER_MS);
    });
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_TRUE(dropped_while_out);
    EXPECT_EQ(arrived, 11 * NS_PER_MS);
    EXPECT_EQ(second, (std::vector<std::pair<int, int>>{{66, 0}, {0, 83}, {28, 28}}));
    ASSERT_EQ(third.size(), 15u);
    // When the buffer is full the newest codes are lost: 1 to 15 stay in order and 16 to 20 are
    // dropped.
    for (int i = 0; i < 15; i++) EXPECT_EQ(third[size_t(i)], (std::pair<int, int>{i + 1, 0}));

    // After the end of the program it is refused, as `down` is.
    auto late = run("ended\nbios 65\n", [] {});
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(late.message, "script:2: bios 65: the program has ended");
}

// The tap is already down at the first read. Reading row 0x0200 neither shows F1 nor uses the tap
// up; the first read of 0x0400 gives 0x40, and the key is up for the two after it.
TEST(ScriptRun, TapReleasesAfterOneReadOfItsRow) {
    std::vector<uint8_t> got;
    auto out = run("tap F1\nwait 1s\n", [&] {
        got.push_back(read_row(0x0200));  // another row: does not count
        for (int i = 0; i < 3; i++) got.push_back(read_row(0x0400));
        for (;;) spend(NS_PER_MS);
    });
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(got, (std::vector<uint8_t>{0x00, 0x40, 0x00, 0x00}));
}

// `down` and `up` need no read of their own. After the third read the hold ends, RIGHT goes down
// and F6 is tapped, so the fourth read sees both: 0x08 | 0x02 = 0x0A. RIGHT is then released and
// F6 tapped again before the fifth.
TEST(ScriptRun, HoldReleasesAfterNReadsAndDownHoldsUntilUp) {
    std::vector<uint8_t> got;
    auto out = run("hold 3 F1 F2\ndown RIGHT\ntap F6\nup right\ntap F6\nwait 1s\n", [&] {
        // Five reads see keys; the last three show that nothing stays pressed.
        for (int i = 0; i < 8; i++) got.push_back(read_row(0x0600));
    });
    EXPECT_EQ(out.status, 0) << out.message;
    // F1|F2 = 0x60 for three reads; then RIGHT (0x08) with F6 (0x02); F6 alone.
    EXPECT_EQ(got, (std::vector<uint8_t>{0x60, 0x60, 0x60, 0x0A, 0x02, 0x00, 0x00, 0x00}));
}

TEST(ScriptRun, WaitLetsVirtualTimePass) {
    ns_t pressed_at = -1;
    auto out = run("wait 250ms\ndown F1\nwait 10ms\n", [&] {
        for (;;) {
            if (read_row(0x0400) & 0x40) {
                // Keeps the first sighting, as F1 stays down and is seen again on later passes. If
                // it were never seen, the -1 would fail the lower bound below.
                if (pressed_at < 0) pressed_at = now();
            }
            spend(NS_PER_MS);
        }
    });
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_GE(pressed_at, 250 * NS_PER_MS);
    // The program polls about once a millisecond, so the key can be seen a little after 250 ms but
    // not before.
    EXPECT_LT(pressed_at, 252 * NS_PER_MS);
}

// The tap is done inside the first read, and the first screen is taken there, before the program
// goes on to draw. `sync` then lets it run to its second read, by which time it has drawn once.
TEST(ScriptRun, ScreenAfterTapShowsTheMomentOfTheReadAndSyncWaitsForTheNextRead) {
    std::string dir = testsupport::temp_dir();
    auto out = run("tap EXE\nscreen " + dir + "/a.txt\nsync\nscreen " + dir + "/b.txt\n", [&] {
        for (uint8_t n = 0;; n++) {
            read_row(0x0002);
            // This byte holds the leftmost pixels of the top row, highest bit first. The first
            // pass writes 0x80, shown as "#.", and the second 0xC0, shown as "##", so a screen
            // taken one read too late would not match.
            poke(0x1A200 + 1023, uint8_t(0x80 | (n & 1) << 6));  // draw after every read
        }
    });
    ASSERT_EQ(out.status, 0) << out.message;
    auto a = testsupport::read_screen(dir + "/a.txt");
    auto b = testsupport::read_screen(dir + "/b.txt");
    EXPECT_EQ(a[0].substr(0, 2), "..") << "nothing drawn yet when EXE was read";
    EXPECT_EQ(b[0].substr(0, 2), "#.") << "drawn once before the next read";
}

// The loop lets virtual time pass without a read, so the tap can never finish. The limit turns
// what would be an endless run into a failure that names the step, and it also stops the program.
TEST(ScriptRun, AWaitingStepFailsAfterSixtySecondsOfVirtualTime) {
    auto out = run("wait 1s\ntap F1\n", [] {
        for (;;) spin_pass();  // never reads the keys
    });
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.message, "script:2: tap F1: not done within 60 s of virtual time");
}

TEST(ScriptRun, AfterTheProgramEndedOnlyWaitScreenMemoryUpAndEndedRun) {
    std::string dir = testsupport::temp_dir();
    // A second `ended` is met at once, and `up all` is accepted with no key held.
    auto ok = run("ended\nwait 5s\nscreen " + dir + "/s.txt\nmemory " + dir + "/m.bin\nup all\nended\n", [] {});
    EXPECT_EQ(ok.status, 0) << ok.message;
    EXPECT_EQ(testsupport::read_bytes(dir + "/m.bin").size(), MEM_SIZE);

    auto bad = run("ended\ntap F1\n", [] {});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.message, "script:2: tap F1: the program has ended");

    // The single read completes the first `sync`. The program then returns, so the second has no
    // read to wait for and fails at once instead of running into the time limit.
    auto cut = run("sync\nsync\n", [] { read_row(0x400); });
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.message, "script:2: sync: the program has ended");
}

TEST(ScriptRun, TheEndOfTheScriptSwitchesTheMachineOff) {
    int reads = 0;
    // The first tap is done in the first read, which returns and is counted. The second read
    // completes the second tap and never returns, so the counter stays at 1.
    auto out = run("tap F1\ntap F1\n", [&] {
        for (;;) {
            read_row(0x400);
            reads++;
        }
    });
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(reads, 1) << "switched off inside the read that completed the last step";
}

TEST(ScriptRun, TypeAndCodeReachTheConsoleOnlyThroughTheBiosHandler) {
    std::vector<uint8_t> got;
    bool early = false;
    auto out = run("type Ab.\ncode 0 83 28\nwait 1s\n", [&] {
        // Taken out before the first console call, so that no typed character can slip through.
        // Unlike `bios` codes, these are not lost: they wait and arrive once the handler is back.
        desactint9();
        for (int i = 0; i < 50; i++)
            if (dos(0x0B)) early = true;  // diverted: nothing is typed
        actint9();
        // A key with a character code of 0 reaches DOS as two bytes, the 0 and then its scan code.
        // Six calls therefore fetch five entries: A, B, the full stop, 0 with 83, and 28.
        for (int i = 0; i < 6; i++) got.push_back(dos(0x07));
    });
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_FALSE(early);
    EXPECT_EQ(got, (std::vector<uint8_t>{'A', 'B', '.', 0, 83, 28}));
}

// Runs one script twice and compares the virtual times at which keys were seen. Anything taken
// from the real clock or from thread timing would make the lists differ.
TEST(ScriptRun, SameScriptSameVirtualTimes) {
    auto once = [] {
        std::vector<ns_t> times;
        run("tap F1\nwait 40ms\ntap F2\nhold 2 F3\nwait 10ms\n", [&] {
            for (;;) {
                if (read_row(0x400)) times.push_back(now());
                for (int i = 0; i < 37; i++) settle_pass();
            }
        });
        return times;
    };
    auto a = once();
    // One read sees F1, one sees F2 and two see F3. Checking the count first keeps two empty lists
    // from passing as equal.
    EXPECT_EQ(a.size(), 4u);
    EXPECT_EQ(a, once());
}

TEST(ScriptRun, ScreenFileEndingsIgnoreCase) {
    std::string dir = testsupport::temp_dir();
    auto out = run("screen " + dir + "/a.TXT\nscreen " + dir + "/b.Png\n", [] {});
    ASSERT_EQ(out.status, 0) << out.message;
    // The program draws nothing, so the top row is 128 blank pixels.
    EXPECT_EQ(testsupport::read_screen(dir + "/a.TXT")[0], std::string(128, '.'));
    // These eight bytes are the PNG signature, which shows that the ending chose the format and
    // not just passed the check.
    EXPECT_EQ(testsupport::read_file(dir + "/b.Png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// A line holds at most 64 KiB before its line end; a longer one is refused
// with its number, wherever it stands and whatever it holds.
TEST(ScriptParse, ALineLongerThan64KiBIsTooLong) {
    // "# " takes two bytes, so max - 2 more fill a line exactly; "type " takes five, so max - 4
    // more make it one byte too long. A CR before the newline is not counted. Length is checked
    // before content, but lines are taken in order, so a fault on an earlier line is reported
    // first.
    const size_t max = 64 * 1024;
    const std::string too_long = ": line too long (a line holds at most 65536 bytes)";
    struct Case {
        std::string what, script, message;
    } cases[] = {
        {"a comment of exactly 64 KiB", "# " + std::string(max - 2, 'x') + "\nsync\n", ""},
        {"64 KiB and a CR before the newline", "# " + std::string(max - 2, 'x') + "\r\nsync\n", ""},
        {"the last line, 64 KiB with no newline", "sync\n# " + std::string(max - 2, 'x'), ""},
        {"one byte more", "# " + std::string(max - 1, 'x') + "\n", "keys:1" + too_long},
        {"one byte more, on line 3", "sync\n\n# " + std::string(max - 1, 'x') + "\nsync\n", "keys:3" + too_long},
        {"one byte more, the last line with no newline", "sync\ntype " + std::string(max - 4, 'A'), "keys:2" + too_long},
        {"one byte more and a CR", "# " + std::string(max - 1, 'x') + "\r\n", "keys:1" + too_long},
        {"too long before its control characters", std::string(max + 10, '\0'), "keys:1" + too_long},
        {"an earlier fault first", "jump\n# " + std::string(max, 'x') + "\n", "keys:1: unknown command 'jump'"},
    };
    for (const Case& c : cases) {
        std::vector<Step> steps;
        EXPECT_EQ(parse_script(c.script, "keys", steps), c.message) << c.what;
    }
}

// An unknown key name is followed by the known one it most likely means,
// when there is one clear candidate, and by nothing otherwise.
TEST(ScriptParse, AnUnknownKeyNameSuggestsTheNearestKnownOne) {
    // Slips are also matched against the usual words: ENTR is one letter short of ENTER and so
    // leads to EXE, which it hardly resembles. F7 is one letter away from several F keys alike, so
    // it gets no suggestion.
    struct Case {
        const char* name;
        const char* suggestion;  // "" for none
    } cases[] = {
        // The usual words for the keys
        {"ENTER", "EXE"}, {"enter", "EXE"}, {"Return", "EXE"}, {"ESCAPE", "ESC"},
        {"PERIOD", "POINT"}, {"DOT", "POINT"}, {".", "POINT"}, {"-", "MINUS"}, {"X", "X10X"},
        // Slips of the keyboard: a letter missing, doubled, changed or swapped
        {"ENTR", "EXE"}, {"EXEC", "EXE"}, {"EXIT", "EXE"}, {"ES", "ESC"}, {"ESCP", "ESC"}, {"UPP", "UP"},
        {"DWON", "DOWN"}, {"LFET", "LEFT"}, {"RIGTH", "RIGHT"}, {"SHFT", "SHIFT"}, {"LSHIFT", "SHIFT"},
        {"POINTS", "POINT"}, {"MINSU", "MINUS"}, {"X10", "X10X"},
        // Nothing near, or several keys as near
        {"SPACE", ""}, {"QWERTY", ""}, {"F7", ""}, {"F", ""}, {"1", ""}, {"A", ""}, {"r11c0", ""},
        {"r10c8", ""}, {"BACKSPACE", ""},
    };
    for (const Case& c : cases) {
        std::vector<Step> steps;
        // The name is quoted as it was written, so "enter" stays in small letters, with the
        // suggestion after it, as in 'enter' (EXE?).
        std::string want = std::string("keys:1: unknown key '") + c.name + "'" +
                           (*c.suggestion ? std::string(" (") + c.suggestion + "?)" : "");
        EXPECT_EQ(parse_script(std::string("tap ") + c.name + "\n", "keys", steps), want) << c.name;
    }
    // The known names themselves, in any case, are taken as they are.
    std::vector<Step> steps;
    // A key can also be named by row and column, as r10c1 is here; r11c0 and r10c8 above are
    // refused as unknown.
    EXPECT_EQ(parse_script("tap exe esc point minus x10x r10c1\n", "keys", steps), "");
}
