// GIF clips of the LCD (giflib).
//
// A clip samples the LCD as the window shows it at every 1/60 s of virtual
// time (the LCD's own refresh), through a display sampler of its own, so
// that it holds only display states the program finished (see sampler.h);
// each change of what it shows becomes a frame
// whose delay is the virtual time it stood on the screen (GIF delays are in
// hundredths of a second: the remainder is carried, so the clip lasts as long
// as the recorded virtual time within 10 ms). Frames are drawn at an integer
// scale, looping, with one global palette that holds every shade the LCD can
// show at every contrast level, so fades record faithfully. The clip is
// written to a temporary file beside its path and renamed when it ends.
//
// A ClipRecorder is a driver: attach it to record a run (its deadline is the
// next 1/60 s tick), detach it after stop(). It stops by itself after
// CLIP_MAX_NS of virtual time.
#pragma once
#include <memory>
#include <string>

#include "calc/clock.h"
#include "calc/front/sampler.h"
#include "calc/machine.h"

namespace calc {

constexpr ns_t CLIP_MAX_NS = 30 * 60 * NS_PER_S;

class ClipRecorder : public Driver {
public:
    ClipRecorder();
    ~ClipRecorder() override;
    // Starts a clip at now(), with the LCD as it shows now as its first frame
    // (or `first`: what the window shows). Returns "" or one line naming path
    // and what is wrong (nothing is left behind then).
    std::string start(const std::string& path, int scale, const LcdState* first = nullptr);
    // Takes what the sampler shows at now(); a change becomes a new frame.
    void sample();
    // Ends the clip at now(): the last frame gets its delay, the file is
    // closed and renamed to its path. Returns "" or an error line (the
    // temporary file is removed then).
    std::string stop();
    bool recording() const;
    // "" or why the clip ended by itself (its 30 minutes, a write error).
    std::string ended_by_itself() const;
    // True when it ended by itself because a write failed (nothing is left
    // of the clip then); false after its 30 minutes, whose clip is whole.
    bool failed() const;

    void on_time() override;
    void on_matrix_read(uint16_t select, uint8_t result) override;
    void on_console() override;
    // After an undo, a redo or a rewind the clip goes on from where it stood.
    void time_moved() override;
    int64_t deadline() const override;
    unsigned wants() const override;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace calc
