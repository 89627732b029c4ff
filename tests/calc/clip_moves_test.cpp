// A clip of a run that goes back and forth in time (--gif with undo and redo
// steps) shows the run as it went: after an undo the picture taken back, at
// once, and the clip goes on from where it stood; it lasts as long as the
// virtual time the run went through, stretch by stretch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/display.h"
#include "calc/memory.h"
#include "tests/support/gif.h"
#include "tests/support/run.h"

namespace {

using namespace calc;
using testsupport::Rgb;

using testsupport::colours_of;

TEST(ClipOfMoves, AfterAnUndoAndARedoTheClipShowsTheRunAsItWentAndLastsAsLong) {
    // A stroke from 1 s to 1.3 s, taken back at 3.3 s (the run goes back to
    // 1 s, just before the stroke's keys went down), a second on, and
    // brought back (to 3.3 s), a second on: the clip lasts 3.3 + 1 + 1 s.
    // Still screens, taken 0.1 s before the undo, the redo and the end and
    // at 0.9 s, show where the clip stands then.
    const std::string script =
        "wait 900ms\nscreen before.txt\nwait 100ms\n"
        "down SHIFT RIGHT\nwait 300ms\nup all\nwait 1900ms\nscreen stroke.txt\nwait 100ms\n"
        "undo\nwait 900ms\nscreen undone.txt\nwait 100ms\n"
        "redo\nwait 900ms\nscreen redone.txt\nmemory end.bin\nwait 100ms\n";
    auto r = testsupport::run_script(VELLUMIX_BIN, script, {"--memory", "m.img", "--gif", "run.gif", "--clock", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string dir = testsupport::last_dir();
    testsupport::Clip c = testsupport::decode(dir + "/run.gif", 3);
    ASSERT_EQ(c.error, "");
    // Each move may cost the clip the time since it last looked, within a
    // refresh; the delays are rounded to hundredths.
    EXPECT_NEAR(c.total_cs() * 10.0, 5300.0, 2 * 1000.0 / 60 + 10);

    // The contrast as the run leaves it (the editor leaves it alone).
    std::vector<uint8_t> memory = testsupport::read_bytes(dir + "/end.bin");
    ASSERT_EQ(memory.size(), MEM_SIZE);
    const int level = (memory[CONTRAST_BYTE] - 18) >> 1;
    struct At {
        const char* screen;
        double clip_cs;
    } ats[] = {{"before", 90}, {"stroke", 320}, {"undone", 420}, {"redone", 520}};
    std::vector<Rgb> want;
    for (const At& a : ats) {
        want.push_back(colours_of(testsupport::read_screen(dir + "/" + a.screen + ".txt"), level));
        EXPECT_TRUE(c.at_cs(a.clip_cs) == want.back()) << a.screen << " at " << a.clip_cs / 100 << " s of the clip";
    }
    EXPECT_FALSE(want[0] == want[1]) << "the stroke shows";
    EXPECT_TRUE(want[2] == want[0]) << "the undo takes the stroke back";
    EXPECT_TRUE(want[3] == want[1]) << "the redo brings it back";
}

}  // namespace
