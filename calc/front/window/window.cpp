// The window front end: a thin SDL2 adapter over the neutral parts.
//
// The programs are single-threaded polling loops; the window gets its turn
// from inside the layer's hooks. The driver asks for a call every 1/60 s of
// virtual time (and when a waiting tap's time is up), and then pumps the
// host's events, draws when something on show changed, and sleeps for as long
// as virtual time runs ahead of real time, or the pause lasts.
#include "calc/front/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#ifdef SDL_VIDEO_DRIVER_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <thread>
#include <vector>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/bindings.h"
#include "calc/front/window/clip.h"
#include "calc/front/font.h"
#include "calc/front/host_keys.h"
#include "calc/front/icon_art.h"
#include "calc/front/window/icon.h"
#include "calc/front/pacer.h"
#include "calc/front/paint.h"
#include "calc/front/sampler.h"
#include "calc/front/window/shots.h"
#include "calc/front/timeline.h"
#include "calc/front/title.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/memory.h"
#include "calc/storage.h"

namespace calc {

namespace {

constexpr ns_t FRAME_NS = NS_PER_S / 60;
// Longest single sleep: one refresh, so that the window wakes about 60 times
// a second while it waits (paused, or ahead of real time).
constexpr ns_t SLEEP_SLICE_NS = FRAME_NS;
// How long the title names a screenshot or a clip written, or a failure.
constexpr ns_t NOTICE_NS = 2 * NS_PER_S;
constexpr ns_t FAILURE_NOTICE_NS = 6 * NS_PER_S;
constexpr int MAX_SCALE = 64;
constexpr int CLIP_SCALE = 3;

// BIOS key buffer codes of the keys that type no text.


ns_t real_clock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleep_real(ns_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(ns, SLEEP_SLICE_NS))); }

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    WindowOptions options;

    HostKeys keys;
    Pacer pacer{real_clock};
    PadSlots pads;
    SDL_GameController* controllers[MAX_PADS] = {};
    bool stick[MAX_PADS][PAD_INPUTS] = {};

    // What shows now, to draw only what changed: the display's state as the
    // sampler last gave it (only states the program finished), and the
    // picture made of it.
    DisplaySampler sampler;
    LcdState lcd{};
    uint8_t shown[LCD_W * LCD_H * 3];
    uint32_t shown_keys = 0;  // bit i: keypad key i drawn pressed
    bool redraw = true;
    Frame frame{};
    bool keypad = true;
    bool full_screen = false;
    bool own_full_screen = false;  // full screen made by hand (no window manager took it)
    SDL_Rect windowed{0, 0, 0, 0};  // where the window was before full screen
    std::string title;
    std::string notices;  // the title's notices, as the bezel shows them

    const PadKey* mouse_key = nullptr;  // the key the left button holds

    std::string folder;  // the pictures folder, found at the first use
    bool folder_found = false;
    ClipRecorder clip;
    bool clip_attached = false;
    std::string clip_path;
    std::string notice;
    ns_t notice_until = 0;  // real time
    bool rewind_held = false;  // F7 is down
    bool rewinding = false;    // the LCD runs backwards
};

Window* g = nullptr;

void say(const std::string& line) { std::cerr << g->options.program << ": " << line << "\n"; }

void set_notice(const std::string& text, ns_t how_long) {
    g->notice = text;
    g->notice_until = real_clock() + how_long;
}

// A picture or clip written: in the title and the bezel, and on standard
// error, with its whole path.
void tell_written(const std::string& what) {
    say(what);
    set_notice(what, NOTICE_NS);
}

// ---- Drawing ----

void fill(const Rect& r, Rgb c) {
    SDL_SetRenderDrawColor(g->renderer, c.r, c.g, c.b, 255);
    SDL_Rect d{r.x, r.y, r.w, r.h};
    SDL_RenderFillRect(g->renderer, &d);
}

uint32_t held_keys_mask() {
    return keypad_mask([](KeyPos k) { return key_held(k); });
}

void draw() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(g->renderer, &w, &h);
    g->frame = fit_frame(w, h, g->keypad);
    const Frame& f = g->frame;
    SDL_SetRenderDrawColor(g->renderer, paint::BEZEL.r, paint::BEZEL.g, paint::BEZEL.b, 255);
    SDL_RenderClear(g->renderer);
    // Dimmed, with PAUSED over it: the front end's own, not the calculator's.
    uint8_t lcd[sizeof g->shown];
    std::memcpy(lcd, g->shown, sizeof lcd);
    if (g->pacer.paused()) dim_for_pause(lcd);
    SDL_UpdateTexture(g->texture, nullptr, lcd, LCD_W * 3);
    SDL_Rect where{f.lcd.x, f.lcd.y, f.lcd.w, f.lcd.h};
    SDL_RenderCopy(g->renderer, g->texture, nullptr, &where);
    if (g->pacer.paused()) paint_paused(f, fill);
    if (g->keypad) {
        uint32_t latched = keypad_mask([](KeyPos k) { return g->keys.latched(k); });
        paint_keypad(f, g->shown_keys, latched, false, fill);
        paint_rewind_key(f, g->rewinding, fill);
    }
    if (g->clip.recording()) paint_rec_dot(f, fill);
    paint_notices(f, g->notices, fill);
    SDL_RenderPresent(g->renderer);
}

// SDL converts the title through the C library's locale, and under the "C"
// locale leaves the UTF-8 title (_NET_WM_NAME) unchanged when it holds
// anything but ASCII (the title's dashes): on X the window sets it itself.
void set_utf8_title(const std::string& t) {
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g->window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* d = info.info.x11.display;
    Atom name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, info.info.x11.window, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    // The legacy name is Latin-1 (STRING): a plain ASCII one, for the window
    // lists and tools that read only it.
    std::string ascii = title_ascii(t);
    XChangeProperty(d, info.info.x11.window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(ascii.data()), int(ascii.size()));
    XFlush(d);
#else
    (void)t;
#endif
}

void update_title() {
    TitleState s;
    s.program = g->options.program;
    s.image = g->options.image;
    s.paused = g->pacer.paused();
    s.fast = g->pacer.fast();
    s.recording = g->clip.recording();
    if (Timeline* t = active_timeline()) s.undo = t->undo_depth();
    s.rewinding = g->rewinding;
    if (!g->notice.empty() && real_clock() < g->notice_until) s.notice = g->notice;
    s.save_failure = save_failure();
    std::string t = title_text(s);
    if (t != g->title) {
        g->title = t;
        SDL_SetWindowTitle(g->window, t.c_str());
        set_utf8_title(t);
        std::string n = notice_line(s);
        if (n != g->notices) {
            g->notices = n;
            g->redraw = true;
        }
    }
}

// The picture of what the sampler shows now (the paper until it has taken
// a first state).
void take_sampled() {
    if (g->sampler.shown().start == UINT32_MAX || g->sampler.shown() == g->lcd) return;
    g->lcd = g->sampler.shown();
    state_rgb(g->lcd, g->shown);
    g->redraw = true;
}

// Draws when the LCD, the keys held or the window's state changed.
void refresh() {
    take_sampled();
    uint32_t held = held_keys_mask();
    if (held != g->shown_keys) {
        g->shown_keys = held;
        if (g->keypad) g->redraw = true;
    }
    if (g->clip_attached && !g->clip.recording()) {
        // The clip ended by itself (its 30 minutes, or a write error).
        detach(&g->clip);
        g->clip_attached = false;
        std::string why = g->clip.ended_by_itself();
        if (!why.empty()) say(why);
        set_notice(why.empty() ? "clip ended" : "clip ended: " + why, FAILURE_NOTICE_NS);
        g->redraw = true;
    }
    update_title();
    if (g->redraw) {
        g->redraw = false;
        draw();
    }
}

// The program's icon picture, at WINDOW_ICON_SIZE pixels, as the window's
// icon (a program without a picture keeps the window manager's).
void set_icon(const std::string& program) {
    IconPicture picture;
    if (!read_icon_picture(window_icon_art(program), program, picture).empty()) return;
    if (WINDOW_ICON_SIZE % picture.side != 0) return;
    std::vector<uint8_t> rgba = scale_icon(picture, WINDOW_ICON_SIZE);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, 32,
                                                           WINDOW_ICON_SIZE * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(g->window, icon);
    SDL_FreeSurface(icon);
}

// ---- Shortcuts ----

const std::string& pictures() {
    if (!g->folder_found) {
        g->folder = whole_path(pictures_folder(g->options.shots));
        g->folder_found = true;
    }
    return g->folder;
}

void screenshot() {
    std::string path = unique_shot_path(pictures(), g->options.program, "png", std::time(nullptr));
    // The picture the window shows: a state the program finished.
    take_sampled();
    std::string e = write_rgb_png_scaled(path, g->shown, g->frame.scale);
    if (e.empty()) {
        tell_written("screenshot " + path);
    } else {
        say(e);
        set_notice("screenshot NOT written: " + e, FAILURE_NOTICE_NS);
    }
}

void stop_clip() {
    if (g->clip_attached) {
        detach(&g->clip);
        g->clip_attached = false;
    }
    if (!g->clip.recording()) return;
    std::string e = g->clip.stop();
    if (!e.empty()) {
        say(e);
        set_notice("clip NOT written: " + e, FAILURE_NOTICE_NS);
    } else {
        tell_written("clip written to " + g->clip_path);
    }
}

void toggle_clip() {
    if (g->clip.recording()) {
        stop_clip();
    } else {
        std::string path = unique_shot_path(pictures(), g->options.program, "gif", std::time(nullptr));
        take_sampled();
        std::string e = g->clip.start(path, CLIP_SCALE, g->lcd.start == UINT32_MAX ? nullptr : &g->lcd);
        if (!e.empty()) {
            say(e);
            set_notice("clip NOT started: " + e, FAILURE_NOTICE_NS);
        } else {
            attach(&g->clip);
            g->clip_attached = true;
            g->clip_path = path;
            tell_written("recording " + path);
        }
    }
    g->redraw = true;
}

// The usable area of the window's display (0 x 0 when unknown).
void usable_area(int& w, int& h) {
    int display = g->window ? SDL_GetWindowDisplayIndex(g->window) : 0;
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &r) != 0) r = {0, 0, 0, 0};
    w = r.w;
    h = r.h;
}

// The window may not be made smaller than the frame at scale 1, with the
// keypad when it shows.
void set_minimum_size() {
    int w = 0, h = 0;
    frame_size(1, g->keypad, w, h);
    SDL_SetWindowMinimumSize(g->window, w, h);
}

void toggle_keypad() {
    g->keypad = !g->keypad;
    set_minimum_size();
    g->mouse_key = nullptr;
    g->keys.release_kind(HostKind::MOUSE, now());
    if (!g->full_screen) {
        // The window's size follows, at the scale it has, if that fits.
        int uw = 0, uh = 0, w = 0, h = 0;
        usable_area(uw, uh);
        frame_size(start_scale(g->frame.scale, g->keypad, uw, uh), g->keypad, w, h);
        SDL_SetWindowSize(g->window, w, h);
    }
    g->redraw = true;
}

// False on a bare X server, where no window manager carries full screen out
// (none has set _NET_SUPPORTING_WM_CHECK on the root window).
bool window_manager_does_full_screen() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g->window, &info)) return true;
#ifdef SDL_VIDEO_DRIVER_X11
    if (info.subsystem == SDL_SYSWM_X11) {
        Display* d = info.info.x11.display;
        Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        int r = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                   &after, &data);
        bool found = r == Success && data && n == 1;
        if (data) XFree(data);
        return found;
    }
#endif
    return true;
}

// Desktop full screen. Where no window manager carries it out (a bare X
// server), the window is made borderless and as large as the display by hand.
void toggle_full_screen() {
    if (!g->full_screen) {
        int display = SDL_GetWindowDisplayIndex(g->window);
        SDL_Rect b{0, 0, 0, 0};
        SDL_GetDisplayBounds(display < 0 ? 0 : display, &b);
        SDL_GetWindowPosition(g->window, &g->windowed.x, &g->windowed.y);
        SDL_GetWindowSize(g->window, &g->windowed.w, &g->windowed.h);
        if (window_manager_does_full_screen() || b.w <= 0) {
            SDL_SetWindowFullscreen(g->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowBordered(g->window, SDL_FALSE);
            SDL_SetWindowPosition(g->window, b.x, b.y);
            SDL_SetWindowSize(g->window, b.w, b.h);
            g->own_full_screen = true;
        }
        g->full_screen = true;
    } else {
        if (g->own_full_screen) {
            SDL_SetWindowBordered(g->window, SDL_TRUE);
            SDL_SetWindowSize(g->window, g->windowed.w, g->windowed.h);
            SDL_SetWindowPosition(g->window, g->windowed.x, g->windowed.y);
            g->own_full_screen = false;
        } else {
            SDL_SetWindowFullscreen(g->window, 0);
        }
        g->full_screen = false;
    }
    g->redraw = true;
}

void set_paused(bool on) {
    g->pacer.set_paused(on, now());
    g->keys.set_frozen(on);
    g->redraw = true;
}

// Ctrl+S: the session so far, to go on with by --resume.
void save_session() {
    Timeline* t = active_timeline();
    if (!t) return;
    std::string path = unique_shot_path(pictures(), g->options.program, "session", std::time(nullptr));
    std::string e = t->write_session(path);
    if (e.empty()) {
        tell_written("session " + path);
    } else {
        say(e);
        set_notice("session NOT written: " + e, FAILURE_NOTICE_NS);
    }
}

void act(Action a) {
    switch (a) {
        case Action::UNDO:
            if (Timeline* t = active_timeline()) t->undo();
            break;
        case Action::REDO:
            if (Timeline* t = active_timeline()) t->redo();
            break;
        case Action::SAVE_SESSION: save_session(); break;
        case Action::REWIND:
            if (Timeline* t = active_timeline(); t && !g->pacer.paused()) {
                g->rewind_held = true;
                t->collect_shots();
            }
            break;
        case Action::FAST_FORWARD: g->pacer.set_fast(true, now()); break;
        case Action::KEYPAD: toggle_keypad(); break;
        case Action::RECORD: toggle_clip(); break;
        case Action::FULL_SCREEN: toggle_full_screen(); break;
        case Action::SCREENSHOT: screenshot(); break;
        case Action::PAUSE: set_paused(!g->pacer.paused()); break;
        case Action::NONE: break;
    }
}

// ---- Input ----

HostKey host_key(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_F1: return HostKey::F1;
        case SDLK_F2: return HostKey::F2;
        case SDLK_F3: return HostKey::F3;
        case SDLK_F4: return HostKey::F4;
        case SDLK_F5: return HostKey::F5;
        case SDLK_F6: return HostKey::F6;
        case SDLK_F7: return HostKey::F7;
        case SDLK_F8: return HostKey::F8;
        case SDLK_F9: return HostKey::F9;
        case SDLK_F10: return HostKey::F10;
        case SDLK_F11: return HostKey::F11;
        case SDLK_F12: return HostKey::F12;
        case SDLK_LEFT: return HostKey::LEFT;
        case SDLK_UP: return HostKey::UP;
        case SDLK_DOWN: return HostKey::DOWN;
        case SDLK_RIGHT: return HostKey::RIGHT;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return HostKey::SHIFT;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: return HostKey::ENTER;
        case SDLK_ESCAPE: return HostKey::ESCAPE;
        case SDLK_0:
        case SDLK_KP_0: return HostKey::DIGIT0;
        case SDLK_PERIOD:
        case SDLK_KP_PERIOD: return HostKey::PERIOD;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: return HostKey::MINUS;
        case SDLK_SLASH:
        case SDLK_KP_DIVIDE: return HostKey::SLASH;
        case SDLK_SPACE: return HostKey::SPACE;
        case SDLK_TAB: return HostKey::TAB;
        case SDLK_BACKSPACE: return HostKey::BACKSPACE;
        case SDLK_DELETE: return HostKey::DELETE;
        case SDLK_INSERT: return HostKey::INSERT;
        case SDLK_HOME: return HostKey::HOME;
        case SDLK_END: return HostKey::END;
        case SDLK_PAGEUP: return HostKey::PAGE_UP;
        case SDLK_PAGEDOWN: return HostKey::PAGE_DOWN;
        case SDLK_PAUSE: return HostKey::PAUSE;
        default:
            if (sym >= SDLK_a && sym <= SDLK_z) return HostKey(int(HostKey::A) + (sym - SDLK_a));
            if (sym >= SDLK_1 && sym <= SDLK_9) return HostKey(int(HostKey::DIGIT1) + (sym - SDLK_1));
            if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return HostKey(int(HostKey::DIGIT1) + (sym - SDLK_KP_1));
            return HostKey::NONE;
    }
}

HostId keyboard_id(const SDL_KeyboardEvent& e) { return {HostKind::KEYBOARD, int(e.keysym.scancode)}; }

void key_down(const SDL_KeyboardEvent& e) {
    HostKey hk = host_key(e.keysym.sym);
    if (g->rewinding) return;  // only the let-go of F7 counts while rewinding
    uint8_t mods = uint8_t(((e.keysym.mod & KMOD_CTRL) ? MOD_CTRL : 0) | ((e.keysym.mod & KMOD_ALT) ? MOD_ALT : 0) |
                           ((e.keysym.mod & KMOD_SHIFT) ? MOD_SHIFT : 0));
    Action a = shortcut_of(hk, mods);
    if (a != Action::NONE) {
        if (!e.repeat) act(a);
        return;  // a shortcut reaches neither the matrix nor the BIOS buffer
    }
    // With Ctrl held a key is the front end's (Ctrl+Shift+Z holds no SHIFT).
    if (mods & MOD_CTRL) return;
    KeyPos k;
    if (!e.repeat && matrix_key_of(hk, k)) g->keys.press(keyboard_id(e), k, now());
    // The keys that type no text reach the BIOS buffer here, repeats included,
    // as a BIOS's typematic repeat would give them. Nothing is typed into a
    // paused calculator.
    if (!typing_allowed(g->pacer.paused())) return;
    switch (e.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: type_enter(); break;
        case SDLK_BACKSPACE:
        case SDLK_KP_BACKSPACE:
        case SDLK_DELETE: type_delete(); break;
        default: break;
    }
}

void key_up(const SDL_KeyboardEvent& e) {
    if (gives_fast_forward(host_key(e.keysym.sym))) g->pacer.set_fast(false, now());
    if (gives_action(host_key(e.keysym.sym), Action::REWIND)) g->rewind_held = false;
    g->keys.release(keyboard_id(e), now());
}

// Printable text (the layout's own characters, repeats included): letters as
// capitals, everything else printable as itself.
void text_input(const char* text) {
    if (!typing_allowed(g->pacer.paused()) || g->rewinding) return;
    for (const char* p = text; *p; p++) type_char(static_cast<unsigned char>(*p));
}

const HostId MOUSE_ID{HostKind::MOUSE, 0};

void mouse_release() {
    if (!g->mouse_key) return;
    g->mouse_key = nullptr;
    g->keys.release(MOUSE_ID, now());
}

void mouse_button(const SDL_MouseButtonEvent& e, bool down) {
    if (e.button == SDL_BUTTON_LEFT && !down && g->rewind_held && !g->mouse_key) g->rewind_held = false;
    if (g->rewinding) return;
    if (e.button == SDL_BUTTON_LEFT && down && rewind_hit(g->frame, e.x, e.y)) return act(Action::REWIND);
    if (e.button == SDL_BUTTON_LEFT) {
        if (!down) return mouse_release();
        const PadKey* k = keypad_hit(g->frame, e.x, e.y);
        mouse_release();
        if (!k) return;
        g->mouse_key = k;
        g->keys.press(MOUSE_ID, k->key, now());
    } else if (e.button == SDL_BUTTON_RIGHT && down) {
        if (const PadKey* k = keypad_hit(g->frame, e.x, e.y)) {
            g->keys.toggle_latch(k->key, now());
            g->redraw = true;  // the latch's mark
        }
    }
}

void mouse_motion(const SDL_MouseMotionEvent& e) {
    // Dragged off its key, the left button lets go of it.
    if (g->mouse_key && !g->frame.device(g->mouse_key->box).contains(e.x, e.y)) mouse_release();
}

// ---- Gamepads ----

HostId pad_id(int slot, PadInput in) { return {HostKind::PAD, slot * PAD_INPUTS + int(in)}; }

void pad_input(int slot, PadInput in, bool down) {
    if (slot < 0 || g->rewinding) return;
    HostId id = pad_id(slot, in);
    if (!down) return g->keys.release(id, now());
    for (const PadBinding& b : pad_bindings(g->options.program))
        if (b.pad == slot && b.input == in) g->keys.press(id, b.key, now());
}

void pad_added(int device_index) {
    SDL_GameController* c = SDL_GameControllerOpen(device_index);
    if (!c) return;
    int slot = g->pads.add(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)));
    if (slot < 0) {
        SDL_GameControllerClose(c);
        return;
    }
    g->controllers[slot] = c;
}

void pad_removed(int instance) {
    int slot = g->pads.remove(instance);
    if (slot < 0) return;
    for (int i = 0; i < PAD_INPUTS; i++) {
        g->keys.release(pad_id(slot, PadInput(i)), now());
        g->stick[slot][i] = false;
    }
    SDL_GameControllerClose(g->controllers[slot]);
    g->controllers[slot] = nullptr;
}

bool pad_button(uint8_t button, PadInput& out) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = PadInput::DPAD_LEFT; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = PadInput::DPAD_RIGHT; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: out = PadInput::DPAD_UP; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = PadInput::DPAD_DOWN; return true;
        case SDL_CONTROLLER_BUTTON_A: out = PadInput::A; return true;
        case SDL_CONTROLLER_BUTTON_B: out = PadInput::B; return true;
        case SDL_CONTROLLER_BUTTON_X: out = PadInput::X; return true;
        case SDL_CONTROLLER_BUTTON_Y: out = PadInput::Y; return true;
        case SDL_CONTROLLER_BUTTON_BACK: out = PadInput::BACK; return true;
        case SDL_CONTROLLER_BUTTON_START: out = PadInput::START; return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: out = PadInput::LEFT_SHOULDER; return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: out = PadInput::RIGHT_SHOULDER; return true;
        default: return false;
    }
}

void pad_stick(int slot, PadInput in, int value, bool positive) {
    if (slot < 0) return;
    bool& was = g->stick[slot][int(in)];
    bool now_on = stick_pushed(value, positive, was);
    if (now_on != was) {
        was = now_on;
        pad_input(slot, in, now_on);
    }
}

void pad_axis(const SDL_ControllerAxisEvent& e) {
    int slot = g->pads.slot_of(e.which);
    switch (e.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            pad_stick(slot, PadInput::STICK_LEFT, e.value, false);
            pad_stick(slot, PadInput::STICK_RIGHT, e.value, true);
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            pad_stick(slot, PadInput::STICK_UP, e.value, false);
            pad_stick(slot, PadInput::STICK_DOWN, e.value, true);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: pad_stick(slot, PadInput::LEFT_TRIGGER, e.value, true); break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: pad_stick(slot, PadInput::RIGHT_TRIGGER, e.value, true); break;
        default: break;
    }
}

// ---- Events ----

void pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: throw PowerOff{};
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: throw PowerOff{};
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        // The host will not tell us of the releases.
                        g->keys.release_kind(HostKind::KEYBOARD, now());
                        mouse_release();
                        g->pacer.set_fast(false, now());
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED: g->redraw = true; break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN: key_down(e.key); break;
            case SDL_KEYUP: key_up(e.key); break;
            case SDL_TEXTINPUT: text_input(e.text.text); break;
            case SDL_MOUSEBUTTONDOWN: mouse_button(e.button, true); break;
            case SDL_MOUSEBUTTONUP: mouse_button(e.button, false); break;
            case SDL_MOUSEMOTION: mouse_motion(e.motion); break;
            case SDL_CONTROLLERDEVICEADDED: pad_added(e.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: pad_removed(e.cdevice.which); break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                PadInput in;
                if (pad_button(e.cbutton.button, in))
                    pad_input(g->pads.slot_of(e.cbutton.which), in, e.type == SDL_CONTROLLERBUTTONDOWN);
                break;
            }
            case SDL_CONTROLLERAXISMOTION: pad_axis(e.caxis); break;
            default: break;
        }
    }
}

struct WindowDriver : Driver {
    ns_t next = 0;

    void reset() { next = 0; }

    void frame() {
        next += FRAME_NS;
        if (next <= now()) next = now() + FRAME_NS;
        g->sampler.refresh_at(next);
        pump_events();
        refresh();
        // Sleep while virtual time is ahead of real time, and for as long as
        // the pause lasts, in short slices with the events pumped in between.
        for (;;) {
            if (g->pacer.paused()) {
                sleep_real(SLEEP_SLICE_NS);
                pump_events();
                refresh();
                continue;
            }
            ns_t ahead = g->pacer.wait_before(now());
            if (ahead <= 0) break;
            sleep_real(ahead);
            pump_events();
        }
        refresh();
    }

    void on_time() override {
        ns_t due = deadline();
        g->keys.expire(now());
        bool changed = g->sampler.look(due);
        if (now() >= next)
            frame();
        else if (changed)
            refresh();  // a finished state, found between two refreshes
    }

    void on_matrix_read(uint16_t select, uint8_t /*result*/) override {
        g->keys.rows_read(select);
        if (g->sampler.program_waits()) refresh();
    }

    void on_console() override {
        if (g->sampler.program_waits()) refresh();
    }

    int64_t deadline() const override {
        if (!g) return next;
        return std::min({next, g->keys.next_expiry(), g->sampler.deadline()});
    }

    // Matrix reads matter only while a host source's key waits to be seen,
    // or while a change of the display waits to be shown; both change only
    // inside this driver's events.
    unsigned wants() const override {
        if (!g) return 0u;
        unsigned w = g->keys.waits_for_reads() ? unsigned(WANTS_MATRIX_READS) : 0u;
        if (g->sampler.waiting()) w |= WANTS_MATRIX_READS | WANTS_CONSOLE;
        return w;
    }

};

WindowDriver g_driver;

// Why no window opens when the video system does not start: the display
// that was tried, by its name.
std::string cannot_open_display() {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    std::string chosen = env("SDL_VIDEODRIVER"), x = env("DISPLAY"), wayland = env("WAYLAND_DISPLAY");
    bool tried_x = !x.empty() && (chosen.empty() || chosen.find("x11") != std::string::npos);
    bool tried_wayland = !wayland.empty() && (chosen.empty() || chosen.find("wayland") != std::string::npos);
    if (tried_x && tried_wayland) return "cannot open the Wayland display " + wayland + " nor the display " + x;
    if (tried_x) return "cannot open the display " + x + " (no X server answers there, or it refuses the connection)";
    if (tried_wayland) return "cannot open the Wayland display " + wayland;
    return std::string("no display to open a window on (") + SDL_GetError() + ")";
}

// Rewind: the shots of the replay just made, shown backwards at
// REWIND_RATE times real time while F7 is held; let go, the run goes on from
// the moment shown (rebuilt exactly: Rebuild is thrown).
void rewind_loop(Timeline& t) {
    struct Screen : RewindScreen {
        bool held() override { return g->rewind_held; }
        ns_t real_now() override { return real_clock(); }
        void show(const uint8_t* rgb) override {
            std::memcpy(g->shown, rgb, sizeof g->shown);
            g->redraw = true;
        }
        void wait() override {
            update_title();
            if (g->redraw) {
                g->redraw = false;
                draw();
            }
            sleep_real(FRAME_NS / 2);
            pump_events();
        }
    } screen;
    g->rewinding = true;
    g->keys.reset();
    mouse_release();
    struct Done {
        ~Done() { g->rewinding = false; }
    } done;
    play_rewind(t, screen);
}

// The timeline took the machine to another moment: nothing is held, the
// pacing starts afresh there, and the display is taken again.
void timeline_moved(void*) {
    if (!g) return;
    Timeline* t = active_timeline();
    if (t && !t->shots().empty()) {
        if (g->rewind_held) rewind_loop(*t);
        t->drop_shots();
    }
    g->keys.reset();
    g->mouse_key = nullptr;
    g->pacer.start(now());
    // The sampler's moments were of the run before the move (an undo goes
    // back in virtual time): it starts over from the display as it stands.
    g->sampler.reset();
    g_driver.next = now();
    g->lcd.start = UINT32_MAX;
    g->redraw = true;
    refresh();
}

}  // namespace

std::string window_open(const WindowOptions& o) {
    if (o.scale < 1 || o.scale > MAX_SCALE)
        return "window scale " + std::to_string(o.scale) + " is out of range (1 to " + std::to_string(MAX_SCALE) + ")";
    const std::string how = "; to run without a window use --headless --script FILE";
    // Unless the user chose a video driver, look for a display the usual way,
    // and take none of SDL's stand-ins (offscreen, dummy) for one.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    bool user_chose = chosen && *chosen;
    if (!user_chose) {
        bool x11 = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
        bool wayland = std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY");
        if (!x11 && !wayland) return "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" + how;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland ? (x11 ? "wayland,x11" : "wayland") : "x11");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return cannot_open_display() + how;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!user_chose && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_Quit();
        return "no display to open a window on" + how;
    }
    // Pads steer whichever window has the keyboard; a missing pad subsystem
    // only means no pads.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

    g = new Window;
    g->options = o;
    g->keypad = o.keypad;
    int uw = 0, uh = 0;
    usable_area(uw, uh);
    int scale = start_scale(o.scale, g->keypad, uw, uh);
    if (scale < o.scale && o.scale_given)
        say("--scale " + std::to_string(o.scale) + " does not fit the screen's usable " + std::to_string(uw) + " x " +
            std::to_string(uh) + " pixels: the window opens at scale " + std::to_string(scale));
    int w = 0, h = 0;
    frame_size(scale, g->keypad, w, h);
    g->window = SDL_CreateWindow(o.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                 SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (g->window) {
        g->renderer = SDL_CreateRenderer(g->window, -1, 0);
        // After the renderer, which may make the X window anew.
        set_minimum_size();
        set_icon(o.program);
    }
    if (g->renderer)
        g->texture = SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, LCD_W, LCD_H);
    if (!g->texture) {
        std::string error = "cannot open a window of " + std::to_string(w) + " x " + std::to_string(h) +
                            " pixels: " + SDL_GetError();
        window_close();
        return error;
    }
    SDL_StartTextInput();
    g->keys.reset();
    // Until the first refresh the window shows blank paper.
    uint8_t paper[3];
    shade_rgb(SHADE_WHITE, int(CONTRAST_POWER_ON - 18) / 2, paper);
    for (int i = 0; i < LCD_W * LCD_H; i++) std::memcpy(g->shown + 3 * i, paper, 3);
    // Nothing taken yet: the first look finds a change, and the refresh that
    // follows it draws.
    LcdState none;
    none.start = UINT32_MAX;
    g->sampler.reset(none);
    g->lcd = none;
    g->shown_keys = held_keys_mask();
    update_title();
    draw();
    g->redraw = true;
    g_driver.reset();
    if (Timeline* t = active_timeline()) t->set_on_handover(&timeline_moved, nullptr);
    return "";
}

Driver* window_driver() { return &g_driver; }

Frame window_frame() { return g ? g->frame : Frame{}; }

void window_close() {
    if (g) {
        stop_clip();
        g->keys.reset();
        for (SDL_GameController*& c : g->controllers)
            if (c) SDL_GameControllerClose(c), c = nullptr;
        if (g->texture) SDL_DestroyTexture(g->texture);
        if (g->renderer) SDL_DestroyRenderer(g->renderer);
        if (g->window) SDL_DestroyWindow(g->window);
        delete g;
        g = nullptr;
    }
    SDL_Quit();
}

}  // namespace calc
