// Deflated bytes in zlib's format: what deflate_bytes makes is read by zlib's
// own uncompress, streams made by hand and by another program inflate to what
// they hold, and every kind of bad stream is refused with its reason, a huge
// output without ever being held.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/compress.h"
#include "calc/memory.h"
#include "calc/storage.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string DAMAGED = "the compressed data is damaged";
const std::string CUT_SHORT = "the compressed data is cut short";

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes text_bytes(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

// zlib's own reading of a stream whose plain size is known.
Bytes zlib_uncompress(const std::string& z, size_t plain_size) {
    Bytes out(plain_size + 1);
    uLongf got = uLongf(out.size());
    int r = uncompress(out.data(), &got, reinterpret_cast<const Bytef*>(z.data()), uLong(z.size()));
    EXPECT_EQ(r, Z_OK) << "zlib's uncompress refused the stream";
    out.resize(r == Z_OK ? got : 0);
    return out;
}

std::string inflate_ok(const Bytes& z, size_t limit) {
    Bytes out;
    std::string why = calc::inflate_bytes(z.data(), z.size(), limit, out);
    EXPECT_EQ(why, "");
    return std::string(out.begin(), out.end());
}

// A memory image as the programs start with: zeros, a blank zone storage and
// a few bytes set elsewhere.
Bytes fresh_image() {
    Bytes m(calc::MEM_SIZE, 0);
    calc::format_blank_storage(m.data());
    m[0x400] = 0x3F;
    m[0xFFFF0] = 0xEA;
    m[0x7FFFF] = 0x01;
    return m;
}

Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(gen());
    return b;
}

// The sixty lines "line 0 of the list\n" ... "line 59 of the list\n".
Bytes list_lines() {
    std::string s;
    for (int i = 0; i < 60; i++) s += "line " + std::to_string(i) + " of the list\n";
    return bytes_of(s);
}

// ---------------------------------------------------------------------------
// Streams made without this code.

// "abc" in two stored blocks ("ab", then the final "c"). The header 78 01 is
// method 8 with a 32 KiB window, and 0x7801 is a multiple of 31. A stored
// block: its header bits, padding to the byte, LEN and its complement NLEN
// (little-endian), the bytes. Adler-32 of "abc": a = 1 + 97 + 98 + 99 = 0x127,
// b = 98 + 196 + 295 = 0x24D, written big-endian as b then a.
const Bytes STORED_ABC = {0x78, 0x01, 0x00, 0x02, 0x00, 0xFD, 0xFF, 'a', 'b', 0x01, 0x01,
                          0x00, 0xFE, 0xFF, 'c',  0x02, 0x4D, 0x01, 0x27};

// "a" in one block of the fixed codes: BFINAL 1 and BTYPE 01 (bits 1, 1, 0),
// the literal 97 as the 8-bit code 0x30 + 97 = 10010001 (first bit first),
// the end code 256 as seven 0 bits: bytes 4B 04 00. Adler-32: a = b = 98.
const Bytes FIXED_A = {0x78, 0x9C, 0x4B, 0x04, 0x00, 0x00, 0x62, 0x00, 0x62};

// Nothing: a final fixed block holding only the end code (bits 1, 1, 0 and
// seven 0 bits: 03 00), Adler-32 of nothing is 1.
const Bytes FIXED_EMPTY = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};

// list_lines() at level 9 by Python's zlib module (dynamic codes: BTYPE 10),
// python3 -c 'import zlib; print(zlib.compress(b"".join(b"line %d of the list\n" % i for i in range(60)), 9).hex())'
const Bytes PYTHON_LINES = {
    0x78, 0xda, 0x6d, 0xd3, 0xbb, 0x8d, 0x02, 0x41, 0x10, 0x45, 0x51, 0x9f, 0x28, 0x26, 0x04, 0xea, 0xb7, 0x0b,
    0x01, 0x81, 0x18, 0x69, 0x04, 0xc6, 0x92, 0xbf, 0x56, 0x98, 0xa8, 0x8f, 0x7b, 0xad, 0x77, 0xd4, 0x5d, 0xc7,
    0xfe, 0xbc, 0x6d, 0xe7, 0xed, 0x75, 0xdf, 0xde, 0x8f, 0xdb, 0x76, 0xec, 0x7f, 0xef, 0xd3, 0xf1, 0x49, 0xb1,
    0xa6, 0x5c, 0x53, 0xad, 0xa9, 0xd7, 0x34, 0x6b, 0xfa, 0x59, 0xd3, 0xef, 0x9a, 0x2e, 0x6b, 0xba, 0x62, 0xaa,
    0xe6, 0x63, 0x7f, 0x00, 0x10, 0x10, 0x04, 0x08, 0x01, 0x43, 0x00, 0x11, 0x50, 0x04, 0x18, 0x01, 0x47, 0xc2,
    0x91, 0x7a, 0x07, 0x38, 0x12, 0x8e, 0x84, 0x23, 0xe1, 0x48, 0x38, 0x12, 0x8e, 0x84, 0x23, 0xe1, 0x28, 0x38,
    0x0a, 0x8e, 0xd2, 0x87, 0x82, 0xa3, 0xe0, 0x28, 0x38, 0x0a, 0x8e, 0x82, 0xa3, 0xe0, 0x28, 0x38, 0x1a, 0x8e,
    0x86, 0xa3, 0xe1, 0x68, 0x5d, 0x06, 0x1c, 0x0d, 0x47, 0xc3, 0xd1, 0x70, 0x34, 0x1c, 0x0d, 0xc7, 0xc0, 0x31,
    0x70, 0x0c, 0x1c, 0x03, 0xc7, 0xe8, 0xc4, 0xe1, 0x18, 0x38, 0x06, 0x8e, 0x81, 0x63, 0xbe, 0x1d, 0xff, 0xab,
    0x1f, 0x7f, 0x44};

// n zero bytes deflated at level 9, made a piece at a time so that the test
// never holds the plain bytes: a stream of a few tens of KiB.
Bytes deflated_zeros(size_t n) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    static const Bytes zeros(1 << 20, 0);
    Bytes out;
    uint8_t piece[16384];
    size_t left = n;
    int flush;
    do {
        size_t take = std::min(left, zeros.size());
        left -= take;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = uInt(take);
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = piece;
            z.avail_out = sizeof piece;
            EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
            out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

// The process's peak resident size in KiB, and a way to set it back to the
// present size (false when the system does not allow it).
long peak_kib() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
bool reset_peak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.flush();
    return bool(f);
}

// ---------------------------------------------------------------------------

TEST(Compress, Adler32OfKnownBytes) {
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t adler;
    };
    // A run of n bytes 0xFF: a = 1 + 255 n and b = n + 255 n (n + 1) / 2,
    // both modulo 65521; long runs pass the point where the sums must be
    // reduced.
    auto ff_run = [](uint64_t n) {
        uint64_t a = (1 + 255 * n) % 65521, b = (n + 255 * n * (n + 1) / 2) % 65521;
        return uint32_t(b << 16 | a);
    };
    const Case cases[] = {
        {"nothing", {}, 1},
        {"abc", text_bytes("abc"), 0x024D0127},
        {"Wikipedia", text_bytes("Wikipedia"), 0x11E60398},
        {"5552 x FF", Bytes(5552, 0xFF), ff_run(5552)},
        {"5553 x FF", Bytes(5553, 0xFF), ff_run(5553)},
        {"1 MiB x FF", Bytes(1 << 20, 0xFF), ff_run(1 << 20)},
    };
    for (const Case& c : cases) EXPECT_EQ(calc::adler32(c.bytes.data(), c.bytes.size()), c.adler) << c.what;

    // Continued over two parts as over the whole.
    Bytes whole = random_bytes(100000, 7);
    uint32_t first = calc::adler32(whole.data(), 33333);
    EXPECT_EQ(calc::adler32(whole.data() + 33333, whole.size() - 33333, first),
              calc::adler32(whole.data(), whole.size()));
}

TEST(Compress, RoundTripsInZlibsFormat) {
    struct Case {
        const char* what;
        Bytes plain;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"one byte", {0x5A}},
        {"text", list_lines()},
        {"fresh 1 MiB image", fresh_image()},
        {"random bytes", random_bytes(300000, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string z = calc::deflate_bytes(c.plain.data(), c.plain.size());
        // The header: method 8 (deflate), a window of at most 32 KiB, no
        // preset dictionary, and the two bytes a multiple of 31.
        ASSERT_GE(z.size(), 6u);
        uint8_t cmf = uint8_t(z[0]), flg = uint8_t(z[1]);
        EXPECT_EQ(cmf & 0x0F, 8);
        EXPECT_LE(cmf >> 4, 7);
        EXPECT_EQ(flg & 0x20, 0);
        EXPECT_EQ((cmf * 256 + flg) % 31, 0);
        // The last four bytes: the Adler-32 of the plain bytes, big-endian.
        uint32_t adler = calc::adler32(c.plain.data(), c.plain.size());
        const uint8_t tail[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
        EXPECT_EQ(z.substr(z.size() - 4), std::string(reinterpret_cast<const char*>(tail), 4));

        EXPECT_EQ(zlib_uncompress(z, c.plain.size()), c.plain);
        Bytes zb = bytes_of(z);
        EXPECT_EQ(inflate_ok(zb, c.plain.size()), std::string(c.plain.begin(), c.plain.end()));
    }
}

TEST(Compress, FreshImageComesOutSmall) {
    Bytes m = fresh_image();
    std::string z = calc::deflate_bytes(m.data(), m.size());
    // Zeros deflate to about a thousandth of their size; the storage's
    // directory adds a little.
    EXPECT_LE(z.size(), 4096u);
    // Random bytes cannot shrink: they come out at most a little larger.
    Bytes r = random_bytes(1 << 20, 2);
    EXPECT_LE(calc::deflate_bytes(r.data(), r.size()).size(), r.size() + r.size() / 100);
}

TEST(Compress, InflatesStreamsMadeElsewhere) {
    struct Case {
        const char* what;
        Bytes z;
        Bytes plain;
    };
    const Case cases[] = {
        {"two stored blocks", STORED_ABC, text_bytes("abc")},
        {"fixed codes", FIXED_A, text_bytes("a")},
        {"empty", FIXED_EMPTY, {}},
        {"dynamic codes", PYTHON_LINES, list_lines()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out = {1, 2, 3};  // replaced, not appended to
        EXPECT_EQ(calc::inflate_bytes(c.z.data(), c.z.size(), 1 << 20, out), "");
        EXPECT_EQ(out, c.plain);
    }
}

TEST(Compress, RefusesDamagedStreams) {
    auto with = [](Bytes b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    auto plus = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        Bytes z;
    };
    const Case cases[] = {
        {"header not a multiple of 31", with(STORED_ABC, 1, 0x00)},
        {"method 7, not deflate", {0x77, 0x09, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},  // 0x7709 = 31 * 983
        {"window over 32 KiB", {0x88, 0x1C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},            // 0x881C = 31 * 1124
        // FDICT set (0x7820 = 31 * 992) with a dictionary id: these files
        // never use one.
        {"preset dictionary", {0x78, 0x20, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"block type 3", {0x78, 0x9C, 0x07, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"stored length and its complement differ", with(STORED_ABC, 5, 0xFC)},
        {"wrong check value", with(STORED_ABC, 18, 0x28)},
        {"a byte after the stream", plus(STORED_ABC, {0x00})},
        {"a second stream after the stream", plus(FIXED_A, FIXED_A)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out = {9};
        EXPECT_EQ(calc::inflate_bytes(c.z.data(), c.z.size(), 1 << 20, out), DAMAGED);
        EXPECT_TRUE(out.empty());
    }
}

TEST(Compress, EveryShortenedStreamIsCutShort) {
    // Every proper beginning of a sound stream, the empty one included.
    for (const Bytes& whole : {STORED_ABC, FIXED_A, PYTHON_LINES}) {
        for (size_t n = 0; n < whole.size(); n++) {
            Bytes out = {9};
            EXPECT_EQ(calc::inflate_bytes(whole.data(), n, 1 << 20, out), CUT_SHORT) << n << " of " << whole.size();
            EXPECT_TRUE(out.empty());
        }
    }
    // A large stream cut in its middle, after much output.
    Bytes m = fresh_image();
    Bytes z = bytes_of(calc::deflate_bytes(m.data(), m.size()));
    Bytes out;
    EXPECT_EQ(calc::inflate_bytes(z.data(), z.size() / 2, m.size(), out), CUT_SHORT);
    EXPECT_TRUE(out.empty());
}

TEST(Compress, OutputIsBoundedByTheLimit) {
    Bytes lines = list_lines();  // 1190 bytes
    struct Case {
        const char* what;
        Bytes z;
        size_t limit;
        std::string why;
    };
    const Case cases[] = {
        {"exactly the limit", PYTHON_LINES, lines.size(), ""},
        {"one byte over", PYTHON_LINES, lines.size() - 1, "the compressed data gives more than 1189 bytes"},
        {"nothing with no room", FIXED_EMPTY, 0, ""},
        {"one byte with no room", FIXED_A, 0, "the compressed data gives more than 0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        EXPECT_EQ(calc::inflate_bytes(c.z.data(), c.z.size(), c.limit, out), c.why);
        EXPECT_LE(out.capacity(), c.limit);
        if (!c.why.empty()) {
            EXPECT_TRUE(out.empty());
        }
    }

    // A whole image with the limit at its size: held in no more than that.
    Bytes m = fresh_image();
    Bytes z = bytes_of(calc::deflate_bytes(m.data(), m.size()));
    Bytes out;
    EXPECT_EQ(calc::inflate_bytes(z.data(), z.size(), m.size(), out), "");
    EXPECT_EQ(out, m);
    EXPECT_LE(out.capacity(), m.size());
    EXPECT_EQ(calc::inflate_bytes(z.data(), z.size(), m.size() - 1, out),
              "the compressed data gives more than 1048575 bytes");
}

TEST(Compress, HugeOutputIsRefusedWithoutBeingHeld) {
    constexpr size_t HUGE_SIZE = size_t(64) << 20;
    constexpr size_t LIMIT = size_t(1) << 20;
    Bytes bomb = deflated_zeros(HUGE_SIZE);
    ASSERT_LT(bomb.size(), 200u * 1024);

    bool measured = reset_peak();
    long before = peak_kib();
    Bytes out;
    EXPECT_EQ(calc::inflate_bytes(bomb.data(), bomb.size(), LIMIT, out),
              "the compressed data gives more than 1048576 bytes");
    EXPECT_TRUE(out.empty());
    if (measured && before > 0) {
        // The refusal held about the limit, not the 64 MiB.
        EXPECT_LT(peak_kib() - before, 16 * 1024) << "KiB more at the peak";
    }

    // The same stream is sound: with room for it, all of it comes out.
    EXPECT_EQ(calc::inflate_bytes(bomb.data(), bomb.size(), HUGE_SIZE, out), "");
    EXPECT_EQ(out.size(), HUGE_SIZE);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), std::ptrdiff_t(HUGE_SIZE));
}

}  // namespace
