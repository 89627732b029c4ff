#include "calc/front/headless.h"

#include <memory>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/fiber.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/script.h"
#include "calc/storage.h"
#include "calc/front/record.h"
#include "calc/front/run.h"
#include "calc/front/sampler.h"
#include "calc/front/timeline.h"

namespace calc {

namespace {

// The program the fiber runs (the caller's, alive for the whole run).
const std::function<void()>* g_program = nullptr;

void program_entry(void*) {
    (*g_program)();
    // Ended while a screen looks ahead: the run is put back to before the
    // end, and the fiber must live on for it (a fiber that ends lets go of
    // what its frames held).
    while (looking_ahead()) fiber_suspend(Turn::RETURNED);
}

// The script's screens: finished display states. `in_time` is the loop's
// word for the turn being given.
void finished_screen(LcdState& into, void* in_time) { take_finished_state(into, *static_cast<bool*>(in_time)); }

}  // namespace

// The host's loop: the program runs on its fiber until an event is due; the
// drivers are told on this side; an undo, a redo or a resumed session is a
// rebuild of the suspended fiber; a switch-off or a failed step leaves the
// program suspended where it stood, as a program cut short.
RunOutcome run_machine(const std::function<void()>& program, ScriptDriver* script) {
    RunOutcome out;
    bool returned = false;  // the program ended by itself
    Timeline* timeline = active_timeline();
    g_program = &program;
    // True while the drivers are told of a pass of time: the program may
    // stand between two steps of a drawing then.
    bool in_time = false;
    if (script) script->set_screen_source(&finished_screen, &in_time);
    bool first = true;
    for (;;) {
        in_time = false;
        try {
            if (timeline && timeline->pending()) {
                // A resumed run starts with a rebuild; an undo asks for one.
                returned = false;
                if (!timeline->rebuild()) fiber_start(&program_entry, nullptr);
            } else if (first) {
                fiber_start(&program_entry, nullptr);
                if (script) script->start();
            }
            first = false;
            if (!fiber_live()) break;
            Turn why = fiber_resume();
            if (why == Turn::RETURNED) returned = true;
            in_time = why == Turn::TIME;
            tell_turn(why);
            in_time = false;
            if (timeline) timeline->after_turn();
            if (why == Turn::RETURNED && !(timeline && timeline->pending())) break;
            continue;
        } catch (const Rebuild&) {
            first = false;
            continue;  // the program goes on towards the timeline's moment
        } catch (const PowerOff&) {
            // switched off wherever the program stood
        } catch (const ScriptFailure& f) {
            out.status = 1;
            out.message = f.what();
        }
        break;
    }
    g_program = nullptr;
    if (script) script->set_screen_source(nullptr, nullptr);
    // A program cut short never ran its own exit; what it left on the way out
    // is kept only when it did.
    if (!returned) display_switch_off();
    detach_all();
    set_key_observer(nullptr);  // the keys let go at switch-off are no one's doing
    key_release_all(SRC_SCRIPT);
    key_release_all(SRC_HOST);
    std::string e = close_image();
    if (!e.empty() && out.status == 0) {
        out.status = 1;
        out.message = e;
    }
    return out;
}

void power_on_blank(uint32_t clock) {
    detach_all();
    open_blank();
    set_calendar_base(clock);
    power_on_devices();
}

RunOutcome run_headless(const HeadlessRun& run, const std::function<void()>& program) {
    std::vector<Step> steps;
    std::string e = parse_script(run.script, run.script_name, steps);
    if (e.empty()) e = check_script_files(steps, run.script_name, run.memory_path);
    if (!e.empty()) return {2, e};
    detach_all();
    if (run.memory_path.empty()) {
        open_blank();
    } else {
        e = open_image(run.memory_path);
        if (!e.empty()) return {3, e};
    }
    set_calendar_base(run.clock);
    power_on_devices();
    // A script that takes keys back keeps the run's timeline.
    bool undoes = false;
    for (const Step& s : steps)
        if (s.kind == Step::UNDO || s.kind == Step::REDO || s.kind == Step::SESSION) undoes = true;
    SessionRecorder recorder;
    std::unique_ptr<Timeline> timeline;
    if (undoes && !run.program.empty()) {
        timeline = std::make_unique<Timeline>(run.program, recorder);
        timeline->power_on(run.clock);
        recorder.start_unwritten();
        attach(&recorder);
        set_active_timeline(timeline.get());
    }
    ScriptDriver driver(std::move(steps), run.script_name);
    attach(&driver);
    if (timeline) attach(timeline->checkpoint_driver());
    RunOutcome out = run_machine(program, &driver);
    if (timeline) {
        out.rebuilds_from_checkpoint = timeline->rebuilds_from_checkpoint();
        out.rebuilds_from_power_on = timeline->rebuilds_from_power_on();
        out.checkpoints = timeline->checkpoints();
        out.slowest_move_ns = timeline->slowest_move_ns();
        out.timeline_bytes = timeline->peak_bytes();
        recorder.finish();
        set_active_timeline(nullptr);
    }
    return out;
}

}  // namespace calc
