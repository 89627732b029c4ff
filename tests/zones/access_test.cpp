// Finding files in the zones, copying into and out of them, and the address
// and copy routines under them.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/zones/fixture.h"

using namespace zt;

namespace {

// Zone 0: "AB"; zone 1: "AB", "ABC", "ABCDEFGH" (password "PW"), "ABCDEFGI";
// zone 2: "AB" of 2084 bytes; zone 3 empty; zone 4: "Q".
std::vector<uint32_t> small_fixture() {
    // Sizes count the whole file. In zone 1, 24 of its bytes lie outside the data area and in zone
    // 2 only 14, so the 30-byte "AB" has 6 data bytes and the 2084-byte one has 2070. The
    // addresses come back in the order of this list: at[1] to at[4] are zone 1, at[5] is zone 2
    // and at[6] is zone 4.
    return lay_out({
        {0, "AB", 20, 0x11},
        {1, "AB", 30, 0x21},
        {1, "ABC", 31, 0x22},
        {1, "ABCDEFGH", 2084, 0x23, "PW"},
        {1, "ABCDEFGI", 40, 0x24},
        {2, "AB", 2084, 0x31},
        {4, "Q", 15, 0x41},
    });
}

// Filled with 0xAA, a record shows which fields a call left alone, which zeros would hide where
// zero is also a valid result.
ZoneFileInfo sentinel_info() {
    ZoneFileInfo info;
    std::memset(&info, 0xAA, sizeof info);
    return info;
}

// An empty zone starts where the next file does, so zone 16, with nothing in zones 5 to 16, starts
// at the end of the files. Zone 16 is the last number accepted; above it the pointer is 0:0, which
// callers have to test for.
TEST(ZoneStart, NormalisedPointerForEveryZoneAndNullPast16) {
    auto at = small_fixture();
    FarPtr z1 = tell_mem_zone_seg(1);
    EXPECT_EQ(give_absolute_add(z1), at[1]);
    EXPECT_LT(z1.off, 16);
    EXPECT_EQ(give_absolute_add(tell_mem_zone_seg(3)), at[6]);  // empty: where zone 4 begins
    EXPECT_EQ(give_absolute_add(tell_mem_zone_seg(16)), end_of_files());
    for (uint8_t zone : {uint8_t(17), uint8_t(255)}) {
        FarPtr p = tell_mem_zone_seg(zone);
        EXPECT_EQ(p.seg, 0);
        EXPECT_EQ(p.off, 0);
    }
}

TEST(ZoneStart, SegmentIsHighByteTimes256PlusLowWordOver16) {
    calc::power_on_blank();
    mem_zone_base = 0;
    // L = 0x1234, H = 0x21: segment 0x2100 + 0x123, offset 4.
    calc::pokew(DIR + 5 * 7, 0x1234);
    // A directory entry takes 5 bytes, with the low word first and the high byte at +2. The high
    // byte counts steps of 4096 bytes, not of 65536: 0x21000 + 0x1234 is 0x22234, which is
    // 2223:0004.
    calc::poke(DIR + 5 * 7 + 2, 0x21);
    FarPtr p = tell_mem_zone_seg(7);
    EXPECT_EQ(p.seg, 0x2223);
    EXPECT_EQ(p.off, 4);
}

TEST(ZoneStart, BiosWordIsReadOnceAndKept) {
    calc::power_on_blank();
    // Zero means that the base has not been read yet, so the next call fetches it from the word at
    // 0x4E0. Once it is set, later changes to that word have no effect, as the rest of the test
    // shows.
    mem_zone_base = 0;
    tell_mem_zone_seg(1);
    EXPECT_EQ(mem_zone_base, calc::BLANK_ZONE_BASE);
    calc::pokew(0x4E0, 0x2000);
    EXPECT_EQ(give_absolute_add(tell_mem_zone_seg(1)), S);
    EXPECT_EQ(mem_zone_base, calc::BLANK_ZONE_BASE);
}

// A prefix does not match in either direction: "A" misses "AB", and "ABCDEFG" misses "ABCDEFGH",
// whose eight characters fill the field without a terminator. The search stays in its zone, so "Q"
// is not found from the empty zone 3, and zone 0 gives -1 although it holds an "AB". A miss must
// leave the caller's record untouched.
TEST(Search, NamesCompareWithTheirEndAndAtMostEightBytes) {
    auto at = small_fixture();
    struct Case {
        uint16_t zone;
        const char* name;
        int file;  // index into the fixture, -1 none
    } cases[] = {
        {1, "AB", 1},        {1, "ABC", 2},  {1, "ABCDEFGH", 3}, {1, "ABCDEFGI", 4},
        {1, "ABCD", -1},     {1, "A", -1},   {1, "ABCDEFG", -1}, {2, "AB", 5},
        {2, "ABC", -1},      {0, "AB", -1},  {3, "Q", -1},       {4, "Q", 6},
        {17, "AB", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("zone ") + std::to_string(c.zone) + " name " + c.name);
        ZoneFileInfo info = sentinel_info();
        ZoneFileInfo untouched = info;
        int32_t r = search_mem_zone(c.zone, c.name, &info);
        if (c.file < 0) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
        } else {
            // The result is the size word at the file's start, while pos points 3 bytes further,
            // at the name. The list walk differs here: its pos is the file's start.
            EXPECT_EQ(r, calc::peekw(at[c.file]));
            EXPECT_EQ(give_absolute_add(info.pos), at[c.file] + 3);
            EXPECT_STREQ(info.name, c.name);
        }
    }
}

TEST(Search, FillsTheRecordForZoneOneAndOtherZones) {
    auto at = small_fixture();
    ZoneFileInfo info = sentinel_info();
    ASSERT_EQ(search_mem_zone(1, "ABCDEFGH", &info), 2084);
    EXPECT_EQ(info.zone, 1);
    EXPECT_LT(info.pos.off, 16);
    EXPECT_EQ(give_absolute_add(info.pos), at[3] + 3);
    // From the name, zone 1 has 8 bytes of name, 8 of password and 2 more before the data, hence
    // 18. Zone 2 has no password field and its data follows the name directly, hence 8 further
    // down.
    EXPECT_EQ(info.data_off, info.pos.off + 18);
    EXPECT_EQ(calc::lin(info.pos.seg, info.data_off), at[3] + 21);
    EXPECT_EQ(info.size, 2084);
    EXPECT_EQ(info.data_len, 2060);
    // Nine bytes are compared because the record adds the terminator that an eight-character name
    // lacks in memory.
    EXPECT_EQ(std::memcmp(info.name, "ABCDEFGH\0", 9), 0);
    EXPECT_EQ(std::memcmp(info.password, "PW\0\0\0\0\0\0\0", 9), 0);

    info = sentinel_info();
    ASSERT_EQ(search_mem_zone(2, "AB", &info), 2084);
    EXPECT_EQ(info.zone, 2);
    EXPECT_EQ(info.data_off, info.pos.off + 8);
    EXPECT_EQ(calc::lin(info.pos.seg, info.data_off), at[5] + 11);
    EXPECT_EQ(info.data_len, 2070);
    // Outside zone 1 the search clears the password field, so the 0xAA of the sentinel must be
    // gone.
    EXPECT_EQ(std::memcmp(info.password, "\0\0\0\0\0\0\0\0\0", 9), 0);
}

// The record is handed from call to call and says where the walk stands. The result is 1 for a
// file in the record's current zone, -2 when the next file belongs to a later zone, which then
// becomes the record's zone, and -1 at the end.
TEST(ListWalk, StepsThroughZonesAndStopsAtTheEnd) {
    auto at = small_fixture();
    ZoneFileInfo info = sentinel_info();
    ASSERT_EQ(b_findfirst(&info, 1), 1);
    EXPECT_EQ(give_absolute_add(info.pos), at[1]);
    EXPECT_EQ(calc::lin(info.pos.seg, info.data_off), at[1] + 21);
    EXPECT_EQ(info.data_len, 30 - 24);
    EXPECT_STREQ(info.name, "AB");
    EXPECT_EQ(uint8_t(info.password[0]), 0xAA);  // left as it was

    // The offset is not normalised again: it grows by size mod 16 a step.
    uint16_t off = info.pos.off;
    // The 30 bytes of "AB" move the pointer by one segment and 14 bytes of offset, so the address
    // is right although the offset may now be 16 or more.
    ASSERT_EQ(b_findnext(&info), 1);
    EXPECT_EQ(info.pos.off, off + 30 % 16);
    EXPECT_EQ(give_absolute_add(info.pos), at[2]);
    EXPECT_STREQ(info.name, "ABC");
    ASSERT_EQ(b_findnext(&info), 1);
    ASSERT_EQ(b_findnext(&info), 1);
    EXPECT_EQ(std::memcmp(info.name, "ABCDEFGI\0", 9), 0);
    ASSERT_EQ(b_findnext(&info), -2);  // zone 2's file
    EXPECT_EQ(info.zone, 2);
    EXPECT_EQ(info.data_len, 2070);
    EXPECT_EQ(calc::lin(info.pos.seg, info.data_off), at[5] + 11);
    ASSERT_EQ(b_findnext(&info), -2);  // zone 4's file
    EXPECT_EQ(give_absolute_add(info.pos), at[6]);
    ASSERT_EQ(b_findnext(&info), -1);
    // At the end the record is still written: it points just past the last file, with size 0.
    EXPECT_EQ(give_absolute_add(info.pos), end_of_files());
    EXPECT_EQ(info.size, 0);
}

TEST(ListWalk, EmptyZoneDescribesTheNextFileAndBlankMemoryHasNone) {
    auto at = small_fixture();
    ZoneFileInfo info = sentinel_info();
    // A result of -2 still fills the record, here with zone 4's file. A caller that wants only
    // zone 3 must go by the result, not by the record.
    EXPECT_EQ(b_findfirst(&info, 3), -2);
    EXPECT_EQ(info.zone, 4);
    EXPECT_EQ(give_absolute_add(info.pos), at[6]);
    EXPECT_STREQ(info.name, "Q");
    EXPECT_EQ(b_findfirst(&info, 5), -1);
    EXPECT_EQ(b_findfirst(&info, 17), -1);

    lay_out({});
    EXPECT_EQ(b_findfirst(&info, 1), -1);
    EXPECT_EQ(give_absolute_add(info.pos), S);
    EXPECT_EQ(info.size, 0);
}

// Both kinds of record are tried, since their pos differs by 3 bytes while data_off leads to the
// same data. With 6 data bytes, position 5 and count 2 copy one byte. Position 0xFFFF with count 2
// must copy none, although their sum cut to 16 bits would be 1 and look as if it fitted.
TEST(ReadWrite, CountIsCutAtTheDataAreasEnd) {
    auto at = small_fixture();
    ZoneFileInfo found, listed;
    ASSERT_EQ(search_mem_zone(1, "AB", &found), 30);  // 6 data bytes
    ASSERT_EQ(b_findfirst(&listed, 1), 1);
    struct Case {
        uint16_t position, count, copied;
    } cases[] = {{0, 6, 6}, {0, 0xFFFF, 6}, {2, 3, 3}, {5, 2, 1}, {6, 1, 0}, {7, 1, 0}, {0xFFFF, 2, 0}};
    for (const ZoneFileInfo* info : {&found, &listed}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("position " + std::to_string(c.position) + " count " + std::to_string(c.count));
            auto before = snapshot();
            uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            EXPECT_EQ(write_mem_zone(info, in, c.position, c.count), c.copied);
            // Forty bytes reach 10 past this 30-byte file, so that damage to its header, its last
            // 3 bytes or the start of the next file shows as well.
            for (uint32_t j = 0; j < 40; j++) {
                uint32_t a = at[1] + j;
                bool written = a >= at[1] + 21 + c.position && a < at[1] + 21 + c.position + c.copied;
                EXPECT_EQ(calc::mem[a], written ? in[a - (at[1] + 21 + c.position)] : before[a]) << "byte " << j;
            }
            uint8_t out[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            EXPECT_EQ(read_mem_zone(info, out, c.position, c.count), c.copied);
            for (uint16_t j = 0; j < 8; j++) EXPECT_EQ(out[j], j < c.copied ? in[j] : 0);
        }
    }
}

TEST(ReadWrite, ClearZeroesTheDataAreaOnly) {
    auto at = small_fixture();
    ZoneFileInfo info;
    ASSERT_EQ(search_mem_zone(1, "ABCDEFGH", &info), 2084);
    auto before = snapshot();
    clear_mem_zone(&info);
    // The range runs from the file before to the first bytes of the file after. Only the 2060
    // bytes from +21 up to the last 3 of the file may become zero.
    for (uint32_t a = at[2]; a < at[4] + 5; a++) {
        bool data = a >= at[3] + 21 && a < at[3] + 2084 - 3;
        ASSERT_EQ(calc::mem[a], data ? 0 : before[a]) << "at " << a;
    }
}

TEST(ReadWrite, DataAreaNearlyAWholeSegmentLongStaysInOnePiece) {
    // Zone 2's file begins at offset 15 of its paragraph, so its data area
    // begins at offset 26 and runs past the end of that segment's window.
    auto at = lay_out({{1, "A", 47, 0}, {2, "BIG", 65535, 0}});
    ZoneFileInfo info;
    ASSERT_EQ(b_findfirst(&info, 1), 1);
    ASSERT_EQ(b_findnext(&info), -2);
    ASSERT_EQ(info.pos.off, 15);
    ASSERT_EQ(info.data_off, 26);
    const uint8_t tail[5] = {1, 2, 3, 4, 5};
    // The position is 65521 - 5 = 65516, and 26 + 65516 = 65542 no longer fits an offset. Cut to
    // 16 bits it would be 6, which lies before the file in the same window; that is the byte
    // checked below.
    EXPECT_EQ(write_mem_zone(&info, tail, uint16_t(info.data_len - 5), 5), 5);
    EXPECT_EQ(std::memcmp(calc::mem + at[1] + 65535 - 8, tail, 5), 0);
    EXPECT_EQ(calc::mem[calc::lin(info.pos.seg, 6)], 0);  // not wrapped round inside the window
    uint8_t back[5] = {};
    EXPECT_EQ(read_mem_zone(&info, back, uint16_t(info.data_len - 5), 5), 5);
    EXPECT_EQ(std::memcmp(back, tail, 5), 0);
    // 65521 bytes: more than one fill.
    clear_mem_zone(&info);
    for (uint32_t j = 0; j < 5; j++) EXPECT_EQ(calc::mem[at[1] + 65535 - 8 + j], 0);
    EXPECT_EQ(calc::check_storage(calc::mem), "");
}

TEST(ReadWrite, ADataAreaAtTheTopOfMemoryWrapsToAddressZeroAsByteByByte) {
    // A file whose data area begins 16 bytes below the top of the megabyte:
    // copies in and out go on from address 0, as the byte loops over
    // peek and poke did; the watch of the zone storage sees the bytes that
    // land in it.
    struct Case {
        uint16_t seg, data_off, data_len, position, count;
    } cases[] = {
        {0xFFFF, 0, 64, 0, 40},       // across the wrap
        {0xFFFF, 0, 64, 15, 2},       // the last byte and address 0
        {0xFFFF, 0, 64, 16, 10},      // from address 0 on
        {0xFFFF, 0, 64, 0, 16},       // up to the last byte
        {0xFFF0, 0xF0, 64, 4, 200},   // cut at the area's end, past the wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("segment " + std::to_string(c.seg) + " position " + std::to_string(c.position) + " count " +
                     std::to_string(c.count));
        // Each case starts from fresh memory with different patterns at the bottom and the top, so
        // that a byte written to the wrong end or left out is noticed.
        lay_out({});
        for (uint32_t a = 0; a < 0x100; a++) calc::mem[a] = uint8_t(a ^ 0x5C);
        for (uint32_t a = calc::MEM_SIZE - 0x40; a < calc::MEM_SIZE; a++) calc::mem[a] = uint8_t(a ^ 0xA3);
        ZoneFileInfo info{};
        info.zone = 1;
        // FarPtr takes the offset first and the segment second. Offset 0 will do here because the
        // data is addressed by the segment with data_off, not with pos.off.
        info.pos = FarPtr{0, c.seg};
        info.data_off = c.data_off;
        info.data_len = c.data_len;
        uint8_t in[256], out[256];
        for (int i = 0; i < 256; i++) in[i] = uint8_t(0x80 + i * 3);
        // The model: the loops of pokes and peeks.
        std::vector<uint8_t> model = snapshot();
        // Both segment forms give 0xFFFF0, 16 bytes below the top. In the last case position 4
        // leaves 60 of the 200 bytes: 12 go up to 0xFFFFF and 48 go on from address 0.
        uint32_t first = (uint32_t(c.seg) * 16 + c.data_off + c.position) & calc::MEM_MASK;
        uint16_t copied = uint16_t(std::min<int>(c.count, c.data_len - c.position));
        bool into_watch = false;
        for (uint16_t i = 0; i < copied; i++) {
            uint32_t a = (first + i) & calc::MEM_MASK;
            model[a] = in[i];
            into_watch = into_watch || a < 8;
        }
        calc::watch_lo = 0;
        calc::watch_hi = 8;
        // Cleared after the patterns are in place and just before the call, so that only
        // write_mem_zone can set it. The copy that ends at the last byte of memory must leave it
        // false.
        calc::watch_dirty = false;
        EXPECT_EQ(write_mem_zone(&info, in, c.position, c.count), copied);
        EXPECT_TRUE(same_as(model));
        EXPECT_EQ(calc::watch_dirty, into_watch);
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(read_mem_zone(&info, out, c.position, c.count), copied);
        for (int i = 0; i < 256; i++) EXPECT_EQ(out[i], i < copied ? in[i] : 0xEE) << "byte " << i;
    }
}

TEST(ListWalk, ThousandsOfFilesKeepTheirAddresses) {
    // 4500 files of 31 bytes: the walk's offset grows by 15 a step, more than
    // 16 bits can hold over the whole zone.
    std::vector<File> files;
    for (int n = 0; n < 4500; n++) {
        char name[9];
        std::snprintf(name, sizeof name, "F%04d", n);
        files.push_back({2, name, 31, uint8_t(n)});
    }
    // Over 4500 steps the offset would grow by 67500, past 65535, so the walk has to carry part of
    // it into the segment on the way. A lost carry would put the address 64 KB too low from that
    // file on.
    auto at = lay_out(files);
    ZoneFileInfo info;
    int r = b_findfirst(&info, 2);
    for (int n = 0; n < 4500; n++) {
        ASSERT_EQ(r, 1) << "file " << n;
        ASSERT_EQ(calc::lin(info.pos.seg, info.pos.off), at[n]) << "file " << n;
        ASSERT_EQ(calc::lin(info.pos.seg, info.data_off), at[n] + 11) << "file " << n;
        uint8_t b = 0;
        // A 31-byte file here has 17 data bytes, so position 16 is the last one. Reading it checks
        // data_len as well as the address.
        ASSERT_EQ(read_mem_zone(&info, &b, 16, 1), 1);
        ASSERT_EQ(b, uint8_t(n));
        r = b_findnext(&info);
    }
    EXPECT_EQ(r, -1);
}

// The password field is the 8 bytes at +11 of a zone 1 file. A shorter password is padded with
// zeros and an eight-character one has no terminator. The result is the length, or -1 with memory
// unchanged when the password is too long or the file is in another zone.
TEST(Password, WritesEightBytesOfZoneOneFilesOnly) {
    auto at = small_fixture();
    ZoneFileInfo info;
    ASSERT_EQ(search_mem_zone(1, "ABCDEFGH", &info), 2084);
    auto before = snapshot();
    EXPECT_EQ(change_password(&info, "NINECHARS"), -1);
    EXPECT_TRUE(same_as(before));

    EXPECT_EQ(change_password(&info, "XY"), 2);
    EXPECT_EQ(std::memcmp(calc::mem + at[3] + 11, "XY\0\0\0\0\0\0", 8), 0);
    EXPECT_EQ(std::memcmp(calc::mem + at[3] + 3, "ABCDEFGH", 8), 0);
    EXPECT_EQ(calc::mem[at[3] + 19], 0x00);
    EXPECT_EQ(std::memcmp(info.password, "PW", 3), 0);  // the record keeps its copy

    EXPECT_EQ(change_password(&info, "EIGHTCHR"), 8);
    EXPECT_EQ(std::memcmp(calc::mem + at[3] + 11, "EIGHTCHR", 8), 0);

    // A record from the list walk designates the same field.
    ZoneFileInfo listed;
    // This pos is the file's start and the earlier one was its name, yet both must lead to +11. In
    // both records the field lies 10 bytes below the data.
    ASSERT_EQ(b_findfirst(&listed, 1), 1);
    EXPECT_EQ(change_password(&listed, "LW"), 2);
    EXPECT_EQ(std::memcmp(calc::mem + at[1] + 3, "AB\0\0\0\0\0\0LW\0\0\0\0\0\0", 16), 0);

    ZoneFileInfo other;
    ASSERT_EQ(search_mem_zone(2, "AB", &other), 2084);
    // Taken again because the passwords written above have changed memory since the first
    // snapshot.
    before = snapshot();
    EXPECT_EQ(change_password(&other, "XY"), -1);
    EXPECT_TRUE(same_as(before));
}

TEST(Addresses, LinearAndFarPointersConvertExactlyIn32Bits) {
    EXPECT_EQ(give_absolute_add(FarPtr{0x0005, 0x1234}), 0x12345u);
    // The sum is not cut to 20 bits: 0xFFFF0 + 0xFFFF stays above 1 MiB.
    EXPECT_EQ(give_absolute_add(FarPtr{0xFFFF, 0xFFFF}), 0x10FFEFu);
    EXPECT_EQ(give_absolute_add(FarPtr{0x0000, 0x0000}), 0u);
    FarPtr p = give_far_pointer(0x12345);
    EXPECT_EQ(p.seg, 0x1234);
    EXPECT_EQ(p.off, 5);
    // The segment would be 0x10FFE and keeps only its low 16 bits, so the way back gives 0xFFEF:
    // an address above 1 MiB does not survive the round trip.
    p = give_far_pointer(0x10FFEF);
    EXPECT_EQ(p.seg, 0x0FFE);
    EXPECT_EQ(p.off, 0xF);
}

// The direction decides whether overlapping source bytes are read before they are overwritten:
// moving up needs the copy from the top down, moving down the one from the bottom up. The expected
// text begins one byte below the source, so that a write just outside the range shows.
TEST(MoveData, CopiesForwardsAndBackwardsOverOverlaps) {
    calc::power_on_blank();
    const uint8_t text[] = "ABCDEFG";
    struct Case {
        int16_t backwards;
        int shift;
        uint16_t count;
        const char* expect;  // bytes 0x30000 - 1 .. + 8
    } cases[] = {
        {1, 1, 7, "?AABCDEFG"},  // up by one, from the top down
        {0, -1, 7, "ABCDEFGG?"}, // down by one, from the bottom up
        {0, 0, 0, "?ABCDEFG?"},
        {0, 1, 1, "?AACDEFG?"},
        {1, 1, 1, "?AACDEFG?"},
        {1, 1, 6, "?AABCDEF?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        calc::mem[0x2FFFF] = '?';
        std::memcpy(calc::mem + 0x30000, text, 7);
        calc::mem[0x30007] = '?';
        uint32_t t = uint32_t(0x30000 + c.shift);
        my_movedata(0x3000, 0, uint16_t(t / 16), uint16_t(t % 16), c.count, c.backwards);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(calc::mem + 0x2FFFF), 9), c.expect);
    }
}

TEST(MoveData, EachSideWrapsInsideItsSegmentWindow) {
    calc::power_on_blank();
    for (uint32_t j = 0; j < 4; j++) calc::mem[0x40000 + j] = uint8_t(0xA0 + j);
    calc::mem[0x4FFFE] = 0xB0;
    calc::mem[0x4FFFF] = 0xB1;
    // Source 4000:FFFE runs on at 4000:0000; target 6000:0000 takes them in order.
    my_movedata(0x4000, 0xFFFE, 0x6000, 0x0000, 5, 0);
    const uint8_t expect[] = {0xB0, 0xB1, 0xA0, 0xA1, 0xA2};
    EXPECT_EQ(std::memcmp(calc::mem + 0x60000, expect, 5), 0);
    EXPECT_EQ(calc::mem[0x50000], 0);  // not the next linear bytes
    EXPECT_EQ(calc::mem[0x60005], 0);
    // The target side wraps the same way, backwards too.
    my_movedata(0x6000, 0x0000, 0x7000, 0xFFFD, 5, 1);
    // Copied from the top down, the words land at offsets 0 and FFFE, and the single byte at FFFD
    // last.
    EXPECT_EQ(std::memcmp(calc::mem + 0x7FFFD, expect, 3), 0);
    EXPECT_EQ(std::memcmp(calc::mem + 0x70000, expect + 3, 2), 0);
    EXPECT_EQ(calc::mem[0x80000], 0);
}

// my_movedata as its steps give it, on a copy of memory: count / 2 words (each
// read whole, then written), from the first up or from the last down, then
// the lone byte; every offset wraps in its 64 KB window, every address at
// 1 MiB.
void model_movedata(std::vector<uint8_t>& m, uint16_t ss, uint16_t so, uint16_t ds, uint16_t dof, uint16_t count,
                    bool backwards) {
    // The offset has already wrapped at 16 bits when it comes in, so only the sum with the segment
    // is cut to 1 MiB here.
    auto at = [](uint16_t seg, uint16_t off) { return (uint32_t(seg) * 16u + off) & 0xFFFFFu; };
    // Both bytes are read before either is written. With a target one byte up, writing the low
    // byte first would destroy the high byte of the source.
    auto word = [&](uint16_t i) {
        uint8_t lo = m[at(ss, uint16_t(so + i))], hi = m[at(ss, uint16_t(so + i + 1))];
        m[at(ds, uint16_t(dof + i))] = lo;
        m[at(ds, uint16_t(dof + i + 1))] = hi;
    };
    auto byte = [&](uint16_t i) { m[at(ds, uint16_t(dof + i))] = m[at(ss, uint16_t(so + i))]; };
    // Without this, count - 1 would become 0xFFFF and a byte far from the area would be copied.
    if (count == 0) return;
    // For 7 bytes the words start at 0, 2 and 4 going up, or at 5, 3 and 1 going down, which
    // leaves byte 6 or byte 0 for the last step.
    for (uint16_t w = 0; w < count / 2; w++) word(backwards ? uint16_t(count - 2 - 2 * w) : uint16_t(2 * w));
    // An even count takes this step too and copies one byte a second time, which can show in an
    // overlap: two bytes "AB" moved up by one going forwards become "AAB" after the word and "AAA"
    // after this.
    byte(backwards ? 0 : uint16_t(count - 1));
}

TEST(MoveData, AsItsStepsGiveItForEveryOverlapAndAtTheWraps) {
    struct Place {
        const char* what;
        uint16_t seg, off;
    } places[] = {
        {"in the middle", 0x3000, 0x0008},
        {"at the end of the segment window", 0x3000, 0xFFF0},
        {"at the end of the megabyte", 0xFFFF, 0x0000},
    };
    calc::power_on_blank();
    std::vector<uint8_t> pattern(calc::MEM_SIZE);
    // Neighbouring bytes differ by 5 in most places, and the shifted term breaks the repeat after
    // 256 bytes, so that a copy from a nearby wrong address is seen.
    for (uint32_t a = 0; a < calc::MEM_SIZE; a++) pattern[a] = uint8_t(a * 5 + (a >> 9));
    for (const Place& p : places) {
        for (int shift = -5; shift <= 5; shift++) {
            for (uint16_t count : {uint16_t(1), uint16_t(2), uint16_t(7), uint16_t(8), uint16_t(40)}) {
                for (int16_t backwards : {int16_t(0), int16_t(1)}) {
                    SCOPED_TRACE(std::string(p.what) + ", target " + std::to_string(shift) + " bytes on, " +
                                 std::to_string(count) + " bytes" + (backwards ? ", backwards" : ""));
                    std::memcpy(calc::mem, pattern.data(), calc::MEM_SIZE);
                    std::vector<uint8_t> model = pattern;
                    // This may wrap below zero: in segment FFFF a shift of -5 gives offset FFFB,
                    // which is address 0xFFEB and not the five bytes before 0xFFFF0.
                    uint16_t target = uint16_t(p.off + shift);
                    model_movedata(model, p.seg, p.off, p.seg, target, count, backwards != 0);
                    my_movedata(p.seg, p.off, p.seg, target, count, backwards);
                    // All of memory is compared, so a stray write is found wherever it lands.
                    EXPECT_EQ(std::memcmp(calc::mem, model.data(), calc::MEM_SIZE), 0);
                }
            }
        }
    }
}

TEST(InitArea, FillsWithTheWordPatternForwardsOrEndingAtTheAddress) {
    calc::power_on_blank();
    // The low byte of the word comes first, and an odd count ends on it: 5 bytes of 0x1234 are 34
    // 12 34 12 34.
    init_area(0x3000, 0x0003, 5, 0x1234, 0);
    const uint8_t forwards[] = {0x00, 0x00, 0x00, 0x34, 0x12, 0x34, 0x12, 0x34, 0x00};
    EXPECT_EQ(std::memcmp(calc::mem + 0x30000, forwards, 9), 0);

    // Going backwards, the address is the first byte not filled: 0x30105 with count 4 fills
    // 0x30101 to 0x30104, and the low byte still comes first in memory.
    init_area(0x3010, 0x0005, 4, 0xABCD, 1);  // ends just before 0x30105
    const uint8_t back[] = {0x00, 0xCD, 0xAB, 0xCD, 0xAB, 0x00};
    EXPECT_EQ(std::memcmp(calc::mem + 0x30100, back, 6), 0);

    auto before = snapshot();
    init_area(0x3000, 0, 0, 0xFFFF, 0);
    EXPECT_TRUE(same_as(before));
}

TEST(InitArea, OneCallFillsAtMost65520Bytes) {
    calc::power_on_blank();
    // A larger count is cut without notice, so an area such as the 65521 data bytes cleared
    // earlier needs a second call for its last byte.
    init_area(0x3000, 0, 65535, 0xFFFF, 0);
    EXPECT_EQ(calc::mem[0x30000 + 65519], 0xFF);
    EXPECT_EQ(calc::mem[0x30000 + 65520], 0x00);
    EXPECT_EQ(calc::mem[0x30000 + 65534], 0x00);
}

}  // namespace
