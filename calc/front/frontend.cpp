#include "calc/front/frontend.h"

#include <algorithm>
#include <cstring>

#include "calc/front/paint.h"
#include "calc/front/timeline.h"
#include "calc/front/title.h"
#include "calc/keyboard.h"
#include "calc/storage.h"

namespace calc {

FrontEnd::FrontEnd(Host& host, Pacing pacing)
    : host_(host), pacing_(pacing), pacer_([h = &host] { return host_now(h); }) {
    std::memset(shown_, 0, sizeof shown_);
}

FrontEnd::~FrontEnd() {
    if (begun_) end();
}

void FrontEnd::begin(const std::string& program, const std::string& image, bool keypad) {
    program_ = program;
    image_ = image;
    keypad_ = keypad;
    keys_.reset();
    pacer_ = Pacer([h = &host_] { return host_now(h); });
    pointers_.clear();
    notice_.clear();
    title_.clear();
    notices_.clear();
    rewind_held_ = rewinding_ = false;
    rewind_pointer_ = -1;
    shot_ = nullptr;
    next_ = 0;
    last_activity_ = last_yield_ = host_.real_now();
    // Until the sampler takes a first state, blank paper shows.
    uint8_t paper[3];
    shade_rgb(SHADE_WHITE, int(CONTRAST_POWER_ON - 18) / 2, paper);
    for (int i = 0; i < LCD_W * LCD_H; i++) std::memcpy(shown_ + 3 * i, paper, 3);
    // Nothing taken yet: the first look finds a change.
    LcdState none;
    none.start = UINT32_MAX;
    sampler_.reset(none);
    lcd_ = none;
    shown_held_ = keypad_mask([](KeyPos k) { return key_held(k); });
    shown_latched_ = 0;
    shown_paused_ = false;
    lay_out();
    update_title();
    show(true);
    redraw_ = true;
    begun_ = true;
    if (Timeline* t = active_timeline()) t->set_on_handover(&moved_thunk, this);
}

void FrontEnd::end() {
    keys_.reset();
    pointers_.clear();
    if (Timeline* t = active_timeline()) t->set_on_handover(nullptr, nullptr);
    begun_ = false;
}

ns_t FrontEnd::host_now(Host* h) { return h->real_now(); }

bool FrontEnd::bios_types() const { return bios_handler_installed(); }

// ---- Keys ----

void FrontEnd::key_down(HostId id, HostKey k, uint8_t mods, bool repeat, Typed typed, int ch) {
    last_activity_ = host_.real_now();
    if (rewinding_) return;  // only the let-go of the rewind counts while it plays
    Action a = shortcut_of(k, mods);
    if (a != Action::NONE) {
        if (!repeat) act(a, true);
        return;  // a shortcut reaches neither the matrix nor the BIOS buffer
    }
    // With Ctrl held a key is the front end's (Ctrl+Shift+Z holds no SHIFT).
    if (mods & MOD_CTRL) return;
    KeyPos p;
    if (!repeat && matrix_key_of(k, p)) keys_.press(id, p, now());
    // What a key types reaches the BIOS buffer here, repeats included, as a
    // BIOS's typematic repeat would give it. Nothing is typed into a paused
    // calculator.
    if (!typing_allowed(pacer_.paused())) return;
    switch (typed) {
        case Typed::ENTER: type_enter(); break;
        case Typed::DELETE: type_delete(); break;
        case Typed::NONE:
            if (ch) type_char(ch);
            break;
    }
}

void FrontEnd::key_up(HostId id, HostKey k) {
    last_activity_ = host_.real_now();
    if (gives_fast_forward(k)) act(Action::FAST_FORWARD, false);
    if (gives_action(k, Action::REWIND)) act(Action::REWIND, false);
    keys_.release(id, now());
}

void FrontEnd::text(const char* utf8) {
    last_activity_ = host_.real_now();
    if (!typing_allowed(pacer_.paused()) || rewinding_) return;
    for (const char* p = utf8; *p; p++) type_char(static_cast<unsigned char>(*p));
}

// ---- Pointers ----

FrontEnd::Pointer* FrontEnd::pointer(int id) {
    for (Pointer& p : pointers_)
        if (p.id == id) return &p;
    return nullptr;
}

void FrontEnd::pointer_down(int id, int x, int y, Button b) {
    last_activity_ = host_.real_now();
    if (rewinding_) return;
    if (b != Button::RIGHT && rewind_hit(frame_, x, y)) {
        rewind_pointer_ = id;
        return act(Action::REWIND, true);
    }
    const PadKey* k = keypad_hit(frame_, x, y);
    if (b == Button::RIGHT) {
        if (k) {
            keys_.toggle_latch(k->key, now());
            redraw_ = true;  // the latch's mark
        }
        return;
    }
    Pointer* p = pointer(id);
    if (p && p->key) {
        keys_.release(p->holder, now());
        p->key = nullptr;
    }
    if (!k) return;
    HostId holder{b == Button::TOUCH ? HostKind::TOUCH : HostKind::MOUSE, id};
    if (!p) {
        pointers_.push_back({id, holder, nullptr});
        p = &pointers_.back();
    }
    p->holder = holder;
    p->key = k;
    keys_.press(holder, k->key, now());
}

// Dragged off its key, a pointer lets go of it.
void FrontEnd::pointer_move(int id, int x, int y) {
    Pointer* p = pointer(id);
    if (p && p->key && !frame_.device(p->key->box).contains(x, y)) {
        keys_.release(p->holder, now());
        p->key = nullptr;
    }
}

void FrontEnd::pointer_up(int id) {
    last_activity_ = host_.real_now();
    if (id == rewind_pointer_) {
        rewind_pointer_ = -1;
        rewind_held_ = false;
        return;
    }
    Pointer* p = pointer(id);
    if (!p) return;
    keys_.release(p->holder, now());
    pointers_.erase(pointers_.begin() + (p - pointers_.data()));
}

void FrontEnd::release_pointers() {
    keys_.release_kind(HostKind::MOUSE, now());
    keys_.release_kind(HostKind::TOUCH, now());
    pointers_.clear();
}

// ---- Pads, the canvas, the focus ----

namespace {
HostId pad_id(int slot, PadInput in) { return {HostKind::PAD, slot * PAD_INPUTS + int(in)}; }
}  // namespace

void FrontEnd::pad_input(int slot, PadInput in, bool down) {
    last_activity_ = host_.real_now();
    if (slot < 0 || rewinding_) return;
    HostId id = pad_id(slot, in);
    if (!down) return keys_.release(id, now());
    for (const PadBinding& b : pad_bindings(program_))
        if (b.pad == slot && b.input == in) keys_.press(id, b.key, now());
}

void FrontEnd::pad_gone(int slot) {
    for (int i = 0; i < PAD_INPUTS; i++) keys_.release(pad_id(slot, PadInput(i)), now());
}

void FrontEnd::resize(int /*w*/, int /*h*/) {
    last_activity_ = host_.real_now();
    lay_out();
    redraw_ = true;
}

void FrontEnd::focus_lost() {
    last_activity_ = host_.real_now();
    keys_.release_kind(HostKind::KEYBOARD, now());
    release_pointers();
    pacer_.set_fast(false, now());
}

void FrontEnd::quit() { throw PowerOff{}; }

void FrontEnd::attach_driver(Driver* d) { attach(d); }
void FrontEnd::detach_driver(Driver* d) { detach(d); }

// ---- Actions ----

void FrontEnd::act(Action a, bool down) {
    last_activity_ = host_.real_now();
    switch (a) {
        case Action::FAST_FORWARD: pacer_.set_fast(down, now()); return;
        case Action::REWIND: rewind(down); return;
        default: break;
    }
    if (!down) return;
    switch (a) {
        case Action::UNDO:
            if (Timeline* t = active_timeline(); t && !rewinding_) t->undo();
            break;
        case Action::REDO:
            if (Timeline* t = active_timeline(); t && !rewinding_) t->redo();
            break;
        case Action::SAVE_SESSION: save_session(); break;
        case Action::KEYPAD: toggle_keypad(); break;
        case Action::RECORD:
            host_.toggle_clip();
            redraw_ = true;
            break;
        case Action::FULL_SCREEN:
            host_.toggle_full_screen();
            redraw_ = true;
            break;
        case Action::SCREENSHOT: host_.screenshot(); break;
        case Action::PAUSE: set_paused(!pacer_.paused()); break;
        default: break;
    }
}

void FrontEnd::set_paused(bool on) {
    pacer_.set_paused(on, now());
    keys_.set_frozen(on);
    redraw_ = true;
}

void FrontEnd::toggle_keypad() {
    keypad_ = !keypad_;
    release_pointers();
    host_.keypad_changed(keypad_);
    lay_out();
    redraw_ = true;
}

// The session so far, to go on with by --resume.
void FrontEnd::save_session() {
    Timeline* t = active_timeline();
    if (!t) return;
    std::string where;
    std::string e = host_.keep_session(*t, where);
    if (e.empty())
        tell_written("session " + where);
    else
        tell_failed(e, "session NOT written: " + e);
}

void FrontEnd::notice(const std::string& text, ns_t how_long) {
    last_activity_ = host_.real_now();
    notice_ = text;
    notice_until_ = host_.real_now() + how_long;
}

void FrontEnd::tell_written(const std::string& what) {
    host_.say(what);
    notice(what, NOTICE_NS);
}

void FrontEnd::tell_failed(const std::string& line, const std::string& what) {
    host_.say(line);
    notice(what, FAILURE_NOTICE_NS);
}

// ---- Rewind and the timeline's moves ----

// Held (and not paused), the rewind takes the shots of the run so far; the
// timeline then tells of them at once, as after a hand-over, and they play.
void FrontEnd::rewind(bool down) {
    if (!down) {
        rewind_held_ = false;
        return;
    }
    Timeline* t = active_timeline();
    if (!t || rewinding_ || pacer_.paused()) return;
    rewind_held_ = true;
    t->collect_shots();
}

void FrontEnd::moved_thunk(void* self) { static_cast<FrontEnd*>(self)->moved(); }

// The timeline took the machine to another moment (an undo, a redo, a
// rewind's replay): nothing is held, the pacing starts afresh there, and the
// display is taken again.
void FrontEnd::moved() {
    Timeline* t = active_timeline();
    if (t && !t->shots().empty()) {
        if (rewind_held_) rewind_loop(*t);
        t->drop_shots();
    }
    keys_.reset();
    pointers_.clear();
    pacer_.start(now());
    // The sampler's moments were of the run before the move (an undo goes
    // back in virtual time): it starts over from the display as it stands.
    sampler_.reset();
    next_ = now();
    lcd_.start = UINT32_MAX;
    redraw_ = true;
    refresh();
}

// The shots of the replay just made, backwards at REWIND_RATE times real
// time while the rewind is held; let go, the run is rebuilt at the moment
// shown (Rebuild is thrown).
void FrontEnd::rewind_loop(Timeline& t) {
    struct Screen : RewindScreen {
        FrontEnd& f;
        uint8_t shot[LCD_W * LCD_H * 3];
        explicit Screen(FrontEnd& front) : f(front) {}
        bool held() override { return f.rewind_held_; }
        ns_t real_now() override { return f.host_.real_now(); }
        void show(const uint8_t* rgb) override {
            std::memcpy(shot, rgb, sizeof shot);
            f.shot_ = shot;
            f.show(f.redraw_);
        }
        void wait() override {
            f.update_title();
            if (f.redraw_) f.show(true);
            f.wait_and_pump(FRAME_NS / 2);
        }
    };
    auto screen = std::make_unique<Screen>(*this);
    rewinding_ = true;
    keys_.reset();
    pointers_.clear();
    redraw_ = true;
    struct Done {
        FrontEnd& f;
        ~Done() {
            f.rewinding_ = false;
            f.shot_ = nullptr;
            f.redraw_ = true;
        }
    } done{*this};
    play_rewind(t, *screen);
}

// ---- Showing ----

void FrontEnd::lay_out() {
    int w = 0, h = 0;
    host_.canvas_size(w, h);
    if (w > 0 && h > 0) frame_ = fit_frame(w, h, keypad_);
}

const uint8_t* FrontEnd::picture() {
    take_sampled();
    return shown_;
}

const LcdState* FrontEnd::lcd_state() {
    take_sampled();
    return lcd_.start == UINT32_MAX ? nullptr : &lcd_;
}

// The picture of what the sampler shows now (the paper until it has taken a
// first state).
void FrontEnd::take_sampled() {
    if (sampler_.shown().start == UINT32_MAX || sampler_.shown() == lcd_) return;
    lcd_ = sampler_.shown();
    state_rgb(lcd_, shown_);
    lcd_changed_ = true;
}

void FrontEnd::update_title() {
    TitleState s;
    s.program = program_;
    s.image = image_;
    s.paused = pacer_.paused();
    s.fast = pacer_.fast();
    s.recording = host_.clip_recording();
    if (Timeline* t = active_timeline()) s.undo = t->undo_depth();
    s.rewinding = rewinding_;
    if (!notice_.empty() && host_.real_now() < notice_until_) s.notice = notice_;
    s.save_failure = save_failure();
    std::string t = title_text(s);
    if (t == title_) return;
    title_ = t;
    host_.set_title(t);
    // The bezel shows the title's notices too.
    std::string n = notice_line(s);
    if (n != notices_) {
        notices_ = n;
        redraw_ = true;
    }
}

void FrontEnd::show(bool whole) {
    int w = 0, h = 0;
    host_.canvas_size(w, h);
    if (w <= 0 || h <= 0) return;
    frame_ = fit_frame(w, h, keypad_);
    View v;
    v.frame = frame_;
    v.lcd = shot_ ? shot_ : shown_;
    v.paused = pacer_.paused();
    v.rewinding = rewinding_;
    v.recording = host_.clip_recording();
    v.held = shown_held_;
    v.latched = shown_latched_;
    v.notices = notices_;
    host_.present(v, whole);
    redraw_ = false;
    lcd_changed_ = false;
    shown_paused_ = v.paused;
    last_activity_ = host_.real_now();
}

// Draws when the LCD, the keys held or the front end's state changed.
void FrontEnd::refresh() {
    take_sampled();
    uint32_t held = keypad_mask([](KeyPos k) { return key_held(k); });
    uint32_t latched = keypad_mask([&](KeyPos k) { return keys_.latched(k); });
    if (held != shown_held_ || latched != shown_latched_) {
        shown_held_ = held;
        shown_latched_ = latched;
        if (keypad_) redraw_ = true;
    }
    if (pacer_.paused() != shown_paused_) lcd_changed_ = true;
    host_.check_clip();
    update_title();
    if (redraw_ || lcd_changed_) show(redraw_);
}

// ---- The driver ----

void FrontEnd::wait_and_pump(ns_t ns) {
    host_.wait(std::min(ns, pacing_.slice));
    last_yield_ = host_.real_now();
    host_.pump();
}

bool FrontEnd::idle() const {
    return pacing_.idle_after > 0 && !pacer_.fast() && host_.real_now() - last_activity_ > pacing_.idle_after;
}

void FrontEnd::frame_turn() {
    next_ += FRAME_NS;
    if (next_ <= now()) next_ = now() + FRAME_NS;
    sampler_.refresh_at(next_);
    if (!pacing_.pump_every_turn) host_.pump();
    refresh();
    // Wait while virtual time is ahead of real time, and for as long as the
    // pause lasts, with the events taken in between. Idle, the wait runs on
    // over idle_frames - 1 frames more; an event brings it back to this one.
    ns_t until = now();
    if (pacer_.wait_before(until) > 0 && idle()) until += (pacing_.idle_frames - 1) * FRAME_NS;
    for (;;) {
        if (pacer_.paused()) {
            // The program stands still; the front end goes on.
            wait_and_pump(pacing_.slice);
            refresh();
            continue;
        }
        ns_t ahead = pacer_.wait_before(until);
        if (ahead <= 0) break;
        wait_and_pump(ahead);
        if (!idle()) until = now();
    }
    // A program that cannot keep up with real time still lets the host show
    // and take events now and then.
    if (pacing_.max_busy > 0 && host_.real_now() - last_yield_ > pacing_.max_busy) wait_and_pump(0);
    refresh();
}

void FrontEnd::on_time() {
    ns_t due = deadline();
    if (pacing_.pump_every_turn) host_.pump();
    keys_.expire(now());
    bool changed = sampler_.look(due);
    if (now() >= next_)
        frame_turn();
    else if (changed)
        refresh();  // a finished state, found between two frames
}

void FrontEnd::on_matrix_read(uint16_t select, uint8_t /*result*/) {
    keys_.rows_read(select);
    if (sampler_.program_waits()) refresh();
}

void FrontEnd::on_console() {
    if (sampler_.program_waits()) refresh();
}

int64_t FrontEnd::deadline() const { return std::min({next_, keys_.next_expiry(), sampler_.deadline()}); }

// Matrix reads matter only while a host source's key waits to be seen, or
// while a change of the display waits to be shown; both change only inside
// this driver's events.
unsigned FrontEnd::wants() const {
    unsigned w = keys_.waits_for_reads() ? unsigned(WANTS_MATRIX_READS) : 0u;
    if (sampler_.waiting()) w |= WANTS_MATRIX_READS | WANTS_CONSOLE;
    return w;
}

}  // namespace calc
