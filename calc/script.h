// Key scripts: the headless front end's input, and the interface of every
// end-to-end test.
//
//   down K...      press keys and hold them        up K... | up all
//   tap K...       press; each is released once the program has read it
//                  pressed (a read of port 0x13 whose row select has its row)
//   hold N K...    the same, released after N such reads
//   wait T         let virtual time pass (250ms, 2s, 16666667ns)
//   type TEXT      type the rest of the line, a character at a time (letters
//                  as capitals), into the BIOS key buffer as the program asks
//                  the console for input while the BIOS keyboard handler is in
//                  vector 9
//   code N...      the same with raw console codes (code 0 83 is delete)
//   bios N...      put console codes into the BIOS key buffer at once, as the
//                  window's typing does: only while the BIOS handler is in
//                  vector 9, dropped when the buffer is full; waits for nothing
//   sync           wait until the program next reads the key matrix or console
//   ended          wait until the program has returned
//   screen FILE    write the display as the program finished it (.txt or .png)
//   memory FILE    write the 1 MiB memory
//   undo, redo     take the calculator back to before the latest key press
//                  made while no key was held, or forward again (a run that
//                  keeps its timeline: see calc/front/timeline.h)
//   session FILE   write the session so far, to go on with by --resume
//
// One command a line; '#' starts a comment; key names ignore case.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/keyboard.h"
#include "calc/machine.h"

namespace calc {

struct Step {
    enum Kind { DOWN, UP, UP_ALL, TAP, HOLD, WAIT, TYPE, CODE, BIOS, SYNC, ENDED, SCREEN, MEMORY, UNDO, REDO, SESSION } kind;
    int line = 0;
    std::string text;          // the command as written, for messages
    std::vector<KeyPos> keys;  // DOWN, UP, TAP, HOLD
    int count = 1;             // HOLD: reads before release
    ns_t duration = 0;         // WAIT
    // TYPE, CODE and BIOS: console entries (character, scan code)
    std::vector<std::pair<uint8_t, uint8_t>> entries;
    std::string path;  // SCREEN, MEMORY, SESSION
};

// Parse a script. Returns "" or "NAME:LINE: what is wrong"; a message quotes
// at most 60 characters of the line, with bytes that are not printable ASCII
// as \xHH, and a line with a control character in it is refused as such.
// A line holds at most 64 KiB ("line too long" otherwise), and an unknown
// key name is followed by the nearest known one when there is a clear one
// ("unknown key 'ENTER' (EXE?)").
std::string parse_script(const std::string& text, const std::string& name, std::vector<Step>& out);
// The same, read from f as a stream: a line at a time, stopping at the first
// fault, so that no more than a line is ever held besides the steps. A read
// error stops it with read_error set (errno) and "" returned.
std::string parse_script_file(std::FILE* f, const std::string& name, std::vector<Step>& out, int& read_error);
// A `screen` or `memory` step that would write over the run's memory image
// (by any name that leads to it): "NAME:LINE: ..." or "" (image "": none).
std::string check_script_files(const std::vector<Step>& steps, const std::string& name, const std::string& image);

// Part of a line as a message quotes it: at most its first 60 characters
// ("…" after a cut), each byte that is not printable ASCII as \xHH, so that a
// message stays one short line whatever the line holds (scripts, key files).
std::string shown_text(std::string_view s);

// A whole number of decimal digits only, from 0 to max (the numbers of
// scripts and of command lines). False for anything else.
bool parse_whole_number(const std::string& s, unsigned long long max, unsigned long long& out);

// Writes the whole memory to path. Returns "" or an error.
std::string write_memory(const std::string& path);

// What runs an `undo` or `redo` step (true: redo): it returns when there is
// nothing to take back (or forward), and else rebuilds the state by throwing
// out of the program. Null: the steps fail.
using TimelineStep = void (*)(bool redo);
void set_timeline_step(TimelineStep step);
// What writes a `session` step's file: "" or the error. Null: the step fails.
using SessionStep = std::string (*)(const std::string& path);
void set_session_step(SessionStep step);

class ScriptDriver : public Driver {
public:
    ScriptDriver(std::vector<Step> steps, std::string name);
    // Runs the steps that come before the first waiting one (at power-on).
    void start();
    // The machine was taken to another moment and the script goes on from
    // the step it stands at (past an undo or redo step; a step that was
    // waiting begins again): the steps up to the next waiting one run now.
    void resume();
    // Goes on at step index `step` as if it had begun at started_at (a wait:
    // its time counts from then), with the steps before it done: a replay
    // that starts from a checkpoint of the run.
    void seek(size_t step, ns_t started_at);
    // Called when the last step is done, in place of switching the machine
    // off (a replay that hands the machine over to other drivers).
    void set_at_end(void (*at_end)(void*), void* data) {
        at_end_ = at_end;
        at_end_data_ = data;
    }
    // What a `screen` step writes: the state source(into, data) gives in
    // the step's own turn (the run's loop gives one that knows which turn
    // it is). Without one, the display as it stands.
    using ScreenSource = void (*)(LcdState& into, void* data);
    void set_screen_source(ScreenSource source, void* data) {
        screen_source_ = source;
        screen_data_ = data;
    }
    void on_time() override;
    void on_matrix_read(uint16_t select, uint8_t result) override;
    void on_console() override;
    void on_ended() override;
    int64_t deadline() const override;
    // Only the events the current step waits for (and the end of the
    // program, always): a `wait` step, say, hears of no key read.
    unsigned wants() const override;

private:
    void advance();  // run steps until one must wait; throws at the end
    void begin(Step& s);
    void finish();   // the current step is done: go on
    [[noreturn]] void fail(const Step& s, const std::string& what);
    void run_after_end();

    std::vector<Step> steps_;
    std::string name_;
    size_t idx_ = 0;
    bool begun_ = false;  // the current waiting step has begun
    bool ended_ = false;  // the program has returned
    ns_t started_at_ = 0;
    std::vector<int> reads_;  // TAP/HOLD: reads seen per key
    size_t next_entry_ = 0;   // TYPE/CODE
    void (*at_end_)(void*) = nullptr;
    void* at_end_data_ = nullptr;
    ScreenSource screen_source_ = nullptr;
    void* screen_data_ = nullptr;
};

}  // namespace calc
