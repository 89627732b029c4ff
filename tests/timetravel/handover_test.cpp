// After a move of the timeline (an undo here) the front end runs live at
// once: a driver paced like the window's, with no key script beside it, gets
// its next frame right after the hand-over, not where its frames stood before
// the run went back ten seconds, and the switch-off signals are looked at a
// tenth of a second from the new moment. All in virtual time, in this
// process, with the editor.
#include <gtest/gtest.h>

#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/front/record.h"
#include "calc/front/run.h"
#include "calc/front/signals.h"
#include "calc/front/timeline.h"
#include "calc/keyboard.h"
#include "calc/machine.h"
#include "tests/timetravel/programs.h"

namespace {

using namespace calc;

constexpr ns_t FRAME = 16 * NS_PER_MS;

// A front end in miniature: a frame every FRAME of virtual time; it presses
// F6 at 0.3 s, lets go at 0.4 s, asks for an undo at 10 s, and after the
// hand-over (its own callback sets its next frame to now, as the window's
// does) notes the frames it gets for a second, then switches off.
struct Front : Driver {
    Timeline* timeline = nullptr;
    ns_t next = 0;
    bool pressed = false, released = false, undone = false;
    ns_t handed_over_at = -1;
    std::vector<ns_t> frames_after;  // virtual times of the frames after the hand-over
    ns_t signals_deadline = -1;      // the signals' deadline seen at the hand-over

    void on_time() override {
        if (now() < next) return;
        next = now() + FRAME;
        if (handed_over_at >= 0) {
            frames_after.push_back(now());
            if (now() > handed_over_at + NS_PER_S) throw PowerOff{};
            return;
        }
        if (!pressed && now() >= 300 * NS_PER_MS) {
            pressed = true;
            key_set(SRC_HOST, KEY_POS_F6, true);
        } else if (pressed && !released && now() >= 400 * NS_PER_MS) {
            released = true;
            key_set(SRC_HOST, KEY_POS_F6, false);
        } else if (released && !undone && now() >= 10 * NS_PER_S) {
            undone = true;
            timeline->undo();
        }
    }
    int64_t deadline() const override { return next; }
    unsigned wants() const override { return 0; }

    static void moved(void* self) {
        auto* f = static_cast<Front*>(self);
        f->handed_over_at = now();
        f->next = now();
    }
};

TEST(HandOver, AFrontEndWithoutAScriptRunsLiveRightAfterAnUndo) {
    power_on_blank(0);
    SessionRecorder recorder;
    Timeline timeline("vellumix", recorder);
    timeline.power_on(0);
    recorder.start_unwritten();
    set_active_timeline(&timeline);
    Front front;
    front.timeline = &timeline;
    timeline.set_on_handover(&Front::moved, &front);
    attach(&recorder);
    attach(&front);
    attach(signal_driver());
    attach(timeline.checkpoint_driver());
    RunOutcome out = run_machine(timetravel::editor_main(), nullptr);
    set_active_timeline(nullptr);
    ASSERT_EQ(out.status, 0) << out.message;
    ASSERT_TRUE(front.undone);
    // Back to just before F6 went down.
    ASSERT_GE(front.handed_over_at, 300 * NS_PER_MS);
    ASSERT_LT(front.handed_over_at, 400 * NS_PER_MS);
    // Its frames come at once and every frame from then on, for a second.
    ASSERT_FALSE(front.frames_after.empty());
    EXPECT_LE(front.frames_after.front() - front.handed_over_at, FRAME);
    for (size_t i = 1; i < front.frames_after.size(); i++)
        EXPECT_LE(front.frames_after[i] - front.frames_after[i - 1], FRAME + NS_PER_MS) << i;
    EXPECT_GE(front.frames_after.size(), size_t(NS_PER_S / FRAME));
}

// The switch-off signals' driver counts its looks from the moment a move
// takes the run to.
TEST(HandOver, TheSignalsAreLookedAtFromTheNewMoment) {
    power_on_blank(0);
    Driver* signals = signal_driver();
    attach(signals);
    for (int i = 0; i < 5000; i++) spend(NS_PER_MS);  // five seconds on
    ASSERT_GT(signals->deadline(), now());
    // As a rebuild leaves it: the clock back at 1 s.
    detach_all();
    power_on_blank(0);
    spend(NS_PER_S);
    attach(signals);
    signals->time_moved();
    EXPECT_EQ(signals->deadline(), now() + 100 * NS_PER_MS);
    detach_all();
}

}  // namespace
