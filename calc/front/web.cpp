// The browser front end (emscripten). The page (calc/front/web/page.js)
// loads the program's module and calls its main with options, the same as
// the programs' own:
//
//   --memory FILE     the memory image (the page puts the browser's stored
//                     image there first); without it a blank memory
//   --script FILE     run a key script exactly as --headless does
//   --clock SECONDS   the calendar clock at power-on
//
// Without --script the program runs on the page: at every 1/60 s of virtual
// time the driver takes the page's queued key events, redraws the canvas when
// the LCD changed, and yields to the browser for as long as virtual time is
// ahead of real time. Every image written is handed to the page to keep in
// the browser's storage before the program reads its next key.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/storage.h"
#include "calc/front/boot.h"
#include "calc/front/headless.h"
#include "calc/front/run.h"

namespace {

// The page's side. Module.web is set by page.js before main runs.
EM_JS(void, js_draw, (const uint8_t* rgb), { Module.web.draw(HEAPU8.subarray(rgb, rgb + 128 * 64 * 3)); });
EM_JS(void, js_ended, (int status, const char* message), { Module.web.ended(status, UTF8ToString(message)); });
EM_JS(void, js_title, (const char* title), { Module.web.title(UTF8ToString(title)); });
// The next queued host event into ev[0..3]; 0 when none is left.
EM_JS(int, js_next_event, (int* ev), {
    const e = Module.web.nextEvent();
    if (!e) return 0;
    for (let i = 0; i < 4; i++) HEAP32[(ev >> 2) + i] = e[i] | 0;
    return 1;
});
// Keeps the image in the browser's storage; resolves to "" or why not.
EM_ASYNC_JS(char*, js_keep_image, (const uint8_t* memory, uint32_t size), {
    const why = await Module.web.keepImage(HEAPU8.slice(memory, memory + size));
    return why ? allocateUTF8(why) : 0;
});

std::string keep_in_browser(const uint8_t* memory, uint32_t size) {
    char* why = js_keep_image(memory, size);
    if (!why) return "";
    std::string s = why;
    std::free(why);
    return s;
}

}  // namespace

namespace calc {

int boot(int argc, char** argv, const Program& p) {
    std::string memory_path, script_path;
    uint32_t clock = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--memory") memory_path = v;
        if (a == "--script") script_path = v;
        if (a == "--clock") clock = uint32_t(std::strtoul(v.c_str(), nullptr, 10));
    }
    if (!script_path.empty()) {
        // Exactly the headless run: the script's screens and memory files land
        // in the page's file system, where the page picks them up.
        std::string text;
        if (FILE* f = std::fopen(script_path.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
        }
        RunOutcome out = run_headless({text, script_path, memory_path, clock}, p.main);
        js_ended(out.status, out.message.c_str());
        return out.status;
    }
    detach_all();
    if (memory_path.empty()) {
        open_blank();
    } else {
        std::string e = open_image(memory_path);
        if (!e.empty()) {
            js_ended(3, e.c_str());
            return 3;
        }
        set_image_keeper(&keep_in_browser);
    }
    set_calendar_base(clock);
    power_on_devices();
    js_title(p.name);
    RunOutcome out = run_machine(p.main, nullptr);
    set_image_keeper(nullptr);
    js_ended(out.status, out.message.c_str());
    return out.status;
}

}  // namespace calc

// The check of an image opened from disk, as at a program's start: "" when
// the image at path would be taken, else the one line that refuses it.
// Nothing is kept of it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_check_image(const char* path) {
    static std::string result;
    result = calc::open_image(path);
    calc::open_blank();
    return result.c_str();
}
