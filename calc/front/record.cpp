/*
 * Turns key changes and offers to the key buffer into script lines, with waits that are the
 * differences between successive moments. A change passes from the observer calls through emit(),
 * which either writes it at once or holds it back until time has moved past a key read at that
 * same moment. Lines then go to the file, the sink or both, so the bookkeeping of time runs even
 * with no file open. The session wrapper copies the memory image before the script is opened, and
 * removes what it wrote if the start fails.
 */
#include "calc/front/record.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "calc/script.h"

namespace calc {

// Takes the coarsest unit that loses nothing: 2 s gives "2s", 1.5 s gives "1500ms", and one
// nanosecond more gives "1500000001ns". Counts of 10000000 or more fall through to nanoseconds.
std::string duration_text(ns_t ns) {
    if (ns % NS_PER_S == 0 && ns / NS_PER_S < 10000000) return std::to_string(ns / NS_PER_S) + "s";
    if (ns % NS_PER_MS == 0 && ns / NS_PER_MS < 10000000) return std::to_string(ns / NS_PER_MS) + "ms";
    return std::to_string(ns) + "ns";
}

// An empty string is quoted too, as it would otherwise vanish from the command. A quote inside
// closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shell_word(const std::string& s) {
    bool plain = !s.empty();
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,:=@%", c))) plain = false;
    if (plain) return s;
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

SessionRecorder::~SessionRecorder() {
    if (file_) std::fclose(file_);
    if (get_key_observer() == this) set_key_observer(nullptr);
}

std::string SessionRecorder::start(const std::string& path, const std::vector<std::string>& comments) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) return "cannot write " + path + ": " + std::strerror(errno);
    comments_ = comments;
    for (const std::string& c : comments) put("# " + c);
    if (!error_.empty()) return error_;
    begin_at(now());
    return "";
}

void SessionRecorder::start_unwritten() { begin_at(now()); }

void SessionRecorder::begin_at(ns_t at) {
    at_ = at;
    read_at_ = -1;
    held_back_.clear();
    // Keys already held here are the baseline: they produce no line until they change.
    for (int r = 0; r < MATRIX_ROWS; r++) matrix_[r] = keys_held_row(r);
    ended_ = false;
    on_ = true;
    set_key_observer(this);
}

std::string SessionRecorder::restart(ns_t written_to, const std::string& text) {
    if (file_) {
        // freopen closes the old stream even when it fails, so file_ must take the result, null
        // included. Recording then goes on for the sink alone.
        std::FILE* f = std::freopen(path_.c_str(), "w", file_);
        file_ = f;
        if (!f) {
            error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        } else {
            for (const std::string& c : comments_) put("# " + c);
            if (error_.empty() && (std::fputs(text.c_str(), file_) < 0 || std::fflush(file_) != 0))
                error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        }
    }
    begin_at(written_to);
    return error_;
}

std::string SessionRecorder::finish() {
    if (get_key_observer() == this) set_key_observer(nullptr);
    on_ = false;
    if (!file_) return error_;
    if (!ended_) {
        // Held back since a read at this very moment: nothing of it matters
        // once the machine is off.
        if (now() > read_at_) catch_up();
        wait_to(now());
    }
    if (std::fclose(file_) != 0 && error_.empty()) error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    file_ = nullptr;
    return error_;
}

void SessionRecorder::put(const std::string& line) {
    // The first error sticks: later lines are dropped and finish() returns that error.
    if (!file_ || !error_.empty()) return;
    // Flushed line by line: a crash loses nothing that was written.
    if (std::fputs((line + "\n").c_str(), file_) < 0 || std::fflush(file_) != 0)
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
}

// With at_ at 2 s and t at 2.5 s this writes "wait 500ms"; an equal moment writes nothing, so
// lines of one moment follow each other directly.
void SessionRecorder::wait_to(ns_t t) {
    if (t > at_) put("wait " + duration_text(t - at_));
    at_ = t;
}

void SessionRecorder::put_line(const std::string& line) {
    put(line);
    if (sink_) sink_->line(at_, line);
}

void SessionRecorder::catch_up() {
    if (held_back_.empty() || now() <= read_at_) return;
    wait_to(now());
    for (const std::string& l : held_back_) put_line(l);
    held_back_.clear();
    deadline_changed();
}

void SessionRecorder::emit(const std::string& line) {
    if (ended_ || !on_) return;
    if (now() == last_matrix_read_at()) {
        // After a key read at this moment: the replay must apply it after
        // that read, at the end of the program's next step of time.
        read_at_ = now();
        held_back_.push_back(line);
        deadline_changed();
        return;
    }
    // Older held-back lines go out first, to keep the order in which the changes came.
    catch_up();
    wait_to(now());
    put_line(line);
}

// Compares each row with its last known state, column 0 being the top bit. A row going from 0x80
// to 0x40 puts column 0 in the "up" line and column 1 in the "down" line, releases first.
void SessionRecorder::keys_changed() {
    std::string down, up;
    for (int r = 0; r < MATRIX_ROWS; r++) {
        uint8_t now_held = keys_held_row(r), diff = uint8_t(now_held ^ matrix_[r]);
        for (int c = 0; c < 8 && diff; c++) {
            uint8_t b = uint8_t(0x80 >> c);
            if (!(diff & b)) continue;
            // Appended in two steps, as GCC 12 at -O3 takes " " + std::string
            // for an overlapping copy (-Wrestrict).
            std::string& into = now_held & b ? down : up;
            into += ' ';
            into += script_key_name(KeyPos{uint8_t(r), uint8_t(c)});
        }
        matrix_[r] = now_held;
    }
    if (!up.empty()) emit("up" + up);
    if (!down.empty()) emit("down" + down);
}


void SessionRecorder::kbuf_offered(uint8_t ch, uint8_t scan) {
    if (ch == 0)
        emit("bios 0 " + std::to_string(scan));
    else if (scan == 0)
        emit("bios " + std::to_string(ch));
    else
        emit("bios " + std::to_string(ch) + ":" + std::to_string(scan));
}

void SessionRecorder::on_time() { catch_up(); }

void SessionRecorder::on_ended() {
    if (ended_ || !on_) return;
    // Whatever was held back after the last read can no longer matter.
    held_back_.clear();
    // No wait precedes this line, so the sink gets it with the moment of the last line or wait
    // written.
    put_line("ended");
    ended_ = true;
    deadline_changed();
}

// One nanosecond past the read is the earliest moment at which catch_up() will write.
int64_t SessionRecorder::deadline() const { return held_back_.empty() ? INT64_MAX : read_at_ + 1; }

std::string SessionRecording::start(const std::string& program, uint32_t clock) {
    std::string e = image.empty() ? "" : write_memory(image);
    if (!e.empty()) {
        std::remove(image.c_str());
        return e;
    }
    // Lets drop() remove the image only if this run wrote it.
    wrote_image_ = !image.empty();
    std::string replay = program + " --headless --script " + shell_word(path) + " --clock " + std::to_string(clock) +
                         (image.empty() ? "" : " --memory " + shell_word(image));
    std::vector<std::string> comments = {
        program + " session recorded with --record. To replay it:",
        "  " + replay,
        "or from the source tree:",
        "  ./run " + replay,
        "Without --headless it replays in the window. Headless, add --gif FILE.gif to see",
        "the whole run as a clip, or a line such as 'screen end.png' to see the screen there."};
    if (!image.empty()) {
        comments.push_back("The replay saves its memory into that image at its end, as every run does:");
        comments.push_back("to replay it more than once, replay copies of it.");
    }
    e = recorder.start(path, comments);
    if (!e.empty()) drop();
    return e;
}

void SessionRecording::drop() {
    // False when the script could not be opened, so a file already at that path is left alone.
    if (recorder.recording()) {
        recorder.finish();
        std::remove(path.c_str());
    }
    if (wrote_image_) std::remove(image.c_str());
    wrote_image_ = false;
}

}  // namespace calc
