// The layer that stands in for the calculator: contrast, keyboard vectors and
// buffer, console, key matrix, display ports.
#include <gtest/gtest.h>

#include "calc/clock.h"
#include "calc/console.h"
#include "calc/display.h"
#include "calc/front/headless.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "calc/shared.h"

using namespace calc;

namespace {
uint8_t contrast_byte() { return peek(CONTRAST_BYTE); }
// Interrupt 0x7C with AH = 0x22 moves the contrast one step, and BL picks the direction: 0 raises,
// 1 lowers.
void raise_request(uint8_t bl) {
    Regs r;
    r.ax = 0x2200;
    r.set_bl(bl);
    int86(0x7C, r);
}
// Calls interrupt 0x21 with the function number in AH and hands back AL. The console test uses
// 0x0B, which gives 0xFF while input waits and 0x00 otherwise, and 0x07, which takes the next
// character.
uint8_t dos(uint8_t fn) {
    Regs r;
    r.set_ah(fn);
    int86(0x21, r);
    return r.al();
}
}  // namespace

TEST(Contrast, PowerOnLevelIsTen) {
    power_on_blank();
    EXPECT_EQ(contrast_byte(), 38);
    EXPECT_EQ(get_contrast(), 10);
}

// The setter stores 2 * level + 16 and the step adds 2, so level 10 ends as 38 and level 22 as 62.
// Reading the level back has to undo both parts.
TEST(Contrast, SetLevelStoresTwoLevelsPlusSixteenThenTheBiosStepAddsTwo) {
    power_on_blank();
    for (uint8_t level : {0, 1, 10, 16, 22}) {
        contrast(level);
        EXPECT_EQ(contrast_byte(), 2 * level + 18) << int(level);
        EXPECT_EQ(get_contrast(), level);
    }
}

// Seven steps up give 38 + 14 = 52, which reads as level (52 - 18) / 2 = 17.
TEST(Contrast, RaiseAndLowerRequestsStepByTwoAndCancelOut) {
    power_on_blank();
    for (int i = 0; i < 7; i++) raise_request(0);
    EXPECT_EQ(contrast_byte(), 38 + 14);
    EXPECT_EQ(get_contrast(), 17);
    for (int i = 0; i < 7; i++) raise_request(1);
    EXPECT_EQ(contrast_byte(), 38);
}

// The kept range is 18 to 63. Level 22 is stored as 62, but 63 stays too, since (63 - 18) / 2 is
// still 22 in whole numbers. The neighbours 17 and 64 fall back to the power-on value 38.
TEST(Contrast, ByteKeptFromMemoryOnlyForLevelsZeroToTwentyTwo) {
    struct Case {
        uint8_t stored, after;
    } cases[] = {{18, 18}, {50, 50}, {62, 62}, {63, 63}, {17, 38}, {64, 38}, {0, 38}, {200, 38}};
    for (const Case& c : cases) {
        power_on_blank();
        poke(CONTRAST_BYTE, c.stored);
        // Must come after the poke: this call judges the byte already in memory, where
        // power_on_blank would start over.
        power_on_devices();
        EXPECT_EQ(contrast_byte(), c.after) << int(c.stored);
    }
}

// Each vector is two words, the handler's offset first and its segment 2 bytes further on.
TEST(KeyboardVector, PowerOnVectorsAndTheSwitch) {
    power_on_blank();
    EXPECT_EQ(peekw(VECTOR9), BIOS_KBD_OFF);
    EXPECT_EQ(peekw(VECTOR9 + 2), BIOS_KBD_SEG);
    EXPECT_EQ(peekw(VECTORFF), DROP_KBD_OFF);
    EXPECT_EQ(peekw(VECTORFF + 2), DROP_KBD_SEG);
    EXPECT_TRUE(bios_handler_installed());

    desactint9();
    EXPECT_EQ(peekw(VECTOR9), DROP_KBD_OFF);
    EXPECT_EQ(peekw(VECTOR9 + 2), DROP_KBD_SEG);
    EXPECT_FALSE(bios_handler_installed());
    // A second switch-off must not save the replacement over the BIOS's vector.
    desactint9();
    // One switch-on is enough after two switch-offs; the calls do not nest.
    actint9();
    EXPECT_EQ(peekw(VECTOR9), BIOS_KBD_OFF);
    EXPECT_EQ(peekw(VECTOR9 + 2), BIOS_KBD_SEG);
    EXPECT_TRUE(bios_handler_installed());
}

TEST(KeyBuffer, EmptybufCopiesTheReadPositionIntoTheWritePosition) {
    power_on_blank();
    EXPECT_TRUE(kbuf_empty());
    ASSERT_TRUE(kbuf_push('A', 0x1E));
    ASSERT_TRUE(kbuf_push('B', 0x30));
    EXPECT_FALSE(kbuf_empty());
    EXPECT_NE(peek(KBUF_READ), peek(KBUF_WRITE));
    // Taken before the call, to show that emptying moves the write position and leaves the read
    // position where it was.
    uint8_t rd = peek(KBUF_READ);
    emptybuf();
    EXPECT_EQ(peek(KBUF_WRITE), rd);
    EXPECT_EQ(peek(KBUF_READ), rd);
    EXPECT_TRUE(kbuf_empty());
}

// Equal positions mean empty. Three rounds put 45 entries through a buffer that takes 15 at a
// time, so both positions have to pass its end and start again.
TEST(KeyBuffer, HoldsFifteenEntriesAndWraps) {
    power_on_blank();
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 15; i++) ASSERT_TRUE(kbuf_push(uint8_t('a' + i), 0));
        EXPECT_FALSE(kbuf_push('z', 0)) << "a full buffer takes no more";
        for (int i = 0; i < 15; i++) {
            uint8_t ch, scan;
            ASSERT_TRUE(kbuf_pop(ch, scan));
            EXPECT_EQ(ch, 'a' + i);
        }
        EXPECT_TRUE(kbuf_empty());
    }
}

// Three buffer entries give four reads, because a character of 0 is followed by its scan code on
// the next read. Between those two reads the status call must still report input.
TEST(Console, ReadsCharactersAndExtendedKeysInOrder) {
    power_on_blank();
    EXPECT_EQ(dos(0x0B), 0x00);
    kbuf_push('H', 0x23);
    kbuf_push(0, 83);  // delete: 0, then its scan code
    kbuf_push(28, 0x1C);
    EXPECT_EQ(dos(0x0B), 0xFF);
    EXPECT_EQ(dos(0x07), 'H');
    EXPECT_EQ(dos(0x07), 0);
    EXPECT_EQ(dos(0x0B), 0xFF) << "the scan code of the extended key still waits";
    EXPECT_EQ(dos(0x07), 83);
    EXPECT_EQ(dos(0x07), 28);
    EXPECT_EQ(dos(0x0B), 0x00);
}

// Bit n of the word written to port 0x13 selects row n, and a read ORs the selected rows together.
// Column c appears as 0x80 >> c, so rows 9 and 10 (0x0600) give 0x08 | 0x40 = 0x48.
TEST(KeyMatrix, ReadReturnsTheHeldKeysOfTheSelectedRows) {
    power_on_blank();
    key_set(SRC_SCRIPT, KEY_POS_F1, true);     // row 10, 0x40
    key_set(SRC_SCRIPT, KEY_POS_RIGHT, true);  // row 9, 0x08
    key_set(SRC_HOST, KEY_POS_EXE, true);      // row 1, 0x04
    struct Case {
        uint16_t select;
        uint8_t expect;
    } cases[] = {{0x0400, 0x40}, {0x0200, 0x08}, {0x0002, 0x04}, {0x0100, 0x00},
                 {0x0600, 0x48}, {0x07FF, 0x4C}, {0x0000, 0x00}};
    for (const Case& c : cases) {
        outw(0x13, c.select);
        EXPECT_EQ(inb(0x13), c.expect) << std::hex << c.select;
    }
    key_set(SRC_SCRIPT, KEY_POS_F1, false);
    outw(0x13, 0x0400);
    EXPECT_EQ(inb(0x13), 0x00);
    // Held keys are kept per source: this lets go of the host's EXE, while the script's RIGHT
    // stays down and still reads 0x08.
    key_release_all(SRC_HOST);
    outw(0x13, 0x07FF);
    EXPECT_EQ(inb(0x13), 0x08);
}

// Names match in either case, and rNcM reaches a place directly, with rows 0 to 10 and columns 0
// to 7. The refused r11c0 and r1c8 lie just past those ends.
TEST(KeyNames, NamesAndMatrixPlaces) {
    struct Case {
        const char* name;
        int row, col;
    } cases[] = {{"F1", 10, 1}, {"f6", 10, 6}, {"Shift", 8, 1}, {"ESC", 7, 4},  {"exe", 1, 5},
                 {"LEFT", 9, 1}, {"up", 9, 2},  {"DOWN", 9, 3},  {"right", 9, 4}, {"0", 1, 1},
                 {"POINT", 1, 2}, {"x10x", 1, 3}, {"MINUS", 1, 4}, {"r10c1", 10, 1}, {"R0C7", 0, 7}};
    for (const Case& c : cases) {
        KeyPos k;
        ASSERT_TRUE(key_by_name(c.name, k)) << c.name;
        EXPECT_EQ(k.row, c.row) << c.name;
        EXPECT_EQ(k.col, c.col) << c.name;
    }
    for (const char* bad : {"F7", "r11c0", "r1c8", "rc", "r1", "enter", ""}) {
        KeyPos k;
        EXPECT_FALSE(key_by_name(bad, k)) << bad;
    }
}

// A page is stored backwards, 16 bytes to a row: pixel (x, y) is in byte 1023 - 16 * y - x / 8, at
// bit 7 - x % 8. Plane 2 lies 2048 bytes above plane 1.
TEST(Display, GreyModeAndStartAddressDecideWhatShows) {
    power_on_blank();
    // (0, 0) is bit 7 of byte 1023; (9, 1) bit 6 of byte 1023 - 16 - 1.
    poke(DISPLAY_BASE + 1023, 0x80);                // plane 1 only: grey
    poke(DISPLAY_BASE + 2048 + 1006, 0x40);         // plane 2 only: fourth state
    poke(DISPLAY_BASE + 1023 - 2, 0x80);            // (16, 0) in both planes
    poke(DISPLAY_BASE + 2048 + 1023 - 2, 0x80);
    EXPECT_FALSE(grey_mode());
    EXPECT_EQ(shade_at(0, 0), SHADE_BLACK);
    EXPECT_EQ(shade_at(9, 1), SHADE_WHITE) << "without grey mode plane 2 does not show";
    outb(2, 0xDB);
    EXPECT_TRUE(grey_mode());
    EXPECT_EQ(shade_at(0, 0), SHADE_GREY);
    EXPECT_EQ(shade_at(9, 1), SHADE_FOURTH);
    EXPECT_EQ(shade_at(16, 0), SHADE_BLACK);
    std::string text = screen_text();
    // 64 rows of 128 pixels, each row with one more character at its end; hence row 1 starts at
    // index 129.
    ASSERT_EQ(text.size(), 64u * 129u);
    EXPECT_EQ(text.substr(0, 18), "+...............#.");
    EXPECT_EQ(text[129 + 9], '-');
    outb(2, 0xC3);
    EXPECT_FALSE(grey_mode());

    // The start ports: 16 low bits to port 5, the top 4 bits to port 7.
    outw(5, 0xA600);
    // Gives 0x01 << 16 | 0xA600 = 0x1A600. The pixel set earlier at (16, 0) belongs to the former
    // start address, so it no longer shows.
    outb(7, 0x01);
    EXPECT_EQ(display_start(), 0x1A600u);
    poke(0x1A600 + 1023, 0x80);
    EXPECT_EQ(shade_at(0, 0), SHADE_BLACK);
    EXPECT_EQ(shade_at(16, 0), SHADE_WHITE);
}

TEST(Display, PowerOnClearsThePagesAndShowsTheFirst) {
    power_on_blank();
    // Marks bytes across all five pages; grey mode and the start address are changed as well, so
    // that power-on has something to undo in each.
    for (uint32_t a = DISPLAY_BASE; a < DISPLAY_BASE + 5 * 1024; a += 97) poke(a, 0xFF);
    outb(2, 0xDB);
    outw(5, 0x1234);
    power_on_devices();
    EXPECT_FALSE(grey_mode());
    EXPECT_EQ(display_start(), 0x1A200u);
    for (uint32_t a = DISPLAY_BASE; a < DISPLAY_BASE + 5 * 1024; a++) ASSERT_EQ(peek(a), 0) << a;
}

// The address is segment * 16 + offset, cut to 20 bits: 0xFFFF0 + 0xFFFF = 0x10FFEF becomes
// 0x0FFEF. A word written at the last byte puts its high half at address 0.
TEST(Memory, EveryAddressWrapsInsideTheMegabyte) {
    power_on_blank();
    EXPECT_EQ(lin(0xFFFF, 0x0010), 0x00000u);
    EXPECT_EQ(lin(0xFFFF, 0xFFFF), 0x0FFEFu);
    poke(0x100005u, 0x5A);
    EXPECT_EQ(peek(0x00005u), 0x5A);
    pokew(0xFFFFFu, 0xBEEF);
    EXPECT_EQ(peek(0xFFFFFu), 0xEF);
    EXPECT_EQ(peek(0x00000u), 0xBE);
}

// The argument is the calendar's starting second. The exact comparison needs every pass to add
// precisely 30 us to the virtual clock.
TEST(Clock, CalendarAdvancesWithVirtualTime) {
    power_on_blank(1000);
    EXPECT_EQ(now(), 0);
    EXPECT_EQ(calendar_seconds(), 1000u);
    for (int i = 0; i < 100000; i++) wait_pass();  // 100000 x 30 us = 3 s
    EXPECT_EQ(now(), 3 * NS_PER_S);
    EXPECT_EQ(calendar_seconds(), 1003u);
}
