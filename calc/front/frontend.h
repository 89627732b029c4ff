// What happens around the program, the same for every front end: the
// shortcuts and their dispatch (undo, redo, rewind and its playback,
// sessions, pause, fast-forward, keypad, clip, full screen, screenshot), the
// notices and how long they stand, the title and what the bezel shows, the
// host's hold on the keys, the pacing of virtual time to real time, the
// display sampler, and what follows a move of the timeline.
//
// The FrontEnd is the window's or the page's driver. An adapter (the SDL
// window, the web page, a test's fake) turns its own events into the calls
// below, and the FrontEnd asks it through Host for what only it can do: the
// real clock and waiting, taking its events (pump), showing a View and a
// title, and the services of its platform (a screenshot file, a clip, full
// screen, a session file for the user).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/front/bindings.h"
#include "calc/front/host_keys.h"
#include "calc/front/keypad.h"
#include "calc/front/pacer.h"
#include "calc/front/sampler.h"
#include "calc/machine.h"

namespace calc {

class Timeline;

constexpr ns_t FRAME_NS = NS_PER_S / 60;
// How long a notice stands in the title and the bezel (of real time): one
// that tells of something done, and one that tells of a failure.
constexpr ns_t NOTICE_NS = 2 * NS_PER_S;
constexpr ns_t FAILURE_NOTICE_NS = 6 * NS_PER_S;

// What the front end shows: the LCD's picture in its frame, the keypad's
// keys, and the marks of the front end's own state.
struct View {
    Frame frame{};
    const uint8_t* lcd = nullptr;  // LCD_W x LCD_H RGB triples, undimmed
    bool paused = false;           // the LCD dimmed, PAUSED over it
    bool rewinding = false;        // the bezel's rewind key pressed
    bool recording = false;        // the clip's red dot
    uint32_t held = 0;             // bit i: keypad_keys()[i] held by the matrix
    uint32_t latched = 0;          // bit i: keypad_keys()[i] latched down
    std::string notices;           // the bezel's line of notices
};

// How a front end's loop waits.
struct Pacing {
    // The longest single wait; a pause waits in waits of this length.
    ns_t slice = FRAME_NS;
    // Take the host's events at every turn of the driver (else at each
    // frame, and while waiting).
    bool pump_every_turn = false;
    // Idle (nothing shown and no event for idle_after of real time; 0:
    // never): a frame's wait then stretches over idle_frames frames, and an
    // event brings it back to the frame due.
    ns_t idle_after = 0;
    int idle_frames = 1;
    // The longest stretch of real time with no wait at all (0: no limit).
    ns_t max_busy = 0;
};

// The front end's side.
struct Host {
    virtual ~Host() = default;
    // A monotonic real clock, in nanoseconds.
    virtual ns_t real_now() = 0;
    // Waits ns of real time (or less, when an event comes first).
    virtual void wait(ns_t ns) = 0;
    // Takes the host's events, calling the FrontEnd's event calls.
    virtual void pump() = 0;
    // The canvas's size in device pixels (0 x 0 while it has none).
    virtual void canvas_size(int& w, int& h) = 0;
    // Shows the view. `whole`: anything besides the LCD may have changed.
    virtual void present(const View& v, bool whole) = 0;
    virtual void set_title(const std::string& title) = 0;
    // A line for the user besides the notice (standard error, natively).
    virtual void say(const std::string& /*line*/) {}

    // Services. A service that the front end does not have does nothing.
    virtual void screenshot() {}
    virtual void toggle_full_screen() {}
    virtual void toggle_clip() {}
    virtual bool clip_recording() { return false; }
    // Called at every refresh: a clip that ended by itself is told of here.
    virtual void check_clip() {}
    // The keypad was shown or hidden (the window follows with its size).
    virtual void keypad_changed(bool /*shown*/) {}
    // Keeps the session so far for the user: "" and where it went in
    // `where`, or the error line.
    virtual std::string keep_session(Timeline& t, std::string& where) = 0;
};

// The pointer's buttons.
enum class Button : uint8_t { LEFT, RIGHT, TOUCH };

// What a key types into the BIOS key buffer besides printable text.
enum class Typed : uint8_t { NONE, ENTER, DELETE };

class FrontEnd : public Driver {
public:
    FrontEnd(Host& host, Pacing pacing);
    ~FrontEnd() override;

    // Starts over: the program and image for the title, whether the keypad
    // shows, and the paper shown until the sampler takes a first state. The
    // active timeline (if any) tells this front end of its moves.
    void begin(const std::string& program, const std::string& image, bool keypad);
    // Lets go of everything the host holds, and of the timeline.
    void end();

    // ---- Events, from the adapter ----

    // A key of the host: its source, what it is, the modifiers held, a key
    // repeat or not, and what it types into the BIOS buffer (`ch`: a
    // printable character it types, 0 for none; a front end that reports
    // text apart passes 0 and calls text()).
    void key_down(HostId id, HostKey k, uint8_t mods, bool repeat, Typed typed = Typed::NONE, int ch = 0);
    void key_up(HostId id, HostKey k);
    // Printable text the host's layout typed (repeats included).
    void text(const char* utf8);
    // A pointer on the canvas, in device pixels; id tells pointers apart.
    void pointer_down(int id, int x, int y, Button b);
    void pointer_move(int id, int x, int y);
    void pointer_up(int id);
    // A gamepad's input (slot: the pad's number).
    void pad_input(int slot, PadInput in, bool down);
    // Every input of a pad that left is let go.
    void pad_gone(int slot);
    void resize(int w, int h);
    // The host no longer has the keyboard: nobody will tell of the releases.
    void focus_lost();
    // Switches the machine off (PowerOff is thrown).
    [[noreturn]] void quit();
    // An action of the front end, as a shortcut gives it (down: pressed;
    // FAST_FORWARD and REWIND last until they are let go).
    void act(Action a, bool down);
    // A notice in the title and the bezel, for how_long of real time.
    void notice(const std::string& text, ns_t how_long = NOTICE_NS);
    // Something written: told on the host's line and as a notice.
    void tell_written(const std::string& what);
    // Something that failed: told on the host's line, a notice of `what`.
    void tell_failed(const std::string& line, const std::string& what);
    // A driver of the front end's own (a clip that records what shows)
    // joins the machine's drivers, or leaves them.
    void attach_driver(Driver* d);
    void detach_driver(Driver* d);
    // Draws anything on show that changed.
    void refresh();
    // Something on show besides the LCD changed.
    void redraw() { redraw_ = true; }

    // ---- What the front end shows ----

    // The picture of the LCD as the sampler shows it now.
    const uint8_t* picture();
    // The display state that picture shows (null while it shows the paper).
    const LcdState* lcd_state();
    // The frame as last laid out.
    const Frame& frame() const { return frame_; }
    bool keypad() const { return keypad_; }
    bool paused() const { return pacer_.paused(); }
    bool fast() const { return pacer_.fast(); }
    bool rewinding() const { return rewinding_; }
    const std::string& title() const { return title_; }
    const std::string& program() const { return program_; }
    // True while the BIOS keyboard handler types the host's keys (a key
    // that stands for another then types its own character).
    bool bios_types() const;
    HostKeys& keys() { return keys_; }
    // Real time of the last event or picture shown.
    ns_t last_activity() const { return last_activity_; }

    // ---- The driver ----
    void on_time() override;
    void on_matrix_read(uint16_t select, uint8_t result) override;
    void on_console() override;
    int64_t deadline() const override;
    unsigned wants() const override;

private:
    struct Pointer {
        int id;
        HostId holder;
        const PadKey* key;  // the key it holds, or null
    };

    void frame_turn();
    void wait_and_pump(ns_t ns);
    bool idle() const;
    void take_sampled();
    void update_title();
    void lay_out();
    void show(bool whole);
    void set_paused(bool on);
    void rewind(bool down);
    void save_session();
    void toggle_keypad();
    void release_pointers();
    Pointer* pointer(int id);
    void moved();
    void rewind_loop(Timeline& t);
    static void moved_thunk(void* self);
    static ns_t host_now(Host* h);

    Host& host_;
    Pacing pacing_;
    HostKeys keys_;
    Pacer pacer_;
    DisplaySampler sampler_;
    ns_t next_ = 0;

    std::string program_, image_;
    bool keypad_ = true;
    Frame frame_{};
    // What shows: the state the sampler last gave, its picture, and the
    // keypad's keys drawn held and latched.
    LcdState lcd_{};
    uint8_t shown_[LCD_W * LCD_H * 3];
    const uint8_t* shot_ = nullptr;  // a rewind's picture on show instead
    uint32_t shown_held_ = 0, shown_latched_ = 0;
    bool redraw_ = true;
    bool shown_paused_ = false;
    bool lcd_changed_ = true;

    std::string title_, notices_;
    std::string notice_;
    ns_t notice_until_ = 0;

    std::vector<Pointer> pointers_;
    bool rewind_held_ = false;  // the rewind's key or button is down
    bool rewinding_ = false;    // the LCD runs backwards
    int rewind_pointer_ = -1;   // the pointer that holds the bezel's rewind key

    ns_t last_yield_ = 0;
    ns_t last_activity_ = 0;
    bool begun_ = false;
};

}  // namespace calc
