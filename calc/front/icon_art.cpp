/*
 * Turns a text picture into a square of RGBA pixels and enlarges such a square by repeating its
 * pixels. read_icon_picture splits the text into lines, checks that they form a square of at most
 * ICON_MAX_SIDE and looks each character up with colour_of; the first fault ends the read with a
 * message. out is written only after the last character has passed, so a refused picture leaves it
 * as it was. scale_icon divides by the side, so it needs a picture that was read successfully.
 */
#include "calc/front/icon_art.h"

#include <cstdio>
#include <cstring>

#include "calc/display.h"

namespace calc {

namespace {

constexpr int FULL_CONTRAST = 16;
constexpr uint8_t BEZEL_RGB[3] = {54, 60, 70};

// The RGBA of a picture character, false for a character not in the palette.
bool colour_of(char c, uint8_t rgba[4]) {
    // Opaque unless the space case clears all four bytes; the bezel's memcpy fills only the first
    // three.
    rgba[3] = 255;
    switch (c) {
        case ' ': std::memset(rgba, 0, 4); return true;
        case 'o': std::memcpy(rgba, BEZEL_RGB, 3); return true;
        case '.': shade_rgb(SHADE_WHITE, FULL_CONTRAST, rgba); return true;
        case '+': shade_rgb(SHADE_GREY, FULL_CONTRAST, rgba); return true;
        case '#': shade_rgb(SHADE_BLACK, FULL_CONTRAST, rgba); return true;
        default: return false;
    }
}

}  // namespace

std::string read_icon_picture(std::string_view text, const std::string& name, IconPicture& out) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // A final newline adds no empty line, since the loop ends once the text is used up. A '\r'
        // stays in its line and counts as a character.
        size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    int side = int(lines.size());
    if (side == 0) return name + ": empty, a picture has N lines of N characters";
    if (side > ICON_MAX_SIDE)
        return name + ": " + std::to_string(side) + " lines, at most " + std::to_string(ICON_MAX_SIDE);
    std::vector<uint8_t> rgba(size_t(side) * size_t(side) * 4);
    for (int y = 0; y < side; y++) {
        std::string_view l = lines[size_t(y)];
        std::string where = name + ":" + std::to_string(y + 1) + ": ";
        if (int(l.size()) != side)
            return where + std::to_string(l.size()) + " characters, but the picture has " + std::to_string(side) +
                   " lines: it must be square";
        for (int x = 0; x < side; x++) {
            if (!colour_of(l[size_t(x)], &rgba[4 * (size_t(y) * size_t(side) + size_t(x))])) {
                char shown[8];
                unsigned char c = static_cast<unsigned char>(l[size_t(x)]);
                std::snprintf(shown, sizeof shown, c >= 0x20 && c < 0x7F ? "'%c'" : "\\x%02X", c);
                return where + "character " + shown + " at column " + std::to_string(x + 1) +
                       " is not one of ' ', 'o', '.', '+', '#'";
            }
        }
    }
    out.side = side;
    out.rgba = std::move(rgba);
    return "";
}

std::vector<uint8_t> scale_icon(const IconPicture& picture, int size) {
    // A side of 16 at size 48 gives k = 3: output columns 0 to 2 read picture column 0, and column
    // 47 reads column 15.
    int side = picture.side, k = size / side;
    std::vector<uint8_t> out(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            std::memcpy(&out[4 * (size_t(y) * size_t(size) + size_t(x))],
                        &picture.rgba[4 * (size_t(y / k) * size_t(side) + size_t(x / k))], 4);
    return out;
}

}  // namespace calc
