// The pictures of the stored image on the editor's web page, before the
// editor starts: the pictures tool's core over an image that the page hands
// in. The page runs these in an instance of the module of its own, so nothing
// here meets a running editor.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calc/memory.h"
#include "calc/storage.h"
#include "tools/pictures/pictures.h"

namespace {

std::string g_text;
std::vector<uint8_t> g_rgb;

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
    }
    return out + "\"";
}

}  // namespace

extern "C" {

// Loads the image at path (a blank memory when there is none) with the
// programs' own check; returns "" or the line that refuses it. The page
// stores the memory itself after a change, and never closes the image here.
EMSCRIPTEN_KEEPALIVE const char* web_pictures_open(const char* path) {
    g_text = calc::open_image(path);
    return g_text.c_str();
}

// {"files":[{"name":"MY CAT","size":2084,"picture":true,"png":"MY_CAT.png"},...],
//  "free":N}
EMSCRIPTEN_KEEPALIVE const char* web_pictures_list() {
    g_text = "{\"files\":[";
    bool first = true;
    for (const pictures::FileEntry& f : pictures::list_files()) {
        if (!first) g_text += ",";
        first = false;
        g_text += "{\"name\":" + json_string(f.name) + ",\"size\":" + std::to_string(f.size) +
                  ",\"picture\":" + (f.picture ? "true" : "false") +
                  ",\"png\":" + json_string(pictures::png_file_name(f.name)) + "}";
    }
    g_text += "],\"free\":" + std::to_string(pictures::free_bytes()) + "}";
    return g_text.c_str();
}

// The picture file as (128 * scale) x (64 * scale) RGB triples in the LCD's
// colours, or null when it is no picture.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_pictures_render(const char* name, int scale) {
    pictures::Planes p;
    if (!pictures::read_picture(name, p).ok()) return nullptr;
    g_rgb = pictures::render_rgb(p, scale, pictures::Colours::lcd);
    return g_rgb.data();
}

// A new picture file from w x h RGBA pixels; "" or why not. A file of that
// name that exists already is kept: the page only adds files.
EMSCRIPTEN_KEEPALIVE const char* web_pictures_import(const uint8_t* rgba, int w, int h, const char* typed, int dither,
                                                     int fit) {
    std::string name;
    g_text = pictures::check_name(typed, name);
    if (!g_text.empty()) return g_text.c_str();
    for (const pictures::FileEntry& f : pictures::list_files())
        if (f.name == name) {
            g_text = "a file named " + name + " exists already: choose another name, or delete that one in the "
                     "editor's file browser first";
            return g_text.c_str();
        }
    pictures::ImportOptions o;
    o.dither = dither != 0;
    o.fit = fit != 0;
    pictures::Planes p;
    pictures::Result r = pictures::planes_from_pixels(rgba, w, h, 4, o, p);
    bool replaced = false;
    if (r.ok()) r = pictures::write_picture(name, p, replaced);
    g_text = r.ok() ? "" : r.message;
    return g_text.c_str();
}

// The memory, for the page to store after an import.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_pictures_memory() { return calc::mem; }

}  // extern "C"
