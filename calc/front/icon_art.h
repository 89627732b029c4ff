// The programs' icons as text pictures (tools/icons/*.txt), turned into
// pixels: the same for the installed icons (tools/icons/icon_png) and the
// window's own icon.
//
// A picture is N lines of N characters:
//   ' '  transparent
//   'o'  the bezel around the calculator's screen
//   '.'  the screen's white, '+' its grey, '#' its black, in the colours that
//        the window shows at full contrast
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calc {

constexpr int ICON_MAX_SIDE = 256;

struct IconPicture {
    int side = 0;
    std::vector<uint8_t> rgba;  // side x side, RGBA
};

// The picture of text: "" or one line that names `name` (and the line and
// column) and what is wrong.
std::string read_icon_picture(std::string_view text, const std::string& name, IconPicture& out);

// The picture scaled up to size x size RGBA pixels, each picture pixel a
// square of identical pixels (size must be a multiple of the side).
std::vector<uint8_t> scale_icon(const IconPicture& picture, int size);

}  // namespace calc
