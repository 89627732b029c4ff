// The work a PNG can make the reader do is bounded by its header: reading
// stops where the pixels the header announces are decoded, so compressed data
// that inflates to far more (a "bomb"), further chunks and a missing end cost
// nothing; and a header too large is refused before anything more is read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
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

// A w x h (128 x 64) 8-bit grey PNG, black in its left half: its rows, then
// in the same compressed stream `zeros` bytes of zeros that no row needs, in
// IDAT chunks of 64 KiB, then `after` (more chunks, or nothing at all).
Bomb bomb(uint64_t zeros, const std::vector<uint8_t>& after, uint32_t w = 128, uint32_t h = 64) {
    Bomb b;
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    b.file.assign(sig, sig + 8);
    std::vector<uint8_t> ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    chunk(b.file, "IHDR", ihdr);

    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < h; y++) {
        rows.push_back(0);  // no filter
        for (uint32_t x = 0; x < w; x++) rows.push_back(x < w / 2 ? 0 : 255);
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
    // (PNG_READ_PIECE) more, whatever follows, and the 8-byte head of each
    // later IDAT chunk, for its length. The PNG is 1024 x 512 (8 times
    // 128 x 64, read as the half-black picture), whose rows may take some
    // 600 KB compressed: the bomb's 250 KB are within that.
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
        Bomb b = bomb(c.zeros, c.after, 1024, 512);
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
        EXPECT_LE(taken, (b.pixels_end / piece + 1) * piece + 8 * (b.file.size() / 65536 + 1));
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

// The compressed image data may be at most what the rows take uncompressed (a
// filter byte a row and the rows of Adam7's seven passes, counted as 8 bytes
// a row and 7 rows more), a sixteenth of that and 64 KiB: for 128 x 64 8-bit
// grey, 71 x 136 = 9656 + 603 + 65536 = 75795 bytes. The IDAT chunks are
// counted by their lengths, those past the last row too, without their data
// being read: a bomb of 200 MiB of zeros (some 194 KB) is refused.
TEST(PngBounds, MoreCompressedImageDataThanThePixelsCanNeedIsRefused) {
    const uint64_t limit = 9656 + 603 + 65536;
    // The rows' whole stream, then one more IDAT chunk of `pad` bytes after
    // its end, which no reader needs, then the end.
    auto padded = [](uint64_t idat_total) {
        Bomb plain = bomb(0, {});
        std::vector<uint8_t> file = plain.file;
        uint64_t stream = 0;
        for (size_t at = 33; at < file.size();) {
            uint32_t len = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
            stream += len;
            at += 12 + len;
        }
        chunk(file, "IDAT", std::vector<uint8_t>(size_t(idat_total - stream), 0x5A));
        chunk(file, "IEND", {});
        return file;
    };
    const uint64_t piece = pictures::PNG_READ_PIECE;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool refused;
        uint64_t most_read;  // 0: not checked
    } cases[] = {
        {"image data of exactly the limit", padded(limit), false, 0},
        {"a byte more", padded(limit + 1), true, 0},
        // Its rows end in the first IDAT chunk of 64 KiB; the head of the
        // second, just past the first piece, makes more than the limit.
        {"a bomb of 200 MiB of zeros", bomb(200u << 20, iend()).file, true, piece + 8},
        {"a bomb of 16 MiB of zeros", bomb(16u << 20, iend()).file, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testsupport::temp_dir();
        testsupport::write_bytes(dir + "/big.png", c.file);
        std::vector<std::string> rows;
        std::string error;
        uint64_t taken = read_picture_file(dir + "/big.png", rows, error);
        if (!c.refused) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(rows, half_black());
            continue;
        }
        EXPECT_EQ(error, dir + "/big.png: cannot read the PNG: more compressed image data than its 128 x 64 pixels can "
                               "need");
        if (c.most_read) {
            EXPECT_GT(c.file.size(), 2 * c.most_read);
            EXPECT_LE(taken, c.most_read) << "refused from the chunks' lengths, without reading their data";
        }
        auto r = tool({"import", dir + "/big.png", "BIG", "--memory", dir + "/mem.img"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, error + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir + "/mem.img"));
    }
}

// Compressed image data that is damaged, in chunks whose checksums match:
// the file is whole, to its end chunk, and the rows are not all there. It is
// refused as damaged, not as a file that ends too soon (which a PNG cut off
// still is), and nothing is imported.
TEST(PngBounds, DamagedImageDataIsSaidToBeDamaged) {
    // One IDAT chunk (at offset 33, after the signature and the header),
    // changed by `damage` and given its checksum again.
    auto damaged = [](const std::function<void(std::vector<uint8_t>& stream)>& damage) {
        Bomb plain = bomb(0, iend());
        std::vector<uint8_t> file(plain.file.begin(), plain.file.begin() + 33), stream;
        for (size_t at = 33; at < plain.file.size();) {
            uint32_t len = uint32_t(plain.file[at]) << 24 | uint32_t(plain.file[at + 1]) << 16 |
                           uint32_t(plain.file[at + 2]) << 8 | plain.file[at + 3];
            if (std::memcmp(&plain.file[at + 4], "IDAT", 4) == 0)
                stream.insert(stream.end(), plain.file.begin() + long(at + 8), plain.file.begin() + long(at + 8 + len));
            at += 12 + len;
        }
        damage(stream);
        chunk(file, "IDAT", stream);
        chunk(file, "IEND", {});
        return file;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string error;  // after "DIR/"
    } cases[] = {
        // The first deflate block's type (bits 1 and 2 of the byte after
        // zlib's 2-byte head) made 3, which no stream may use.
        {"a block of no type", damaged([](std::vector<uint8_t>& z) { z[2] |= 0x06; }),
         "p.png: the PNG's image data is damaged"},
        // zlib's checksum of the rows, the stream's last 4 bytes.
        {"a wrong checksum of the rows", damaged([](std::vector<uint8_t>& z) { z[z.size() - 2] ^= 0x10; }),
         "p.png: the PNG's image data is damaged"},
        // The stream cut off at its middle: too few rows, then the end chunk
        // (libpng's reason in brackets).
        {"a stream cut short", damaged([](std::vector<uint8_t>& z) { z.resize(z.size() / 2); }),
         "p.png: the PNG's image data is damaged ("},
        // Rows stored as they are (deflate level 0), the filter byte of row
        // 10 made 9: the filter types are 0 to 4.
        {"a row of no filter type", damaged([](std::vector<uint8_t>& z) {
             std::vector<uint8_t> rows;
             for (int y = 0; y < 64; y++) {
                 rows.push_back(y == 10 ? 9 : 0);
                 for (int x = 0; x < 128; x++) rows.push_back(x < 64 ? 0 : 255);
             }
             uLongf n = compressBound(uLong(rows.size()));
             z.assign(n, 0);
             ASSERT_EQ(compress2(z.data(), &n, rows.data(), uLong(rows.size()), 0), Z_OK);
             z.resize(n);
         }),
         "p.png: the PNG's image data is damaged ("},
        // The file itself cut off inside the IDAT chunk.
        {"a file cut short", [&] {
             std::vector<uint8_t> f = damaged([](std::vector<uint8_t>&) {});
             f.resize(33 + 8 + 20);
             return f;
         }(),
         "p.png: cannot read the PNG: Read Error (the file ends before the PNG does)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testsupport::temp_dir();
        testsupport::write_bytes(dir + "/p.png", c.file);
        std::vector<std::string> rows;
        std::string error;
        read_picture_file(dir + "/p.png", rows, error);
        const bool reason = c.error.back() == '(';  // libpng's reason follows, in brackets
        if (reason) {
            EXPECT_EQ(error.rfind(dir + "/" + c.error, 0), 0u) << error;
            EXPECT_EQ(error.back(), ')') << error;
        } else {
            EXPECT_EQ(error, dir + "/" + c.error);
        }
        auto r = tool({"import", dir + "/p.png", "P", "--memory", dir + "/mem.img"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, error + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir + "/mem.img"));
    }
    // The same stream undamaged imports.
    std::string dir = testsupport::temp_dir();
    testsupport::write_bytes(dir + "/p.png", damaged([](std::vector<uint8_t>&) {}));
    std::vector<std::string> rows;
    std::string error;
    read_picture_file(dir + "/p.png", rows, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(rows, half_black());
}
