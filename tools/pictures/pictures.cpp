#include "tools/pictures/pictures.h"

#include <algorithm>
#include <cmath>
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

constexpr int WHITE = 0, GREY = 1, FOURTH = 2, BLACK = 3;

// The zone directory's place is read from the memory again at the next call.
void fresh() { mem_zone_base = 0; }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

int byte_of(int x, int y) { return 1023 - 16 * y - x / 8; }
uint8_t mask_of(int x) { return uint8_t(0x80 >> (x % 8)); }

double lightness(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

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
                ts.t[n++] = {s, lightness(rgb[0], rgb[1], rgb[2])};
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

// The lightness of each pixel, alpha composed over white.
std::vector<double> lightness_of(const uint8_t* px, int w, int h, int channels) {
    std::vector<double> out(size_t(w) * size_t(h));
    for (size_t i = 0; i < out.size(); i++) {
        const uint8_t* p = px + i * size_t(channels);
        double l = lightness(p[0], p[1], p[2]);
        if (channels == 4) l = (l * p[3] + 255.0 * (255 - p[3])) / 255.0;
        out[i] = l;
    }
    return out;
}

// Area averaging of a w x h lightness picture into ow x oh: output pixel
// (ox, oy) covers source columns ox * w / ow to (ox + 1) * w / ow and rows
// likewise, and is the mean of the source pixels weighted by how much of each
// it covers. Coverage is counted in whole units of 1 / (ow * oh) of a source
// pixel, so the weights are exact.
std::vector<double> area_average(const std::vector<double>& src, int w, int h, int ow, int oh) {
    // Weights of the source columns (rows) for each output column (row): the
    // overlap of [s * o, (s + 1) * o) with [d * n, (d + 1) * n).
    auto weights = [](int n, int o) {
        std::vector<std::vector<std::pair<int, int64_t>>> out(static_cast<size_t>(o));
        for (int d = 0; d < o; d++) {
            int64_t lo = int64_t(d) * n, hi = int64_t(d + 1) * n;
            for (int64_t s = lo / o; s < n && s * o < hi; s++) {
                int64_t a = std::max(lo, s * o), b = std::min(hi, (s + 1) * o);
                if (b > a) out[size_t(d)].push_back({int(s), b - a});
            }
        }
        return out;
    };
    auto wx = weights(w, ow), wy = weights(h, oh);
    // Columns first, then rows.
    std::vector<double> rows(size_t(ow) * size_t(h));
    for (int y = 0; y < h; y++)
        for (int ox = 0; ox < ow; ox++) {
            double sum = 0;
            for (auto [sx, k] : wx[size_t(ox)]) sum += double(k) * src[size_t(y) * size_t(w) + size_t(sx)];
            rows[size_t(y) * size_t(ow) + size_t(ox)] = sum / double(w);
        }
    std::vector<double> out(size_t(ow) * size_t(oh));
    for (int oy = 0; oy < oh; oy++)
        for (int ox = 0; ox < ow; ox++) {
            double sum = 0;
            for (auto [sy, k] : wy[size_t(oy)]) sum += double(k) * rows[size_t(sy) * size_t(ow) + size_t(ox)];
            out[size_t(oy) * size_t(ow) + size_t(ox)] = sum / double(h);
        }
    return out;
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

std::string check_name(const std::string& text, std::string& name) {
    std::string n;
    bool good = !text.empty() && text.size() <= 8;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || c == ' ' || c == '/')) good = false;
        n += c;
    }
    if (!good)
        return "bad name \"" + text +
               "\": a name is 1 to 8 characters, each a letter A to Z (small letters are taken as capitals), a "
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

std::vector<uint8_t> render_rgb(const Planes& p, int scale, Colours colours) {
    scale = std::clamp(scale, 1, SCALE_MAX);
    uint8_t lut[4][3];
    for (int s = 0; s < 4; s++) shade_colour(s, colours, lut[s]);
    const size_t w = size_t(PIC_W * scale), h = size_t(PIC_H * scale);
    std::vector<uint8_t> rgb(w * h * 3);
    for (size_t y = 0; y < h; y++)
        for (size_t x = 0; x < w; x++)
            std::memcpy(&rgb[3 * (y * w + x)], lut[shade_of(p, int(x) / scale, int(y) / scale)], 3);
    return rgb;
}

Result planes_from_pixels(const uint8_t* pixels, int w, int h, int channels, const ImportOptions& options,
                          Planes& out) {
    out = Planes{};
    if (w < 1 || h < 1 || (channels != 3 && channels != 4)) return {Fault::bad_size, "no pixels"};
    const bool whole = w == PIC_W && h == PIC_H;
    const bool area = w == PIC_W && h == PIC_AREA_H;
    if (!whole && !area && !options.fit)
        return {Fault::bad_size, std::to_string(w) + " x " + std::to_string(h) +
                                     " pixels: a picture is 128 x 64, or 128 x 57 over the menu bar (--fit "
                                     "scales any other size)"};
    std::vector<double> light = lightness_of(pixels, w, h, channels);
    if (whole || area) {
        map_shades(std::move(light), w, h, 0, 0, options.dither, out);
    } else {
        // The largest size of the same proportions within 128 x 57, rounded to
        // whole pixels, at least one.
        int ow, oh;
        if (int64_t(w) * PIC_AREA_H >= int64_t(h) * PIC_W) {
            ow = PIC_W;
            oh = int(std::max<int64_t>(1, (int64_t(h) * PIC_W + w / 2) / w));
        } else {
            oh = PIC_AREA_H;
            ow = int(std::max<int64_t>(1, (int64_t(w) * PIC_AREA_H + h / 2) / h));
        }
        map_shades(area_average(light, w, h, ow, oh), ow, oh, (PIC_W - ow) / 2, (PIC_AREA_H - oh) / 2,
                   options.dither, out);
    }
    if (!whole) menu_bar(out);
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
