#include "calc/front/timeline.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "calc/compress.h"
#include "calc/display.h"
#include "calc/fiber.h"
#include "calc/memory.h"
#include "calc/png_stored.h"
#include "calc/script.h"
#include "calc/shared.h"
#include "calc/storage.h"
#include "calc/front/snapshot.h"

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
// Version 1: the raw start memory and the log up to the moment. Version 2:
// the start memory deflated (zlib's format), the moment's own point, the
// whole log with what can be redone past the moment, and the redo moments.
constexpr int SESSION_VERSION = 2;

bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Reads one "\n"-ended line at pos; false at the end or past max characters.
bool take_line(const std::string& b, size_t& pos, std::string& out, size_t max = 200) {
    size_t e = b.find('\n', pos);
    if (e == std::string::npos || e - pos > max) return false;
    out = b.substr(pos, e - pos);
    pos = e + 1;
    return true;
}

// "key VALUE" with a whole number VALUE.
bool field(const std::string& line, const std::string& key, unsigned long long max, unsigned long long& out) {
    return starts_with(line, key + " ") && parse_whole_number(line.substr(key.size() + 1), max, out);
}

std::string hex32(uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

uint32_t crc_of(const std::string& s, size_t n) { return crc32(reinterpret_cast<const uint8_t*>(s.data()), n); }

// The memory of a checkpoint in pages, each shared with the checkpoint
// before wherever it did not change: the programs touch few pages between
// two checkpoints (the display pages, a picture, the zone being written).
constexpr size_t PAGE = 4096;
constexpr size_t PAGES = MEM_SIZE / PAGE;
using Page = std::array<uint8_t, PAGE>;

}  // namespace

Timeline* active_timeline() { return g_active; }

// ---- Checkpoints ----
//
// A checkpoint is taken on the host's side, after a turn of time in which
// the timeline's driver found one due, with the program's fiber suspended:
// the fiber's used stack and context, the memory, the devices' state and the
// programs' statics (calc/front/snapshot.h). A rebuild from it writes them
// back into the same fiber, still suspended, and the replay goes on from the
// checkpoint's moment: when the fiber is resumed, the program continues from
// the very point at which the copy was made.

struct Checkpoint {
    ns_t at = 0;
    uint64_t point = 0;
    size_t lines = 0;  // the log's lines before `at`, all applied
    std::array<std::shared_ptr<const Page>, PAGES> pages;
    std::vector<uint8_t> devices, program;
    FiberImage fiber;
    size_t own_bytes = 0;  // what it holds that the checkpoint before does not
};

// The timeline's own driver: the checkpoints' and the shots' deadlines.
struct Timeline::Own : Driver {
    Timeline* t = nullptr;
    ns_t next_checkpoint = CHECKPOINT_STEP;
    ns_t next_shot = 0;
    ns_t step = CHECKPOINT_STEP;
    std::chrono::steady_clock::time_point last_checkpoint{};
    void on_time() override {
        if (now() >= next_shot) {
            t->take_shot();
            next_shot = (now() / REWIND_STEP + 1) * REWIND_STEP;
        }
        if (now() >= next_checkpoint) {
            // A replay or a headless run goes through virtual seconds in
            // microseconds: a checkpoint then waits for the host to have
            // worked CHECKPOINT_WORK since the last, which bounds both what
            // checkpoints cost and what a rebuild replays; and the step to
            // the next look grows while the looks come sooner than that.
            auto real = std::chrono::steady_clock::now();
            if (real - last_checkpoint >= CHECKPOINT_WORK) {
                last_checkpoint = real;
                t->checkpoint_due_ = true;
                step = CHECKPOINT_STEP;
            } else {
                step = std::min(step * 2, 64 * CHECKPOINT_STEP);
            }
            next_checkpoint = (now() / CHECKPOINT_STEP + step / CHECKPOINT_STEP) * CHECKPOINT_STEP;
        }
    }
    int64_t deadline() const override {
        return t->keep_shots_ ? std::min(next_checkpoint, next_shot) : next_checkpoint;
    }
    unsigned wants() const override { return 0; }
    // After a move of the clock (a rebuild, a hand-over): the next ones from
    // now on.
    void from_now() {
        next_checkpoint = (now() / CHECKPOINT_STEP + 1) * CHECKPOINT_STEP;
        next_shot = now() == 0 ? 0 : (now() / REWIND_STEP + 1) * REWIND_STEP;
    }
};

// The replay of the log's lines up to the target, handing over at the
// target's own point.
struct Timeline::Replay : Driver {
    Timeline& t;
    size_t next = 0;
    bool exact = false;  // at the target's time, waiting for its own point
    bool done = false;
    explicit Replay(Timeline& tl) : t(tl) {}

    void check() {
        if (done) return;
        const Moment& m = t.target_;
        while (next < m.lines && t.log_[next].at <= now()) t.apply(t.log_[next++]);
        if (next < m.lines || now() < m.at) return;
        if (m.point == 0 || points() >= m.point) {
            done = true;
            t.hand_over();
            return;
        }
        // The point comes at a key read or console request at this very
        // time, before the program's next step of time.
        exact = true;
    }
    void on_time() override { check(); }
    void on_matrix_read(uint16_t, uint8_t) override { check(); }
    void on_console() override { check(); }
    int64_t deadline() const override {
        if (done || exact) return INT64_MAX;
        return next < t.target_.lines ? t.log_[next].at : t.target_.at;
    }
    unsigned wants() const override { return exact && !done ? WANTS_MATRIX_READS | WANTS_CONSOLE : 0; }
};

Driver* Timeline::checkpoint_driver() { return own_.get(); }

void Timeline::take_checkpoint() {
    checkpoint_due_ = false;
    if (!fiber_live()) return;
    ns_t at = now();
    // The log's lines before this moment; one at this very moment makes the
    // checkpoint of no use (a replay from it could not tell whether the line
    // came before it), and it is not taken.
    size_t k = std::min(log_.size(), rebuilding_ ? replay_->next : cut_);
    if (k > 0 && log_[k - 1].at >= at) return;
    if (rebuilding_ && k < target_.lines && log_[k].at <= at) return;
    for (const auto& c : checkpoints_)
        if (c->at == at) return;  // a replay passes the same moment again
    auto cp = std::make_unique<Checkpoint>();
    Checkpoint* c = cp.get();
    c->at = at;
    c->point = points();
    c->lines = k;
    // Pages shared with the checkpoint just before it in time.
    const Checkpoint* before = nullptr;
    for (const auto& o : checkpoints_)
        if (o->at < at && (!before || o->at > before->at)) before = o.get();
    for (size_t p = 0; p < PAGES; p++) {
        const uint8_t* src = mem + p * PAGE;
        if (before && std::memcmp(before->pages[p]->data(), src, PAGE) == 0) {
            c->pages[p] = before->pages[p];
        } else {
            auto page = std::make_shared<Page>();
            std::memcpy(page->data(), src, PAGE);
            c->pages[p] = std::move(page);
            c->own_bytes += PAGE;
        }
    }
    take_devices(c->devices, c->program);
    fiber_save(c->fiber);
    c->own_bytes += c->devices.size() + c->program.size() + c->fiber.bytes() + sizeof(Checkpoint);
    size_t pos = 0;
    while (pos < checkpoints_.size() && checkpoints_[pos]->at < at) pos++;
    checkpoints_.insert(checkpoints_.begin() + ptrdiff_t(pos), std::move(cp));
    thin_checkpoints();
}

// Keeps every checkpoint of the last DENSE_SPAN, and of the older ones drops,
// while too many stand, the one whose going leaves the smallest gap for its
// age: the gaps grow with the age, and a move far back replays at most a
// span of about its own age's gap.
void Timeline::thin_checkpoints() {
    ns_t newest = checkpoints_.empty() ? 0 : checkpoints_.back()->at;
    while (checkpoints_.size() > MAX_CHECKPOINTS) {
        size_t drop = 0;
        double best = 0;
        bool found = false;
        for (size_t i = 1; i + 1 < checkpoints_.size(); i++) {
            ns_t age = newest - checkpoints_[i]->at;
            if (age < DENSE_SPAN) break;
            double gap = double(checkpoints_[i + 1]->at - checkpoints_[i - 1]->at) / double(age);
            if (!found || gap < best) {
                best = gap;
                drop = i;
                found = true;
            }
        }
        if (!found) drop = 0;
        checkpoints_.erase(checkpoints_.begin() + ptrdiff_t(drop));
    }
}

Checkpoint* Timeline::usable(Moment m) const {
    Checkpoint* best = nullptr;
    for (const auto& c : checkpoints_) {
        if (c->at > m.at || c->lines > m.lines) continue;
        if (m.point != 0 && c->point > m.point) continue;
        // The lines the replay would apply after it all lie after it.
        if (c->lines < m.lines && log_[c->lines].at <= c->at) continue;
        if (c->lines > 0 && log_[c->lines - 1].at >= c->at) continue;
        if (!best || c->at > best->at) best = c.get();
    }
    return best;
}

size_t Timeline::held_bytes() const {
    size_t n = shots_.size() * sizeof(RewindShot) + log_.capacity() * sizeof(LogLine) + start_.capacity();
    for (const LogLine& l : log_)
        if (l.text.capacity() > 15) n += l.text.capacity();
    for (const auto& c : checkpoints_) n += c->own_bytes;
    return n;
}

// ---- Rewind ----

void Timeline::take_shot() {
    if (!keep_shots_ || (!shots_.empty() && shots_.back().at >= now())) return;
    // A rebuild takes only the shots that the rewind can still reach.
    if (rebuilding_ && now() + ns_t(REWIND_SHOTS) * REWIND_STEP < target_.at) return;
    RewindShot s;
    s.at = now();
    s.point = points();
    s.grey = grey_mode();
    s.level = contrast_level();
    uint32_t start = display_start();
    for (uint32_t i = 0; i < 1024; i++) {
        s.planes[i] = peek(start + i);
        s.planes[1024 + i] = s.grey ? peek(start + 2048 + i) : 0;
    }
    if (shots_.size() >= REWIND_SHOTS) shots_.pop_front();
    shots_.push_back(s);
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
    const std::deque<RewindShot>& shots = t.shots();
    if (shots.empty()) {
        t.drop_shots();
        return;
    }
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
    uint64_t point = shots[i].point;
    t.drop_shots();
    t.go_to(t.moment_at(at, point));
}

void Timeline::collect_shots() {
    if (rebuilding_ || shots_.empty()) return;
    rewinding_ = true;
    if (on_handover_) on_handover_(on_handover_data_);
    rewinding_ = false;
}

// ---- The log ----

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

Timeline::Timeline(std::string program, SessionRecorder& recorder)
    : program_(std::move(program)), recorder_(recorder) {
    recorder_.set_sink(this);
    own_ = std::make_unique<Own>();
    own_->t = this;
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
    checkpoints_.clear();
    shots_.clear();
    std::memset(held_, 0, sizeof held_);
    own_->from_now();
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
    // lines now gone, is of another timeline; so are the shots after it.
    size_t i = log_.size();
    for (size_t j = checkpoints_.size(); j-- > 0;)
        if (checkpoints_[j]->lines > i || checkpoints_[j]->at >= at) checkpoints_.erase(checkpoints_.begin() + ptrdiff_t(j));
    while (!shots_.empty() && shots_.back().at > at) shots_.pop_back();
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

// ---- Moving ----

void Timeline::request(Moment m) {
    // The drivers that run the machine now take it over again once the
    // replay reaches the moment.
    if (!live_taken_) {
        live_count_ = attached_drivers(live_);
        live_taken_ = true;
    }
    target_ = m;
    pending_ = true;
    asked_at_ = std::chrono::steady_clock::now();
    throw Rebuild{};
}

bool Timeline::undo() {
    if (rebuilding_) return false;
    size_t j = cut_;
    while (j > 0 && !log_[j - 1].undo_point) j--;
    if (j == 0) return false;  // before the first key press already
    redo_.push_back(here());
    request({j - 1, log_[j - 1].at, 0});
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

Moment Timeline::moment_at(ns_t t, uint64_t point) const {
    auto end = log_.begin() + ptrdiff_t(cut_);
    auto first = std::lower_bound(log_.begin(), end, t, [](const LogLine& l, ns_t v) { return l.at < v; });
    return {size_t(first - log_.begin()), t, point};
}

void Timeline::apply(const LogLine& l) {
    // Read again as the replay reaches it: the log stays small, and a replay
    // goes through the lines of a few seconds.
    std::vector<Step> steps;
    std::string e = parse_script(l.text + "\n", "timeline", steps);
    if (!e.empty() || steps.size() != 1) throw std::logic_error("the timeline's own line is refused: " + e);
    const Step& s = steps[0];
    switch (s.kind) {
        case Step::DOWN:
            for (KeyPos k : s.keys) key_set(SRC_SCRIPT, k, true);
            break;
        case Step::UP:
            for (KeyPos k : s.keys) key_set(SRC_SCRIPT, k, false);
            break;
        case Step::BIOS:
            // As a script's bios step: only through the BIOS handler.
            for (auto [ch, scan] : s.entries)
                if (bios_handler_installed()) kbuf_push(ch, scan);
            break;
        default: break;  // ended: the replay stops before it
    }
}

bool Timeline::rebuild() {
    pending_ = false;
    if (!live_taken_) {
        live_count_ = attached_drivers(live_);
        live_taken_ = true;
    }
    detach_all();
    set_key_observer(nullptr);
    hold_saves(true);
    rebuilding_ = true;
    checkpoint_due_ = false;
    replay_ = std::make_unique<Replay>(*this);
    Checkpoint* c = usable(target_);
    if (c) {
        from_checkpoint_++;
        for (size_t p = 0; p < PAGES; p++) std::memcpy(mem + p * PAGE, c->pages[p]->data(), PAGE);
        put_devices(c->devices, c->program);
        fiber_load(c->fiber);
        // Whatever held the keys then, the replay's lines let go of them.
        keys_held_by_script();
        replay_->next = c->lines;
    } else {
        from_power_on_++;
        key_release_all(SRC_SCRIPT);
        key_release_all(SRC_HOST);
        // The programs' state and the layer's as at power-on.
        reset_program_state();
        OldInt9Off = 0;
        OldInt9Seg = 0;
        restart_memory(start_.data());
        set_calendar_base(clock_);
        power_on_devices();
    }
    // The shots past the rebuilt moment are taken again on the way.
    while (!shots_.empty() && shots_.back().at > now()) shots_.pop_back();
    own_->from_now();
    attach(replay_.get());
    attach(own_.get());
    // Lines due at this very moment (power-on's) apply before the program
    // runs; a target here is handed over at once, and one at a later point
    // of this very time waits for it.
    replay_->check();
    deadline_changed();
    return c != nullptr;
}

void Timeline::hand_over() {
    detach(replay_.get());
    detach(own_.get());
    rebuilding_ = false;
    rewinding_ = false;
    cut_ = target_.lines;
    // What the log's first lines hold is what the replay left held.
    for (int r = 0; r < MATRIX_ROWS; r++) held_[r] = keys_held_row(r);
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
    auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - asked_at_);
    last_move_ns_ = took.count();
    slowest_move_ns_ = std::max(slowest_move_ns_, last_move_ns_);
    peak_bytes_ = std::max(peak_bytes_, held_bytes());
    Driver* live[MAX_DRIVERS];
    size_t n = live_count_;
    std::copy(live_, live_ + n, live);
    live_taken_ = false;
    own_->from_now();
    for (size_t i = 0; i < n; i++) attach(live[i]);
    for (size_t i = 0; i < n; i++) live[i]->time_moved();
    if (on_handover_) on_handover_(on_handover_data_);
    // The front end set its deadlines anew for the moment (its next frame is
    // now, not where the run stood before the move): every driver is asked
    // again.
    deadline_changed();
    for (size_t i = 0; i < n; i++)
        if (auto* s = dynamic_cast<ScriptDriver*>(live[i])) s->resume();
}

// ---- Session files ----

std::string Timeline::session_file(Moment m) const {
    // The whole log, with what can still be redone past the moment.
    std::string log = lines_text(log_.size());
    std::string packed = deflate_bytes(start_.data(), start_.size());
    std::string out = std::string(SESSION_MAGIC) + " " + std::to_string(SESSION_VERSION) + "\n";
    out += "program " + program_ + "\n";
    out += "clock " + std::to_string(clock_) + "\n";
    out += "time " + std::to_string(m.at) + "\n";
    out += "point " + std::to_string(m.point) + "\n";
    out += "lines " + std::to_string(m.lines) + "\n";
    out += "memory " + std::to_string(start_.size()) + " deflated " + std::to_string(packed.size()) + "\n";
    out += packed;
    out += "log " + std::to_string(log.size()) + "\n";
    out += log;
    std::string redo;
    for (const Moment& r : redo_)
        redo += std::to_string(r.lines) + " " + std::to_string(r.at) + " " + std::to_string(r.point) + "\n";
    out += "redo " + std::to_string(redo_.size()) + "\n";
    out += redo;
    out += "crc32 " + hex32(crc_of(out, out.size())) + "\n";
    return out;
}

// The log's lines from a script's text; end: the time its waits reach.
std::string Timeline::take_log(const std::string& text, const std::string& name, std::vector<LogLine>& out,
                               ns_t& end) const {
    std::vector<Step> steps;
    // The log is a key script: its faults are told by the entry's number in
    // it (a script's line), not as a line of the session file.
    std::string e = parse_script(text, "log", steps);
    if (!e.empty()) {
        if (starts_with(e, "log:")) e = "entry " + e.substr(4);
        return "the session file is damaged (its input log, " + e + ")";
    }
    ns_t at = 0;
    for (const Step& s : steps) {
        switch (s.kind) {
            case Step::WAIT: at += s.duration; break;
            case Step::DOWN:
            case Step::UP:
            case Step::BIOS:
            case Step::ENDED: out.push_back({at, s.text, false}); break;
            default:
                return "the session file is damaged (its input log, entry " + std::to_string(s.line) + ": '" +
                       shown_text(s.text) + "' is not a key, typing or end of a log)";
        }
    }
    end = at;
    return "";
}

std::string Timeline::load_session(const std::string& b, const std::string& name) {
    auto bad = [&](const std::string& what) { return name + ": " + what; };
    size_t pos = 0;
    std::string l;
    if (!take_line(b, pos, l) || !starts_with(l, std::string(SESSION_MAGIC) + " "))
        return bad("not a session file");
    unsigned long long version = 0;
    if (!field(l, SESSION_MAGIC, 1000000, version)) return bad("not a session file");
    if (version != 1 && version != SESSION_VERSION)
        return bad("a session file of version " + std::to_string(version) + "; this program reads versions 1 and " +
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
    if (program != program_) return bad("a session of " + shown_text(program) + ", not of " + program_);
    return version == 1 ? load_session_v1(b, pos, tail, name) : load_session_v2(b, pos, tail, name);
}

void Timeline::settle(std::vector<uint8_t> start, uint32_t clock, std::vector<LogLine> log, Moment target,
                      std::vector<Moment> redo) {
    checkpoints_.clear();
    shots_.clear();
    start_ = std::move(start);
    clock_ = clock;
    log_.clear();
    cut_ = 0;
    redo_.clear();
    std::memset(held_, 0, sizeof held_);
    // The undo points are counted as the lines come.
    for (LogLine& ll : log) line(ll.at, ll.text);
    redo_ = std::move(redo);
    target_ = target;
    pending_ = true;
    asked_at_ = std::chrono::steady_clock::now();
}

std::string Timeline::load_session_v1(const std::string& b, size_t pos, size_t tail, const std::string& name) {
    auto bad = [&](const std::string& what) { return name + ": " + what; };
    std::string l;
    unsigned long long clock = 0, time = 0, size = 0, log_size = 0;
    if (!take_line(b, pos, l) || !field(l, "clock", 0xFFFFFFFFull, clock))
        return bad("the session file is damaged (no clock)");
    if (!take_line(b, pos, l) || !field(l, "time", 1ull << 62, time))
        return bad("the session file is damaged (no time)");
    if (!take_line(b, pos, l) || !field(l, "memory", MEM_SIZE, size) || size != MEM_SIZE)
        return bad("the session file is damaged (no memory of 1048576 bytes)");
    if (tail - pos < size) return bad("the session file is damaged (its memory is cut short)");
    std::vector<uint8_t> start(b.begin() + ptrdiff_t(pos), b.begin() + ptrdiff_t(pos + size));
    pos += size;
    if (!take_line(b, pos, l) || !field(l, "log", 1ull << 40, log_size))
        return bad("the session file is damaged (no input log)");
    if (tail - pos != log_size)
        return bad("the session file is damaged (its input log says " + std::to_string(log_size) + " bytes, and " +
                   std::to_string(tail - pos) + " follow)");
    std::string e = check_storage(start.data());
    if (!e.empty()) return bad("the session's memory is damaged: " + e);
    std::vector<LogLine> log;
    ns_t end = 0;
    e = take_log(b.substr(pos, log_size), name, log, end);
    if (!e.empty()) return bad(e);
    if (ns_t(time) != end) return bad("the session file is damaged (its time is not its log's)");
    size_t lines = log.size();
    if (lines && log.back().text == "ended") lines--;  // the end of the program is not replayed over
    settle(std::move(start), uint32_t(clock), std::move(log), {lines, ns_t(time), 0}, {});
    return "";
}

std::string Timeline::load_session_v2(const std::string& b, size_t pos, size_t tail, const std::string& name) {
    auto bad = [&](const std::string& what) { return name + ": " + what; };
    std::string l;
    unsigned long long clock = 0, time = 0, point = 0, lines = 0, size = 0, packed = 0, log_size = 0, redo_count = 0;
    if (!take_line(b, pos, l) || !field(l, "clock", 0xFFFFFFFFull, clock))
        return bad("the session file is damaged (no clock)");
    if (!take_line(b, pos, l) || !field(l, "time", 1ull << 62, time))
        return bad("the session file is damaged (no time)");
    if (!take_line(b, pos, l) || !field(l, "point", 1ull << 62, point))
        return bad("the session file is damaged (no point)");
    if (!take_line(b, pos, l) || !field(l, "lines", 1ull << 40, lines))
        return bad("the session file is damaged (no count of lines)");
    std::string want = "memory " + std::to_string(MEM_SIZE) + " deflated ";
    if (!take_line(b, pos, l) || !starts_with(l, want) || !parse_whole_number(l.substr(want.size()), MEM_SIZE * 2, packed))
        return bad("the session file is damaged (no memory of 1048576 bytes)");
    if (tail - pos < packed) return bad("the session file is damaged (its memory is cut short)");
    std::vector<uint8_t> start;
    std::string e = inflate_bytes(reinterpret_cast<const uint8_t*>(b.data() + pos), size_t(packed), MEM_SIZE, start);
    if (!e.empty()) return bad("the session's memory is damaged: " + e);
    (void)size;
    if (start.size() != MEM_SIZE) return bad("the session's memory is damaged: it is not 1048576 bytes");
    pos += packed;
    if (!take_line(b, pos, l) || !field(l, "log", 1ull << 40, log_size))
        return bad("the session file is damaged (no input log)");
    if (tail - pos < log_size)
        return bad("the session file is damaged (its input log says " + std::to_string(log_size) + " bytes, and " +
                   std::to_string(tail - pos) + " follow)");
    e = check_storage(start.data());
    if (!e.empty()) return bad("the session's memory is damaged: " + e);
    std::vector<LogLine> log;
    ns_t end = 0;
    e = take_log(b.substr(pos, log_size), name, log, end);
    if (!e.empty()) return bad(e);
    pos += log_size;
    if (!take_line(b, pos, l) || !field(l, "redo", 1ull << 20, redo_count))
        return bad("the session file is damaged (no redo moments after its input log of " + std::to_string(log_size) +
                   " bytes)");
    std::vector<Moment> redo;
    for (unsigned long long i = 0; i < redo_count; i++) {
        unsigned long long rl = 0, ra = 0, rp = 0;
        if (!take_line(b, pos, l)) return bad("the session file is damaged (redo moment " + std::to_string(i + 1) + ")");
        size_t s1 = l.find(' '), s2 = s1 == std::string::npos ? s1 : l.find(' ', s1 + 1);
        if (s2 == std::string::npos || !parse_whole_number(l.substr(0, s1), log.size(), rl) ||
            !parse_whole_number(l.substr(s1 + 1, s2 - s1 - 1), 1ull << 62, ra) ||
            !parse_whole_number(l.substr(s2 + 1), 1ull << 62, rp) || (rl > 0 && log[rl - 1].at > ns_t(ra)))
            return bad("the session file is damaged (redo moment " + std::to_string(i + 1) + ")");
        redo.push_back({size_t(rl), ns_t(ra), rp});
    }
    if (pos != tail) return bad("the session file is damaged (bytes after its redo moments)");
    // The lines past the moment (what can be redone) may lie before its time:
    // an undo goes back to a line's time, and the run may have waited since.
    if (lines > log.size() || (lines > 0 && log[lines - 1].at > ns_t(time)))
        return bad("the session file is damaged (its time is not its log's)");
    (void)end;
    if (lines > 0 && log[lines - 1].text == "ended") lines--;  // the end of the program is not replayed over
    settle(std::move(start), uint32_t(clock), std::move(log), {size_t(lines), ns_t(time), point}, std::move(redo));
    cut_ = size_t(lines);
    recount_held();
    return "";
}

}  // namespace calc
