// The blank storage, and the check that refuses a damaged memory image.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/support/run.h"
#include "tests/zones/fixture.h"

using namespace zt;

namespace {

// The range is half-open, so DISPLAY_HI is the first address past the display pages. A directory
// starting at 0x1B600 therefore sits directly above them without overlapping.
constexpr uint32_t DISPLAY_LO = 0x1A200, DISPLAY_HI = 0x1B600;

// Both ranges exclude their upper end, so ranges that merely touch do not overlap: a storage
// ending at 0x1A200 is clear of display pages starting there.
bool overlaps(uint32_t lo, uint32_t hi, uint32_t olo, uint32_t ohi) { return lo < ohi && olo < hi; }

TEST(BlankStorage, LaidOutAsAFreshCalculator) {
    calc::power_on_blank();
    mem_zone_base = 0;
    uint16_t base = calc::peekw(0x4E0);
    // The word at 0x4E0 is a segment, and the directory lies 0x1D2 paragraphs above it. The inner
    // cast keeps the sum to 16 bits, so it wraps as segment arithmetic does before the
    // multiplication by 16 makes a linear address.
    uint32_t dir = uint32_t(uint16_t(base + 0x1D2)) * 16;
    EXPECT_EQ(dir, BLANK_DIR);
    uint32_t s = addr3(dir);
    EXPECT_GE(s, 0x1C000u);
    // A directory entry takes five bytes: a three-byte start address, then a two-byte file count.
    // With no files, all 17 zones start at the same place.
    for (uint32_t k = 0; k < 17; k++) {
        EXPECT_EQ(addr3(dir + 5 * k), s) << "zone " << k;
        EXPECT_EQ(calc::peekw(dir + 5 * k + 3), 0) << "zone " << k;
    }
    // The directory stores the address of the last byte in use, not the end. An empty storage
    // therefore holds one less than its start.
    EXPECT_EQ(addr3(dir + 86), s - 1);
    // A zero size word marks the end of the files, so an empty storage begins with one.
    EXPECT_EQ(calc::peekw(s), 0);
    // Offset 15 is zone 3's entry (5 * 3). Its start address is kept a second time at offset 91,
    // and the two must agree.
    EXPECT_EQ(std::memcmp(calc::mem + dir + 91, calc::mem + dir + 15, 3), 0);
    uint32_t limit = addr3(dir + 96);
    EXPECT_GE(limit - s, 256u * 1024);
    EXPECT_LT(limit, 0xA0000u);
    // Clear of the vectors, the BIOS data, the display pages and the directory.
    EXPECT_GE(dir, 0x500u);
    // The directory is 99 bytes long, because its last field, the three-byte limit, starts at
    // offset 96.
    EXPECT_FALSE(overlaps(dir, dir + 99, DISPLAY_LO, DISPLAY_HI));
    EXPECT_FALSE(overlaps(s, limit, DISPLAY_LO, DISPLAY_HI));
    EXPECT_GE(s, dir + 99);
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(Check, PassesSoundStorages) {
    // The names in zone 1 cover two ordering rules: a prefix sorts before the longer name, and
    // 0xF0 sorts last because bytes compare unsigned. "X" has 14 bytes, the smallest size outside
    // zone 1.
    lay_out({{0, "Z", 20, 1}, {1, "A", 30, 2}, {1, "AB", 30, 3}, {1, "\xF0", 30, 4}, {5, "X", 14, 5}, {16, "Q", 40}});
    EXPECT_EQ(calc::check_storage(calc::mem), "");
    // Below the display pages, with the end marker's room just under them.
    lay_out({{1, "A", 30, 2}}, 0x2000, 0x2100, DISPLAY_LO - 3);
    EXPECT_EQ(calc::check_storage(calc::mem), "");
    // Full to the limit.
    lay_out({{1, "A", 30, 2}}, BLANK_DIR, S, S + 30);
    // Here the end of the files equals the limit. That is still sound, since the last byte in use,
    // S + 29, lies below it.
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(Check, StorageElsewhereIsUsedWhereTheBiosWordSays) {
    lay_out({{1, "A", 30, 2}, {2, "X", 30, 3}}, 0x2000, 0x2100, DISPLAY_LO - 3);
    ASSERT_EQ(create_mem_zone(1, "B", 100, 0), 0);
    EXPECT_EQ(names_in_zone(1), (std::vector<std::string>{"A", "B"}));
    // Zone 2 moves up behind the 30 bytes of "A" and the 100 of the new "B", which gives 130 from
    // the storage start.
    EXPECT_EQ(zone_start(2), 0x2100u + 130);
    EXPECT_EQ(calc::check_storage(calc::mem), "");
    // This leaves 99 free bytes, one too few for the 100-byte file requested next.
    put3(DIR + 96, end_of_files() + 99);
    EXPECT_EQ(create_mem_zone(1, "C", 100, 0), -2);
}

// Zone 1: "A" (30 bytes at S), "B" (40 at S + 30); zone 2: "X" (30 at S + 70);
// the stored files end at S + 100 = 0x1C064.
void sound() { lay_out({{1, "A", 30, 0x11}, {1, "B", 40, 0x22}, {2, "X", 30, 0x33}}); }

// A case builds its own storage and damages it in make; fault is the complete text that
// check_storage must return for it.
struct Damage {
    const char* kind;
    std::function<void()> make;
    const char* fault;
};

// The check reports a single reason, so these cases also pin down which test speaks first when one
// change breaks several rules. Setting a zone byte to 0, for instance, upsets the counts as well,
// yet the order of zones is what gets reported.
TEST(Check, RefusesEachKindOfDamageWithItsReason) {
    // The directory cases choose the word at 0x4E0 so that adding 0x1D2 lands where wanted: 0xFE40
    // wraps to segment 0x0012, address 0x00120, and 0xFE2D gives 0xFFFF, address 0xFFFF0.
    const Damage cases[] = {
        {"directory in the BIOS data", [] { sound(); calc::pokew(0x4E0, 0xFE40); },
         "the zone directory at 0x00120 overlaps the interrupt vectors or the BIOS data"},
        {"directory past the end of memory", [] { sound(); calc::pokew(0x4E0, 0xFE2D); },
         "the zone directory at 0xFFFF0 runs past the end of memory"},
        {"directory on the display pages", [] { sound(); calc::pokew(0x4E0, 0x186E); },
         "the zone directory at 0x1A400 overlaps the display pages"},
        {"limit at the end of memory", [] { sound(); put3(DIR + 96, 0xFFFFE); },
         "the storage limit 0xFFFFE leaves no room for the end marker inside memory"},
        {"last byte past the limit", [] { sound(); put3(DIR + 96, S + 99); },
         "the last byte in use 0x1C063 lies at or past the storage limit 0x1C063"},
        {"zone 0 inside the directory", [] { sound(); put3(DIR + 0, DIR + 50); },
         "zone 0 starts at 0x1B632, inside or below the zone directory at 0x1B600"},
        {"zone starts decreasing", [] { sound(); put3(DIR + 15, S + 50); },
         "zone 3 starts at 0x1C032, below the start 0x1C046 of zone 2"},
        {"zone 16 past the end", [] { sound(); put3(DIR + 80, S + 120); },
         "zone 16 starts at 0x1C078, past the end of the stored files 0x1C064"},
        {"storage over the display pages", [] { lay_out({{1, "A", 30, 2}}, 0x10000, 0x10100, LIMIT); },
         "the storage from 0x10100 to the limit 0x9FFF0 overlaps the display pages"},
        {"high byte that a move down cannot carry",
         [] {
             // "A" fills 0x2100 to 0x5000, so zone 2 starts at exactly 0x5000 and the address can
             // be rewritten in another form without changing its value.
             lay_out({{1, "A", 0x2F00, 2}, {2, "X", 30, 3}}, 0x2000, 0x2100, DISPLAY_LO - 3);
             // The high byte counts units of 0x1000, so 5 and 0 still mean 0x5000. Deleting "A"
             // would subtract 0x2F00 from the low word 0, and the borrow takes 0x10 from the high
             // byte, which holds only 5.
             calc::pokew(DIR + 10, 0x0000);  // 0x5000 as high byte 5, low word 0
             calc::poke(DIR + 12, 0x05);
         },
         "zone 2's start address has high byte 0x05, which cannot follow the storage down to 0x02100"},
        {"high byte of the last-byte address that a move down cannot carry",
         [] {
             lay_out({{1, "A", 0x2F00, 2}, {2, "X", 30, 3}}, 0x2000, 0x2100, DISPLAY_LO - 3);
             // Zone 2's start keeps its usual form here, so the check gets as far as the last-byte
             // address: 0x5000 + 30 - 1 = 0x501D.
             calc::pokew(DIR + 86, 0x001D);  // 0x501D as high byte 5, low word 0x1D
             calc::poke(DIR + 88, 0x05);
         },
         "the last-byte address has high byte 0x05, which cannot follow the storage down to 0x020FF"},
        {"last-byte address one past the files", [] { sound(); put3(DIR + 86, S + 100); },
         "the file at 0x1C064 runs past the end of the stored files 0x1C065"},
        {"file below its zone's smallest size",
         [] {
             sound();
             calc::pokew(S, 20);
             // The closing size of a 20-byte file sits at offset 18. Writing it too makes both
             // size words agree, leaving the zone's 24-byte minimum as the rule that is broken.
             calc::pokew(S + 18, 20);
         },
         "the file at 0x1C000 has size 20, below the smallest of zone 1 (24)"},
        {"zone byte above 16", [] { sound(); calc::poke(S + 2, 17); },
         "the file at 0x1C000 has zone byte 17, above 16"},
        {"zone byte going down", [] { sound(); calc::poke(S + 72, 0); },
         "the file at 0x1C046 of zone 0 follows a file of zone 1"},
        {"file past the end", [] { sound(); calc::pokew(S + 70, 31); },
         "the file at 0x1C046 of size 31 runs past the end of the stored files 0x1C064"},
        {"no zero byte before the closing size", [] { sound(); calc::poke(S + 27, 5); },
         "the file at 0x1C000 has no zero byte before its closing size"},
        {"closing size differs", [] { sound(); calc::pokew(S + 28, 31); },
         "the file at 0x1C000 begins with size 30 but closes with size 31"},
        {"zero size word inside the files", [] { sound(); calc::pokew(S + 30, 0); },
         "a zero size word at 0x1C01E ends the files before the end of the stored files 0x1C064"},
        {"names out of order", [] { sound(); calc::poke(S + 3, 'C'); },
         "the file \"B\" at 0x1C01E of zone 1 does not sort after the file \"C\" before it"},
        {"a name with a byte no one types, shown as list shows it", [] { sound(); calc::poke(S + 3, 0xFF); },
         "the file \"B\" at 0x1C01E of zone 1 does not sort after the file \"\\xFF\" before it"},
        {"the same name twice", [] { sound(); calc::poke(S + 33, 'A'); },
         "the file \"A\" at 0x1C01E of zone 1 does not sort after the file \"A\" before it"},
        {"a byte behind the files", [] { sound(); calc::poke(S + 102, 1); },
         "the free byte at 0x1C066, above the stored files, is not zero"},
        {"a byte in the end marker's room past the limit", [] { sound(); calc::poke(LIMIT + 2, 1); },
         "the free byte at 0x9FFF2, above the stored files, is not zero"},
        {"zone start on another zone's file", [] { sound(); put3(DIR + 10, S + 30); },
         "zone 2 starts at 0x1C01E but its files begin at 0x1C046"},
        {"empty zone away from the next file", [] { sound(); put3(DIR + 15, S + 70); },
         "zone 3 starts at 0x1C046 but its files begin at 0x1C064"},
        {"count too high", [] { sound(); calc::pokew(DIR + 8, 3); },
         "zone 1 holds 2 files but its directory entry says 3"},
        {"count on an empty zone", [] { sound(); calc::pokew(DIR + 18, 1); },
         "zone 3 holds 0 files but its directory entry says 1"},
        {"count too low", [] { sound(); calc::pokew(DIR + 13, 0); },
         "zone 2 holds 1 file but its directory entry says 0"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.kind);
        // Each make lays out a fresh storage first, so damage from one case does not carry into
        // the next.
        d.make();
        EXPECT_EQ(calc::check_storage(calc::mem), d.fault);
    }
}

TEST(Check, DamagedImageFileIsRefusedAndLeftAlone) {
    sound();
    calc::pokew(DIR + 8, 3);
    std::string dir = testsupport::temp_dir();
    std::string path = dir + "/memory.img";
    // The image file is the whole of memory byte for byte, so the damaged directory count goes
    // into it unchanged.
    std::vector<uint8_t> image(calc::mem, calc::mem + calc::MEM_SIZE);
    testsupport::write_bytes(path, image);
    // The time is taken before the first open, so rewriting the file with identical bytes would
    // still be noticed.
    auto stamp = std::filesystem::last_write_time(path);

    const std::string refused = path +
                                ": not a memory image of this calculator, or its zone storage is damaged: "
                                "zone 1 holds 2 files but its directory entry says 3";
    EXPECT_EQ(calc::open_image(path), refused);
    calc::open_blank();

    // The same refusal must come out of the real program: exit status 3 and the message with a
    // newline on the error stream, even though the script asks for a sync.
    auto r = testsupport::run_script(VELLUMIX_BIN, "sync\n", {"--memory", path});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, refused + "\n");
    EXPECT_EQ(testsupport::read_bytes(path), image);
    EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
    // Counting the directory's entries shows that no temporary or backup file was left beside the
    // image.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

}  // namespace
