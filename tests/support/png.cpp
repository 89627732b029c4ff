/*
 * Reads a PNG into memory in two steps: the header gives the size for the buffer, then the pixels
 * are decoded into it.
 */
#include "tests/support/png.h"

#include <png.h>

namespace testsupport {

std::string read_png(const std::string& path, Picture& out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return "cannot read " + path + ": " + img.message;
    // Set before PNG_IMAGE_SIZE, which works out three bytes per pixel from it.
    img.format = PNG_FORMAT_RGB;
    out.w = int(img.width);
    out.h = int(img.height);
    out.rgb.assign(PNG_IMAGE_SIZE(img), 0);
    if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) {
        std::string e = "cannot decode " + path + ": " + img.message;
        png_image_free(&img);
        return e;
    }
    return "";
}

}  // namespace testsupport
