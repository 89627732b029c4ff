// PNG files of RGB pixels, written with libpng (the native builds).
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "calc/display.h"

namespace calc {

std::string write_png_rgb(const std::string& path, const uint8_t* rgb, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "cannot write " + path + ": " + std::strerror(errno);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handler given, libpng reports later trouble by jumping back here with a
    // nonzero value, so failed setup and failed writing share one cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return "cannot write " + path + ": PNG encoding failed";
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows lie packed at 3 * w bytes; the offset is computed in size_t because int could overflow
    // for a large image.
    for (int y = 0; y < h; y++) png_write_row(png, rgb + size_t(3) * size_t(w) * size_t(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose flushes what is still buffered, so a full disk may show only here.
    if (std::fclose(f) != 0) return "cannot write " + path + ": " + std::strerror(errno);
    return "";
}

}  // namespace calc
