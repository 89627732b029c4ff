// The work a PNG can make the reader do is bounded by its header: reading
// stops where the pixels the header announces are decoded, so compressed data
// that inflates to far more (a "bomb"), further chunks and a missing end cost
// nothing; and a header too large is refused before anything more is read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/pictures/fixture.h"
#include "tools/pictures/png_read.h"

using namespace pictures_test;

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, uint32_t(crc32(0, &out[at], uInt(out.size() - at))));
}

struct Bomb {
    std::vector<uint8_t> file;
    size_t pixels_end = 0;  // the offset in the file where the compressed rows end
};

// A 128 x 64 8-bit grey PNG, black in its left half: its rows, then in the
// same compressed stream `zeros` bytes of zeros that no row needs, in IDAT
// chunks of 64 KiB, then `after` (more chunks, or nothing at all).
Bomb bomb(uint64_t zeros, const std::vector<uint8_t>& after) {
    Bomb b;
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    b.file.assign(sig, sig + 8);
    std::vector<uint8_t> ihdr;
    put32(ihdr, 128);
    put32(ihdr, 64);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    chunk(b.file, "IHDR", ihdr);

    std::vector<uint8_t> rows;
    for (int y = 0; y < 64; y++) {
        rows.push_back(0);  // no filter
        for (int x = 0; x < 128; x++) rows.push_back(x < 64 ? 0 : 255);
    }
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    std::vector<uint8_t> stream;
    uint8_t buf[1 << 16];
    auto pump = [&](const uint8_t* in, size_t n, int flush) {
        z.next_in = const_cast<uint8_t*>(in);
        z.avail_in = uInt(n);
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            stream.insert(stream.end(), buf, buf + (sizeof buf - z.avail_out));
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    // A full flush ends the rows' data on a byte of its own.
    pump(rows.data(), rows.size(), Z_FULL_FLUSH);
    const size_t rows_bytes = stream.size();
    std::vector<uint8_t> nothing(1 << 20, 0);
    for (uint64_t left = zeros; left > 0;) {
        size_t n = size_t(std::min<uint64_t>(left, nothing.size()));
        pump(nothing.data(), n, Z_NO_FLUSH);
        left -= n;
    }
    pump(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    // IDAT chunks of 64 KiB: each has 8 bytes before its data.
    for (size_t at = 0; at < stream.size(); at += 65536) {
        size_t n = std::min<size_t>(65536, stream.size() - at);
        if (b.pixels_end == 0 && at + n >= rows_bytes) b.pixels_end = b.file.size() + 8 + (rows_bytes - at);
        chunk(b.file, "IDAT", std::vector<uint8_t>(stream.begin() + long(at), stream.begin() + long(at + n)));
    }
    b.file.insert(b.file.end(), after.begin(), after.end());
    return b;
}

std::vector<uint8_t> iend() {
    std::vector<uint8_t> out;
    chunk(out, "IEND", {});
    return out;
}

// A picture from the file: the bytes read and the rows of the picture.
uint64_t read_picture_file(const std::string& path, std::vector<std::string>& rows, std::string& error) {
    pictures::Planes planes;
    uint64_t taken = 0;
    error = pictures::read_png_picture(path, {}, planes, &taken);
    rows.assign(64, std::string(128, '.'));
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) rows[size_t(y)][size_t(x)] = ".+-#"[pictures::shade_of(planes, x, y)];
    return taken;
}

std::vector<std::string> half_black() {
    return std::vector<std::string>(64, std::string(64, '#') + std::string(64, '.'));
}

}  // namespace

TEST(PngBounds, ReadingStopsWhereTheAnnouncedPixelsEnd) {
    // 256 MiB of zeros past the rows (a file of some 250 KiB), with its end,
    // with garbage after the stream, and with no end at all: the reader takes
    // the file up to the end of the rows and at most one piece
    // (PNG_READ_PIECE) more, whatever follows.
    std::vector<uint8_t> garbage(5000, 0xA5);
    struct Case {
        const char* what;
        uint64_t zeros;
        std::vector<uint8_t> after;
    } cases[] = {
        {"a bomb with its end", 256u << 20, iend()},
        {"a bomb and garbage", 256u << 20, garbage},
        {"a bomb cut off", 256u << 20, {}},
        {"a plain PNG", 0, iend()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bomb b = bomb(c.zeros, c.after);
        if (c.zeros > 0) {
            b.file.resize(c.after.empty() ? b.file.size() - 1000 : b.file.size());  // cut into the stream
            ASSERT_GT(b.file.size(), b.pixels_end + 3 * pictures::PNG_READ_PIECE)
                << "the bomb's bytes lie well past its rows";
        }
        std::string dir = testsupport::temp_dir();
        testsupport::write_bytes(dir + "/bomb.png", b.file);
        std::vector<std::string> rows;
        std::string error;
        uint64_t taken = read_picture_file(dir + "/bomb.png", rows, error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(rows, half_black());
        const size_t piece = pictures::PNG_READ_PIECE;
        EXPECT_LE(taken, (b.pixels_end / piece + 1) * piece);
        EXPECT_GE(taken, b.pixels_end);

        // And through the tool.
        auto r = tool({"import", dir + "/bomb.png", "BOMB", "--memory", dir + "/mem.img"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(picture_rows(testsupport::read_bytes(dir + "/mem.img"), "BOMB"), half_black());
    }
}

TEST(PngBounds, ATooLargeHeaderIsRefusedBeforeItsPixels) {
    // 4097 x 4096 and 4096 x 4097, each followed by a bomb that is never read.
    for (auto [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{4097, 4096}, {4096, 4097}, {100000, 100000}}) {
        Bomb b = bomb(64u << 20, iend());
        // The header's width and height lie at offsets 16 and 20.
        for (int i = 0; i < 4; i++) {
            b.file[size_t(16 + i)] = uint8_t(w >> (24 - 8 * i));
            b.file[size_t(20 + i)] = uint8_t(h >> (24 - 8 * i));
        }
        uint32_t crc = uint32_t(crc32(0, &b.file[12], 17));
        for (int i = 0; i < 4; i++) b.file[size_t(29 + i)] = uint8_t(crc >> (24 - 8 * i));
        std::string dir = testsupport::temp_dir();
        testsupport::write_bytes(dir + "/big.png", b.file);
        std::vector<std::string> rows;
        std::string error;
        uint64_t taken = read_picture_file(dir + "/big.png", rows, error);
        EXPECT_EQ(error, dir + "/big.png: " + std::to_string(w) + " x " + std::to_string(h) +
                             " pixels: a PNG is read up to 4096 x 4096 pixels");
        EXPECT_LE(taken, pictures::PNG_READ_PIECE) << "only the first piece, which holds the header";
    }
}

TEST(PngBounds, MoreChunksOrBytesThanThePixelsCanNeedAreRefused) {
    // A 128 x 64 grey PNG needs 71 x 136 bytes at most, uncompressed: 4096
    // chunks of metadata and 16 MiB besides are what a PNG may hold more.
    auto with = [](int chunks, const char* type, size_t size) {
        Bomb plain = bomb(0, iend());
        std::vector<uint8_t> file(plain.file.begin(), plain.file.begin() + 33);  // signature, IHDR
        for (int i = 0; i < chunks; i++) chunk(file, type, std::vector<uint8_t>(size, 0));
        file.insert(file.end(), plain.file.begin() + 33, plain.file.end());
        return file;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string error;  // "" when it imports
    } cases[] = {
        {"100 text chunks", with(100, "tEXt", 20), ""},
        {"a private chunk of 1 MiB", with(1, "prVt", 1 << 20), ""},
        {"5000 empty private chunks", with(5000, "prVt", 0), "more chunks than its 128 x 64 pixels can need"},
        {"17 MiB of metadata", with(17, "prVt", 1 << 20), "more data than its 128 x 64 pixels can need"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testsupport::temp_dir();
        testsupport::write_bytes(dir + "/many.png", c.file);
        std::vector<std::string> rows;
        std::string error;
        read_picture_file(dir + "/many.png", rows, error);
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(rows, half_black());
        } else {
            EXPECT_EQ(error, dir + "/many.png: cannot read the PNG: " + c.error);
        }
    }
}

// What is read is checked: a chunk whose checksum does not match its bytes
// (a header with a flipped bit) is refused, and the image keeps no picture.
TEST(PngBounds, AChunkWithAWrongChecksumIsRefused) {
    Bomb b = bomb(0, iend());
    b.file[16 + 3] ^= 0x01;  // the header's width: 128 becomes 129, its checksum unchanged
    std::string dir = testsupport::temp_dir();
    testsupport::write_bytes(dir + "/bad.png", b.file);
    std::vector<std::string> rows;
    std::string error;
    read_picture_file(dir + "/bad.png", rows, error);
    EXPECT_NE(error.find("bad.png"), std::string::npos) << error;
    auto r = tool({"import", dir + "/bad.png", "BAD", "--memory", dir + "/mem.img"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("bad.png"), std::string::npos) << r.err;
}
