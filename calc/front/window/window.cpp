// The window front end: a thin SDL2 adapter over the front-end core
// (calc/front/frontend.h). It turns SDL's events into the core's, draws the
// view the core hands it, sets the title, waits in real time, and does what
// only a desktop window does: screenshots as PNG files, GIF clips, full
// screen, session files in the pictures folder.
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

#include "calc/front/bindings.h"
#include "calc/front/frontend.h"
#include "calc/front/icon_art.h"
#include "calc/front/paint.h"
#include "calc/front/timeline.h"
#include "calc/front/title.h"
#include "calc/front/window/clip.h"
#include "calc/front/window/icon.h"
#include "calc/front/window/shots.h"

namespace calc {

namespace {

// The limit on the scale asked for; window_open checks it before start_scale fits the scale to the
// screen.
constexpr int MAX_SCALE = 64;
// Each LCD pixel becomes 3 x 3 GIF pixels whatever the window's scale, so resizing the window
// leaves a running clip alone.
constexpr int CLIP_SCALE = 3;

// A steady clock, which a change of the system's date cannot move. Its zero point is arbitrary:
// use differences between readings, not a reading by itself.
ns_t real_clock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Window;
// The one open window: set by window_open once the video system runs, null again after
// window_close. Most functions here follow it unchecked, so they may run only in between.
Window* g = nullptr;

// The core's view of the window.
struct WindowHost : Host {
    ns_t real_now() override { return real_clock(); }
    // Blocks the thread; events that arrive meanwhile stay in SDL's queue until the next pump().
    void wait(ns_t ns) override { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }
    void pump() override;
    void canvas_size(int& w, int& h) override;
    void present(const View& v, bool whole) override;
    void set_title(const std::string& t) override;
    void say(const std::string& line) override;
    void screenshot() override;
    void toggle_full_screen() override;
    void toggle_clip() override;
    bool clip_recording() override;
    void check_clip() override;
    void keypad_changed(bool shown) override;
    std::string keep_session(Timeline& t, std::string& where) override;
};

// What lives as long as the window. The SDL handles are plain pointers that no destructor
// releases: window_close destroys them before it deletes this.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    WindowOptions options;

    WindowHost host;
    // Must stay below host: members are built in the order they are declared, and this one is
    // built from host.
    FrontEnd core{host, Pacing{}};
    PadSlots pads;
    // Indexed by the slot that pads gives out; null where a slot is free.
    SDL_GameController* controllers[MAX_PADS] = {};
    // The state last sent to the core for each stick direction and trigger, so that pad_stick can
    // send changes alone.
    bool stick[MAX_PADS][PAD_INPUTS] = {};

    bool full_screen = false;
    bool own_full_screen = false;  // full screen made by hand (no window manager took it)
    SDL_Rect windowed{0, 0, 0, 0};  // where the window was before full screen

    std::string folder;  // the pictures folder, found at the first use
    bool folder_found = false;
    ClipRecorder clip;
    // True while clip is attached to the core. A clip that ends by itself stays attached though it
    // no longer records, and check_clip finds it by that difference.
    bool clip_attached = false;
    std::string clip_path;
};

// ---- Drawing ----

void fill(const Rect& r, Rgb c) {
    // The paint functions take fill as their callback, with no room for a renderer, so it is
    // reached through g.
    SDL_SetRenderDrawColor(g->renderer, c.r, c.g, c.b, 255);
    SDL_Rect d{r.x, r.y, r.w, r.h};
    SDL_RenderFillRect(g->renderer, &d);
}

void WindowHost::canvas_size(int& w, int& h) {
    // The zeroes are the answer while there is no window or renderer yet.
    w = h = 0;
    if (g && g->renderer) SDL_GetRendererOutputSize(g->renderer, &w, &h);
}

// Paints everything anew on each call, whatever the core says of `whole`, because SDL does not
// promise that the back buffer keeps its contents after a present. The order is back to front:
// bezel, LCD, pause sign, keypad, recording dot, and the notices on top.
void WindowHost::present(const View& v, bool /*whole*/) {
    const Frame& f = v.frame;
    SDL_SetRenderDrawColor(g->renderer, paint::BEZEL.r, paint::BEZEL.g, paint::BEZEL.b, 255);
    SDL_RenderClear(g->renderer);
    // Dimmed, with PAUSED over it: the front end's own, not the calculator's.
    uint8_t lcd[LCD_W * LCD_H * 3];
    // A copy, since dim_for_pause changes the pixels in place and the view is the core's.
    std::memcpy(lcd, v.lcd, sizeof lcd);
    if (v.paused) dim_for_pause(lcd);
    // The texture holds the LCD at its own size, in rows of LCD_W * 3 bytes; the copy to `where`
    // does the scaling.
    SDL_UpdateTexture(g->texture, nullptr, lcd, LCD_W * 3);
    SDL_Rect where{f.lcd.x, f.lcd.y, f.lcd.w, f.lcd.h};
    SDL_RenderCopy(g->renderer, g->texture, nullptr, &where);
    if (v.paused) paint_paused(f, fill);
    if (f.keypad) {
        paint_keypad(f, v.held, v.latched, false, fill);
        paint_rewind_key(f, v.rewinding, fill);
    }
    if (v.recording) paint_rec_dot(f, fill);
    paint_notices(f, v.notices, fill);
    SDL_RenderPresent(g->renderer);
}

void WindowHost::say(const std::string& line) { std::cerr << g->options.program << ": " << line << "\n"; }

// SDL converts the title through the C library's locale, and under the "C"
// locale leaves the UTF-8 title (_NET_WM_NAME) unchanged when it holds
// anything but ASCII (the title's dashes): on X the window sets it itself.
void set_utf8_title(const std::string& t) {
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of the structure the caller was built with, so
    // it must be filled in before the call.
    SDL_VERSION(&info.version);
    // Under another video driver, such as Wayland, the title that SDL set stands.
    if (!SDL_GetWindowWMInfo(g->window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* d = info.info.x11.display;
    Atom name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    // Format 8 means the length counts bytes, not characters: a character of three UTF-8 bytes
    // counts as 3. No terminating zero is sent.
    XChangeProperty(d, info.info.x11.window, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    // The legacy name is Latin-1 (STRING): a plain ASCII one, for the window
    // lists and tools that read only it.
    std::string ascii = title_ascii(t);
    XChangeProperty(d, info.info.x11.window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(ascii.data()), int(ascii.size()));
    // Xlib holds requests back in a buffer; without the flush the new title could wait there until
    // some later call sends it.
    XFlush(d);
#else
    (void)t;
#endif
}

void WindowHost::set_title(const std::string& t) {
    // SDL goes first, because it writes the same X properties and would otherwise overwrite those
    // set by hand.
    SDL_SetWindowTitle(g->window, t.c_str());
    set_utf8_title(t);
}

// The program's icon picture, at WINDOW_ICON_SIZE pixels, as the window's
// icon (a program without a picture keeps the window manager's).
void set_icon(const std::string& program) {
    IconPicture picture;
    // A non-empty answer is an error line. It is dropped, and the window goes without an icon of
    // its own.
    if (!read_icon_picture(window_icon_art(program), program, picture).empty()) return;
    // The picture must grow by a whole factor: a side of 32 fits 64 twice, while a side of 48
    // leaves 16 over and is passed over.
    if (WINDOW_ICON_SIZE % picture.side != 0) return;
    std::vector<uint8_t> rgba = scale_icon(picture, WINDOW_ICON_SIZE);
    // The surface uses rgba's memory without copying it, so rgba must outlive the surface.
    // SDL_SetWindowIcon keeps a copy of its own, and both may go when this returns.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, 32,
                                                           WINDOW_ICON_SIZE * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(g->window, icon);
    SDL_FreeSurface(icon);
}

// ---- Shortcuts ----

const std::string& pictures() {
    // The lookup runs once for each window, and not before a screenshot, clip or session needs the
    // folder. A flag marks it done, and later calls return the stored path.
    if (!g->folder_found) {
        g->folder = whole_path(pictures_folder(g->options.shots));
        g->folder_found = true;
    }
    return g->folder;
}


void WindowHost::screenshot() {
    std::string path = unique_shot_path(pictures(), g->options.program, "png", std::time(nullptr));
    // The picture the window shows: a state the program finished.
    const uint8_t* shown = g->core.picture();
    // Takes the window's present scale, so a screenshot's size follows the window, unlike a
    // clip's.
    std::string e = write_rgb_png_scaled(path, shown, g->core.frame().scale);
    if (e.empty())
        g->core.tell_written("screenshot " + path);
    else
        g->core.tell_failed(e, "screenshot NOT written: " + e);
}

// Serves both the shortcut and window_close. With no clip it does nothing; with one that has
// already ended by itself it detaches it and stops there, since no file is left to finish.
void stop_clip() {
    if (g->clip_attached) {
        g->core.detach_driver(&g->clip);
        g->clip_attached = false;
    }
    if (!g->clip.recording()) return;
    std::string e = g->clip.stop();
    if (!e.empty())
        g->core.tell_failed(e, "clip NOT written: " + e);
    else
        g->core.tell_written("clip written to " + g->clip_path);
}

void WindowHost::toggle_clip() {
    if (g->clip.recording()) return stop_clip();
    std::string path = unique_shot_path(pictures(), g->options.program, "gif", std::time(nullptr));
    // The core's LCD state becomes the first frame, so the clip opens with what the window shows
    // and not with a half-drawn display.
    std::string e = g->clip.start(path, CLIP_SCALE, g->core.lcd_state());
    if (!e.empty()) {
        g->core.tell_failed(e, "clip NOT started: " + e);
    } else {
        // Attached after start() has succeeded, so a clip that failed to start leaves nothing to
        // detach.
        g->core.attach_driver(&g->clip);
        g->clip_attached = true;
        g->clip_path = path;
        g->core.tell_written("recording " + path);
    }
}

bool WindowHost::clip_recording() { return g->clip.recording(); }

// The clip ended by itself (its 30 minutes, or a write error).
void WindowHost::check_clip() {
    // Attached but not recording means that the clip ended by itself: stop_clip clears the
    // attachment before it stops the clip.
    if (!g->clip_attached || g->clip.recording()) return;
    g->core.detach_driver(&g->clip);
    g->clip_attached = false;
    std::string why = g->clip.ended_by_itself();
    if (!why.empty()) say(why);
    g->core.notice(why.empty() ? "clip ended" : "clip ended: " + why, FAILURE_NOTICE_NS);
    g->core.redraw();
}

std::string WindowHost::keep_session(Timeline& t, std::string& where) {
    where = unique_shot_path(pictures(), g->options.program, "session", std::time(nullptr));
    // `where` is filled in before the write, so the caller can name the file even when this
    // returns an error.
    return t.write_session(where);
}


// The usable area of the window's display (0 x 0 when unknown).
void usable_area(int& w, int& h) {
    // window_open asks before its window exists and gets display 0; later calls get the display
    // the window is on.
    int display = g->window ? SDL_GetWindowDisplayIndex(g->window) : 0;
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &r) != 0) r = {0, 0, 0, 0};
    w = r.w;
    h = r.h;
}

// The window may not be made smaller than the frame at scale 1, with the
// keypad when it shows.
void set_minimum_size(bool keypad) {
    int w = 0, h = 0;
    frame_size(1, keypad, w, h);
    SDL_SetWindowMinimumSize(g->window, w, h);
}

// The window's size follows the keypad, at the scale it has, if that fits.
void WindowHost::keypad_changed(bool shown) {
    // The minimum changes before the size. SDL holds a window to its minimum, so with the keypad
    // gone the old, larger minimum could keep the window from shrinking.
    set_minimum_size(shown);
    // A full-screen window keeps the display's size; the new minimum is all that changes.
    if (g->full_screen) return;
    int uw = 0, uh = 0, w = 0, h = 0;
    usable_area(uw, uh);
    // Asks for the scale now in use, which start_scale may lower if the frame with the keypad
    // would not fit the usable area.
    frame_size(start_scale(g->core.frame().scale, shown, uw, uh), shown, w, h);
    SDL_SetWindowSize(g->window, w, h);
}

// False on a bare X server, where no window manager carries full screen out
// (none has set _NET_SUPPORTING_WM_CHECK on the root window).
bool window_manager_does_full_screen() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // When SDL cannot tell, full screen is left to SDL, as it is on anything but X11.
    if (!SDL_GetWindowWMInfo(g->window, &info)) return true;
#ifdef SDL_VIDEO_DRIVER_X11
    if (info.subsystem == SDL_SYSWM_X11) {
        Display* d = info.info.x11.display;
        // True asks for the atom only if it exists already. None means that no client has ever
        // named it on this server, so no window manager has announced itself.
        Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads at most one item and insists on type WINDOW: a missing property, or one of another
        // type, comes back with n = 0.
        int r = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                   &after, &data);
        bool found = r == Success && data && n == 1;
        // Freed whatever the verdict, since Xlib may hand back a buffer even when the property
        // holds nothing useful.
        if (data) XFree(data);
        return found;
    }
#endif
    return true;
}

// Desktop full screen. Where no window manager carries it out (a bare X
// server), the window is made borderless and as large as the display by hand.
void WindowHost::toggle_full_screen() {
    if (!g->full_screen) {
        int display = SDL_GetWindowDisplayIndex(g->window);
        SDL_Rect b{0, 0, 0, 0};
        SDL_GetDisplayBounds(display < 0 ? 0 : display, &b);
        // Noted before anything changes: the way back from full screen made by hand needs this
        // position and size.
        SDL_GetWindowPosition(g->window, &g->windowed.x, &g->windowed.y);
        SDL_GetWindowSize(g->window, &g->windowed.w, &g->windowed.h);
        // With unknown bounds there is no size to give the window by hand, so SDL is asked even
        // without a window manager.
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
        // Leaves by the way it came in. The flag decides, not a second look for a window manager,
        // as one may have started or gone since.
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
}

// ---- Input ----

HostKey host_key(SDL_Keycode sym) {
    // Goes by keycode, which follows the user's keyboard layout. Keys with the same meaning share
    // a host key: both Shifts, or a digit in the main row and on the number pad.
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
        // Zero stands apart because SDL numbers the number pad's keys 1 to 9 and then 0, so the
        // digit ranges below start at 1.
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
            // The ranges need HostKey to keep A to Z and DIGIT1 to DIGIT9 in unbroken order.
            // SDLK_c lies 2 after SDLK_a and gives A + 2; SDLK_KP_5 lies 4 after SDLK_KP_1 and
            // gives DIGIT5.
            if (sym >= SDLK_a && sym <= SDLK_z) return HostKey(int(HostKey::A) + (sym - SDLK_a));
            if (sym >= SDLK_1 && sym <= SDLK_9) return HostKey(int(HostKey::DIGIT1) + (sym - SDLK_1));
            if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return HostKey(int(HostKey::DIGIT1) + (sym - SDLK_KP_1));
            return HostKey::NONE;
    }
}

// Identifies the physical key by its scancode, so a release matches its press even if the layout
// changed in between, and the two Shift keys stay apart though both map to HostKey::SHIFT.
HostId keyboard_id(const SDL_KeyboardEvent& e) { return {HostKind::KEYBOARD, int(e.keysym.scancode)}; }

void key_down(const SDL_KeyboardEvent& e) {
    // SDL's masks cover the left and the right key, so either one sets the bit.
    uint8_t mods = uint8_t(((e.keysym.mod & KMOD_CTRL) ? MOD_CTRL : 0) | ((e.keysym.mod & KMOD_ALT) ? MOD_ALT : 0) |
                           ((e.keysym.mod & KMOD_SHIFT) ? MOD_SHIFT : 0));
    // The keys that type no text; printable text comes as SDL_TEXTINPUT.
    Typed typed = Typed::NONE;
    switch (e.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: typed = Typed::ENTER; break;
        case SDLK_BACKSPACE:
        case SDLK_KP_BACKSPACE:
        case SDLK_DELETE: typed = Typed::DELETE; break;
        default: break;
    }
    // Automatic repeats are passed on too, marked as such; the core decides what they do.
    g->core.key_down(keyboard_id(e), host_key(e.keysym.sym), mods, e.repeat != 0, typed);
}

// The mouse is pointer 0 (touch arrives as mouse events).
void mouse_button(const SDL_MouseButtonEvent& e, bool down) {
    if (e.button == SDL_BUTTON_LEFT) {
        if (down)
            g->core.pointer_down(0, e.x, e.y, Button::LEFT);
        else
            g->core.pointer_up(0);
    } else if (e.button == SDL_BUTTON_RIGHT && down) {
        // A right press is sent without its release: the core gets pointer_up for the left button
        // alone. Other buttons are ignored.
        g->core.pointer_down(0, e.x, e.y, Button::RIGHT);
    }
}

// ---- Gamepads ----

void pad_added(int device_index) {
    // SDL's "added" event carries a device index, while its later events carry the instance id.
    // The slot is therefore filed under the instance id, which pad_removed and pad_axis look up.
    SDL_GameController* c = SDL_GameControllerOpen(device_index);
    if (!c) return;
    int slot = g->pads.add(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)));
    // No slot is free: the pad is closed again and plays no part.
    if (slot < 0) {
        SDL_GameControllerClose(c);
        return;
    }
    g->controllers[slot] = c;
}

void pad_removed(int instance) {
    int slot = g->pads.remove(instance);
    // A pad that was never given a slot has nothing to clean up.
    if (slot < 0) return;
    g->core.pad_gone(slot);
    // Cleared for the next pad in this slot. A direction left at true would make that pad's first
    // push look like no change, and the core would not hear of it.
    for (int i = 0; i < PAD_INPUTS; i++) g->stick[slot][i] = false;
    SDL_GameControllerClose(g->controllers[slot]);
    g->controllers[slot] = nullptr;
}

bool pad_button(uint8_t button, PadInput& out) {
    // A button without a counterpart returns false and leaves `out` unset, so the caller must test
    // the result first.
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
    // The previous state goes in as well as the value. A moving stick sends a stream of events,
    // but the core hears only when the answer flips: off, off, on, on, off sends two inputs.
    bool now_on = stick_pushed(value, positive, was);
    if (now_on != was) {
        was = now_on;
        g->core.pad_input(slot, in, now_on);
    }
}

void pad_axis(const SDL_ControllerAxisEvent& e) {
    int slot = g->pads.slot_of(e.which);
    switch (e.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            // One axis drives two opposite directions, and both are judged on each event, so a
            // jump from one side to the other also lets go of the first.
            pad_stick(slot, PadInput::STICK_LEFT, e.value, false);
            pad_stick(slot, PadInput::STICK_RIGHT, e.value, true);
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            // SDL's vertical axis grows downwards, so negative values are up.
            pad_stick(slot, PadInput::STICK_UP, e.value, false);
            pad_stick(slot, PadInput::STICK_DOWN, e.value, true);
            break;
        // A trigger rests at 0 and moves only towards positive values, so it needs one direction.
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: pad_stick(slot, PadInput::LEFT_TRIGGER, e.value, true); break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: pad_stick(slot, PadInput::RIGHT_TRIGGER, e.value, true); break;
        default: break;
    }
}

// ---- Events ----

void WindowHost::pump() {
    SDL_Event e;
    // Empties the queue without waiting for more, so the core gets everything that has arrived, in
    // its order, before pump() returns.
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: g->core.quit();
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: g->core.quit();
                    case SDL_WINDOWEVENT_FOCUS_LOST: g->core.focus_lost(); break;
                    // The window's contents may be lost or of the wrong size here, and a still LCD
                    // would give no other reason to paint.
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED: g->core.redraw(); break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN: key_down(e.key); break;
            case SDL_KEYUP: g->core.key_up(keyboard_id(e.key), host_key(e.key.keysym.sym)); break;
            // Text as the layout and input method produce it; key_down reports just Enter and the
            // erasing keys as typed.
            case SDL_TEXTINPUT: g->core.text(e.text.text); break;
            case SDL_MOUSEBUTTONDOWN: mouse_button(e.button, true); break;
            case SDL_MOUSEBUTTONUP: mouse_button(e.button, false); break;
            case SDL_MOUSEMOTION: g->core.pointer_move(0, e.motion.x, e.motion.y); break;
            case SDL_CONTROLLERDEVICEADDED: pad_added(e.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: pad_removed(e.cdevice.which); break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                PadInput in;
                if (pad_button(e.cbutton.button, in))
                    g->core.pad_input(g->pads.slot_of(e.cbutton.which), in, e.type == SDL_CONTROLLERBUTTONDOWN);
                break;
            }
            case SDL_CONTROLLERAXISMOTION: pad_axis(e.caxis); break;
            default: break;
        }
    }
}

// Why no window opens when the video system does not start: the display
// that was tried, by its name.
std::string cannot_open_display() {
    // An unset variable and an empty one count the same.
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    std::string chosen = env("SDL_VIDEODRIVER"), x = env("DISPLAY"), wayland = env("WAYLAND_DISPLAY");
    // SDL_VIDEODRIVER may list several drivers, hence the search inside it. With "wayland,x11" and
    // DISPLAY alone set, the message names the X display only.
    bool tried_x = !x.empty() && (chosen.empty() || chosen.find("x11") != std::string::npos);
    bool tried_wayland = !wayland.empty() && (chosen.empty() || chosen.find("wayland") != std::string::npos);
    if (tried_x && tried_wayland) return "cannot open the Wayland display " + wayland + " nor the display " + x;
    if (tried_x) return "cannot open the display " + x + " (no X server answers there, or it refuses the connection)";
    if (tried_wayland) return "cannot open the Wayland display " + wayland;
    return std::string("no display to open a window on (") + SDL_GetError() + ")";
}

}  // namespace

// Goes from cheap checks to real resources: scale, environment, video system, then the window with
// its renderer and texture. It must return "" before window_driver() is attached. A failure after
// g is made is undone through window_close.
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
        // The hint has to be set before the video system starts. With both displays present,
        // Wayland is tried first and X11 second.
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
    // Set at once, because say() takes the program's name from here and may run before the window
    // exists.
    g->options = o;
    int uw = 0, uh = 0;
    usable_area(uw, uh);
    int scale = start_scale(o.scale, o.keypad, uw, uh);
    // Told only when the user gave the scale; a default that does not fit shrinks without a word.
    if (scale < o.scale && o.scale_given)
        g->host.say("--scale " + std::to_string(o.scale) + " does not fit the screen's usable " + std::to_string(uw) + " x " +
            std::to_string(uh) + " pixels: the window opens at scale " + std::to_string(scale));
    int w = 0, h = 0;
    frame_size(scale, o.keypad, w, h);
    g->window = SDL_CreateWindow(o.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                 SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    // Each step runs only if the one before it worked, so a missing texture stands for a failure
    // of any of the three, and one test below covers them all.
    if (g->window) {
        g->renderer = SDL_CreateRenderer(g->window, -1, 0);
        // After the renderer, which may make the X window anew.
        set_minimum_size(o.keypad);
        set_icon(o.program);
    }
    if (g->renderer)
        g->texture = SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, LCD_W, LCD_H);
    if (!g->texture) {
        // The message is put together before window_close, whose SDL_Quit may wipe SDL's error
        // text.
        std::string error = "cannot open a window of " + std::to_string(w) + " x " + std::to_string(h) +
                            " pixels: " + SDL_GetError();
        window_close();
        return error;
    }
    // Turns on the SDL_TEXTINPUT events that pump() passes to the core.
    SDL_StartTextInput();
    // Comes last, when the canvas has a size to report and present() has a renderer and a texture
    // to draw with.
    g->core.begin(o.program, o.image, o.keypad);
    return "";
}

// The driver is part of the window and not the caller's to delete; the pointer is good until
// window_close.
Driver* window_driver() { return g ? &g->core : nullptr; }

Frame window_frame() { return g ? g->core.frame() : Frame{}; }

// Also undoes a half-finished window_open, hence the tests for null. SDL_Quit runs even when there
// is no window.
void window_close() {
    if (g) {
        // First, while the core is still there to take the message about the clip's file.
        stop_clip();
        g->core.end();
        for (SDL_GameController*& c : g->controllers)
            if (c) SDL_GameControllerClose(c), c = nullptr;
        // Texture, renderer, window: the reverse of the order they were made in, as each belongs
        // to the next.
        if (g->texture) SDL_DestroyTexture(g->texture);
        if (g->renderer) SDL_DestroyRenderer(g->renderer);
        if (g->window) SDL_DestroyWindow(g->window);
        delete g;
        g = nullptr;
    }
    SDL_Quit();
}

}  // namespace calc

