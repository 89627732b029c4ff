// icon_png: turns a square text picture into the PNG icons of a program.
//
//   icon_png PICTURE.txt FOLDER NAME SIZE...
//
// writes FOLDER/SIZExSIZE/apps/NAME.png for every SIZE, the picture scaled up
// by SIZE / N (N the picture's side; every SIZE must be a multiple of it), each
// picture pixel a square of identical pixels, so the icons stay crisp.
//
// A picture is N lines of N characters:
//   ' '  transparent
//   'o'  the bezel around the calculator's screen
//   '.'  the screen's white, '+' its grey, '#' its black, in the colours that
//        the window shows at full contrast
//
// Errors are one line naming the file (and line) with exit status 1; a bad
// command line gives status 2. Every PNG is written beside its place and
// renamed into it, so a failed run leaves no torn icon behind.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "calc/display.h"

namespace {

constexpr int MAX_SIDE = 256;
constexpr int MAX_SIZE = 1024;
constexpr int FULL_CONTRAST = 16;
constexpr uint8_t BEZEL_RGB[3] = {54, 60, 70};

struct Failure {
    std::string line;
    int status;
};

[[noreturn]] void fail(const std::string& line, int status = 1) { throw Failure{line, status}; }

// The RGBA of a picture character, false for a character not in the palette.
bool colour_of(char c, uint8_t rgba[4]) {
    rgba[3] = 255;
    switch (c) {
        case ' ': std::memset(rgba, 0, 4); return true;
        case 'o': std::memcpy(rgba, BEZEL_RGB, 3); return true;
        case '.': calc::shade_rgb(calc::SHADE_WHITE, FULL_CONTRAST, rgba); return true;
        case '+': calc::shade_rgb(calc::SHADE_GREY, FULL_CONTRAST, rgba); return true;
        case '#': calc::shade_rgb(calc::SHADE_BLACK, FULL_CONTRAST, rgba); return true;
        default: return false;
    }
}

// The picture as RGBA, side x side.
std::vector<uint8_t> read_picture(const std::string& path, int& side) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path + ": cannot read: " + std::strerror(errno));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    if (in.bad()) fail(path + ": cannot read: " + std::strerror(errno));
    side = int(lines.size());
    if (side == 0) fail(path + ": empty, a picture has N lines of N characters");
    if (side > MAX_SIDE) fail(path + ": " + std::to_string(side) + " lines, at most " + std::to_string(MAX_SIDE));
    std::vector<uint8_t> rgba(size_t(side) * size_t(side) * 4);
    for (int y = 0; y < side; y++) {
        const std::string& l = lines[size_t(y)];
        std::string where = path + ":" + std::to_string(y + 1) + ": ";
        if (int(l.size()) != side)
            fail(where + std::to_string(l.size()) + " characters, but the picture has " + std::to_string(side) +
                 " lines: it must be square");
        for (int x = 0; x < side; x++) {
            if (!colour_of(l[size_t(x)], &rgba[4 * (size_t(y) * size_t(side) + size_t(x))])) {
                char shown[8];
                unsigned char c = static_cast<unsigned char>(l[size_t(x)]);
                std::snprintf(shown, sizeof shown, c >= 0x20 && c < 0x7F ? "'%c'" : "\\x%02X", c);
                fail(where + "character " + shown + " at column " + std::to_string(x + 1) +
                     " is not one of ' ', 'o', '.', '+', '#'");
            }
        }
    }
    return rgba;
}

void make_folder(const std::string& path) {
    std::string part;
    std::stringstream ss(path);
    std::string piece;
    if (!path.empty() && path[0] == '/') part = "/";
    while (std::getline(ss, piece, '/')) {
        if (piece.empty()) continue;
        part += piece + "/";
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) fail(part + ": cannot make the folder: " + std::strerror(errno));
    }
}

void write_icon(const std::vector<uint8_t>& picture, int side, int size, const std::string& path) {
    int k = size / side;
    std::vector<uint8_t> out(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            std::memcpy(&out[4 * (size_t(y) * size_t(size) + size_t(x))],
                        &picture[4 * (size_t(y / k) * size_t(side) + size_t(x / k))], 4);
    std::string temp = path + ".new";
    std::string e = calc::write_png_rgba(temp, out.data(), size, size);
    if (e.empty() && std::rename(temp.c_str(), path.c_str()) != 0)
        e = "cannot write " + path + ": " + std::strerror(errno);
    if (!e.empty()) {
        std::remove(temp.c_str());
        fail(e);
    }
}

int parse_size(const std::string& s) {
    if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789") != std::string::npos)
        fail("icon_png: size '" + s + "' is not a whole number", 2);
    int v = std::atoi(s.c_str());
    if (v < 1 || v > MAX_SIZE) fail("icon_png: size " + s + " is out of range, 1 to " + std::to_string(MAX_SIZE), 2);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 5) fail("usage: icon_png PICTURE.txt FOLDER NAME SIZE...", 2);
        std::string picture_path = argv[1], folder = argv[2], name = argv[3];
        if (name.empty() || name.find('/') != std::string::npos) fail("icon_png: bad icon name '" + name + "'", 2);
        std::vector<int> sizes;
        for (int i = 4; i < argc; i++) sizes.push_back(parse_size(argv[i]));
        int side = 0;
        std::vector<uint8_t> picture = read_picture(picture_path, side);
        for (int size : sizes)
            if (size % side != 0)
                fail(picture_path + ": a picture of side " + std::to_string(side) + " cannot make a " +
                     std::to_string(size) + " pixel icon: the size must be a multiple of the side");
        for (int size : sizes) {
            std::string dir = folder + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
            make_folder(dir);
            write_icon(picture, side, size, dir + "/" + name + ".png");
        }
        return 0;
    } catch (const Failure& f) {
        std::cerr << f.line << "\n";
        return f.status;
    }
}
