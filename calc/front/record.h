// Recording a session as a key script that replays it exactly.
//
// Every change to the held keys becomes `down K...` or `up K...`, and every
// entry offered to the BIOS key buffer `bios N...`, with `wait T` steps
// between them, in nanoseconds where needed. The end is `ended` when the
// program returned, or the wait up to the moment the machine was switched off.
//
// When a change reaches the replay: a `wait` ends inside the step of virtual
// time that reaches its deadline, before the program's next port access.
// A change made inside such a step (the window's refresh, a console request)
// therefore replays at the moment it was made. A change made right after a
// key read at t (a tap let go once its row was read) must not replay before
// that read: it is written at the end of the program's next step of time,
// which comes before any later access and is the moment the replay's wait
// will end at.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include <cstdint>

#include "calc/clock.h"
#include "calc/keyboard.h"
#include "calc/machine.h"

namespace calc {

// Where a recorder also hands every line it writes but the waits, with the
// virtual moment it applies at (the timeline keeps them so).
struct LineSink {
    virtual ~LineSink() = default;
    virtual void line(ns_t at, const std::string& text) = 0;
};

class SessionRecorder : public Driver, public KeyObserver {
public:
    ~SessionRecorder() override;
    // Every line also goes to sink (null: none); set before start.
    void set_sink(LineSink* sink) { sink_ = sink; }
    // Starts with no file: the lines go to the sink only.
    void start_unwritten();
    // The run goes on from a rebuilt state whose last line applied at
    // written_to: what follows is written after it. A file being written is
    // written afresh: its comment lines, then text (the script up to that
    // line). Returns "" or the first write error.
    std::string restart(ns_t written_to, const std::string& text);
    // Creates path (replacing a file of that name) and writes the comment
    // lines, each after "# ". Returns "" or one line naming path.
    std::string start(const std::string& path, const std::vector<std::string>& comments);
    // The machine was switched off at now(): the wait up to it, unless the
    // program ended; closes the file. Returns "" or the first write error.
    std::string finish();
    bool recording() const { return file_ != nullptr; }
    // Changes made right after a key read wait to be written (at the end of
    // the program's next step of time).
    bool holding_back() const { return !held_back_.empty(); }
    const std::string& path() const { return path_; }

    void on_time() override;
    void on_ended() override;
    int64_t deadline() const override;
    // It is the key observer; as a driver it wants only its deadline (the
    // end of the program's next step of time, while changes are held back)
    // and the end of the program.
    unsigned wants() const override { return WANTS_END; }

    void keys_changed() override;
    void kbuf_offered(uint8_t ch, uint8_t scan) override;

private:
    void emit(const std::string& line);
    void catch_up();  // writes the changes held back since a read, if time has moved on
    void wait_to(ns_t t);
    void put(const std::string& line);

    void put_line(const std::string& line);  // a line that is not a wait
    void begin_at(ns_t at);

    std::FILE* file_ = nullptr;
    LineSink* sink_ = nullptr;
    bool on_ = false;  // started and not finished
    std::vector<std::string> comments_;
    std::string path_, error_;
    ns_t at_ = 0;        // where the script written so far stands in time
    ns_t read_at_ = -1;  // the key read the held-back changes came after
    std::vector<std::string> held_back_;
    uint8_t matrix_[MATRIX_ROWS] = {};
    bool ended_ = false;
};

// The recording of a window session (--record FILE): the memory as the run
// finds it copied to FILE.img (for a run with a memory image), and the
// recorder started with the lines that say how to replay it.
struct SessionRecording {
    SessionRecorder recorder;
    std::string path;
    std::string image;  // path + ".img", or "" for a run without an image

    SessionRecording(const std::string& record_path, bool has_image)
        : path(record_path), image(has_image ? record_path + ".img" : "") {}
    // Returns "" or one line naming the file that cannot be written (nothing
    // is left behind then).
    std::string start(const std::string& program, uint32_t clock);
    // The run does not start after all: nothing is left behind.
    void drop();

private:
    bool wrote_image_ = false;
};

// A script's time as the recorder writes it: whole seconds, whole
// milliseconds, or nanoseconds.
std::string duration_text(ns_t ns);

// path as a shell word: quoted unless it is plain.
std::string shell_word(const std::string& s);

}  // namespace calc
