#include "tools/pictures/png_read.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace pictures {

namespace {

// libpng reports through these: an error jumps back to the reader with its
// text kept; warnings are not shown.
struct Reader {
    std::jmp_buf jump;
    std::string error;
};

void on_error(png_structp png, png_const_charp message) {
    Reader* r = static_cast<Reader*>(png_get_error_ptr(png));
    r->error = message ? message : "unknown error";
    std::longjmp(r->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Everything that must live across the jump lives here, outside the frame
// that setjmp marks.
struct Decode {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
    ~Decode() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

std::string decode(Decode& d, Reader& r, const std::string& path, std::vector<uint8_t>& rgba, int& w, int& h) {
    if (setjmp(r.jump)) {
        // libpng says only "Read Error" when the file itself fails it.
        std::string why;
        if (std::feof(d.file)) why = " (the file ends before the PNG does)";
        else if (std::ferror(d.file)) why = std::string(" (") + std::strerror(errno) + ")";
        return path + ": cannot read the PNG: " + r.error + why;
    }
    png_init_io(d.png, d.file);
    png_read_info(d.png, d.info);
    png_uint_32 pw = png_get_image_width(d.png, d.info), ph = png_get_image_height(d.png, d.info);
    if (pw > PNG_MAX_SIDE || ph > PNG_MAX_SIDE)
        return path + ": " + std::to_string(pw) + " x " + std::to_string(ph) + " pixels is larger than the " +
               std::to_string(PNG_MAX_SIDE) + " x " + std::to_string(PNG_MAX_SIDE) + " that is read";
    png_set_expand(d.png);
    png_set_scale_16(d.png);
    png_set_gray_to_rgb(d.png);
    png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    if (png_get_rowbytes(d.png, d.info) != size_t(pw) * 4)
        return path + ": cannot read the PNG: its pixels do not come out as 8-bit RGBA";
    rgba.assign(size_t(pw) * size_t(ph) * 4, 0);
    d.rows.resize(ph);
    for (png_uint_32 y = 0; y < ph; y++) d.rows[y] = rgba.data() + size_t(y) * size_t(pw) * 4;
    png_read_image(d.png, d.rows.data());
    png_read_end(d.png, nullptr);
    w = int(pw);
    h = int(ph);
    return "";
}

}  // namespace

std::string read_png_rgba(const std::string& path, std::vector<uint8_t>& rgba, int& w, int& h) {
    Decode d;
    Reader r;
    d.file = std::fopen(path.c_str(), "rb");
    if (!d.file) return path + ": cannot open: " + std::strerror(errno);
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_error, on_warning);
    if (d.png) d.info = png_create_info_struct(d.png);
    if (!d.png || !d.info) return path + ": cannot read the PNG: out of memory";
    std::string e = decode(d, r, path, rgba, w, h);
    if (!e.empty()) rgba.clear();
    return e;
}

}  // namespace pictures
