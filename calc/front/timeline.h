// The timeline of a run: undo, redo and rewind, and the session file that
// keeps a run to go on with later.
//
// The machine is deterministic in virtual time, and a recorded session
// replays exactly (record.h). The timeline keeps the memory as the run found
// it, the calendar clock at power-on, and the recorder's lines since
// power-on, each with the virtual moment it applies at; and checkpoints:
// snapshots of the whole run (calc/front/snapshot.h) taken every
// CHECKPOINT_STEP of virtual time, the recent ones dense and the older ones
// ever sparser. A state of the run is a moment: the first `lines` of the log,
// a virtual time, and the program's own point there (points(), calc/clock.h),
// which no front end changes. To go to one, a driver asks the timeline in its
// turn (on the host's side of the program's fiber); the run's loop calls
// rebuild(), which puts the latest checkpoint at or before the moment back
// into the suspended fiber (or the run as at power-on), and replays the log's
// lines from there with the saves held. At the moment's own point the replay
// hands the machine over to the drivers that were attached when the move was
// asked for, with no key held, and the memory is saved at once, so that the
// image follows the timeline.
//
// Undo points: each moment at which a key goes down (or a character is
// offered to the BIOS key buffer) while no calculator key is held. Undo goes
// to just before the latest point still in the timeline; redo goes back to
// the moment the undo was made from; a new line in the log after an undo
// starts a new timeline and drops what could have been redone.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/front/record.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/script.h"

namespace calc {

// Thrown by a driver in its turn to take the machine to the timeline's
// target moment; the run's loop catches it on the host's side and calls
// rebuild().
struct Rebuild {};

struct Moment {
    size_t lines = 0;  // the first lines of the log
    ns_t at = 0;       // and the virtual time, at or after the last of them
    // The program's point there (points()); 0: the first point at `at`, where
    // a line of the log at that time is applied.
    uint64_t point = 0;
};

struct LogLine {
    ns_t at;
    std::string text;  // a script line: down, up, bios or ended
    bool undo_point;   // the state before it can be gone back to
};

// One picture of the rewind: the display as it stood at a virtual moment.
struct RewindShot {
    ns_t at;
    uint64_t point;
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
// Shows the shots backwards, at REWIND_RATE times real time, while the
// rewind is held; let go, the run goes to the moment shown (Rebuild is
// thrown).
void play_rewind(Timeline& t, RewindScreen& screen);

// Rewind: a shot of the display is taken every REWIND_STEP of virtual time as
// the run goes, the latest REWIND_SHOTS of them kept; a front end shows them
// backwards at REWIND_RATE times real time.
constexpr ns_t REWIND_STEP = 100 * NS_PER_MS;
constexpr size_t REWIND_SHOTS = 6000;
constexpr int REWIND_RATE = 4;

// Checkpoints: one every CHECKPOINT_STEP of virtual time, and no sooner than
// CHECKPOINT_WORK of the host's real time after the last. All of the last
// DENSE_SPAN are kept; older ones are thinned so that at most
// MAX_CHECKPOINTS stand, the gaps growing with their age.
constexpr ns_t CHECKPOINT_STEP = 1 * NS_PER_S;
constexpr std::chrono::milliseconds CHECKPOINT_WORK{2};
constexpr ns_t DENSE_SPAN = 30 * NS_PER_S;
constexpr size_t MAX_CHECKPOINTS = 96;
struct Checkpoint;

class Timeline : public LineSink {
public:
    // recorder: the recorder of the run (attached as a driver by the front
    // end); the timeline is its sink. The program's statics are found by
    // their marker (calc/state.h).
    Timeline(std::string program, SessionRecorder& recorder);
    // At power-on: the memory as it stands is the run's start.
    void power_on(uint32_t clock);

    // Undo and redo: false when there is nothing to do; otherwise the machine
    // is taken there (Rebuild is thrown).
    bool undo();
    bool redo();
    // Goes to an earlier moment of the current timeline (the rewind's), as an
    // undo does: redo comes back to the moment it was made from.
    void go_to(Moment m);
    // Rewind: the shots taken so far are there to be shown; the front end is
    // told at once, as after a hand-over (its callback sees shots() filled).
    void collect_shots();
    const std::deque<RewindShot>& shots() const { return shots_; }
    // Whether shots are taken at all: a front end that can rewind asks for
    // them (a headless script cannot rewind).
    void keep_shots(bool on) { keep_shots_ = on; }
    // The front end is done with the rewind's shots (they stay for the next).
    void drop_shots() { rewinding_ = false; }
    bool rewind_ready() const { return rewinding_ && !shots_.empty(); }
    // The moment of the current timeline at virtual time t (at or before now).
    Moment moment_at(ns_t t, uint64_t point = 0) const;
    // How many undos the run stands back from the latest moment (0: now).
    size_t undo_depth() const { return redo_.size(); }
    // The moment the run stands at.
    Moment here() const { return {cut_, now(), points()}; }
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

    // For the run's loop: a rebuild is due (after a Rebuild, or at the start
    // of a resumed run).
    bool pending() const { return pending_; }
    // Puts the machine at the latest checkpoint before the target (true), or
    // as at power-on (false: the caller starts the program's fiber afresh),
    // and starts the replay. The fiber is suspended or not started.
    bool rebuild();
    // For the run's loop, after every turn the drivers were given.
    void after_turn() {
        if (checkpoint_due_) take_checkpoint();
    }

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

    // The timeline's own driver, which takes the checkpoints and the
    // rewind's shots: attached after every other one (a front end attaches
    // it last; the timeline keeps it last).
    Driver* checkpoint_driver();
    size_t checkpoints() const { return checkpoints_.size(); }
    // How many rebuilds started from a checkpoint, and how many from
    // power-on, so far.
    size_t rebuilds_from_checkpoint() const { return from_checkpoint_; }
    size_t rebuilds_from_power_on() const { return from_power_on_; }
    // The bytes the timeline holds (checkpoints, shots, log), roughly, and
    // the most it held at a hand-over.
    size_t held_bytes() const;
    size_t peak_bytes() const { return std::max(peak_bytes_, held_bytes()); }
    // The host's real time that the last move (undo, redo, rewind, resume)
    // took from being asked to its hand-over, and the slowest so far.
    int64_t last_move_ns() const { return last_move_ns_; }
    int64_t slowest_move_ns() const { return slowest_move_ns_; }
    ~Timeline() override;

private:
    [[noreturn]] void request(Moment m);
    void hand_over();
    void recount_held();
    void note(const std::string& text);
    void take_checkpoint();
    void take_shot();
    void apply(const LogLine& l);
    void thin_checkpoints();
    std::string load_session_v1(const std::string& b, size_t pos, size_t tail, const std::string& name);
    std::string load_session_v2(const std::string& b, size_t pos, size_t tail, const std::string& name);
    std::string take_log(const std::string& text, const std::string& name, std::vector<LogLine>& out, ns_t& end) const;
    void settle(std::vector<uint8_t> start, uint32_t clock, std::vector<LogLine> log, Moment target,
                std::vector<Moment> redo);

    std::string program_;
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
    struct Replay;
    std::unique_ptr<Replay> replay_;
    std::deque<RewindShot> shots_;
    bool rewinding_ = false;
    void (*on_handover_)(void*) = nullptr;
    void* on_handover_data_ = nullptr;
    std::string record_error_;
    struct Own;
    std::unique_ptr<Own> own_;
    std::vector<std::unique_ptr<Checkpoint>> checkpoints_;
    bool checkpoint_due_ = false;
    bool keep_shots_ = false;
    size_t from_checkpoint_ = 0, from_power_on_ = 0;
    std::chrono::steady_clock::time_point asked_at_{};
    int64_t last_move_ns_ = 0, slowest_move_ns_ = 0;
    size_t peak_bytes_ = 0;
    Checkpoint* usable(Moment m) const;

    friend struct Own;
    friend struct Replay;
};

// The timeline of the running program, or null (a plain headless run has
// none). A script's undo and redo steps go to it.
Timeline* active_timeline();
void set_active_timeline(Timeline* t);

// The name of a session file made now: PROGRAM-YYYYMMDD-HHMMSS.session.
std::string session_file_name(const std::string& program);

}  // namespace calc
