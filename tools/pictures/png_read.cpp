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

// The file is handed to libpng in pieces of this size, so that reading stops
// at most this far past the end of the pixels.
constexpr size_t PIECE = 4096;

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
                         " pixels is larger than the " + std::to_string(PNG_MAX_SIDE) + " x " +
                         std::to_string(PNG_MAX_SIDE) + " that is read";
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
    return true;
}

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
        return d.path + ": cannot read the PNG: " + d.reader.error;
    }
    // Only what makes the pixels is read; ancillary chunks are skipped, their
    // checksums unchecked.
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_crc_action(d.png, PNG_CRC_DEFAULT, PNG_CRC_QUIET_USE);
    png_set_progressive_read_fn(d.png, &d, on_info, on_row, nullptr);
    bool started = false;
    uint8_t piece[PIECE];
    while (!started || d.pixels_left > 0) {
        ssize_t n = ::read(d.fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return d.path + ": cannot read the PNG: Read Error (" + std::strerror(errno) + ")";
        if (n == 0) return d.path + ": cannot read the PNG: Read Error (the file ends before the PNG does)";
        taken += uint64_t(n);
        png_process_data(d.png, d.info, piece, size_t(n));
        started = started || d.w > 0;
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
