// Creating, resizing and deleting zone files, and the block move.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tests/zones/fixture.h"

using namespace zt;

namespace {

// The directory's start addresses of zones from..16 and the last-byte address.
std::vector<uint32_t> later_addresses(int from) {
    // The last-byte address goes in at the end because it shifts by the same amount as the starts.
    // From zone 2 this gives 16 values: zones 2 to 16, then that address.
    std::vector<uint32_t> v;
    for (int k = from; k < 17; k++) v.push_back(zone_start(k));
    v.push_back(end_of_files() - 1);
    return v;
}

// Any change below zone 3 moves its start, and the second copy at offset 91 has to move with it.
void expect_zone3_copy() { EXPECT_EQ(std::memcmp(calc::mem + DIR + 91, calc::mem + DIR + 15, 3), 0); }

TEST(Create, NewPictureSizedFileInBlankZoneOne) {
    lay_out({});
    auto before = later_addresses(2);
    ASSERT_EQ(create_mem_zone(1, "PIC", 2084, 0), 0);
    // A zone 1 header has 21 bytes: the size word low byte first (2084 is 0x0824), the zone byte,
    // eight name bytes, eight password bytes and two more. Unused name bytes are zero.
    const uint8_t header[21] = {0x24, 0x08, 1, 'P', 'I', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(calc::mem + S, header, 21), 0);
    for (uint32_t j = 21; j < 2084 - 3; j++) ASSERT_EQ(calc::mem[S + j], 0) << "data byte " << j - 21;
    // A file closes with a zero byte and its size repeated, so the trailer starts at 2084 - 3 =
    // 2081.
    const uint8_t trailer[3] = {0, 0x24, 0x08};
    EXPECT_EQ(std::memcmp(calc::mem + S + 2081, trailer, 3), 0);
    EXPECT_EQ(calc::peekw(S + 2084), 0);  // the end of all files

    EXPECT_EQ(zone_count(1), 1);
    EXPECT_EQ(zone_start(0), S);
    // Zone 1's own start does not move when a file is added to it; the zones behind it are the
    // ones that shift.
    EXPECT_EQ(zone_start(1), S);
    auto after = later_addresses(2);
    for (size_t k = 0; k < after.size(); k++) EXPECT_EQ(after[k], before[k] + 2084) << "entry " << k;
    expect_zone3_copy();
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(Create, SmallestFilesHaveEmptyDataAreas) {
    lay_out({});
    // The smallest size is header plus trailer: 21 + 3 = 24 in zone 1, which has a password field,
    // and 11 + 3 = 14 elsewhere. One byte less is refused.
    EXPECT_EQ(create_mem_zone(1, "A", 23, 0), -1);
    EXPECT_EQ(create_mem_zone(2, "A", 13, 0), -1);
    ASSERT_EQ(create_mem_zone(1, "A", 24, 0), 0);
    ASSERT_EQ(create_mem_zone(2, "A", 14, 0), 0);
    ZoneFileInfo info;
    ASSERT_EQ(search_mem_zone(1, "A", &info), 24);
    EXPECT_EQ(info.data_len, 0);
    ASSERT_EQ(search_mem_zone(2, "A", &info), 14);
    EXPECT_EQ(info.data_len, 0);
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

// "ABCDEFGH" uses all eight name bytes, so there is no zero byte to end the comparison at.
TEST(Create, NewFilesLandInNameOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> zone1;
    } cases[] = {
        {"C", {"B", "C", "D"}},
        {"A", {"A", "B", "D"}},
        {"E", {"B", "D", "E"}},
        {"BB", {"B", "BB", "D"}},
        {"ABCDEFGH", {"ABCDEFGH", "B", "D"}},
        {"\xE0", {"B", "D", "\xE0"}},  // bytes compare unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto at = lay_out({{1, "B", 40, 0x51}, {1, "D", 50, 0x52}, {2, "X", 30, 0x61}});
        // The address of X's data is noted before the insert. Zone 2 headers have 11 bytes, and
        // the file should later be found exactly 100 bytes higher.
        uint32_t x_data = at[2] + 11;
        ASSERT_EQ(create_mem_zone(1, c.name, 100, 0), 0);
        EXPECT_EQ(names_in_zone(1), c.zone1);
        EXPECT_EQ(zone_count(1), 3);
        // Zone 2's file moved up by the new size, whole.
        EXPECT_EQ(zone_start(2), at[2] + 100);
        EXPECT_EQ(names_in_zone(2), std::vector<std::string>{"X"});
        for (uint32_t j = 0; j < 30 - 14; j++) ASSERT_EQ(calc::mem[x_data + 100 + j], 0x61);
        EXPECT_EQ(calc::check_storage(calc::mem), "");
    }
}

TEST(Create, RefusalsInTheirOrderChangeNothing) {
    const std::vector<File> files = {{1, "B", 40, 0x51}, {1, "D", 50, 0x52}, {2, "X", 30, 0x61}};
    // Several rows break two rules at once to show which test wins. A 10-byte file for zone 0
    // gives -1, so the size test precedes the zone 0 shortcut. With 40 bytes free, a 41-byte "B"
    // gives -2 rather than the -1 for an existing name of another size. Growing "D" from 50 to 51
    // needs one more byte, but the room test asks for all 51.
    struct Case {
        const char* what;
        uint8_t zone;
        const char* name;
        uint16_t size;
        int16_t mode;
        uint32_t room;  // limit - end, 0: the blank limit
        int16_t result;
    } cases[] = {
        {"too small for zone 1", 1, "A", 23, 0, 0, -1},
        {"too small before zone 0", 0, "A", 10, 0, 0, -1},
        {"empty name", 1, "", 100, 0, 0, -1},
        {"empty name before zone 0", 0, "", 100, 0, 0, -1},
        {"zone above 15", 16, "A", 100, 0, 0, -1},
        {"zone 0 does nothing", 0, "A", 100, 0, 0, 0},
        {"mode 0, exists with another size", 1, "B", 41, 0, 0, -1},
        {"mode 0, exists with that size", 1, "B", 40, 0, 0, 0},
        {"resize to its own size", 1, "D", 50, 5, 0, 0},
        {"delete a missing file", 1, "C", 0, 3, 0, -1},
        {"delete in an empty zone", 3, "C", 0, 3, 0, 0},
        {"no room for a new file", 1, "C", 101, 0, 100, -2},
        {"no room before the name test", 1, "B", 41, 0, 40, -2},
        {"no room for the whole new size", 1, "D", 51, 5, 50, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lay_out(files);
        if (c.room != 0) put3(DIR + 96, end_of_files() + c.room);
        // The snapshot follows the change of limit, so the comparison covers what the call itself
        // did.
        auto before = snapshot();
        EXPECT_EQ(create_mem_zone(c.zone, c.name, c.size, c.mode), c.result);
        EXPECT_TRUE(same_as(before));
    }
}

TEST(Create, FillsTheStorageExactlyToTheLimit) {
    lay_out({{1, "B", 40, 0x51}});
    put3(DIR + 96, end_of_files() + 100);
    ASSERT_EQ(create_mem_zone(1, "C", 100, 0), 0);
    // The end may equal the limit, since the limit is the first address files cannot use. After
    // that even the smallest file finds no room.
    EXPECT_EQ(end_of_files(), addr3(DIR + 96));
    EXPECT_EQ(create_mem_zone(1, "D", 24, 0), -2);
}

TEST(Create, ZoneHoldingAsManyFilesAsItsCountCanSayTakesNoMore) {
    // 65535 smallest files in zone 2, in a storage that runs from just above
    // the directory nearly to the end of memory, with room left for more.
    std::vector<File> files;
    // The names run from "0000" to "FFFE" in four upper-case hex digits, which is already sorted
    // order because digits come before letters in ASCII. The files take 65535 * 14 = 917490 bytes.
    for (uint32_t n = 0; n < 0xFFFF; n++) {
        char name[9];
        std::snprintf(name, sizeof name, "%04X", n);
        files.push_back({2, name, 14});
    }
    lay_out(files, BLANK_DIR, BLANK_DIR + 0x70, 0xFFFF0);
    ASSERT_EQ(zone_count(2), 0xFFFF);
    ASSERT_EQ(calc::check_storage(calc::mem), "");
    // There must be space for another file here; otherwise the -2 below could come from the room
    // test instead of the full count.
    ASSERT_GT(addr3(DIR + 96) - end_of_files(), 100u);

    auto before = snapshot();
    EXPECT_EQ(create_mem_zone(2, "ZZZZ", 14, 0), -2);
    // Mode 1 creates a file that is missing, so it has to meet the same count limit as mode 0.
    EXPECT_EQ(create_mem_zone(2, "0000X", 14, 1), -2);
    EXPECT_TRUE(same_as(before));
    // Its files can still grow, and a delete makes room for a new one.
    EXPECT_EQ(create_mem_zone(2, "0000", 20, 1), 0);
    EXPECT_EQ(create_mem_zone(2, "FFFE", 0, 3), 0);
    EXPECT_EQ(create_mem_zone(2, "ZZZZ", 14, 0), 0);
    EXPECT_EQ(zone_count(2), 0xFFFF);
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(Delete, OnlyFileOfAZoneLeavesItEmptyAndZeroesTheTop) {
    // The zone being emptied has files on both sides: "B" must stay put, while the two zone 3
    // files must move down.
    auto at = lay_out({{1, "B", 40, 0x51}, {2, "ONLY", 300, 0x62}, {3, "X", 30, 0x71}, {3, "Y", 20, 0x72}});
    uint32_t old_end = end_of_files();
    auto before = later_addresses(3);
    ASSERT_EQ(create_mem_zone(2, "ONLY", 77, 3), 0);  // the size is ignored
    EXPECT_EQ(zone_count(2), 0);
    // An emptied zone keeps its start address, which is now also where the next zone's files
    // begin.
    EXPECT_EQ(zone_start(2), at[1]);
    EXPECT_EQ(names_in_zone(3), (std::vector<std::string>{"X", "Y"}));
    auto after = later_addresses(3);
    for (size_t k = 0; k < after.size(); k++) EXPECT_EQ(after[k], before[k] - 300) << "entry " << k;
    // X has slid down to where "ONLY" began, so its data starts 11 bytes past that address.
    for (uint32_t j = 0; j < 30 - 14; j++) ASSERT_EQ(calc::mem[at[1] + 11 + j], 0x71);
    // The files moved down by 300, which leaves stale bytes at the old top. They must be cleared,
    // since the storage check refuses any free byte that is not zero.
    for (uint32_t a = old_end - 300; a < old_end; a++) ASSERT_EQ(calc::mem[a], 0) << "freed byte " << a;
    expect_zone3_copy();
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(Delete, MiddleFileKeepsTheOthersInOrder) {
    lay_out({{1, "A", 30, 0x51}, {1, "B", 40, 0x52}, {1, "C", 50, 0x53}});
    ASSERT_EQ(create_mem_zone(1, "B", 0, 3), 0);
    EXPECT_EQ(names_in_zone(1), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(zone_count(1), 2);
    ZoneFileInfo info;
    // "C" moved down by 40 bytes, so it is searched for after the delete. Its data area is 50 - 24
    // = 26 bytes.
    ASSERT_EQ(search_mem_zone(1, "C", &info), 50);
    std::vector<uint8_t> data(info.data_len);
    read_mem_zone(&info, data.data(), 0, info.data_len);
    EXPECT_EQ(data, std::vector<uint8_t>(26, 0x53));
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(Resize, GrowingKeepsDataNameAndPasswordAndAppendsZeros) {
    std::vector<uint8_t> data(16);
    for (size_t j = 0; j < data.size(); j++) data[j] = uint8_t(0x80 + j);
    auto at = lay_out({{1, "A", 30, 0x51}, {1, "PIC", 40, 0, "SECRET", data}, {2, "X", 30, 0x61}});
    // These bytes are set by hand to a non-zero value, so a resize that rebuilt the header instead
    // of keeping it would show.
    calc::pokew(at[1] + 19, 0xBEEF);  // the two further header bytes
    ASSERT_EQ(create_mem_zone(1, "PIC", 100, 1), 0);
    EXPECT_EQ(calc::peekw(at[1]), 100);
    // Name and password are neighbouring eight-byte fields, so one comparison of 16 bytes from
    // offset 3 covers both with their zero padding.
    EXPECT_EQ(std::memcmp(calc::mem + at[1] + 3, "PIC\0\0\0\0\0SECRET\0\0", 16), 0);
    EXPECT_EQ(calc::peekw(at[1] + 19), 0xBEEF);
    EXPECT_EQ(std::memcmp(calc::mem + at[1] + 21, data.data(), 16), 0);
    // The data area grows from 16 to 76 bytes. The added part also covers the place of the old
    // trailer, which must not survive as data.
    for (uint32_t j = 16; j < 100 - 24; j++) ASSERT_EQ(calc::mem[at[1] + 21 + j], 0) << "data byte " << j;
    const uint8_t trailer[3] = {0, 100, 0};
    EXPECT_EQ(std::memcmp(calc::mem + at[1] + 97, trailer, 3), 0);
    EXPECT_EQ(zone_count(1), 2);
    // The next zone moves by the difference of the sizes, 100 - 40 = 60, not by the new size.
    EXPECT_EQ(zone_start(2), at[2] + 60);
    EXPECT_EQ(names_in_zone(2), std::vector<std::string>{"X"});
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(Resize, ShrinkingKeepsTheFirstBytesAndZeroesTheOldTop) {
    std::vector<uint8_t> data(76);
    for (size_t j = 0; j < data.size(); j++) data[j] = uint8_t(1 + j);
    auto at = lay_out({{1, "PIC", 100, 0, "PW", data}, {2, "X", 30, 0x61}});
    uint32_t old_end = end_of_files();
    ASSERT_EQ(create_mem_zone(1, "PIC", 34, 7), 0);
    EXPECT_EQ(std::memcmp(calc::mem + at[0] + 3, "PIC\0\0\0\0\0PW\0\0\0\0\0\0", 16), 0);
    // A 34-byte file in zone 1 has room for 34 - 24 = 10 data bytes; the other 66 are cut off.
    EXPECT_EQ(std::memcmp(calc::mem + at[0] + 21, data.data(), 10), 0);
    const uint8_t trailer[3] = {0, 34, 0};
    // The new trailer starts at offset 31, directly behind the ten bytes kept, over what used to
    // be data.
    EXPECT_EQ(std::memcmp(calc::mem + at[0] + 31, trailer, 3), 0);
    EXPECT_EQ(zone_start(2), at[0] + 34);
    // Closing up the files frees 100 - 34 = 66 bytes at the top of the storage.
    for (uint32_t a = old_end - 66; a < old_end; a++) ASSERT_EQ(calc::mem[a], 0) << "freed byte " << a;
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(Resize, AnyOtherModeCreatesAMissingFile) {
    lay_out({{1, "B", 40, 0x51}});
    ASSERT_EQ(create_mem_zone(1, "A", 60, 2), 0);
    EXPECT_EQ(names_in_zone(1), (std::vector<std::string>{"A", "B"}));
    // "A" sorts before "B", so it becomes the zone's first file and its size word stands at the
    // zone's start.
    EXPECT_EQ(calc::peekw(zone_start(1)), 60);
}

TEST(Directory, StartAddressesCarryPastTheLowWordAndBack) {
    // Zone 0 holds one file that puts zone 1 and every later zone at 0x1FFF0:
    // low word 0xFFF0, high byte 0x10.
    lay_out({{0, "PAD", uint16_t(0x1FFF0 - S), 0}});
    ASSERT_EQ(zone_start(2), 0x1FFF0u);
    // The high byte counts units of 0x1000, so 0x10 stands for 0x10000 and 0x10000 + 0xFFF0 gives
    // 0x1FFF0.
    ASSERT_EQ(calc::mem[DIR + 10 + 2], 0x10);
    ASSERT_EQ(create_mem_zone(1, "PIC", 2084, 0), 0);
    for (int k = 2; k < 17; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(calc::peekw(DIR + 5 * uint32_t(k)), 0x0814);  // 0xFFF0 + 2084 - 65536
        // Overflow of the low word is worth 0x10000, which is 0x10 in the high byte, not 1:
        // 0x1FFF0 + 0x824 = 0x20814.
        EXPECT_EQ(calc::mem[DIR + 5 * k + 2], 0x20);
    }
    EXPECT_EQ(calc::peekw(DIR + 86), 0x0813);
    EXPECT_EQ(calc::mem[DIR + 88], 0x20);
    EXPECT_EQ(calc::peekw(DIR + 5), 0xFFF0);  // zone 1's own start stays
    EXPECT_EQ(calc::mem[DIR + 7], 0x10);
    expect_zone3_copy();
    EXPECT_EQ(calc::mem[DIR + 93], 0x20);

    // Deleting the file runs the carry backwards: 0x0814 - 0x0824 borrows, so the high byte goes
    // from 0x20 back to 0x10.
    ASSERT_EQ(create_mem_zone(1, "PIC", 0, 3), 0);
    for (int k = 2; k < 17; k++) {
        EXPECT_EQ(calc::peekw(DIR + 5 * uint32_t(k)), 0xFFF0);
        EXPECT_EQ(calc::mem[DIR + 5 * k + 2], 0x10);
    }
    // The last-byte address is one below the starts and is stored separately, so its carry and
    // borrow are checked on their own.
    EXPECT_EQ(calc::peekw(DIR + 86), 0xFFEF);
    EXPECT_EQ(calc::mem[DIR + 88], 0x10);
    expect_zone3_copy();
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(Directory, BytesBesideTheAddressesAreLeftAlone) {
    lay_out({});
    // These offsets lie between the directory's fields. Each gets a different non-zero value, so
    // clearing or copying over them would be visible.
    for (uint32_t off : {85u, 89u, 90u, 94u, 95u}) calc::mem[DIR + off] = uint8_t(0xC0 + off);
    ASSERT_EQ(create_mem_zone(1, "A", 100, 0), 0);
    // Creating and deleting both rewrite the addresses, so the pair tests an update in each
    // direction.
    ASSERT_EQ(create_mem_zone(1, "A", 0, 3), 0);
    for (uint32_t off : {85u, 89u, 90u, 94u, 95u}) EXPECT_EQ(calc::mem[DIR + off], uint8_t(0xC0 + off));
}

// Changes of more than one fill's worth: every created or freed byte is zero.
TEST(LargeChange, CreatedAndFreedAreasAreZeroedWhole) {
    // Two full zone-2 files behind the new file: the gap opens over them.
    auto at = lay_out({{2, "X", 65535, 0xEE}, {2, "Y", 65535, 0xDD}});
    ASSERT_EQ(create_mem_zone(1, "BIG", 65535, 0), 0);
    ZoneFileInfo info;
    ASSERT_EQ(search_mem_zone(1, "BIG", &info), 65535);
    // The largest size a 16-bit word can hold, less the 24 bytes of header and trailer, leaves
    // 65511 data bytes.
    ASSERT_EQ(info.data_len, 65511);
    // The new data area lies where "X" was, so bytes that were not cleared would read 0xEE.
    for (uint32_t j = 0; j < 65511; j++) ASSERT_EQ(calc::mem[S + 21 + j], 0) << "data byte " << j;
    EXPECT_EQ(calc::check_storage(calc::mem), "");

    uint32_t old_end = end_of_files();
    ASSERT_EQ(create_mem_zone(1, "BIG", 0, 3), 0);
    // The end is noted before the delete because the freed bytes are the top 65535 of the old
    // extent, not the place where "BIG" stood.
    for (uint32_t a = old_end - 65535; a < old_end; a++) ASSERT_EQ(calc::mem[a], 0) << "freed byte " << a;
    EXPECT_EQ(zone_start(2), at[0]);
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(LargeChange, GrowingByMoreThanOneFill) {
    // 14 to 65535 bytes: 65521 bytes to zero, over stale bytes of the file behind.
    auto at = lay_out({{2, "A", 14, 0}, {3, "X", 65535, 0xEE}});
    // The file behind began 14 bytes after this one, so growing turns its old place into data, and
    // its 0xEE bytes would show through wherever the fill fell short.
    ASSERT_EQ(create_mem_zone(2, "A", 65535, 1), 0);
    for (uint32_t j = 0; j < 65521; j++) ASSERT_EQ(calc::mem[at[0] + 11 + j], 0) << "data byte " << j;
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(HugeMove, TwoHundredThousandBytesOneByteUpAndDown) {
    for (int shift : {1, -1}) {
        SCOPED_TRACE(shift);
        calc::power_on_blank();
        // The fixed seed makes the random contents, and so any failure, repeatable.
        std::mt19937 rng(7);
        const uint32_t from = 0x30000, count = 200000;
        // The extra byte at each end holds random data too, so the one-byte shift overwrites a
        // known value in either direction.
        for (uint32_t j = 0; j < count + 2; j++) calc::mem[from - 1 + j] = uint8_t(rng());
        std::vector<uint8_t> expect(calc::mem, calc::mem + calc::MEM_SIZE);
        uint32_t to = uint32_t(int32_t(from) + shift);
        // The ranges overlap in all but one byte, so the order matters: moving up must copy from
        // the top down, or each byte would be overwritten before it is read.
        if (shift > 0)
            for (uint32_t j = count; j-- > 0;) expect[to + j] = expect[from + j];
        else
            for (uint32_t j = 0; j < count; j++) expect[to + j] = expect[from + j];
        // Addresses go in as segment and offset, source first. Moving down, the target 0x2FFFF
        // becomes 0x2FFF:0x000F. The count is well above 65535, so the move has to reach past what
        // one segment covers.
        huge_movedata(uint16_t(from / 16), uint16_t(from % 16), uint16_t(to / 16), uint16_t(to % 16), count);
        // Comparing all of memory also catches bytes written outside the target.
        EXPECT_EQ(std::memcmp(expect.data(), calc::mem, calc::MEM_SIZE), 0);
    }
}

TEST(HugeMove, FarApartAndInPlace) {
    calc::power_on_blank();
    for (uint32_t j = 0; j < 100000; j++) calc::mem[0x20000 + j] = uint8_t(j * 7 + 3);
    // The copy is needed because the second move's target starts at 0x30005, inside the source,
    // which ends at 0x386A0. That move overwrites the source's tail.
    std::vector<uint8_t> block(calc::mem + 0x20000, calc::mem + 0x20000 + 100000);
    huge_movedata(0x2000, 0, 0x2000, 0, 100000);
    EXPECT_EQ(std::memcmp(block.data(), calc::mem + 0x20000, 100000), 0);
    // Up by more than a piece, from unnormalised pointers.
    huge_movedata(0x1FF0, 0x100, 0x3000, 0x0005, 100000);
    // The source 0x1FF0:0x0100 is 0x1FF00 + 0x100 = 0x20000, the same block as before, though its
    // offset is above 15. The target 0x3000:0x0005 is 0x30005.
    EXPECT_EQ(std::memcmp(block.data(), calc::mem + 0x30005, 100000), 0);
}

}  // namespace
