#include "calc/front/timeline.h"

#include <alloca.h>
#include <csetjmp>
#include <cstring>
#include <ctime>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "calc/display.h"
#include "calc/memory.h"
#include "calc/png_stored.h"
#include "calc/script.h"
#include "calc/shared.h"
#include "calc/state.h"
#include "calc/storage.h"

namespace calc {

namespace {

Timeline* g_active = nullptr;

void timeline_step(bool redo) {
    if (!g_active) return;
    if (redo)
        g_active->redo();
    else
        g_active->undo();
}

constexpr const char* SESSION_MAGIC = "calc-session";
constexpr int SESSION_VERSION = 1;

bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Reads one "\n"-ended line at pos; false at the end or past max characters.
bool take_line(const std::string& b, size_t& pos, std::string& out, size_t max = 200) {
    size_t e = b.find('\n', pos);
    if (e == std::string::npos || e - pos > max) return false;
    out = b.substr(pos, e - pos);
    pos = e + 1;
    return true;
}

bool parse_u64(const std::string& s, unsigned long long max, unsigned long long& out) {
    if (s.empty() || s.size() > 19) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::stoull(s);
    return out <= max;
}

// "key VALUE" with a whole number VALUE.
bool field(const std::string& line, const std::string& key, unsigned long long max, unsigned long long& out) {
    return starts_with(line, key + " ") && parse_u64(line.substr(key.size() + 1), max, out);
}

std::string hex32(uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

uint32_t crc_of(const std::string& s, size_t n) { return crc32(reinterpret_cast<const uint8_t*>(s.data()), n); }

}  // namespace

Timeline* active_timeline() { return g_active; }

// ---- Checkpoints ----
//
// A checkpoint is taken inside the checkpoint driver's turn, the last driver's
// of an event of time: the program's frames down to that point are copied
// byte for byte (from the stack pointer up to the base run_machine gives),
// with the registers (setjmp), the memory, the layer's device state and the
// program's static state. A restore puts it all back from a frame below the
// copied ones and jumps (longjmp) into the checkpoint driver's turn again;
// the event of time ends there (nothing came after that driver), and the
// program goes on under the replay, from the checkpoint's moment.
//
// The copy is sound because nothing on the copied frames owns memory
// elsewhere: the programs allocate nothing that lives across a key read or a
// wait (the one table of create_mem_zone lives between two of them), and the
// layer's frames under a time event are plain values. A frame that held heap
// memory there would come back pointing at memory since freed.

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define CALC_CHECKPOINTS 1
#else
#define CALC_CHECKPOINTS 0
#endif

struct Checkpoint {
    ns_t at = 0;
    size_t lines = 0;  // the log's lines before `at`, all applied
    std::vector<uint8_t> memory, layer, program, stack;
    uintptr_t lo = 0;  // the lowest address of the stack copied
    std::jmp_buf jb;
};

namespace {

#if CALC_CHECKPOINTS
// Byte copies that the address sanitizer does not look at: a stack holds
// poisoned red zones between its frames.
__attribute__((no_sanitize("address"), noinline)) void copy_raw(uint8_t* to, const uint8_t* from, size_t n) {
    volatile uint8_t* t = to;
    const volatile uint8_t* f = from;
    for (size_t i = 0; i < n; i++) t[i] = f[i];
}

inline uintptr_t stack_pointer() {
    uintptr_t sp;
    asm volatile("mov %%rsp, %0" : "=r"(sp));
    return sp;
}

[[noreturn]] __attribute__((no_sanitize("address"), noinline)) void finish_restore(Checkpoint* c) {
    copy_raw(reinterpret_cast<uint8_t*>(c->lo), c->stack.data(), c->stack.size());
#if defined(__SANITIZE_ADDRESS__)
    __asan_unpoison_memory_region(reinterpret_cast<void*>(c->lo), c->stack.size());
#endif
    std::longjmp(c->jb, 1);
}

// Goes below the frames to be put back first.
[[noreturn]] __attribute__((noinline)) void restore_stack(Checkpoint* c) {
    uintptr_t sp = stack_pointer();
    size_t below = sp > c->lo ? sp - c->lo + 4096 : 4096;
    volatile char* room = static_cast<volatile char*>(alloca(below));
    room[0] = 0;
    finish_restore(c);
}
#endif

}  // namespace

struct Timeline::CheckpointDriver : Driver {
    Timeline* t = nullptr;
    ns_t next = CHECKPOINT_STEP;
    void on_time() override {
        if (now() < next) return;
        next = (now() / CHECKPOINT_STEP + 1) * CHECKPOINT_STEP;
        t->take_checkpoint();
    }
    int64_t deadline() const override { return CALC_CHECKPOINTS && t->stack_base_ ? next : INT64_MAX; }
    unsigned wants() const override { return 0; }
};

Driver* Timeline::checkpoint_driver() {
    if (!checkpoint_driver_) {
        checkpoint_driver_ = std::make_unique<CheckpointDriver>();
        checkpoint_driver_->t = this;
    }
    return checkpoint_driver_.get();
}

void Timeline::set_stack_base(const void* base) { stack_base_ = reinterpret_cast<uintptr_t>(base); }

size_t Timeline::applied_by(ns_t at) const {
    size_t n = rebuilding_ ? target_.lines : log_.size();
    size_t k = 0;
    while (k < n && log_[k].at < at) k++;
    return k;
}

__attribute__((noinline)) void Timeline::take_checkpoint() {
#if CALC_CHECKPOINTS
    // Only where the replay would stand exactly as the run does: no change
    // of the keys at this very moment, none waiting to be written.
    ns_t at = now();
    size_t k = applied_by(at);
    size_t n = rebuilding_ ? target_.lines : log_.size();
    if ((k < n && log_[k].at == at) || (!rebuilding_ && recorder_.holding_back()) || collect_) return;
    auto cp = std::make_unique<Checkpoint>();
    Checkpoint* c = cp.get();
    c->at = at;
    c->lines = k;
    c->memory.assign(mem, mem + MEM_SIZE);
    c->layer.resize(layer_state_size());
    copy_raw(c->layer.data(), reinterpret_cast<uint8_t*>(layer_state()), c->layer.size());
    for (const StateBlock& b : state_) {
        const uint8_t* p = static_cast<const uint8_t*>(b.at);
        c->program.insert(c->program.end(), p, p + b.size);
    }
    if (checkpoints_.size() >= MAX_CHECKPOINTS) {
        // Every other one of the older half goes.
        size_t half = checkpoints_.size() / 2;
        std::vector<std::unique_ptr<Checkpoint>> kept;
        for (size_t i = 0; i < checkpoints_.size(); i++)
            if (i >= half || i % 2 == 0) kept.push_back(std::move(checkpoints_[i]));
        checkpoints_ = std::move(kept);
    }
    // Kept in time order (a replay takes them again: the same moment once).
    for (size_t i = 0; i < checkpoints_.size(); i++)
        if (checkpoints_[i]->at == at) checkpoints_.erase(checkpoints_.begin() + ptrdiff_t(i));
    size_t pos = 0;
    while (pos < checkpoints_.size() && checkpoints_[pos]->at < at) pos++;
    checkpoints_.insert(checkpoints_.begin() + ptrdiff_t(pos), std::move(cp));
    if (setjmp(c->jb) != 0) {
        // Back here from a restore: the replay goes on from this moment.
        g_active->resumed();
        return;
    }
    uintptr_t lo = (stack_pointer() - 256) & ~uintptr_t(15);
    c->lo = lo;
    c->stack.resize(stack_base_ - lo);
    copy_raw(c->stack.data(), reinterpret_cast<const uint8_t*>(lo), c->stack.size());
#endif
}

Checkpoint* Timeline::usable(Moment m) const {
    Checkpoint* best = nullptr;
    for (const auto& c : checkpoints_) {
        if (c->stack.empty() || c->at > m.at || c->lines > m.lines) continue;
        if (c->lines < m.lines && log_[c->lines].at <= c->at) continue;
        if (c->lines > 0 && log_[c->lines - 1].at >= c->at) continue;
        if (!best || c->at > best->at) best = c.get();
    }
    return best;
}

void Timeline::resumed() {
    set_key_observer(nullptr);
    checkpoint_driver_->next = (now() / CHECKPOINT_STEP + 1) * CHECKPOINT_STEP;
    replay_->seek(seek_step_, seek_started_at_);
}

void rewind_shot_rgb(const RewindShot& s, uint8_t* out) {
    uint8_t lut[4][3];
    for (int i = 0; i < 4; i++) shade_rgb(Shade(i), s.level, lut[i]);
    for (int y = 0; y < LCD_H; y++)
        for (int x = 0; x < LCD_W; x++) {
            int byte = 1023 - 16 * y - x / 8;
            uint8_t bit = uint8_t(0x80 >> (x % 8));
            bool p1 = s.planes[byte] & bit, p2 = s.planes[1024 + byte] & bit;
            Shade sh = s.grey ? Shade((p1 ? 1 : 0) | (p2 ? 2 : 0)) : (p1 ? SHADE_BLACK : SHADE_WHITE);
            std::memcpy(out + 3 * (y * LCD_W + x), lut[sh], 3);
        }
}

void play_rewind(Timeline& t, RewindScreen& screen) {
    const std::vector<RewindShot>& shots = t.shots();
    ns_t real0 = screen.real_now(), from = now();
    size_t i = shots.size() - 1;
    bool first = true;
    while (screen.held()) {
        ns_t want = from - REWIND_RATE * (screen.real_now() - real0);
        size_t was = i;
        while (i > 0 && shots[i].at > want) i--;
        if (i != was || first) {
            uint8_t rgb[LCD_W * LCD_H * 3];
            rewind_shot_rgb(shots[i], rgb);
            screen.show(rgb);
            first = false;
        }
        screen.wait();
    }
    ns_t at = shots[i].at;
    t.drop_shots();
    t.go_to(t.moment_at(at));
}

// Takes the rewind's shots during a replay, every REWIND_STEP.
struct Timeline::Collector : Driver {
    std::vector<RewindShot>* shots;
    ns_t next = 0;
    void on_time() override {
        if (now() < next) return;
        RewindShot s;
        s.at = now();
        s.grey = grey_mode();
        s.level = contrast_level();
        uint32_t start = display_start();
        for (uint32_t i = 0; i < 1024; i++) {
            s.planes[i] = peek(start + i);
            s.planes[1024 + i] = s.grey ? peek(start + 2048 + i) : 0;
        }
        if (shots->size() == REWIND_SHOTS) shots->erase(shots->begin(), shots->begin() + REWIND_SHOTS / 10);
        shots->push_back(s);
        next = (now() / REWIND_STEP + 1) * REWIND_STEP;
    }
    int64_t deadline() const override { return next; }
    unsigned wants() const override { return 0; }
};

static std::string session_step(const std::string& path) {
    if (!g_active) return "no timeline";
    return g_active->write_session(path);
}

std::string Timeline::write_session(const std::string& path) const {
    std::string bytes = session_file(here());
    return write_host_file(path, bytes.data(), bytes.size());
}

void set_active_timeline(Timeline* t) {
    g_active = t;
    set_timeline_step(t ? &timeline_step : nullptr);
    set_session_step(t ? &session_step : nullptr);
}

std::string session_file_name(const std::string& program) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return program + "-" + buf + ".session";
}

Timeline::Timeline(std::string program, std::span<const StateBlock> state, SessionRecorder& recorder)
    : program_(std::move(program)), state_(state), recorder_(recorder) {
    recorder_.set_sink(this);
    for (const StateBlock& b : state_) {
        const uint8_t* p = static_cast<const uint8_t*>(b.at);
        load_time_.insert(load_time_.end(), p, p + b.size);
    }
}

Timeline::~Timeline() {
    checkpoints_.clear();
    recorder_.set_sink(nullptr);
    if (g_active == this) set_active_timeline(nullptr);
}

void Timeline::power_on(uint32_t clock) {
    start_.assign(mem, mem + MEM_SIZE);
    clock_ = clock;
    log_.clear();
    cut_ = 0;
    redo_.clear();
    std::memset(held_, 0, sizeof held_);
}

void Timeline::note(const std::string& text) {
    // The held keys as the log's lines leave them.
    bool down = starts_with(text, "down "), up = starts_with(text, "up ");
    if (!down && !up) return;
    size_t p = text.find(' ');
    while (p != std::string::npos) {
        size_t b = p + 1, e = text.find(' ', b);
        KeyPos k;
        if (key_by_name(text.substr(b, e == std::string::npos ? std::string::npos : e - b), k)) {
            uint8_t bit = uint8_t(0x80 >> k.col);
            if (down)
                held_[k.row] |= bit;
            else
                held_[k.row] &= uint8_t(~bit);
        }
        p = e;
    }
}

void Timeline::recount_held() {
    std::memset(held_, 0, sizeof held_);
    for (size_t i = 0; i < cut_; i++) note(log_[i].text);
}

void Timeline::line(ns_t at, const std::string& text) {
    if (rebuilding_) return;  // the replay's own lines are the log's already
    if (cut_ < log_.size()) {
        // A new timeline: what could have been redone is gone.
        log_.resize(cut_);
        redo_.clear();
    }
    bool none_held = true;
    for (uint8_t r : held_)
        if (r) none_held = false;
    bool point = none_held && (starts_with(text, "down ") || starts_with(text, "bios "));
    // A checkpoint that this line should have come before, or that stood on
    // lines now gone, is of another timeline.
    size_t i = log_.size();
    for (size_t j = checkpoints_.size(); j-- > 0;)
        if (checkpoints_[j]->lines > i || checkpoints_[j]->at > at) checkpoints_.erase(checkpoints_.begin() + ptrdiff_t(j));
    log_.push_back({at, text, point});
    cut_ = log_.size();
    note(text);
}

std::string Timeline::lines_text(size_t lines) const {
    std::string out;
    ns_t at = 0;
    for (size_t i = 0; i < lines && i < log_.size(); i++) {
        if (log_[i].at > at) out += "wait " + duration_text(log_[i].at - at) + "\n";
        out += log_[i].text + "\n";
        at = log_[i].at;
    }
    return out;
}

std::string Timeline::script_text(Moment m) const {
    std::string out = lines_text(m.lines);
    ns_t at = m.lines ? log_[m.lines - 1].at : 0;
    if (m.at > at) out += "wait " + duration_text(m.at - at) + "\n";
    return out;
}

void Timeline::request(Moment m) {
    // The drivers that run the machine now take it over again once the
    // replay reaches the moment.
    if (!live_taken_) {
        live_count_ = attached_drivers(live_);
        live_taken_ = true;
    }
    target_ = m;
    pending_ = true;
    throw Rebuild{};
}

bool Timeline::undo() {
    if (rebuilding_) return false;
    size_t j = cut_;
    while (j > 0 && !log_[j - 1].point) j--;
    if (j == 0) return false;  // before the first key press already
    redo_.push_back(here());
    request({j - 1, log_[j - 1].at});
}

bool Timeline::redo() {
    if (rebuilding_ || redo_.empty()) return false;
    Moment m = redo_.back();
    redo_.pop_back();
    request(m);
}

void Timeline::go_to(Moment m) {
    if (rebuilding_) return;
    redo_.push_back(here());
    request(m);
}

void Timeline::collect_shots() {
    collect_ = true;
    request(here());
}

Moment Timeline::moment_at(ns_t t) const {
    Moment m{0, t};
    while (m.lines < cut_ && log_[m.lines].at < t) m.lines++;
    return m;
}

void Timeline::rebuild() {
    pending_ = false;
    if (!live_taken_) {
        live_count_ = attached_drivers(live_);
        live_taken_ = true;
    }
#if CALC_CHECKPOINTS
    Moment from = target_;
    if (collect_) from.at = target_.at > REWIND_SPAN ? target_.at - REWIND_SPAN : 0;
    if (Checkpoint* c = usable(from)) {
        {
            detach_all();
            set_key_observer(nullptr);
            hold_saves(true);
            rebuilding_ = true;
            std::memcpy(mem, c->memory.data(), MEM_SIZE);
            copy_raw(reinterpret_cast<uint8_t*>(layer_state()), c->layer.data(), c->layer.size());
            size_t at = 0;
            for (const StateBlock& b : state_) {
                std::memcpy(b.at, c->program.data() + at, b.size);
                at += b.size;
            }
            // The device state came back with the checkpoint's drivers in
            // it: the replay's, the checkpoint driver last. The events it
            // was telling lie on the stack that is put back last.
            void* events = set_aside_events();
            set_key_observer(nullptr);
            keys_held_by_script();
            detach_all();
            std::vector<Step> steps;
            std::string e = parse_script(script_text(target_), "timeline", steps);
            if (!e.empty()) throw std::logic_error("the timeline's own script is refused: " + e);
            // The wait that spans the checkpoint's moment: after the first
            // c->lines lines (each a step, a wait before each that needs one).
            size_t lines = 0, step = 0;
            while (step < steps.size() && (lines < c->lines || steps[step].kind != Step::WAIT)) {
                if (steps[step].kind != Step::WAIT) lines++;
                step++;
            }
            seek_step_ = step;
            seek_started_at_ = c->lines ? log_[c->lines - 1].at : 0;
            replay_ = std::make_unique<ScriptDriver>(std::move(steps), "timeline");
            replay_->set_at_end(&Timeline::hand_over_thunk, this);
            shots_.clear();
            attach(replay_.get());
            if (collect_) {
                collector_ = std::make_unique<Collector>();
                collector_->shots = &shots_;
                collector_->next = c->at;
                attach(collector_.get());
            }
            attach(checkpoint_driver());
            put_back_events(events);
        }
        restore_stack(c);
    }
#endif
    detach_all();
    set_key_observer(nullptr);
    key_release_all(SRC_SCRIPT);
    key_release_all(SRC_HOST);
    // The programs' state and the layer's as at power-on.
    size_t at = 0;
    for (const StateBlock& b : state_) {
        std::memcpy(b.at, load_time_.data() + at, b.size);
        at += b.size;
    }
    OldInt9Off = 0;
    OldInt9Seg = 0;
    hold_saves(true);
    rebuilding_ = true;
    restart_memory(start_.data());
    set_calendar_base(clock_);
    power_on_devices();
    std::vector<Step> steps;
    std::string e = parse_script(script_text(target_), "timeline", steps);
    if (!e.empty()) throw std::logic_error("the timeline's own script is refused: " + e);
    // The driver of the last replay may still be on the stack that the
    // Rebuild left: it goes only now.
    replay_ = std::make_unique<ScriptDriver>(std::move(steps), "timeline");
    replay_->set_at_end(&Timeline::hand_over_thunk, this);
    attach(replay_.get());
    shots_.clear();
    if (collect_) {
        collector_ = std::make_unique<Collector>();
        collector_->shots = &shots_;
        attach(collector_.get());
    }
    if (checkpoint_driver_) {
        checkpoint_driver_->next = CHECKPOINT_STEP;
        attach(checkpoint_driver_.get());
    }
    replay_->start();
}

void Timeline::hand_over_thunk(void* self) { static_cast<Timeline*>(self)->hand_over(); }

void Timeline::hand_over() {
    detach(replay_.get());
    if (collector_) detach(collector_.get());
    if (checkpoint_driver_) detach(checkpoint_driver_.get());
    collect_ = false;
    rebuilding_ = false;
    cut_ = target_.lines;
    recount_held();
    ns_t last = cut_ ? log_[cut_ - 1].at : 0;
    std::string e = recorder_.restart(last, recorder_.recording() ? lines_text(cut_) : std::string());
    if (!e.empty() && record_error_.empty()) record_error_ = e;
    // The run goes on with no key held: what the replay left held is let go
    // as a change of the run (only the latest moment can hold any).
    key_release_all(SRC_SCRIPT);
    key_release_all(SRC_HOST);
    // The image follows the timeline: saved now, as every save is.
    hold_saves(false);
    watch_dirty = true;
    sync_image();
    Driver* live[MAX_DRIVERS];
    size_t n = live_count_;
    std::copy(live_, live_ + n, live);
    live_taken_ = false;
    for (size_t i = 0; i < n; i++) attach(live[i]);
    if (on_handover_) on_handover_(on_handover_data_);
    for (size_t i = 0; i < n; i++)
        if (auto* s = dynamic_cast<ScriptDriver*>(live[i])) s->resume();
}

std::string Timeline::session_file(Moment m) const {
    std::string log = script_text(m);
    std::string out = std::string(SESSION_MAGIC) + " " + std::to_string(SESSION_VERSION) + "\n";
    out += "program " + program_ + "\n";
    out += "clock " + std::to_string(clock_) + "\n";
    out += "time " + std::to_string(m.at) + "\n";
    out += "memory " + std::to_string(start_.size()) + "\n";
    out.append(reinterpret_cast<const char*>(start_.data()), start_.size());
    out += "log " + std::to_string(log.size()) + "\n";
    out += log;
    out += "crc32 " + hex32(crc_of(out, out.size())) + "\n";
    return out;
}

std::string Timeline::load_session(const std::string& b, const std::string& name) {
    auto bad = [&](const std::string& what) { return name + ": " + what; };
    size_t pos = 0;
    std::string l;
    if (!take_line(b, pos, l) || !starts_with(l, std::string(SESSION_MAGIC) + " "))
        return bad("not a session file");
    unsigned long long version = 0, clock = 0, time = 0, size = 0, log_size = 0;
    if (!field(l, SESSION_MAGIC, 1000000, version)) return bad("not a session file");
    if (version != SESSION_VERSION)
        return bad("a session file of version " + std::to_string(version) + "; this program reads version " +
                   std::to_string(SESSION_VERSION));
    // The checksum first: a cut or changed file is refused as such.
    size_t tail = b.rfind("crc32 ");
    if (tail == std::string::npos || b.size() - tail != 6 + 8 + 1 || b.back() != '\n')
        return bad("the session file is cut short or damaged (no checksum at its end)");
    unsigned long long crc = 0;
    try {
        size_t used = 0;
        crc = std::stoull(b.substr(tail + 6, 8), &used, 16);
        if (used != 8) return bad("the session file is damaged (its checksum is not a number)");
    } catch (...) {
        return bad("the session file is damaged (its checksum is not a number)");
    }
    if (crc_of(b, tail) != crc) return bad("the session file is damaged (its checksum does not match)");
    if (!take_line(b, pos, l) || !starts_with(l, "program ")) return bad("the session file is damaged (no program)");
    std::string program = l.substr(8);
    if (program != program_) return bad("a session of " + program + ", not of " + program_);
    if (!take_line(b, pos, l) || !field(l, "clock", 0xFFFFFFFFull, clock))
        return bad("the session file is damaged (no clock)");
    if (!take_line(b, pos, l) || !field(l, "time", 1ull << 62, time))
        return bad("the session file is damaged (no time)");
    if (!take_line(b, pos, l) || !field(l, "memory", MEM_SIZE, size) || size != MEM_SIZE)
        return bad("the session file is damaged (no memory of 1048576 bytes)");
    if (tail - pos < size) return bad("the session file is damaged (its memory is cut short)");
    std::vector<uint8_t> start(b.begin() + ptrdiff_t(pos), b.begin() + ptrdiff_t(pos + size));
    pos += size;
    if (!take_line(b, pos, l) || !field(l, "log", 1ull << 40, log_size) || tail - pos != log_size)
        return bad("the session file is damaged (its input log does not fill it)");
    std::string e = check_storage(start.data());
    if (!e.empty()) return bad("the session's memory is damaged: " + e);
    std::vector<Step> steps;
    e = parse_script(b.substr(pos, log_size), name, steps);
    if (!e.empty()) return bad("the session's input log is damaged: " + e);
    std::vector<LogLine> log;
    ns_t at = 0;
    for (const Step& s : steps) {
        switch (s.kind) {
            case Step::WAIT: at += s.duration; break;
            case Step::DOWN:
            case Step::UP:
            case Step::BIOS:
            case Step::ENDED: log.push_back({at, s.text, false}); break;
            default: return bad("the session's input log is damaged: line " + std::to_string(s.line) + " '" + s.text + "'");
        }
    }
    if (ns_t(time) != at) return bad("the session file is damaged (its time is not its log's)");
    // Taken: the points are counted as the lines come.
    checkpoints_.clear();
    start_ = std::move(start);
    clock_ = uint32_t(clock);
    log_.clear();
    cut_ = 0;
    redo_.clear();
    std::memset(held_, 0, sizeof held_);
    for (LogLine& ll : log) line(ll.at, ll.text);
    size_t lines = log_.size();
    if (lines && log_.back().text == "ended") lines--;  // the end of the program is not replayed over
    target_ = {lines, ns_t(time)};
    pending_ = true;
    return "";
}

}  // namespace calc
