// The browser front end (emscripten). The page (calc/front/web/page.js)
// loads the program's module and calls its main with options, the same as
// the programs' own:
//
//   --memory FILE     the memory image (the page puts the browser's stored
//                     image there first); without it a blank memory
//   --script FILE     a key script: its keys join the page's, and where it
//                     ends the calculator is switched off
//   --headless        with --script: the run is exactly the headless one,
//                     nothing on the page
//   --clock SECONDS   the calendar clock at power-on
//
// Without --headless the program runs on the page: at every 1/60 s of virtual
// time the driver takes the page's queued key events, redraws the canvas when
// the LCD changed, and yields to the browser for as long as virtual time is
// ahead of real time. Every image written is handed to the page to keep in
// the browser's storage before the program reads its next key.
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/storage.h"
#include "calc/front/bindings.h"
#include "calc/program.h"
#include "calc/front/font.h"
#include "calc/front/frontend.h"
#include "calc/front/headless.h"
#include "calc/front/host_keys.h"
#include "calc/front/keymap.h"
#include "calc/front/keypad.h"
#include "calc/front/pacer.h"
#include "calc/front/paint.h"
#include "calc/front/record.h"
#include "calc/front/run.h"
#include "calc/front/sampler.h"
#include "calc/front/snapshot.h"
#include "calc/front/timeline.h"
#include "calc/fiber.h"
#include "calc/script.h"
#include "calc/front/title.h"

namespace {

// The page's side: Module.web, set by page.js.
EM_JS(void, js_frame, (const uint8_t* rgba, int w, int h, int dx, int dy, int dw, int dh), {
    Module.web.drawFrame(new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4), w, h, dx, dy, dw, dh);
});
EM_JS(void, js_lcd, (const uint8_t* rgb, int scale), {
    if (Module.web.lcd) Module.web.lcd(HEAPU8.subarray(rgb, rgb + 128 * 64 * 3), scale);
});
EM_JS(void, js_ended, (int status, const char* message), {
    if (Module.web.ended) Module.web.ended(status, UTF8ToString(message));
});
EM_JS(void, js_title, (const char* title), { Module.web.title(UTF8ToString(title)); });
EM_JS(void, js_action, (const char* what), { Module.web.action(UTF8ToString(what)); });
// The KeyboardEvent.codes that a key file binds, space-separated: the page
// keeps them from the browser (Tab, PageDown ...).
EM_JS(void, js_keys_bound, (const char* codes), {
    if (Module.web.keysBound) Module.web.keysBound(UTF8ToString(codes));
});

// A session file to offer as a download.
EM_JS(void, js_session, (const char* bytes, int size, const char* name), {
    Module.web.session(HEAPU8.slice(bytes, bytes + size), UTF8ToString(name));
});

// The next queued page event: its kind (0 when none is left), three numbers
// into ev, and a text (a KeyboardEvent.code, a notice) into text.
EM_JS(int, js_next_event, (int* ev, char* text, int room), {
    const e = Module.web.nextEvent();
    if (!e) return 0;
    for (let i = 0; i < 3; i++) HEAP32[(ev >> 2) + i] = e[i + 1] | 0;
    stringToUTF8(e[4] || "", text, room);
    return e[0];
});
// Sleeps ms milliseconds, or less when the page queues an event first.
EM_ASYNC_JS(void, js_sleep, (int ms), {
    if (Module.web.sleep) await Module.web.sleep(ms);
    else await new Promise((resolve) => setTimeout(resolve, ms));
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

namespace {

// The page's events (page.js has the same numbers).
enum PageEvent {
    EV_KEY_DOWN = 1, EV_KEY_UP, EV_POINTER_DOWN, EV_POINTER_MOVE, EV_POINTER_UP, EV_BLUR, EV_PAUSE, EV_FAST,
    EV_RESIZE, EV_NOTICE, EV_POWER_OFF, EV_REWIND, EV_UNDO, EV_REDO, EV_SAVE_SESSION,
};

// KeyboardEvent.code to host keys. The browser keeps some function keys for
// itself, so the digits 1 to 6 stand for F1 to F6 as well (unless the key map
// binds the digit itself), except while a name is typed: then they type
// digits.
struct CodeKey {
    std::string code;
    HostKey key;
    HostKey alias;  // what the key stands for when the map leaves it unbound
};
const std::vector<CodeKey>& codes() {
    static const std::vector<CodeKey> table = [] {
        std::vector<CodeKey> t = {
            {"ArrowLeft", HostKey::LEFT, HostKey::NONE},       {"ArrowUp", HostKey::UP, HostKey::NONE},
            {"ArrowDown", HostKey::DOWN, HostKey::NONE},       {"ArrowRight", HostKey::RIGHT, HostKey::NONE},
            {"ShiftLeft", HostKey::SHIFT, HostKey::NONE},      {"ShiftRight", HostKey::SHIFT, HostKey::NONE},
            {"Enter", HostKey::ENTER, HostKey::NONE},          {"NumpadEnter", HostKey::ENTER, HostKey::NONE},
            {"Escape", HostKey::ESCAPE, HostKey::NONE},        {"Numpad0", HostKey::DIGIT0, HostKey::NONE},
            {"Period", HostKey::PERIOD, HostKey::NONE},        {"NumpadDecimal", HostKey::PERIOD, HostKey::NONE},
            {"Minus", HostKey::MINUS, HostKey::NONE},          {"NumpadSubtract", HostKey::MINUS, HostKey::NONE},
            {"Slash", HostKey::SLASH, HostKey::NONE},          {"NumpadDivide", HostKey::SLASH, HostKey::NONE},
            {"Space", HostKey::SPACE, HostKey::NONE},          {"Tab", HostKey::TAB, HostKey::NONE},
            {"Backspace", HostKey::BACKSPACE, HostKey::NONE},  {"Delete", HostKey::DELETE, HostKey::NONE},
            {"Insert", HostKey::INSERT, HostKey::NONE},        {"Home", HostKey::HOME, HostKey::NONE},
            {"End", HostKey::END, HostKey::NONE},              {"PageUp", HostKey::PAGE_UP, HostKey::NONE},
            {"PageDown", HostKey::PAGE_DOWN, HostKey::NONE},   {"Pause", HostKey::PAUSE, HostKey::NONE},
        };
        for (int i = 0; i < 12; i++) t.push_back({"F" + std::to_string(i + 1), HostKey(int(HostKey::F1) + i), HostKey::NONE});
        for (int i = 0; i < 10; i++)
            t.push_back({"Digit" + std::to_string(i), HostKey(int(HostKey::DIGIT0) + i),
                         i >= 1 && i <= 6 ? HostKey(int(HostKey::F1) + i - 1) : HostKey::NONE});
        for (int i = 1; i < 10; i++)
            t.push_back({"Numpad" + std::to_string(i), HostKey(int(HostKey::DIGIT0) + i), HostKey::NONE});
        for (int i = 0; i < 26; i++)
            t.push_back({std::string("Key") + char('A' + i), HostKey(int(HostKey::A) + i), HostKey::NONE});
        return t;
    }();
    return table;
}

// The core's view of the page.
struct WebHost : Host {
    int w = 0, h = 0;             // the canvas, in device pixels
    std::vector<uint8_t> rgba;    // what the canvas shows
    FrontEnd* core = nullptr;

    ns_t real_now() override { return ns_t(emscripten_get_now() * double(NS_PER_MS)); }
    // One sleep, which a page event cuts short.
    void wait(ns_t ns) override { js_sleep(int((ns + NS_PER_MS - 1) / NS_PER_MS)); }
    void canvas_size(int& cw, int& ch) override {
        cw = w;
        ch = h;
    }
    void set_title(const std::string& t) override { js_title(t.c_str()); }
    void screenshot() override { js_action("screenshot"); }
    void toggle_full_screen() override { js_action("full-screen"); }
    // The session file goes to the browser's downloads.
    std::string keep_session(Timeline& t, std::string& where) override {
        std::string bytes = t.session_file(t.here());
        where = session_file_name(core->program());
        js_session(bytes.data(), int(bytes.size()), where.c_str());
        return "";
    }

    void fill(const Rect& r, Rgb c) {
        int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
        int x1 = std::min(w, r.x + r.w), y1 = std::min(h, r.y + r.h);
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = 255;
            }
    }

    // Only the LCD is drawn again unless more changed.
    void present(const View& v, bool whole) override {
        const Frame& f = v.frame;
        if (rgba.size() != size_t(w) * size_t(h) * 4) {
            rgba.assign(size_t(w) * size_t(h) * 4, 255);
            whole = true;
        }
        auto paint = [&](const Rect& r, Rgb c) { fill(r, c); };
        Rect dirty = f.lcd;
        if (whole) {
            fill({0, 0, w, h}, paint::BEZEL);
            paint_notices(f, v.notices, paint);
            if (f.keypad) {
                paint_keypad(f, v.held | v.latched, v.latched, true, paint);
                paint_rewind_key(f, v.rewinding, paint);
            }
            dirty = {0, 0, w, h};
        }
        int s = f.scale;
        uint8_t lcd[LCD_W * LCD_H * 3];
        std::memcpy(lcd, v.lcd, sizeof lcd);
        if (v.paused) dim_for_pause(lcd);
        for (int y = 0; y < LCD_H; y++)
            for (int x = 0; x < LCD_W; x++) {
                const uint8_t* c = &lcd[3 * (y * LCD_W + x)];
                fill({f.lcd.x + x * s, f.lcd.y + y * s, s, s}, Rgb{c[0], c[1], c[2]});
            }
        if (v.paused) paint_paused(f, paint);
        js_frame(rgba.data(), w, h, dirty.x, dirty.y, dirty.w, dirty.h);
        // The page takes its screenshots from the LCD as the run shows it
        // (not a rewind's pictures).
        if (!v.rewinding) js_lcd(v.lcd, s);
    }

    void key_down(const char* code, bool repeat, uint8_t mods, int ch) {
        const auto& table = codes();
        HostId id{HostKind::KEYBOARD, -1};
        HostKey hk = HostKey::NONE;
        for (size_t i = 0; i < table.size(); i++) {
            const CodeKey& c = table[i];
            if (c.code != code) continue;
            id.code = int(i);
            hk = c.key;
            // While the BIOS handler types, a digit types its digit (its
            // F-key alias rests).
            if (c.alias != HostKey::NONE && !key_bound(hk)) hk = core->bios_types() ? HostKey::NONE : c.alias;
            break;
        }
        Typed typed = Typed::NONE;
        if (std::strcmp(code, "Enter") == 0 || std::strcmp(code, "NumpadEnter") == 0)
            typed = Typed::ENTER;
        else if (std::strcmp(code, "Backspace") == 0 || std::strcmp(code, "Delete") == 0)
            typed = Typed::DELETE;
        core->key_down(id, hk, mods, repeat, typed, ch);
    }

    void key_up(const char* code) {
        const auto& table = codes();
        for (size_t i = 0; i < table.size(); i++) {
            const CodeKey& c = table[i];
            if (c.code != code) continue;
            HostKey hk = c.alias != HostKey::NONE && !key_bound(c.key) ? c.alias : c.key;
            core->key_up({HostKind::KEYBOARD, int(i)}, hk);
            return;
        }
    }

    void pump() override {
        int ev[3];
        char text[128];
        while (int kind = js_next_event(ev, text, sizeof text)) {
            switch (kind) {
                case EV_KEY_DOWN: key_down(text, ev[0] != 0, uint8_t(ev[1]), ev[2]); break;
                case EV_KEY_UP: key_up(text); break;
                case EV_POINTER_DOWN: {
                    // 0 the mouse's left button, 1 its right button, 2 a finger or pen
                    int b = std::atoi(text);
                    core->pointer_down(ev[0], ev[1], ev[2], b == 1 ? Button::RIGHT : b == 2 ? Button::TOUCH : Button::LEFT);
                    break;
                }
                case EV_POINTER_MOVE: core->pointer_move(ev[0], ev[1], ev[2]); break;
                case EV_POINTER_UP: core->pointer_up(ev[0]); break;
                case EV_BLUR: core->focus_lost(); break;
                case EV_PAUSE: core->act(Action::PAUSE, true); break;
                case EV_FAST: core->act(Action::FAST_FORWARD, ev[0] != 0); break;
                case EV_RESIZE:
                    w = std::max(1, ev[0]);
                    h = std::max(1, ev[1]);
                    core->resize(w, h);
                    break;
                case EV_NOTICE: core->notice(text); break;
                case EV_POWER_OFF: core->quit();
                case EV_REWIND: core->act(Action::REWIND, ev[0] != 0); break;
                case EV_UNDO: core->act(Action::UNDO, true); break;
                case EV_REDO: core->act(Action::REDO, true); break;
                case EV_SAVE_SESSION: core->act(Action::SAVE_SESSION, true); break;
                default: break;
            }
        }
    }
};

// The page's pacing. A wait is one sleep, since every wake-up costs the
// browser a task and the module an unwind and rewind of its stack; a page
// event (a key, a pause, the end) cuts the sleep short. Idle (a menu that
// waits for a key), the module sleeps through four frames at a time and runs
// them on waking, as after a slow moment of the host (well within the
// pacer's MAX_LAG_NS, so no time is lost): the program meets every frame at
// its virtual time as before, and a page event ends the sleep at once.
Pacing web_pacing() {
    Pacing p;
    p.slice = 100 * NS_PER_MS;
    p.pump_every_turn = true;
    p.idle_after = 500 * NS_PER_MS;
    p.idle_frames = 4;
    p.max_busy = 50 * NS_PER_MS;
    return p;
}

WebHost g_host;
FrontEnd g_core{g_host, web_pacing()};

// The outcome of the last headless run on the page (web_timeline_stats).
RunOutcome g_last_run;

}  // namespace

// A file that the page put into the module's file system for an option
// ("" for none: nothing); false after the line that says why it cannot be
// read, with the status given, as a native start says it.
bool read_page_file(const Program& p, const char* option, const std::string& path, std::string& text, int status) {
    text.clear();
    if (path.empty()) return true;
    bool opened = false;
    int e = read_host_file(path, text, opened);
    if (e == 0) return true;
    std::string line = std::string(p.name) + ": " + option + " " + path + ": cannot read the file (" +
                       std::strerror(e) + ")";
    js_ended(status, line.c_str());
    return false;
}

int boot(int argc, char** argv, const Program& p) {
    std::string memory_path, script_path, keys_path, resume_path;
    uint32_t clock = 0;
    bool headless = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i], v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--headless") {
            headless = true;
            continue;
        }
        if (a == "--memory") memory_path = v;
        if (a == "--script") script_path = v;
        if (a == "--keys") keys_path = v;
        if (a == "--resume") resume_path = v;
        unsigned long long n = 0;
        if (a == "--clock" && parse_whole_number(v, 0xFFFFFFFFull, n)) clock = uint32_t(n);
        i++;
    }
    if (headless) {
        // Exactly the headless run: the script's screens and memory files land
        // in the page's file system, where the page picks them up.
        std::string text;
        if (!read_page_file(p, "--script", script_path, text, 2)) return 2;
        HeadlessRun run{text, script_path, memory_path, clock, p.name};
        RunOutcome out = run_headless(run, p.main);
        g_last_run = out;
        js_ended(out.status, out.message.c_str());
        return out.status;
    }
    // The page's key file, refused before anything starts, as natively.
    KeyMap map = builtin_key_map();
    if (!keys_path.empty()) {
        std::string e = load_key_map(keys_path, map);
        if (!e.empty()) {
            js_ended(2, e.c_str());
            return 2;
        }
    }
    use_key_map(map);
    // With the built-in keys the page keeps what it always kept.
    std::string bound;
    for (const CodeKey& c : codes())
        if (!keys_path.empty() && key_bound(c.key)) bound += (bound.empty() ? "" : " ") + c.code;
    js_keys_bound(bound.c_str());
    std::vector<Step> steps;
    if (!script_path.empty()) {
        std::string text;
        if (!read_page_file(p, "--script", script_path, text, 2)) return 2;
        std::string e = parse_script(text, script_path, steps);
        if (e.empty()) e = check_script_files(steps, script_path, memory_path);
        if (!e.empty()) {
            js_ended(2, e.c_str());
            return 2;
        }
    }
    // The timeline of the run on the page: undo, redo, rewind and sessions.
    SessionRecorder recorder;
    Timeline timeline(p.name, recorder);
    timeline.keep_shots(true);  // the page can rewind
    if (!resume_path.empty()) {
        std::string bytes;
        if (!read_page_file(p, "--resume", resume_path, bytes, 3)) return 3;
        std::string e = timeline.load_session(bytes, resume_path);
        if (!e.empty()) {
            js_ended(3, e.c_str());
            return 3;
        }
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
    if (!resume_path.empty()) {
        clock = timeline.clock();
        restart_memory(timeline.start_memory().data());
    }
    set_calendar_base(clock);
    power_on_devices();
    if (resume_path.empty()) timeline.power_on(clock);
    recorder.start_unwritten();
    attach(&recorder);
    set_active_timeline(&timeline);
    // A script on the page: its keys join the page's, and where it ends the
    // calculator is switched off, as with the window.
    std::unique_ptr<ScriptDriver> script;
    if (!script_path.empty()) {
        script = std::make_unique<ScriptDriver>(std::move(steps), script_path);
        attach(script.get());
    }
    g_host.core = &g_core;
    g_core.begin(p.name, memory_path, g_core.keypad());
    attach(&g_core);
    attach(timeline.checkpoint_driver());  // last of all: checkpoints and the rewind's shots
    RunOutcome out = run_machine(p.main, script.get());
    recorder.finish();
    g_core.end();
    set_active_timeline(nullptr);
    set_image_keeper(nullptr);
    js_ended(out.status, out.message.c_str());
    return out.status;
}

}  // namespace calc

// What the last headless run's timeline did: "SLOWEST_MOVE_NS PEAK_BYTES
// CHECKPOINTS FROM_CHECKPOINT FROM_POWER_ON", for the page's callers (the
// benchmarks and tests that time an undo in the browser).
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_timeline_stats() {
    static std::string text;
    const calc::RunOutcome& o = calc::g_last_run;
    text = std::to_string(o.slowest_move_ns) + " " + std::to_string(o.timeline_bytes) + " " +
           std::to_string(o.checkpoints) + " " + std::to_string(o.rebuilds_from_checkpoint) + " " +
           std::to_string(o.rebuilds_from_power_on);
    return text.c_str();
}

// A raw snapshot of the running program taken and put back n times, while
// the page waits between two of its frames (the program suspended): the
// microseconds of one, or -1 with no program running.
extern "C" EMSCRIPTEN_KEEPALIVE double web_snapshot_roundtrip_us(int n) {
    if (!calc::fiber_live() || calc::on_fiber() || n <= 0) return -1;
    static calc::Snapshot s;
    double t0 = emscripten_get_now();
    for (int i = 0; i < n; i++) {
        calc::take_snapshot(s);
        calc::put_snapshot(s);
    }
    return (emscripten_get_now() - t0) * 1000.0 / n;
}

// The screen as a script's .txt screen shows it, for the page's callers.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_screen_text() {
    static std::string text;
    text = calc::screen_text();
    return text.c_str();
}

// The keypad key at matrix row and column as the canvas shows it now, in
// canvas pixels: "x y w h", or "" when the keypad is not shown.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_key_rect(int row, int col) {
    static std::string text;
    text.clear();
    if (!calc::g_core.frame().keypad) return "";
    for (const calc::PadKey& k : calc::keypad_keys())
        if (k.key.row == row && k.key.col == col) {
            calc::Rect r = calc::g_core.frame().device(k.box);
            text = std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " + std::to_string(r.h);
        }
    return text.c_str();
}

// The key file at path as the map it gives, in the key file format ("" for
// the built-in table), or the one line that refuses it, after "error\n".
// The map in use stays as it is.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_read_keys(const char* path) {
    static std::string result;
    calc::KeyMap map = calc::builtin_key_map();
    std::string e = *path ? calc::load_key_map(path, map) : "";
    result = e.empty() ? calc::print_key_map(map) : "error\n" + e;
    return result.c_str();
}

// The check of an image opened from disk, as at a program's start: "" when
// the image at path would be taken, else the one line that refuses it.
// Nothing is kept of it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_check_image(const char* path) {
    static std::string result;
    result = calc::open_image(path);
    calc::open_blank();
    return result.c_str();
}
