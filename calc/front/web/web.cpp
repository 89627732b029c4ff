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
#include "calc/front/boot.h"
#include "calc/front/font.h"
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

constexpr ns_t FRAME_NS = NS_PER_S / 60;
// Longest single sleep. A wait is one sleep, since every wake-up costs the
// browser a task and the module an unwind and rewind of its stack; a page
// event (a key, a pause, the end) cuts the sleep short.
constexpr ns_t SLEEP_SLICE_NS = 100 * NS_PER_MS;
// Idle: nothing drawn and no page event for IDLE_AFTER_NS of real time (a
// menu that waits for a key). The module then sleeps through IDLE_FRAMES
// frames at a time and runs them on waking, as after a slow moment of the
// host (well within the pacer's MAX_LAG_NS, so no time is lost): the program
// meets every frame at its virtual time as before, and a page event ends
// the sleep at once, so a key is taken as soon as it comes. Fewer wake-ups
// keep a waiting page from costing the browser much.
constexpr ns_t IDLE_AFTER_NS = 500 * NS_PER_MS;
constexpr int IDLE_FRAMES = 4;
constexpr ns_t NOTICE_NS = 2 * NS_PER_S;  // of real time
// Longest stretch of real time without a yield to the browser.
constexpr ns_t MAX_BUSY_NS = 50 * NS_PER_MS;

// The page's events (page.js has the same numbers).
enum PageEvent {
    EV_KEY_DOWN = 1, EV_KEY_UP, EV_POINTER_DOWN, EV_POINTER_MOVE, EV_POINTER_UP, EV_BLUR, EV_PAUSE, EV_FAST,
    EV_RESIZE, EV_NOTICE, EV_POWER_OFF, EV_REWIND, EV_UNDO, EV_REDO, EV_SAVE_SESSION,
};

// BIOS key buffer codes of the keys that type no text.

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

struct Pointer {
    int id;
    HostId holder;
    const PadKey* key;  // the key it holds, or null
};

struct WebDriver : Driver {
    HostKeys keys;
    Pacer pacer{[] { return ns_t(emscripten_get_now() * double(NS_PER_MS)); }};
    ns_t next = 0;
    std::string program, image;
    bool keypad = true;
    int w = 0, h = 0;
    Frame frame{};
    std::vector<uint8_t> rgba;
    // Only display states the program finished reach the canvas (and the
    // screenshots, which the page takes from what the canvas shows).
    DisplaySampler sampler;
    uint8_t lcd[LCD_W * LCD_H * 3];
    uint32_t shown_down = 0;  // the keys drawn pressed, one bit per keypad key
    bool shown_paused = false, redraw = true;
    std::vector<Pointer> pointers;
    std::string notice, shown_title, notices;
    ns_t notice_until = 0;
    bool rewind_held = false, rewinding = false;
    int rewind_pointer = -1;  // the pointer that holds the bezel's rewind key

    void reset(const std::string& prog, const std::string& img) {
        keys.reset();
        sampler.reset();
        pacer = Pacer([] { return ns_t(emscripten_get_now() * double(NS_PER_MS)); });
        next = 0;
        program = prog;
        image = img;
        last_activity = pacer.real_now();
        pointers.clear();
        notice.clear();
        shown_title.clear();
        notices.clear();
        redraw = true;
        rewind_held = rewinding = false;
    }

    // --- the timeline -------------------------------------------------------

    void save_session() {
        Timeline* t = active_timeline();
        if (!t) return;
        std::string bytes = t->session_file(t->here());
        std::string name = session_file_name(program);
        js_session(bytes.data(), int(bytes.size()), name.c_str());
        notice = "session " + name;
        notice_until = pacer.real_now() + NOTICE_NS;
    }

    void rewind(bool down) {
        rewind_held = down;
        Timeline* t = active_timeline();
        if (down && t && !rewinding && !pacer.paused()) t->collect_shots();
    }

    // The timeline took the machine to another moment (an undo, a redo, a
    // rewind's replay): nothing is held and the pacing starts afresh there.
    void moved() {
        Timeline* t = active_timeline();
        if (t && !t->shots().empty()) {
            if (rewind_held) rewind_loop(*t);
            t->drop_shots();
        }
        keys.reset();
        pointers.clear();
        pacer.start(now());
        // The sampler's moments were of the run before the move.
        sampler.reset();
        next = now();
        redraw = true;
        refresh();
        show_title();
    }

    // The shots of the replay just made, backwards at REWIND_RATE times real
    // time while the Rewind button (or F7) is held; let go, the run is
    // rebuilt at the moment shown.
    void rewind_loop(Timeline& t) {
        struct Screen : RewindScreen {
            WebDriver& d;
            explicit Screen(WebDriver& driver) : d(driver) {}
            bool held() override { return d.rewind_held; }
            ns_t real_now() override { return d.pacer.real_now(); }
            void show(const uint8_t* rgb) override { d.show_lcd(rgb); }
            void wait() override {
                d.show_title();
                d.yield_for(FRAME_NS / 2);
            }
        } screen(*this);
        rewinding = true;
        keys.reset();
        pointers.clear();
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{rewinding};
        play_rewind(t, screen);
    }

    static void moved_thunk(void* self) { static_cast<WebDriver*>(self)->moved(); }

    // --- host keys -------------------------------------------------------

    void act(Action a, bool down) {
        switch (a) {
            case Action::FAST_FORWARD: pacer.set_fast(down, now()); break;
            case Action::PAUSE:
                if (down) set_paused(!pacer.paused());
                break;
            case Action::KEYPAD:
                if (down) {
                    keypad = !keypad;
                    fit();
                }
                break;
            case Action::SCREENSHOT:
                if (down) js_action("screenshot");
                break;
            case Action::FULL_SCREEN:
                if (down) js_action("full-screen");
                break;
            case Action::UNDO:
                if (Timeline* t = active_timeline(); down && t) t->undo();
                break;
            case Action::REDO:
                if (Timeline* t = active_timeline(); down && t) t->redo();
                break;
            case Action::SAVE_SESSION:
                if (down) save_session();
                break;
            case Action::REWIND: rewind(down); break;
            default: break;  // no clips in the browser
        }
    }

    void set_paused(bool on) {
        pacer.set_paused(on, now());
        keys.set_frozen(on);
        redraw = true;
    }

    void key_down(const char* code, bool repeat, uint8_t mods, int ch) {
        if (rewinding) return;  // only the let-go of the rewind counts then
        // While the BIOS handler is in vector 9 the digits type (their F-key
        // aliases rest); nothing is typed into a paused calculator.
        bool bios = bios_handler_installed();
        bool typing = typing_allowed(pacer.paused());
        const auto& table = codes();
        for (size_t i = 0; i < table.size(); i++) {
            const CodeKey& c = table[i];
            if (c.code != code) continue;
            HostKey hk = c.key;
            if (c.alias != HostKey::NONE && !key_bound(hk)) {
                if (bios) break;  // it types its digit below
                hk = c.alias;
            }
            Action a = shortcut_of(hk, mods);
            if (a != Action::NONE) {
                if (!repeat) act(a, true);
                return;
            }
            // With Ctrl held a key is the page's (Ctrl+Shift+Z holds no SHIFT).
            if (mods & MOD_CTRL) return;
            KeyPos k;
            if (!repeat && matrix_key_of(hk, k)) keys.press({HostKind::KEYBOARD, int(i)}, k, now());
            break;
        }
        if (!typing) return;
        // While the BIOS handler is in vector 9 the keys type, repeats included.
        if (std::strcmp(code, "Enter") == 0 || std::strcmp(code, "NumpadEnter") == 0) {
            type_enter();
        } else if (std::strcmp(code, "Backspace") == 0 || std::strcmp(code, "Delete") == 0) {
            type_delete();
        } else if (!(mods & MOD_CTRL)) {
            type_char(ch);
        }
    }

    void key_up(const char* code) {
        const auto& table = codes();
        for (size_t i = 0; i < table.size(); i++) {
            const CodeKey& c = table[i];
            if (c.code != code) continue;
            HostKey hk = c.alias != HostKey::NONE && !key_bound(c.key) ? c.alias : c.key;
            if (gives_fast_forward(hk)) act(Action::FAST_FORWARD, false);
            if (gives_action(hk, Action::REWIND)) act(Action::REWIND, false);
            keys.release({HostKind::KEYBOARD, int(i)}, now());
            return;
        }
    }

    // --- the keypad under the mouse and the fingers ----------------------

    Pointer* pointer(int id) {
        for (Pointer& p : pointers)
            if (p.id == id) return &p;
        return nullptr;
    }

    // button: 0 the mouse's left button, 1 its right button, 2 a finger or pen
    void pointer_down(int id, int x, int y, int button) {
        if (rewinding) return;
        if (button != 1 && rewind_hit(frame, x, y)) {
            rewind_pointer = id;
            return rewind(true);
        }
        const PadKey* k = keypad_hit(frame, x, y);
        if (!k) return;
        if (button == 1) {
            keys.toggle_latch(k->key, now());
            return;
        }
        HostId holder{button == 2 ? HostKind::TOUCH : HostKind::MOUSE, id};
        Pointer* p = pointer(id);
        if (!p) {
            pointers.push_back({id, holder, nullptr});
            p = &pointers.back();
        }
        p->holder = holder;
        p->key = k;
        keys.press(holder, k->key, now());
    }

    // Dragging off a key lets go of it.
    void pointer_move(int id, int x, int y) {
        Pointer* p = pointer(id);
        if (p && p->key && keypad_hit(frame, x, y) != p->key) {
            keys.release(p->holder, now());
            p->key = nullptr;
        }
    }

    void pointer_up(int id) {
        if (id == rewind_pointer) {
            rewind_pointer = -1;
            rewind_held = false;
            return;
        }
        Pointer* p = pointer(id);
        if (!p) return;
        keys.release(p->holder, now());
        pointers.erase(pointers.begin() + (p - pointers.data()));
    }

    // The page lost the keyboard (another window, a hidden tab): nobody will
    // tell of the releases.
    void blur() {
        keys.release_kind(HostKind::KEYBOARD, now());
        keys.release_kind(HostKind::MOUSE, now());
        keys.release_kind(HostKind::TOUCH, now());
        pointers.clear();
        pacer.set_fast(false, now());
    }

    void pump() {
        int ev[3];
        char text[128];
        while (int kind = js_next_event(ev, text, sizeof text)) {
            last_activity = pacer.real_now();
            switch (kind) {
                case EV_KEY_DOWN: key_down(text, ev[0] != 0, uint8_t(ev[1]), ev[2]); break;
                case EV_KEY_UP: key_up(text); break;
                case EV_POINTER_DOWN: pointer_down(ev[0], ev[1], ev[2], std::atoi(text)); break;
                case EV_POINTER_MOVE: pointer_move(ev[0], ev[1], ev[2]); break;
                case EV_POINTER_UP: pointer_up(ev[0]); break;
                case EV_BLUR: blur(); break;
                case EV_PAUSE: set_paused(!pacer.paused()); break;
                case EV_FAST: pacer.set_fast(ev[0] != 0, now()); break;
                case EV_RESIZE:
                    w = std::max(1, ev[0]);
                    h = std::max(1, ev[1]);
                    fit();
                    break;
                case EV_NOTICE:
                    notice = text;
                    notice_until = pacer.real_now() + NOTICE_NS;
                    break;
                case EV_POWER_OFF: throw PowerOff{};
                case EV_REWIND: rewind(ev[0] != 0); break;
                case EV_UNDO:
                    if (Timeline* t = active_timeline(); t && !rewinding) t->undo();
                    break;
                case EV_REDO:
                    if (Timeline* t = active_timeline(); t && !rewinding) t->redo();
                    break;
                case EV_SAVE_SESSION: save_session(); break;
                default: break;
            }
        }
    }

    // --- drawing ----------------------------------------------------------

    void fit() {
        frame = fit_frame(w, h, keypad);
        rgba.assign(size_t(w) * size_t(h) * 4, 255);
        redraw = true;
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

    void draw_lcd(bool paused) {
        int s = frame.scale;
        uint8_t shown[sizeof lcd];
        std::memcpy(shown, lcd, sizeof shown);
        if (paused) dim_for_pause(shown);
        for (int y = 0; y < LCD_H; y++)
            for (int x = 0; x < LCD_W; x++) {
                const uint8_t* c = &shown[3 * (y * LCD_W + x)];
                fill({frame.lcd.x + x * s, frame.lcd.y + y * s, s, s}, Rgb{c[0], c[1], c[2]});
            }
        if (paused) paint_paused(frame, [&](const Rect& r, Rgb c) { fill(r, c); });
    }

    // The LCD shows rgb (a rewind's shot), drawn at once.
    void show_lcd(const uint8_t* rgb) {
        if (w == 0) return;
        std::memcpy(lcd, rgb, sizeof lcd);
        if (redraw) {
            fill({0, 0, w, h}, paint::BEZEL);
            if (frame.keypad) {
                paint_keypad(frame, 0, 0, true, [&](const Rect& r, Rgb c) { fill(r, c); });
                paint_rewind_key(frame, true, [&](const Rect& r, Rgb c) { fill(r, c); });
            }
        }
        draw_lcd(false);
        Rect d = redraw ? Rect{0, 0, w, h} : frame.lcd;
        redraw = false;
        js_frame(rgba.data(), w, h, d.x, d.y, d.w, d.h);
    }

    void refresh() {
        if (w == 0) return;
        uint8_t now_lcd[sizeof lcd];
        state_rgb(sampler.shown(), now_lcd);
        bool lcd_changed = std::memcmp(now_lcd, lcd, sizeof lcd) != 0;
        uint32_t latched = keypad_mask([&](KeyPos k) { return keys.latched(k); });
        uint32_t down = keypad_mask([](KeyPos k) { return key_held(k); }) | latched;
        bool paused = pacer.paused();
        bool keys_changed = frame.keypad && down != shown_down;
        if (!redraw && !lcd_changed && !keys_changed && paused == shown_paused) return;
        std::memcpy(lcd, now_lcd, sizeof lcd);
        Rect dirty = frame.lcd;
        if (redraw) {
            fill({0, 0, w, h}, paint::BEZEL);
            paint_notices(frame, notices, [&](const Rect& r, Rgb c) { fill(r, c); });
            dirty = {0, 0, w, h};
        }
        if (redraw || keys_changed) {
            if (frame.keypad) {
                paint_keypad(frame, down, latched, true, [&](const Rect& r, Rgb c) { fill(r, c); });
                paint_rewind_key(frame, rewinding, [&](const Rect& r, Rgb c) { fill(r, c); });
            }
            dirty = {0, 0, w, h};
        }
        draw_lcd(paused);
        shown_down = down;
        shown_paused = paused;
        redraw = false;
        js_frame(rgba.data(), w, h, dirty.x, dirty.y, dirty.w, dirty.h);
        last_activity = pacer.real_now();
        js_lcd(lcd, frame.scale);
    }

    void show_title() {
        if (!notice.empty() && pacer.real_now() >= notice_until) notice.clear();
        TitleState t;
        t.program = program;
        t.image = image;
        t.paused = pacer.paused();
        t.fast = pacer.fast();
        t.notice = notice;
        t.save_failure = save_failure();
        if (Timeline* tl = active_timeline()) t.undo = tl->undo_depth();
        t.rewinding = rewinding;
        std::string s = title_text(t);
        if (s != shown_title) {
            js_title(s.c_str());
            // The bezel shows the title's notices too.
            std::string n = notice_line(t);
            if (n != notices) {
                notices = n;
                redraw = true;
                refresh();
            }
        }
        shown_title = s;
    }

    // --- pacing -------------------------------------------------------------

    ns_t last_yield = 0;
    ns_t last_activity = 0;  // real time of the last page event or drawing

    bool idle() const { return !pacer.fast() && pacer.real_now() - last_activity > IDLE_AFTER_NS; }

    void yield_for(ns_t ns) {
        js_sleep(int((std::min(ns, SLEEP_SLICE_NS) + NS_PER_MS - 1) / NS_PER_MS));
        last_yield = pacer.real_now();
        pump();
    }

    void on_time() override {
        ns_t due = deadline();
        pump();
        keys.expire(now());
        bool changed = sampler.look(due);
        if (now() < next) {
            // A tap's time ran out, or a finished display state was found,
            // between two frames.
            if (changed) refresh();
            return;
        }
        refresh();
        show_title();
        next += FRAME_NS;
        if (next <= now()) next = now() + FRAME_NS;
        sampler.refresh_at(next);
        // Paused: the program stands still; the page goes on.
        while (pacer.paused()) {
            yield_for(SLEEP_SLICE_NS);
            refresh();
            show_title();
        }
        // Wait until this frame is due, or while idle until IDLE_FRAMES - 1
        // frames more are; an event on the way brings the wait back to this
        // frame.
        ns_t until = now();
        if (pacer.wait_before(until) > 0 && idle()) until += (IDLE_FRAMES - 1) * FRAME_NS;
        for (ns_t wait; (wait = pacer.wait_before(until)) > 0;) {
            yield_for(wait);
            if (!idle()) until = now();
        }
        // A program that cannot keep up with real time still lets the page
        // draw and take events now and then.
        if (pacer.real_now() - last_yield > MAX_BUSY_NS) yield_for(0);
    }

    void on_matrix_read(uint16_t select, uint8_t /*result*/) override {
        keys.rows_read(select);
        if (sampler.program_waits()) refresh();
    }

    void on_console() override {
        if (sampler.program_waits()) refresh();
    }

    int64_t deadline() const override { return std::min({next, keys.next_expiry(), sampler.deadline()}); }

    // Matrix reads matter only while a host source's key waits to be seen,
    // or while a change of the display waits to be shown; both change only
    // inside this driver's events (the page's events are taken in pump()).
    unsigned wants() const override {
        unsigned wanted = keys.waits_for_reads() ? unsigned(WANTS_MATRIX_READS) : 0u;
        if (sampler.waiting()) wanted |= WANTS_MATRIX_READS | WANTS_CONSOLE;
        return wanted;
    }
};

WebDriver g_driver;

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
    timeline.set_on_handover(&WebDriver::moved_thunk, &g_driver);
    // A script on the page: its keys join the page's, and where it ends the
    // calculator is switched off, as with the window.
    std::unique_ptr<ScriptDriver> script;
    if (!script_path.empty()) {
        script = std::make_unique<ScriptDriver>(std::move(steps), script_path);
        attach(script.get());
    }
    g_driver.reset(p.name, memory_path);
    attach(&g_driver);
    attach(timeline.checkpoint_driver());  // last of all: checkpoints and the rewind's shots
    RunOutcome out = run_machine(p.main, script.get());
    recorder.finish();
    set_active_timeline(nullptr);
    g_driver.keys.reset();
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
    if (!calc::g_driver.frame.keypad) return "";
    for (const calc::PadKey& k : calc::keypad_keys())
        if (k.key.row == row && k.key.col == col) {
            calc::Rect r = calc::g_driver.frame.device(k.box);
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
