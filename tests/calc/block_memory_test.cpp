// Block fills and copies of the address space: each must leave memory, and
// the storage watch, exactly as the loop of pokes it stands for, at the ends
// of the megabyte, across its wrap, and over overlapping ranges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calc/front/headless.h"
#include "calc/memory.h"

using namespace calc;

namespace {

// A model of the address space: the loops of pokes on a plain array, noting
// which addresses were written.
struct Model {
    std::vector<uint8_t> m;
    std::vector<bool> written;
    Model() : m(mem, mem + MEM_SIZE), written(MEM_SIZE, false) {}
    uint8_t peek(uint32_t a) const { return m[a & MEM_MASK]; }
    void poke(uint32_t a, uint8_t v) {
        m[a & MEM_MASK] = v;
        written[a & MEM_MASK] = true;
    }
    uint16_t peekw(uint32_t a) const { return uint16_t(peek(a) | peek(a + 1) << 8); }
    void pokew(uint32_t a, uint16_t v) {
        poke(a, uint8_t(v));
        poke(a + 1, uint8_t(v >> 8));
    }
    bool wrote_between(uint32_t lo, uint32_t hi) const {
        for (uint32_t a = lo; a < hi; a++)
            if (written[a]) return true;
        return false;
    }
};

// Memory full of a pattern in which neighbouring bytes differ, and a watch.
void fresh(uint32_t watch_from, uint32_t watch_to) {
    power_on_blank();
    for (uint32_t a = 0; a < MEM_SIZE; a++) mem[a] = uint8_t(a * 7 + (a >> 8) * 13 + 1);
    watch_lo = watch_from;
    watch_hi = watch_to;
    watch_dirty = false;
}

// The first address at which memory and the model differ, as text.
std::string first_difference(const Model& model) {
    for (uint32_t a = 0; a < MEM_SIZE; a++)
        if (mem[a] != model.m[a])
            return "at " + std::to_string(a) + ": " + std::to_string(mem[a]) + " instead of " +
                   std::to_string(model.m[a]);
    return "";
}

constexpr uint32_t TOP = MEM_SIZE;
constexpr uint32_t WATCH_LO = 0x20000, WATCH_HI = 0x20100;

struct FillCase {
    const char* what;
    uint32_t at, n;
};

const FillCase FILLS[] = {
    {"nothing", 0x1000, 0},
    {"one byte", 0x1000, 1},
    {"a screen row", 0x1A200, 16},
    {"a short run", 0x1A201, 9},
    {"a page", 0x1A600, 1024},
    {"from address 0", 0, 300},
    {"up to the last byte", TOP - 300, 300},
    {"across the wrap at 1 MiB", TOP - 5, 12},
    {"an address above 1 MiB wraps", TOP + 0x100, 40},
    {"the whole megabyte from the middle", 0x80000, TOP},
    {"more than the megabyte", 0x80001, TOP + 77},
    {"up to the watch", WATCH_LO - 16, 16},
    {"its first byte", WATCH_LO - 15, 16},
    {"its last byte", WATCH_HI - 1, 16},
    {"just after it", WATCH_HI, 16},
};

TEST(BlockFill, BytesAsTheLoopOfPokes) {
    for (const FillCase& c : FILLS) {
        SCOPED_TRACE(c.what);
        fresh(WATCH_LO, WATCH_HI);
        Model model;
        for (uint32_t i = 0; i < c.n; i++) model.poke(c.at + i, 0x5A);
        fill_bytes(c.at, 0x5A, c.n);
        EXPECT_EQ(first_difference(model), "");
        EXPECT_EQ(watch_dirty, model.wrote_between(WATCH_LO, WATCH_HI));
    }
}

TEST(BlockFill, WordsAsTheLoopOfPokes) {
    // Two equal bytes fill like bytes; two different ones lay the pattern low
    // byte first, and where the words wrap over themselves the last wins.
    for (uint16_t word : {uint16_t(0x0000), uint16_t(0x5353), uint16_t(0x12AB)}) {
        for (const FillCase& c : FILLS) {
            SCOPED_TRACE(std::string(c.what) + ", word " + std::to_string(word));
            fresh(WATCH_LO, WATCH_HI);
            Model model;
            uint32_t words = c.n / 2 + 1;
            for (uint32_t i = 0; i < words; i++) model.pokew(c.at + 2 * i, word);
            fill_words(c.at, word, words);
            EXPECT_EQ(first_difference(model), "");
            EXPECT_EQ(watch_dirty, model.wrote_between(WATCH_LO, WATCH_HI));
        }
    }
}

struct CopyCase {
    const char* what;
    uint32_t dst, src, words;
};

// Overlaps by one byte up to a few words, either way, in both directions of
// the loop: only a loop that runs away from the overlap gives a memmove's
// result, the others smear the bytes as they go.
const CopyCase COPIES[] = {
    {"apart", 0x30000, 0x10000, 512},
    {"onto itself", 0x30000, 0x30000, 100},
    {"up by one byte", 0x30001, 0x30000, 100},
    {"up by two bytes", 0x30002, 0x30000, 100},
    {"up by three bytes", 0x30003, 0x30000, 100},
    {"down by one byte", 0x30000, 0x30001, 100},
    {"down by two bytes", 0x30000, 0x30002, 100},
    {"down by five bytes", 0x30000, 0x30005, 100},
    {"just touching", 0x30000 + 200, 0x30000, 100},
    {"nothing", 0x30000, 0x10000, 0},
    {"to the last byte", TOP - 64, 0x1000, 32},
    {"from the last byte", 0x1000, TOP - 64, 32},
    {"the target across the wrap", TOP - 7, 0x1000, 20},
    {"the source across the wrap", 0x1000, TOP - 7, 20},
    {"overlapping across the wrap", 1, TOP - 3, 20},
    {"into the watch", WATCH_LO + 0x80, 0x1000, 0x40},
    {"to just below the watch", WATCH_LO - 0x80, 0x1000, 0x40},
    {"out of the watch", 0x1000, WATCH_LO, 0x40},
};

TEST(BlockCopy, WordsAsTheLoopOfPokesInEitherDirection) {
    for (bool down : {false, true}) {
        for (const CopyCase& c : COPIES) {
            SCOPED_TRACE(std::string(c.what) + (down ? ", from the last word down" : ", from the first word up"));
            fresh(WATCH_LO, WATCH_HI);
            Model model;
            for (uint32_t k = 0; k < c.words; k++) {
                uint32_t i = down ? c.words - 1 - k : k;
                model.pokew(c.dst + 2 * i, model.peekw(c.src + 2 * i));
            }
            copy_words(c.dst, c.src, c.words, down);
            EXPECT_EQ(first_difference(model), "");
            EXPECT_EQ(watch_dirty, model.wrote_between(WATCH_LO, WATCH_HI));
        }
    }
}

TEST(BlockCopy, AMoveUpByOneSmearsWhenTheLoopRunsIntoTheOverlap) {
    // A worked case: the words of "ABCDEF" copied one byte up. First word
    // first, each word is read whole just before it is written: AB lands on
    // BC, then the word at 2 is "BD", then "DF".
    fresh(0, 0);
    std::memcpy(mem + 0x30000, "ABCDEF", 6);
    copy_words(0x30001, 0x30000, 3, false);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mem + 0x30000), 7), "AABBDDF");
    // From the last word down it is a plain move.
    std::memcpy(mem + 0x30000, "ABCDEF", 6);
    copy_words(0x30001, 0x30000, 3, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mem + 0x30000), 7), "AABCDEF");
}

// Copies between a host buffer and memory: as the loop of pokes (or of
// peeks) byte for byte, at the ends of the megabyte and across its wrap.
TEST(BlockBytes, AHostBufferInAndOutAsTheByteLoop) {
    std::vector<uint8_t> host(TOP + 100);
    for (size_t i = 0; i < host.size(); i++) host[i] = uint8_t(i * 11 + (i >> 9) + 3);
    for (const FillCase& c : FILLS) {
        SCOPED_TRACE(c.what);
        fresh(WATCH_LO, WATCH_HI);
        Model model;
        for (uint32_t i = 0; i < c.n; i++) model.poke(c.at + i, host[i]);
        write_bytes(c.at, host.data(), c.n);
        EXPECT_EQ(first_difference(model), "");
        EXPECT_EQ(watch_dirty, model.wrote_between(WATCH_LO, WATCH_HI));

        // Read back into a buffer with a guard byte at each end.
        fresh(WATCH_LO, WATCH_HI);
        std::vector<uint8_t> out(c.n + 2, 0xEE), expect(c.n + 2, 0xEE);
        for (uint32_t i = 0; i < c.n; i++) expect[i + 1] = mem[(c.at + i) & MEM_MASK];
        read_bytes(out.data() + 1, c.at, c.n);
        EXPECT_EQ(out, expect);
        EXPECT_FALSE(watch_dirty);
    }
}

TEST(BlockBytes, ABufferInsideTheAddressSpaceGoesByteByByte) {
    // A copy up by one byte within memory itself: each poke reads the byte
    // the one before it wrote, so the first byte runs all the way along.
    fresh(0, 0);
    std::memcpy(mem + 0x30000, "ABCDEF", 6);
    write_bytes(0x30001, mem + 0x30000, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mem + 0x30000), 6), "AAAAAA");
    std::memcpy(mem + 0x30000, "ABCDEF", 6);
    read_bytes(mem + 0x30001, 0x30000, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mem + 0x30000), 6), "AAAAAA");
}

TEST(Direct, HostMemoryOnlyForARangeInOnePieceOutsideTheWatch) {
    fresh(WATCH_LO, WATCH_HI);
    struct Case {
        const char* what;
        uint32_t at, n;
        bool direct;
    } cases[] = {
        {"a display page", 0x1A200, 1024, true},
        {"the last bytes", TOP - 1024, 1024, true},
        {"across the wrap", TOP - 1023, 1024, false},
        {"above 1 MiB, wrapped", TOP + 0x1A200, 1024, true},
        {"ending at the watch", WATCH_LO - 1024, 1024, true},
        {"touching its first byte", WATCH_LO - 1023, 1024, false},
        {"touching its last byte", WATCH_HI - 1, 1024, false},
        {"just after it", WATCH_HI, 1024, true},
    };
    for (const Case& c : cases) {
        uint8_t* p = direct(c.at, c.n);
        if (c.direct)
            EXPECT_EQ(p, mem + (c.at & MEM_MASK)) << c.what;
        else
            EXPECT_EQ(p, nullptr) << c.what;
    }
}

}  // namespace
