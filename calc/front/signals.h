// Switch-off requests from the host: Ctrl+C (SIGINT), SIGTERM and SIGHUP end a
// run as closing the window does. The calculator is switched off wherever the
// program stands, the memory image is saved, and the exit status is 0.
#pragma once

namespace calc {

struct Driver;

// Install the handlers (before the window opens, so that they are the ones
// in force). A handler only notes the request.
void catch_switch_off_signals();
// The driver to attach once the machine is powered on: it looks at the
// requests every tenth of a second of virtual time (which the window keeps in
// step with real time), less often while the run goes far faster than real
// time (headless), and switches the machine off after one. It asks to hear of
// nothing but its deadline.
Driver* signal_driver();
// The real clock the driver measures its looks by, in nanoseconds (null: the
// host's steady clock); for tests.
void set_signal_real_clock(long long (*real_now)());

}  // namespace calc
