// A session in the real window, driven by real X events and recorded with
// --record (and --gif), then replayed headless from what it recorded.
//
// The window run's own --script takes a screen every `every` of virtual time
// and marks each moment in the recording: it holds keys of matrix rows that
// no program reads (0 and 2 to 6) from power-on and lets one go at each
// screen, so that the recording says exactly when. The replay takes its own
// screen at each mark found in the recording.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

struct Session {
    std::string error;     // "" or what went wrong on the way
    std::string dir;       // where the files are
    std::string recorded;  // the recorded key script
    std::string replay_command;
    // The screens at the marks the recording holds, of the window run and of
    // the replay, in order; and each run's screen after the program ended (""
    // when it did not end).
    std::vector<std::string> window_screens, replay_screens;
    std::string window_end, replay_end;
    // Both runs' clips and final memory images (files in dir).
    std::string window_gif, replay_gif, window_memory, replay_memory;
};

// Runs bin in a window on an Xvfb of its own with args (the memory image, if
// any, is dir/memory.img when memory is true), sends `keys` with xdotool once
// the window has the focus, waits for the run to end, then replays.
Session record_and_replay(const std::string& bin, const std::string& title, bool memory,
                          const std::vector<std::string>& keys, const std::string& every = "1s");

}  // namespace testsupport
