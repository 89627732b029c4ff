#include "calc/front/headless.h"

#include <memory>

#include "calc/clock.h"
#include "calc/display.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "calc/script.h"
#include "calc/storage.h"
#include "calc/front/record.h"
#include "calc/front/run.h"
#include "calc/front/timeline.h"

namespace calc {

namespace {

// The program's frames begin below this one's: a checkpoint of the timeline
// copies the stack up to here.
__attribute__((noinline)) void run_program(Timeline* timeline, ScriptDriver* script, bool first,
                                           const std::function<void()>& program) {
    if (timeline) timeline->set_stack_base(__builtin_frame_address(0));
    // A resumed run starts with a rebuild; an undo throws one.
    if (timeline && timeline->pending())
        timeline->rebuild();
    else if (script && first)
        script->start();
    program();
}

}  // namespace

RunOutcome run_machine(const std::function<void()>& program, ScriptDriver* script) {
    RunOutcome out;
    bool returned = false;  // the program ended by itself
    Timeline* timeline = active_timeline();
    for (bool first = true;; first = false) {
        try {
            run_program(timeline, script, first, program);
            returned = true;
            event_ended();
        } catch (const Rebuild&) {
            continue;  // the program runs again, towards the timeline's moment
        } catch (const PowerOff&) {
            // switched off wherever the program stood
        } catch (const ScriptFailure& f) {
            out.status = 1;
            out.message = f.what();
        }
        break;
    }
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
        timeline = std::make_unique<Timeline>(run.program, run.state, recorder);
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
        recorder.finish();
        set_active_timeline(nullptr);
    }
    return out;
}

}  // namespace calc
