// The window front end: the LCD in an SDL2 window, the host keyboard on the
// key matrix (and on the BIOS key buffer while the BIOS handler is in vector
// 9), and virtual time held in step with real time.
//
// The programs are single-threaded polling loops; the window gets its turn
// from inside the layer's hooks. The driver asks for a call every 1/60 s of
// virtual time and then pumps the host's events, redraws the LCD when it
// changed, and sleeps for as long as virtual time runs ahead of real time.
#include "calc/front/window.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/keyboard.h"
#include "calc/machine.h"

namespace calc {

namespace {

constexpr ns_t FRAME_NS = NS_PER_S / 60;
// When the program falls behind real time by more than this (a slow host, the
// window being dragged), the lag is forgiven instead of being caught up at
// full speed afterwards.
constexpr ns_t MAX_LAG_NS = 100 * NS_PER_MS;
// Longest single sleep, so that the window stays responsive while it waits.
constexpr ns_t SLEEP_SLICE_NS = 10 * NS_PER_MS;
constexpr int MAX_SCALE = 64;

// BIOS key buffer codes of the keys that type no text.
constexpr uint8_t KBUF_ENTER = 28;
constexpr uint8_t KBUF_DELETE_SCAN = 83;

using host_clock = std::chrono::steady_clock;

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;

uint8_t g_shown[LCD_W * LCD_H * 3];
bool g_redraw = true;

// Which matrix key each held host key (by scan code) holds, and how many host
// keys hold each matrix key: both Shift keys hold SHIFT, and SHIFT is let go
// only when the last of them is.
bool g_sc_down[SDL_NUM_SCANCODES];
KeyPos g_sc_key[SDL_NUM_SCANCODES];
// A key let go before the program read its row even once stays held until
// that read, so that a brief tap is never lost between two refreshes.
bool g_sc_seen[SDL_NUM_SCANCODES];
bool g_sc_late[SDL_NUM_SCANCODES];
int g_holders[MATRIX_ROWS][8];

bool matrix_key(SDL_Keycode sym, KeyPos& out) {
    switch (sym) {
        case SDLK_LEFT: out = KEY_POS_LEFT; return true;
        case SDLK_UP: out = KEY_POS_UP; return true;
        case SDLK_DOWN: out = KEY_POS_DOWN; return true;
        case SDLK_RIGHT: out = KEY_POS_RIGHT; return true;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: out = KEY_POS_SHIFT; return true;
        case SDLK_F1: out = KEY_POS_F1; return true;
        case SDLK_F2: out = KEY_POS_F2; return true;
        case SDLK_F3: out = KEY_POS_F3; return true;
        case SDLK_F4: out = KEY_POS_F4; return true;
        case SDLK_F5: out = KEY_POS_F5; return true;
        case SDLK_F6: out = KEY_POS_F6; return true;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: out = KEY_POS_EXE; return true;
        case SDLK_ESCAPE: out = KEY_POS_ESC; return true;
        case SDLK_0:
        case SDLK_KP_0: out = KEY_POS_0; return true;
        case SDLK_PERIOD:
        case SDLK_KP_PERIOD: out = KEY_POS_POINT; return true;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: out = KEY_POS_MINUS; return true;
        case SDLK_x: out = KEY_POS_X10X; return true;
        default: return false;
    }
}

void hold(KeyPos k) {
    if (g_holders[k.row][k.col]++ == 0) key_set(SRC_HOST, k, true);
}

void let_go(KeyPos k) {
    if (g_holders[k.row][k.col] > 0 && --g_holders[k.row][k.col] == 0) key_set(SRC_HOST, k, false);
}

// The window lost the keyboard: the host will not tell us of the releases.
void release_host_keys() {
    std::memset(g_sc_down, 0, sizeof g_sc_down);
    std::memset(g_sc_late, 0, sizeof g_sc_late);
    std::memset(g_holders, 0, sizeof g_holders);
    key_release_all(SRC_HOST);
}

void key_down(const SDL_KeyboardEvent& e) {
    SDL_Scancode sc = e.keysym.scancode;
    KeyPos k;
    if (!e.repeat && int(sc) >= 0 && int(sc) < SDL_NUM_SCANCODES && !g_sc_down[sc] && matrix_key(e.keysym.sym, k)) {
        g_sc_down[sc] = true;
        g_sc_seen[sc] = false;
        if (g_sc_late[sc]) {
            g_sc_late[sc] = false;  // pressed again before the last press was read: still held
        } else {
            g_sc_key[sc] = k;
            hold(k);
        }
    }
    // The keys that type no text reach the BIOS buffer here, repeats included,
    // as a BIOS's typematic repeat would give them.
    if (!bios_handler_installed()) return;
    switch (e.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: kbuf_push(KBUF_ENTER, KBUF_ENTER); break;
        case SDLK_BACKSPACE:
        case SDLK_KP_BACKSPACE:
        case SDLK_DELETE: kbuf_push(0, KBUF_DELETE_SCAN); break;
        default: break;
    }
}

void key_up(const SDL_KeyboardEvent& e) {
    SDL_Scancode sc = e.keysym.scancode;
    if (int(sc) < 0 || int(sc) >= SDL_NUM_SCANCODES || !g_sc_down[sc]) return;
    g_sc_down[sc] = false;
    if (g_sc_seen[sc])
        let_go(g_sc_key[sc]);
    else
        g_sc_late[sc] = true;
}

// The program read the rows of select: every held key of them has been seen,
// and the taps that were let go before it are let go now.
void rows_read(uint16_t select) {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) {
        if (!(g_sc_down[sc] || g_sc_late[sc]) || !(select & (1u << g_sc_key[sc].row))) continue;
        g_sc_seen[sc] = true;
        if (g_sc_late[sc]) {
            g_sc_late[sc] = false;
            let_go(g_sc_key[sc]);
        }
    }
}

// Printable text (the layout's own characters, repeats included): letters as
// capitals, everything else printable as itself.
void text_input(const char* text) {
    if (!bios_handler_installed()) return;
    for (const char* p = text; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c > 0x7E) continue;  // not ASCII: nothing the calculator types
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        kbuf_push(c, 0);
    }
}

void pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: throw PowerOff{};
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: throw PowerOff{};
                    case SDL_WINDOWEVENT_FOCUS_LOST: release_host_keys(); break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED: g_redraw = true; break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN: key_down(e.key); break;
            case SDL_KEYUP: key_up(e.key); break;
            case SDL_TEXTINPUT: text_input(e.text.text); break;
            default: break;
        }
    }
}

void present(const uint8_t* rgb) {
    SDL_UpdateTexture(g_texture, nullptr, rgb, LCD_W * 3);
    SDL_RenderClear(g_renderer);
    SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
    SDL_RenderPresent(g_renderer);
}

void refresh() {
    uint8_t rgb[sizeof g_shown];
    screen_rgb(rgb);
    if (!g_redraw && std::memcmp(rgb, g_shown, sizeof g_shown) == 0) return;
    std::memcpy(g_shown, rgb, sizeof g_shown);
    g_redraw = false;
    present(g_shown);
}

struct WindowDriver : Driver {
    ns_t next = 0;
    bool anchored = false;
    host_clock::time_point real0;
    ns_t virt0 = 0;

    void reset() {
        next = 0;
        anchored = false;
    }

    ns_t real_elapsed() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(host_clock::now() - real0).count();
    }

    // Sleep while virtual time is ahead of real time, in short slices with the
    // events pumped in between.
    void pace() {
        if (!anchored) {
            anchored = true;
            real0 = host_clock::now();
            virt0 = now();
            return;
        }
        for (;;) {
            ns_t ahead = (now() - virt0) - real_elapsed();
            if (ahead <= 0) {
                if (-ahead > MAX_LAG_NS) real0 += std::chrono::nanoseconds(-ahead - MAX_LAG_NS);
                return;
            }
            std::this_thread::sleep_for(std::chrono::nanoseconds(ahead < SLEEP_SLICE_NS ? ahead : SLEEP_SLICE_NS));
            pump_events();
        }
    }

    void on_time() override {
        pump_events();
        refresh();
        next += FRAME_NS;
        if (next <= now()) next = now() + FRAME_NS;
        pace();
    }

    void on_matrix_read(uint16_t select, uint8_t /*result*/) override { rows_read(select); }

    int64_t deadline() const override { return next; }
};

WindowDriver g_driver;

}  // namespace

std::string window_open(int scale, const std::string& title) {
    if (scale < 1 || scale > MAX_SCALE)
        return "window scale " + std::to_string(scale) + " is out of range (1 to " + std::to_string(MAX_SCALE) + ")";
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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return std::string("no display to open a window on (") + SDL_GetError() + ")" + how;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!user_chose && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_Quit();
        return "no display to open a window on" + how;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    g_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, LCD_W * scale,
                                LCD_H * scale, SDL_WINDOW_SHOWN);
    if (g_window) g_renderer = SDL_CreateRenderer(g_window, -1, 0);
    if (g_renderer)
        g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, LCD_W, LCD_H);
    if (!g_texture) {
        std::string error = std::string("cannot open a window of ") + std::to_string(LCD_W * scale) + " x " +
                            std::to_string(LCD_H * scale) + " pixels: " + SDL_GetError();
        window_close();
        return error;
    }
    SDL_StartTextInput();
    release_host_keys();
    // Until the first refresh the window shows blank paper.
    uint8_t paper[3];
    shade_rgb(SHADE_WHITE, int(CONTRAST_POWER_ON - 18) / 2, paper);
    for (int i = 0; i < LCD_W * LCD_H; i++) std::memcpy(g_shown + 3 * i, paper, 3);
    present(g_shown);
    g_redraw = true;
    g_driver.reset();
    return "";
}

Driver* window_driver() { return &g_driver; }

void window_close() {
    if (g_texture) SDL_DestroyTexture(g_texture);
    if (g_renderer) SDL_DestroyRenderer(g_renderer);
    if (g_window) SDL_DestroyWindow(g_window);
    g_texture = nullptr;
    g_renderer = nullptr;
    g_window = nullptr;
    SDL_Quit();
}

}  // namespace calc
