// icon_png: turns a square text picture into the PNG icons of a program.
//
//   icon_png PICTURE.txt FOLDER NAME SIZE...
//
// writes FOLDER/SIZExSIZE/apps/NAME.png for every SIZE, the picture scaled up
// by SIZE / N (N the picture's side; every SIZE must be a multiple of it), each
// picture pixel a square of identical pixels, so the icons stay crisp.
//
// The picture's characters are those of calc/front/icon_art.h.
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
#include "calc/front/icon_art.h"

namespace {

constexpr int MAX_SIZE = 1024;

struct Failure {
    std::string line;
    int status;
};

[[noreturn]] void fail(const std::string& line, int status = 1) { throw Failure{line, status}; }

calc::IconPicture read_picture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path + ": cannot read: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) fail(path + ": cannot read: " + std::strerror(errno));
    calc::IconPicture picture;
    std::string e = calc::read_icon_picture(text.str(), path, picture);
    if (!e.empty()) fail(e);
    return picture;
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

void write_icon(const calc::IconPicture& picture, int size, const std::string& path) {
    std::vector<uint8_t> out = calc::scale_icon(picture, size);
    // Written whole through a new file beside it, renamed into place.
    std::string e = calc::write_png_rgba(path, out.data(), size, size);
    if (!e.empty()) fail(e);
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
        calc::IconPicture picture = read_picture(picture_path);
        int side = picture.side;
        for (int size : sizes)
            if (size % side != 0)
                fail(picture_path + ": a picture of side " + std::to_string(side) + " cannot make a " +
                     std::to_string(size) + " pixel icon: the size must be a multiple of the side");
        for (int size : sizes) {
            std::string dir = folder + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
            make_folder(dir);
            write_icon(picture, size, dir + "/" + name + ".png");
        }
        return 0;
    } catch (const Failure& f) {
        std::cerr << f.line << "\n";
        return f.status;
    }
}
