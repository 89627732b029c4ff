// PNG files of RGB or RGBA pixels, written with libpng (the native builds).
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "calc/display.h"

namespace calc {

namespace {
// w x h pixels of 3 (RGB) or 4 (RGBA) bytes as an 8-bit PNG.
std::string write_png_pixels(const std::string& path, const uint8_t* px, int w, int h, int channels) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "cannot write " + path + ": " + std::strerror(errno);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return "cannot write " + path + ": PNG encoding failed";
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; y++) png_write_row(png, px + size_t(channels) * size_t(w) * size_t(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) return "cannot write " + path + ": " + std::strerror(errno);
    return "";
}
}  // namespace

std::string write_png_rgb(const std::string& path, const uint8_t* rgb, int w, int h) {
    return write_png_pixels(path, rgb, w, h, 3);
}

std::string write_png_rgba(const std::string& path, const uint8_t* rgba, int w, int h) {
    return write_png_pixels(path, rgba, w, h, 4);
}

}  // namespace calc
