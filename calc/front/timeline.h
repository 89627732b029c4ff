// The timeline of a run: undo, redo and rewind by replaying the run from
// power-on, and the session file that keeps a run to go on with later.
//
// The machine is deterministic in virtual time, and a recorded session
// replays exactly (record.h). The timeline therefore keeps only the memory as
// the run found it, the calendar clock at power-on, and the recorder's lines
// since power-on, each with the virtual moment it applies at. A state of the
// run is a moment: the first `lines` of that log and a virtual time. To go to
// one, a hook throws Rebuild out of the program; run_machine catches it and
// calls rebuild(), which puts the programs' and the layer's state back as at
// power-on (the program's reset routine, the start memory, the clock) and runs
// the program again under a replay of the log's first lines, with the saves
// held. At the moment's time the replay hands the machine over to the drivers
// that were attached when the rebuild was asked for, with no key held, and
// the memory is saved at once, so that the image follows the timeline.
//
// Undo points: each moment at which a key goes down (or a character is
// offered to the BIOS key buffer) while no calculator key is held. Undo goes
// to just before the latest point still in the timeline; redo goes back to
// the moment the undo was made from; a new line in the log after an undo
// starts a new timeline and drops what could have been redone.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <span>

#include "calc/clock.h"
#include "calc/front/boot.h"
#include "calc/front/record.h"
#include "calc/keyboard.h"
#include "calc/machine.h"

namespace calc {

class ScriptDriver;

// Thrown out of a hook to take the machine to the timeline's target moment.
struct Rebuild {};

struct Moment {
    size_t lines = 0;  // the first lines of the log
    ns_t at = 0;       // and the virtual time, at or after the last of them
};

struct LogLine {
    ns_t at;
    std::string text;  // a script line: down, up, bios or ended
    bool point;        // an undo point: the state before it can be gone back to
};

// One picture of the rewind: the display as it stood at a virtual moment.
struct RewindShot {
    ns_t at;
    bool grey;
    int level;
    uint8_t planes[2 * 1024];  // the page shown, and in grey mode the second plane
};
// The LCD of a shot as the window shows it: 128 x 64 RGB triples.
void rewind_shot_rgb(const RewindShot& s, uint8_t* out);

class Timeline;

// What a front end does while a rewind plays: whether the rewind is still
// held, its real clock, showing an LCD picture (128 x 64 RGB triples), and
// waiting about half a frame while it takes its events.
struct RewindScreen {
    virtual ~RewindScreen() = default;
    virtual bool held() = 0;
    virtual ns_t real_now() = 0;
    virtual void show(const uint8_t* rgb) = 0;
    virtual void wait() = 0;
};
// Shows the shots that collect_shots() gathered backwards, at REWIND_RATE
// times real time, while the rewind is held; let go, the run goes to the
// moment shown (Rebuild is thrown).
void play_rewind(Timeline& t, RewindScreen& screen);

// Rewind: the shots are taken every REWIND_STEP of virtual time, the latest
// REWIND_SHOTS of them kept; a front end shows them backwards at
// REWIND_RATE times real time.
constexpr ns_t REWIND_STEP = 100 * NS_PER_MS;
// How far back one rewind reaches at least: its replay starts from the latest
// checkpoint this long before now (or from power-on).
constexpr ns_t REWIND_SPAN = 120 * NS_PER_S;
constexpr size_t REWIND_SHOTS = 6000;
constexpr int REWIND_RATE = 4;

// Checkpoints (native builds on x86-64): the whole state of the run, the
// program's stack included, taken every CHECKPOINT_STEP of virtual time, so
// that a rebuild replays from the latest one before its moment rather than
// from power-on. At most MAX_CHECKPOINTS are kept (the older ever sparser).
constexpr ns_t CHECKPOINT_STEP = 5 * NS_PER_S;
constexpr size_t MAX_CHECKPOINTS = 48;
struct Checkpoint;

class Timeline : public LineSink {
public:
    // recorder: the recorder of the run (attached as a driver by the front
    // end); the timeline is its sink. state: the program's static state, as
    // it stands now (made before the program first runs) its load-time values.
    Timeline(std::string program, std::span<const StateBlock> state, SessionRecorder& recorder);
    // At power-on: the memory as it stands is the run's start.
    void power_on(uint32_t clock);

    // Undo and redo: false when there is nothing to do; otherwise the machine
    // is taken there (Rebuild is thrown).
    bool undo();
    bool redo();
    // Goes to an earlier moment of the current timeline (the rewind's), as an
    // undo does: redo comes back to the moment it was made from.
    void go_to(Moment m);
    // Rewind: the run is rebuilt up to now once more, with a shot of the
    // display taken every REWIND_STEP on the way (Rebuild is thrown); at the
    // hand-over that follows, shots() holds them, oldest first.
    [[noreturn]] void collect_shots();
    const std::vector<RewindShot>& shots() const { return shots_; }
    void drop_shots() { shots_.clear(); }
    // The moment of the current timeline at virtual time t (at or before now).
    Moment moment_at(ns_t t) const;
    // How many undos the run stands back from the latest moment (0: now).
    size_t undo_depth() const { return redo_.size(); }
    // The moment the run stands at.
    Moment here() const { return {cut_, now()}; }
    const std::vector<LogLine>& log() const { return log_; }

    // The key script that replays the run from power-on to m (as --record
    // writes it, without comments).
    std::string script_text(Moment m) const;
    // The script of the first lines only, up to the last of them.
    std::string lines_text(size_t lines) const;

    // The session file of the run at m.
    std::string session_file(Moment m) const;
    // The session file of the run as it stands, written whole to path.
    // Returns "" or "cannot write PATH: why".
    std::string write_session(const std::string& path) const;
    // Takes a session file's start, clock and log, and sets the run to go to
    // its moment at the start. Returns "" or one line saying what is wrong
    // with it ("name: ..."); nothing is changed then.
    std::string load_session(const std::string& bytes, const std::string& name);

    const std::string& program() const { return program_; }
    uint32_t clock() const { return clock_; }
    const std::vector<uint8_t>& start_memory() const { return start_; }

    // For run_machine: a rebuild is due (after a Rebuild, or at the start of a
    // resumed run).
    bool pending() const { return pending_; }
    // Resets the machine and starts the replay. Called with the program not
    // running; the caller then runs the program again.
    void rebuild();

    // Told after every hand-over, with the machine at the new moment (a front
    // end re-reads the display, lets go of what its keys held, sets its
    // pacing anew). One at most.
    void set_on_handover(void (*f)(void*), void* data) {
        on_handover_ = f;
        on_handover_data_ = data;
    }
    // The error of the last write of a --record file, if any.
    const std::string& record_error() const { return record_error_; }

    void line(ns_t at, const std::string& text) override;

    // The driver that takes the checkpoints: attached after every other one
    // (a front end attaches it last; the timeline keeps it last).
    Driver* checkpoint_driver();
    // Where the program's frames end: run_machine's own frame lies above it.
    void set_stack_base(const void* base);
    size_t checkpoints() const { return checkpoints_.size(); }
    ~Timeline() override;

    // For the checkpoint driver.
    void take_checkpoint();
    void resumed();

private:
    [[noreturn]] void request(Moment m);
    static void hand_over_thunk(void* self);
    void hand_over();
    void recount_held();
    void note(const std::string& text);

    std::string program_;
    std::span<const StateBlock> state_;
    std::vector<uint8_t> load_time_;  // the program's state as loaded
    SessionRecorder& recorder_;
    std::vector<uint8_t> start_;
    uint32_t clock_ = 0;
    std::vector<LogLine> log_;
    size_t cut_ = 0;             // the lines of the current timeline
    std::vector<Moment> redo_;   // the moments undos were made from, latest last
    uint8_t held_[MATRIX_ROWS] = {};  // held by the log's first cut_ lines
    Moment target_;
    bool pending_ = false;
    bool rebuilding_ = false;
    Driver* live_[MAX_DRIVERS] = {};
    size_t live_count_ = 0;
    bool live_taken_ = false;
    std::unique_ptr<ScriptDriver> replay_;
    struct Collector;
    std::unique_ptr<Collector> collector_;
    bool collect_ = false;
    std::vector<RewindShot> shots_;
    void (*on_handover_)(void*) = nullptr;
    void* on_handover_data_ = nullptr;
    std::string record_error_;
    struct CheckpointDriver;
    std::unique_ptr<CheckpointDriver> checkpoint_driver_;
    std::vector<std::unique_ptr<Checkpoint>> checkpoints_;
    uintptr_t stack_base_ = 0;
    size_t seek_step_ = 0;       // where the replay goes on after a restore
    ns_t seek_started_at_ = 0;
    Checkpoint* usable(Moment m) const;
    size_t applied_by(ns_t at) const;  // target lines before virtual time at
};

// The timeline of the running program, or null (a plain headless run has
// none). A script's undo and redo steps go to it.
Timeline* active_timeline();
void set_active_timeline(Timeline* t);

// The name of a session file made now: PROGRAM-YYYYMMDD-HHMMSS.session.
std::string session_file_name(const std::string& program);

}  // namespace calc
