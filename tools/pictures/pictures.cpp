#include "tools/pictures/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "calc/display.h"
#include "calc/memory.h"
#include "editor/editor.h"
#include "editor/gfx/draw.h"
#include "editor/gfx/font.h"
#include "editor/picture.h"
#include "editor/zones/zones.h"

namespace pictures {

namespace {

// Menu rows are 25 bytes apart in the editor's table.
constexpr int MENU_ROW_BYTES = 25;
// Rows 57 to 63 are bytes 0 to 111 of a display page.
constexpr int BAR_BYTES = (PIC_H - PIC_AREA_H) * 16;
// Display memory: five pages from plane 1's segment.
constexpr uint32_t DISPLAY_BYTES = 5 * 1024;

[[maybe_unused]] constexpr int WHITE = 0, GREY = 1, FOURTH = 2, BLACK = 3;

// The zone directory's place is read from the memory again at the next call.
void fresh() { mem_zone_base = 0; }

std::string quoted(const std::string& name) { return shown_name(name); }

int byte_of(int x, int y) { return 1023 - 16 * y - x / 8; }
uint8_t mask_of(int x) { return uint8_t(0x80 >> (x % 8)); }

// Lightness in thousandths: 299 R + 587 G + 114 B.
int64_t lightness_1000(int r, int g, int b) { return 299 * r + 587 * g + 114 * b; }

// What each shade stands for when pixels are mapped: its plain and its LCD
// colour, in lightness.
struct Target {
    int shade;
    double light;
};

struct Targets {
    Target t[6];
    double plain[4];  // the lightness of the plain colours, by shade
};

const Targets& targets() {
    static const Targets all = [] {
        Targets ts{};
        const int shades[3] = {WHITE, GREY, BLACK};
        int n = 0;
        for (int s : shades)
            for (Colours c : {Colours::plain, Colours::lcd}) {
                uint8_t rgb[3];
                shade_colour(s, c, rgb);
                ts.t[n++] = {s, double(lightness_1000(rgb[0], rgb[1], rgb[2])) / 1000.0};
                if (c == Colours::plain) ts.plain[s] = ts.t[n - 1].light;
            }
        return ts;
    }();
    return all;
}

// The shade whose colour is nearest; a tie goes to the lighter shade.
int nearest_shade(double light) {
    const Targets& ts = targets();
    int best = WHITE;
    double best_d = INFINITY;
    for (const Target& t : ts.t) {
        double d = std::fabs(light - t.light);
        if (d < best_d) {
            best_d = d;
            best = t.shade;
        }
    }
    return best;
}

// The overlap of each of n source columns (rows) with each of o picture
// columns (rows), by source column: source pixel s spans [s * o, (s + 1) * o)
// and picture pixel d spans [d * n, (d + 1) * n), in units of 1 / o of a
// source pixel, so the weights are whole numbers and those of a picture pixel
// add up to n. The parts of source pixel s are parts[at[s]] to parts[at[s + 1]].
template <class Part>
void overlaps(int n, int o, std::vector<Part>& parts, std::vector<uint32_t>& at) {
    std::vector<std::vector<Part>> by_source(static_cast<size_t>(n));
    for (int d = 0; d < o; d++) {
        int64_t lo = int64_t(d) * n, hi = int64_t(d + 1) * n;
        for (int64_t s = lo / o; s < n && s * o < hi; s++) {
            int64_t a = std::max(lo, s * o), b = std::min(hi, (s + 1) * o);
            if (b > a) by_source[size_t(s)].push_back({d, b - a});
        }
    }
    parts.clear();
    at.assign(1, 0);
    for (const auto& p : by_source) {
        parts.insert(parts.end(), p.begin(), p.end());
        at.push_back(uint32_t(parts.size()));
    }
}

// Map w x h lightness values onto the shades of the picture from (x0, y0).
void map_shades(std::vector<double> light, int w, int h, int x0, int y0, bool dither, Planes& out) {
    const Targets& ts = targets();
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double v = light[size_t(y) * size_t(w) + size_t(x)];
            int s = nearest_shade(v);
            set_shade(out, x0 + x, y0 + y, s);
            if (!dither) continue;
            double e = v - ts.plain[s];
            auto carry = [&](int dx, int dy, double part) {
                int nx = x + dx, ny = y + dy;
                if (nx >= 0 && nx < w && ny < h) light[size_t(ny) * size_t(w) + size_t(nx)] += e * part / 16.0;
            };
            carry(1, 0, 7);
            carry(-1, 1, 3);
            carry(0, 1, 5);
            carry(1, 1, 1);
        }
}

// Rows 57 to 63 as SAVE leaves them: page 3's menu row drawn by the editor's
// own drawMenu. It draws into the display pages of the memory, which are put
// back as they were afterwards.
void menu_bar(Planes& out) {
    const uint32_t base = calc::lin(SEG1, 0);
    std::vector<uint8_t> kept(DISPLAY_BYTES);
    for (uint32_t i = 0; i < DISPLAY_BYTES; i++) kept[i] = calc::peek(base + i);
    drawMenu(menu + MENU_ROW_BYTES * SAVE_MENU_PAGE);
    for (int k = 0; k < BAR_BYTES; k++) {
        out.plane1[size_t(k)] = calc::peek(SEG1, uint16_t(k));
        out.plane2[size_t(k)] = calc::peek(SEG3, uint16_t(k));
    }
    for (uint32_t i = 0; i < DISPLAY_BYTES; i++) calc::poke(base + i, kept[i]);
}

}  // namespace

int shade_of(const Planes& p, int x, int y) {
    size_t b = size_t(byte_of(x, y));
    uint8_t m = mask_of(x);
    return ((p.plane1[b] & m) ? 1 : 0) | ((p.plane2[b] & m) ? 2 : 0);
}

void set_shade(Planes& p, int x, int y, int shade) {
    size_t b = size_t(byte_of(x, y));
    uint8_t m = mask_of(x);
    p.plane1[b] = uint8_t((shade & 1) ? p.plane1[b] | m : p.plane1[b] & ~m);
    p.plane2[b] = uint8_t((shade & 2) ? p.plane2[b] | m : p.plane2[b] & ~m);
}

std::vector<FileEntry> list_files() {
    fresh();
    std::vector<FileEntry> out;
    ZoneFileInfo info;
    for (int r = b_findfirst(&info, 1); r == 1; r = b_findnext(&info))
        out.push_back({info.name, info.size, is_pic(&info, PIC_MAGIC)});
    return out;
}

int32_t free_bytes() {
    fresh();
    return mem_zone_free();
}

std::string unescape_name(const std::string& text, std::string& bytes) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string b;
    bool good = true;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\') {
            b += text[i];
            continue;
        }
        if (i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 && hex(text[i + 3]) >= 0) {
            b += char(hex(text[i + 2]) * 16 + hex(text[i + 3]));
            i += 3;
        } else {
            good = false;
        }
    }
    if (!good || b.empty() || b.size() > 8 || b.find('\0') != std::string::npos)
        return "bad name " + shown_name(text) +
               ": a stored name is 1 to 8 bytes, written as list shows it (\\xHH for the byte HH, not 00)";
    bytes = b;
    return "";
}

std::string stored_name(std::string bytes) {
    fresh();
    ZoneFileInfo info;
    if (search_mem_zone(1, bytes.c_str(), &info) < 0)
        for (char& c : bytes)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return bytes;
}

std::string check_name(const std::string& text, std::string& name) {
    std::string n;
    bool good = !text.empty() && text.size() <= 8;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || c == ' ' || c == '/')) good = false;
        n += c;
    }
    if (!good)
        return "bad name " + shown_name(text) +
               ": a name is 1 to 8 characters, each a letter A to Z (small letters are taken as capitals), a "
               "space or /";
    name = n;
    return "";
}

std::string png_file_name(const std::string& name) {
    std::string out;
    for (char c : name) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '+' || c == '.';
        out += keep ? c : '_';
    }
    return out + ".png";
}

Result read_picture(const std::string& name, Planes& out) {
    fresh();
    ZoneFileInfo info;
    if (search_mem_zone(1, name.c_str(), &info) < 0) return {Fault::no_file, "zone 1 has no file " + quoted(name)};
    if (!is_pic(&info, PIC_MAGIC)) return {Fault::not_picture, quoted(name) + " is not a picture file"};
    read_pic(&info, out.plane1.data(), out.plane2.data());
    return {};
}

void shade_colour(int shade, Colours colours, uint8_t rgb[3]) {
    if (colours == Colours::lcd) {
        calc::shade_rgb(calc::Shade(shade & 3), EXPORT_CONTRAST, rgb);
        return;
    }
    // The window shows the fourth state as it shows grey.
    static const uint8_t plain[4] = {0xFF, 0x80, 0x80, 0x00};
    std::memset(rgb, plain[shade & 3], 3);
}

std::vector<uint8_t> render_rgb(const Planes& p, int scale, Colours colours, int rows) {
    scale = std::clamp(scale, 1, SCALE_MAX);
    rows = std::clamp(rows, 1, PIC_H);
    uint8_t lut[4][3];
    for (int s = 0; s < 4; s++) shade_colour(s, colours, lut[s]);
    const size_t w = size_t(PIC_W * scale), h = size_t(rows * scale);
    std::vector<uint8_t> rgb(w * h * 3);
    for (size_t y = 0; y < h; y++)
        for (size_t x = 0; x < w; x++)
            std::memcpy(&rgb[3 * (y * w + x)], lut[shade_of(p, int(x) / scale, int(y) / scale)], 3);
    return rgb;
}

Result PictureBuilder::start(int w, int h, const ImportOptions& options) {
    *this = PictureBuilder{};
    if (w < 1 || h < 1) return {Fault::bad_size, "no pixels"};
    // A whole multiple k of 128 x 64 or 128 x 57: each k x k block is one pixel.
    const int k = w % PIC_W == 0 ? w / PIC_W : 0;
    whole_ = k > 0 && h == PIC_H * k;
    const bool area = k > 0 && h == PIC_AREA_H * k;
    if (whole_ || area) {
        ow_ = PIC_W;
        oh_ = whole_ ? PIC_H : PIC_AREA_H;
    } else if (!options.fit) {
        return {Fault::bad_size, std::to_string(w) + " x " + std::to_string(h) +
                                     " pixels: a picture is 128 x 64, or 128 x 57 over the menu bar, or a whole "
                                     "multiple of either (--fit scales any other size)"};
    } else if (int64_t(w) * PIC_AREA_H >= int64_t(h) * PIC_W) {
        // The largest size of the same proportions within 128 x 57, rounded to
        // whole pixels, at least one.
        ow_ = PIC_W;
        oh_ = int(std::max<int64_t>(1, (int64_t(h) * PIC_W + w / 2) / w));
    } else {
        oh_ = PIC_AREA_H;
        ow_ = int(std::max<int64_t>(1, (int64_t(w) * PIC_AREA_H + h / 2) / h));
    }
    if (!whole_ && !area) {
        x0_ = (PIC_W - ow_) / 2;
        y0_ = (PIC_AREA_H - oh_) / 2;
    }
    w_ = w;
    h_ = h;
    dither_ = options.dither;
    overlaps(w, ow_, cols_, col_at_);
    overlaps(h, oh_, rows_, row_at_);
    sum_.assign(size_t(ow_) * size_t(oh_), 0);
    row_.assign(size_t(ow_), 0);
    return {};
}

void PictureBuilder::add(int y, int x0, int step, int n, const uint8_t* pixels, int channels) {
    if (y < 0 || y >= h_ || step < 1 || x0 < 0 || n < 1) return;
    n = std::min(n, (w_ - 1 - x0) / step + 1);
    if (n < 1) return;
    std::fill(row_.begin(), row_.end(), 0);
    const Part* cols = cols_.data();
    const uint32_t* at = col_at_.data();
    for (int i = 0, x = x0; i < n; i++, x += step) {
        const uint8_t* p = pixels + size_t(i) * size_t(channels);
        // 255000 times the lightness, alpha composed over white: exact.
        int64_t a = channels == 4 ? p[3] : 255;
        int64_t l = lightness_1000(p[0], p[1], p[2]) * a + 255000 * (255 - a);
        for (uint32_t k = at[x]; k < at[x + 1]; k++) row_[size_t(cols[k].to)] += cols[k].k * l;
    }
    // The picture columns this part of the row reaches.
    const int lo = cols[at[x0]].to, hi = cols[at[x0 + (n - 1) * step + 1] - 1].to;
    for (uint32_t k = row_at_[size_t(y)]; k < row_at_[size_t(y) + 1]; k++) {
        int64_t* sum = &sum_[size_t(rows_[k].to) * size_t(ow_)];
        const int64_t ky = rows_[k].k;
        for (int ox = lo; ox <= hi; ox++) sum[ox] += ky * row_[size_t(ox)];
    }
}

void PictureBuilder::finish(Planes& out) {
    out = Planes{};
    // Every picture pixel's weights add up to w x h units of the source.
    const double whole = double(w_) * double(h_) * 255000.0;
    std::vector<double> light(sum_.size());
    for (size_t i = 0; i < light.size(); i++) light[i] = double(sum_[i]) / whole;
    map_shades(std::move(light), ow_, oh_, x0_, y0_, dither_, out);
    if (!whole_) menu_bar(out);
}

Result planes_from_pixels(const uint8_t* pixels, int w, int h, int channels, const ImportOptions& options,
                          Planes& out) {
    out = Planes{};
    if (channels != 3 && channels != 4) return {Fault::bad_size, "no pixels"};
    PictureBuilder b;
    Result r = b.start(w, h, options);
    if (!r.ok()) return r;
    for (int y = 0; y < h; y++)
        b.add(y, 0, 1, w, pixels + size_t(y) * size_t(w) * size_t(channels), channels);
    b.finish(out);
    return {};
}

Result write_picture(const std::string& name, const Planes& p, bool& replaced) {
    fresh();
    ZoneFileInfo record;
    int32_t old = search_mem_zone(1, name.c_str(), &record);
    replaced = old >= 0;
    int32_t room = mem_zone_free() + (old > 0 ? old : 0);
    int16_t r = write_pic(name.c_str(), old, &record, p.plane1.data(), p.plane2.data(), PIC_MAGIC);
    if (r == -2)
        return {Fault::memory_full, "memory full: a picture file takes " + std::to_string(PIC_FILE_SIZE) +
                                        " bytes, and the storage has room for " + std::to_string(room)};
    if (r != 0) return {Fault::memory_full, "memory full: zone 1 takes no new file " + quoted(name)};
    return {};
}

Result delete_file(const std::string& name) {
    fresh();
    ZoneFileInfo info;
    if (search_mem_zone(1, name.c_str(), &info) < 0) return {Fault::no_file, "zone 1 has no file " + quoted(name)};
    create_mem_zone(1, name.c_str(), info.size, 3);
    return {};
}

}  // namespace pictures
