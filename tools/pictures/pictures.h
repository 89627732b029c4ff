// The pictures tool's core: the picture files of zone 1 in the memory that is
// loaded (calc::mem), with no files and no PNG. It lists the files, renders a
// picture file to RGB, makes a picture file from RGB or RGBA pixels, and
// deletes files, all through the editor's own zone storage and picture-file
// routines.
//
// Every call reads the zone directory's place afresh from the memory, so a
// front end may load one image after another. A call that fails leaves the
// memory as it was, with one exception: when zone 1 cannot take the new file
// after the old one of that name is gone (the storage ran out of memory for
// its own work), write_picture fails with the old file deleted. A front end
// therefore keeps the memory only after a call that succeeded (the command
// line tool saves the image only then).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/display.h"
#include "calc/storage.h"
#include "editor/gfx/draw.h"

namespace pictures {

constexpr int PIC_W = 128;
constexpr int PIC_H = 64;
constexpr int PIC_AREA_H = 57;  // rows 57 to 63 hold the menu bar
constexpr int PLANE_BYTES = 1024;
constexpr int SCALE_MAX = 16;
// The contrast level whose LCD colours an export uses: the level the window
// shows the editor's picture at when it starts, the power-on level raised by
// the steps of grey mode.
constexpr int EXPORT_CONTRAST = (calc::CONTRAST_POWER_ON - 18) / 2 + GREY_STEPS;
// The menu page whose bar SAVE leaves in rows 57 to 63.
constexpr int SAVE_MENU_PAGE = 3;

// A picture: two planes laid out as display pages (pixel (x, y) is bit
// 7 - x % 8 of byte 1023 - 16 * y - x / 8). Plane 1 only: grey; both: black;
// plane 2 only: the fourth state, which shows as grey.
struct Planes {
    std::array<uint8_t, PLANE_BYTES> plane1{};
    std::array<uint8_t, PLANE_BYTES> plane2{};
};

// The shade of pixel (x, y): 0 white, 1 grey, 2 the fourth state, 3 black
// (bit 0 plane 1, bit 1 plane 2).
int shade_of(const Planes& p, int x, int y);
void set_shade(Planes& p, int x, int y, int shade);

struct FileEntry {
    std::string name;  // up to 8 bytes, as stored
    uint16_t size;     // the whole file, header and trailer included
    bool picture;      // the picture mark at offset 1 of a data area that holds both planes
};

// Every file of zone 1, in directory (name) order.
std::vector<FileEntry> list_files();
// Bytes the storage can still take.
int32_t free_bytes();

enum class Fault { none, no_file, not_picture, memory_full, bad_size };

struct Result {
    Fault fault = Fault::none;
    std::string message;  // one line, without the name of the image or PNG file
    bool ok() const { return fault == Fault::none; }
};

// A stored name as it can be shown: quoted, every byte outside printable
// ASCII (and the quote and backslash) as \xHH (the image check's messages
// show names the same way).
using calc::shown_name;

// A name as `shown_name` writes it, without the quotes: \xHH stands for
// the byte HH, every other character for itself. Returns "" with the bytes in
// `bytes` (1 to 8 of them, none zero), or one line saying what names are.
std::string unescape_name(const std::string& text, std::string& bytes);

// A name as the editor's name entry can make it: 1 to 8 characters, each a
// capital A to Z, a space or '/'; small letters are taken as capitals. Returns
// "" with the name in `name`, or one line saying which names are possible.
std::string check_name(const std::string& text, std::string& name);

// The PNG file name of a picture file in a folder: NAME.png with spaces,
// slashes and every other character that is not a letter, a digit, '-', '+'
// or '.' made '_'.
std::string png_file_name(const std::string& name);

// The planes of the picture file `name`: no_file or not_picture when there is
// none.
Result read_picture(const std::string& name, Planes& out);

// The stored name that a name's bytes (as unescape_name gives them) stand
// for: the bytes as they stand when zone 1 holds a file of that name, else the
// same with small letters as capitals.
std::string stored_name(std::string bytes);

enum class Colours {
    lcd,    // the LCD's colours at EXPORT_CONTRAST, as the window shows them
    plain,  // white, mid grey #808080 and black
};

// The colour of a shade (0 to 3, as shade_of) as an export draws it.
void shade_colour(int shade, Colours colours, uint8_t rgb[3]);

// The picture's first `rows` rows (PIC_H, or PIC_AREA_H for the picture area
// alone) as RGB triples, row by row: (128 * scale) x (rows * scale), every
// pixel a scale x scale square (scale 1 to SCALE_MAX).
std::vector<uint8_t> render_rgb(const Planes& p, int scale, Colours colours, int rows = PIC_H);

struct ImportOptions {
    bool dither = false;  // error diffusion (Floyd-Steinberg) onto the three shades
    bool fit = false;     // any size is scaled (area averaging) into the picture area
};

// The three shades from w x h pixels:
//   - 128 x 64, or a whole multiple k of it (128k x 64k), fills the whole
//     screen image, menu bar rows included;
//   - 128 x 57, or 128k x 57k, fills the picture area, and rows 57 to 63 get
//     the menu bar of page 3, as SAVE leaves it;
//   - any other size is refused (bad_size) unless options.fit, which scales it
//     to fit 128 x 57 keeping its proportions, centred on white, over page 3's bar.
// A size larger than 128 x 64 or 128 x 57 is scaled down by area averaging:
// each pixel of the picture takes the mean lightness of the part of the
// source it covers (a whole multiple: a k x k block).
// A pixel takes the shade whose colour is nearest in lightness (luma, 0.299 R
// + 0.587 G + 0.114 B; alpha composed over white), the colours of each shade
// being its plain and its LCD colour: both kinds of export come back exactly.
// With options.dither the
// difference between a pixel's lightness and that of its shade's plain colour
// (255, 128, 0) is carried on to the pixels not yet done: 7/16 to the right,
// 3/16, 5/16 and 1/16 to the row below (left, under, right), rows top to
// bottom and each left to right; nothing is carried out of the pixels that
// the PNG fills.
//
// The pixels may come a row, or a part of a row, at a time and in any order
// (an interlaced PNG's passes): only the picture's own sums are kept, never the
// source, so the work and the memory stay those of one row.
class PictureBuilder {
public:
    // The source's size: bad_size when it is not taken.
    Result start(int w, int h, const ImportOptions& options);
    // n pixels of row y, at columns x0, x0 + step, ..., of `channels` bytes
    // each (3: RGB, 4: RGBA).
    void add(int y, int x0, int step, int n, const uint8_t* pixels, int channels);
    // The picture, once every pixel was added.
    void finish(Planes& out);

private:
    struct Part {
        int to;       // the picture's column (row)
        int64_t k;    // how much of the source pixel it covers
    };
    int w_ = 0, h_ = 0, ow_ = 0, oh_ = 0, x0_ = 0, y0_ = 0;
    bool whole_ = false, dither_ = false;
    // The parts of source column x: cols_[col_at_[x]] to cols_[col_at_[x + 1]]
    // (of row y likewise).
    std::vector<Part> cols_, rows_;
    std::vector<uint32_t> col_at_, row_at_;
    std::vector<int64_t> sum_;                    // ow x oh
    std::vector<int64_t> row_;                    // ow, for one call of add
};

// The same for w x h pixels at once, row by row.
Result planes_from_pixels(const uint8_t* pixels, int w, int h, int channels, const ImportOptions& options,
                          Planes& out);

// Make or replace the picture file `name`, as the editor's SAVE does: the old
// file of that name (of whatever kind) is deleted and a new picture file made,
// the room being checked first, so that memory_full leaves the old file.
// `replaced` tells whether there was one.
Result write_picture(const std::string& name, const Planes& p, bool& replaced);

// Delete the zone-1 file `name`, whatever it holds, as the browser's DEL does.
Result delete_file(const std::string& name);

}  // namespace pictures
