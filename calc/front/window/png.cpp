// PNG files of RGB or RGBA pixels, written with libpng (the native builds).
#include <png.h>

#include <string>
#include <vector>

#include "calc/display.h"
#include "calc/storage.h"

namespace calc {

namespace {
void append_bytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void no_flush(png_structp) {}

// w x h pixels of 3 (RGB) or 4 (RGBA) bytes as an 8-bit PNG, made in memory
// and then written whole (through a new file beside the path).
std::string write_png_pixels(const std::string& path, const uint8_t* px, int w, int h, int channels) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "cannot write " + path + ": PNG encoding failed";
    }
    png_set_write_fn(png, &bytes, append_bytes, no_flush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; y++) png_write_row(png, px + size_t(channels) * size_t(w) * size_t(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return write_host_file(path, bytes.data(), bytes.size());
}
}  // namespace

std::string write_png_rgb(const std::string& path, const uint8_t* rgb, int w, int h) {
    return write_png_pixels(path, rgb, w, h, 3);
}

std::string write_png_rgba(const std::string& path, const uint8_t* rgba, int w, int h) {
    return write_png_pixels(path, rgba, w, h, 4);
}

}  // namespace calc
