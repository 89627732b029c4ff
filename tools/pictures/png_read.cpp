#include "tools/pictures/png_read.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace pictures {

namespace {

// Besides what its pixels can need, a PNG may hold this many chunks and bytes
// of metadata (text, a colour profile, private chunks).
constexpr uint64_t CHUNKS_BESIDES = 4096;
constexpr uint64_t BYTES_BESIDES = 16 << 20;
// Its compressed image data may be this much larger than the rows' data
// uncompressed: a sixteenth of them and 64 KiB besides, far more than zlib's
// own overhead (5 bytes in 65535 stored, a flush of a few bytes after every
// row) ever takes.
constexpr uint64_t IMAGE_BYTES_BESIDES = 64 << 10;
constexpr uint64_t IMAGE_PART_BESIDES = 16;

// libpng reports through these: an error jumps back to the reader with its
// text kept; warnings are not shown.
struct Reader {
    std::jmp_buf jump;
    std::string error;
    bool ours = false;  // the error is a refusal of this reader, not libpng's
};

void on_error(png_structp png, png_const_charp message) {
    Reader* r = static_cast<Reader*>(png_get_error_ptr(png));
    if (!r->ours) r->error = message ? message : "unknown error";
    std::longjmp(r->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

// What the callbacks work on.
struct Decode {
    Reader reader;
    const ImportOptions* options = nullptr;
    std::string path;
    int fd = -1;
    png_structp png = nullptr;
    png_infop info = nullptr;
    PictureBuilder builder;
    uint32_t w = 0, h = 0;
    bool interlaced = false;
    uint64_t pixels_left = 0;  // pixels not yet decoded
    bool in_image = false;     // libpng has taken the header and reached the image data
    // What the pixels can need at most, from the header: chunks, bytes of
    // the file, bytes of compressed image data.
    uint64_t chunk_budget = CHUNKS_BESIDES, byte_budget = BYTES_BESIDES, image_budget = BYTES_BESIDES;
    uint32_t header_w = 0, header_h = 0;  // as the header says, for the message
    uint8_t piece[PNG_READ_PIECE];
    ~Decode() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (fd >= 0) ::close(fd);
    }
};

// The header's checks and the transformations: false, with the line in the
// reader, when the PNG is refused. (Kept apart from the callback, so that
// nothing of it is alive when libpng's error jumps out.)
bool take_info(Decode& d, png_structp png, png_infop info) {
    d.w = png_get_image_width(png, info);
    d.h = png_get_image_height(png, info);
    d.reader.ours = true;
    if (d.w > PNG_MAX_SIDE || d.h > PNG_MAX_SIDE) {
        d.reader.error = d.path + ": " + std::to_string(d.w) + " x " + std::to_string(d.h) +
                         " pixels: a PNG is read up to " + std::to_string(PNG_MAX_SIDE) + " x " +
                         std::to_string(PNG_MAX_SIDE) + " pixels";
        return false;
    }
    {
        Result r = d.builder.start(int(d.w), int(d.h), *d.options);
        if (!r.ok()) {
            d.reader.error = d.path + ": " + r.message;
            return false;
        }
    }
    d.reader.ours = false;  // libpng's own errors from here
    d.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // No interlace handling: the rows of each pass come as they are, and
    // their pixels go straight to their places.
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(d.w) * 4) {
        d.reader.ours = true;
        d.reader.error = d.path + ": cannot read the PNG: its pixels do not come out as 8-bit RGBA";
        return false;
    }
    d.pixels_left = uint64_t(d.w) * d.h;
    d.in_image = true;
    return true;
}

// The budgets from the header, the first chunk, at the start of the file p
// (of n bytes): the rows' data uncompressed (a filter byte a row, and the rows
// of the seven passes of an interlaced PNG), sides beyond the largest read
// counted as the largest. Stored uncompressed in chunks of 1 KiB, with
// metadata besides, a PNG still takes less.
void budgets_from_header(Decode& d, const uint8_t* p, size_t n) {
    if (n < 29 || std::memcmp(p + 12, "IHDR", 4) != 0) return;  // libpng refuses it
    auto be32 = [&](int at) {
        return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
    };
    d.header_w = be32(16);
    d.header_h = be32(20);
    static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint64_t bits = uint64_t(std::min<int>(p[24], 16)) * uint64_t(channels[p[25] % 7]);
    const uint64_t w = std::min(d.header_w, PNG_MAX_SIDE), h = std::min(d.header_h, PNG_MAX_SIDE);
    const uint64_t raw = (h + 7) * (8 + (w * bits + 7) / 8);
    d.chunk_budget = CHUNKS_BESIDES + raw / 1024;
    d.image_budget = raw + raw / IMAGE_PART_BESIDES + IMAGE_BYTES_BESIDES;
    d.byte_budget = BYTES_BESIDES + d.image_budget;
}

// The chunks of the file: each is its 4-byte length, its type, its data and
// its checksum. Counted from their heads as the file's pieces pass, so that a
// file of countless tiny chunks, or of more image data than its pixels can
// need, is refused before libpng has to walk them all.
struct ChunkCount {
    uint64_t next = 8;  // where the next chunk starts (after the signature)
    uint8_t head[8] = {};
    int have = 0;  // bytes of its head (length and type) seen
    uint64_t chunks = 0;
    uint64_t image_bytes = 0;  // the lengths of the IDAT chunks
    bool last_was_image = false;  // the latest head seen was an IDAT's
    bool end_seen = false;        // the IEND chunk's head
    // The piece of the file from `start`.
    void pass(const uint8_t* piece, uint64_t start, size_t n) {
        const uint64_t end = start + n;
        while (next + uint64_t(have) < end) {
            head[have] = piece[next + uint64_t(have) - start];
            if (++have == 8) take_head();
        }
    }
    void take_head() {
        uint32_t len = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
        last_was_image = std::memcmp(head + 4, "IDAT", 4) == 0;
        if (last_was_image) image_bytes += len;
        if (std::memcmp(head + 4, "IEND", 4) == 0) end_seen = true;
        next += 12 + uint64_t(len);
        have = 0;
        chunks++;
    }
};

void on_info(png_structp png, png_infop info) {
    Decode& d = *static_cast<Decode*>(png_get_progressive_ptr(png));
    if (!take_info(d, png, info)) png_error(png, "refused");
}

void on_row(png_structp png, png_bytep row, png_uint_32 row_num, int pass) {
    Decode& d = *static_cast<Decode*>(png_get_progressive_ptr(png));
    if (!row) return;
    int y = int(row_num), x0 = 0, step = 1;
    uint32_t n = d.w;
    if (d.interlaced) {
        y = int(PNG_ROW_FROM_PASS_ROW(row_num, pass));
        x0 = int(PNG_PASS_START_COL(pass));
        step = 1 << PNG_PASS_COL_SHIFT(pass);
        n = PNG_PASS_COLS(d.w, pass);
    }
    d.builder.add(y, x0, step, int(n), row, 4);
    d.pixels_left -= std::min<uint64_t>(d.pixels_left, n);
}

std::string decode(Decode& d, Planes& out, uint64_t& taken) {
    if (setjmp(d.reader.jump)) {
        if (d.reader.ours) return d.reader.error;
        // libpng calls back with the header when it meets the first IDAT
        // chunk: what it refuses from there, before the last row, lies in
        // the image data (a bad filter byte, too little data, a checksum).
        if (d.in_image && d.pixels_left > 0) return d.path + ": the PNG's image data is damaged (" + d.reader.error + ")";
        return d.path + ": cannot read the PNG: " + d.reader.error;
    }
    // Only what makes the pixels is read; ancillary chunks are skipped. The
    // checksums of what is read are checked, so a PNG damaged inside its
    // data is refused rather than imported as garbage.
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_progressive_read_fn(d.png, &d, on_info, on_row, nullptr);
    bool started = false;
    ChunkCount count;
    auto over_budget = [&]() -> std::string {
        if (count.chunks <= d.chunk_budget && taken <= d.byte_budget && count.image_bytes <= d.image_budget) return "";
        const std::string what = count.chunks > d.chunk_budget ? "chunks"
                                 : taken > d.byte_budget       ? "data"
                                                               : "compressed image data";
        return d.path + ": cannot read the PNG: more " + what + " than its " + std::to_string(d.header_w) + " x " +
               std::to_string(d.header_h) + " pixels can need";
    };
    while (!started || d.pixels_left > 0) {
        ssize_t n = ::read(d.fd, d.piece, sizeof d.piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return d.path + ": cannot read the PNG: Read Error (" + std::strerror(errno) + ")";
        if (n == 0) {
            // The whole file up to its end chunk passed, and the rows are not
            // all there: the compressed data broke off or holds too few rows
            // (libpng only warns of a damaged stream, and waits for more).
            if (count.end_seen) return d.path + ": the PNG's image data is damaged";
            return d.path + ": cannot read the PNG: Read Error (the file ends before the PNG does)";
        }
        if (taken == 0) budgets_from_header(d, d.piece, size_t(n));
        count.pass(d.piece, taken, size_t(n));
        taken += uint64_t(n);
        if (std::string e = over_budget(); !e.empty()) return e;
        png_process_data(d.png, d.info, d.piece, size_t(n));
        started = started || d.w > 0;
    }
    // The image data past the last row is never read, but it counts: the
    // heads of the IDAT chunks that follow are looked at for their lengths
    // (a file that cannot seek, a FIFO, is taken as it is).
    while (count.last_was_image || count.have > 0) {
        uint8_t* want = count.head + count.have;
        const size_t left = size_t(8 - count.have);
        ssize_t n = ::pread(d.fd, want, left, off_t(count.next + uint64_t(count.have)));
        if (n < 0 && errno == EINTR) continue;
        if (n != ssize_t(left)) break;  // the file's end, or no seeking
        taken += uint64_t(n);
        count.take_head();
        if (std::string e = over_budget(); !e.empty()) return e;
    }
    d.builder.finish(out);
    return "";
}

}  // namespace

std::string read_png_picture(const std::string& path, const ImportOptions& options, Planes& out,
                             uint64_t* bytes_read) {
    uint64_t taken = 0;
    Decode d;
    d.options = &options;
    d.path = path;
    d.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string e;
    if (d.fd < 0) {
        e = path + ": cannot open: " + std::strerror(errno);
    } else {
        d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.reader, on_error, on_warning);
        if (d.png) d.info = png_create_info_struct(d.png);
        if (!d.png || !d.info) e = path + ": cannot read the PNG: out of memory";
        else e = decode(d, out, taken);
    }
    if (bytes_read) *bytes_read = taken;
    if (!e.empty()) out = Planes{};
    return e;
}

}  // namespace pictures
