// The memory image holds the contrast that a switch-off would leave, however
// the run ends: the editor raises the contrast byte (0040:00E5) while grey
// mode is on, and an image written while it runs (each file change) keeps the
// power-on level, so that a run killed after a save does not start the next
// one darker. A script's `memory` dump is the running state, as it is now.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/xwin.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr size_t CONTRAST_BYTE = 0x4E5;  // 0040:00E5
constexpr uint8_t POWER_ON = 38;         // level 10, a fresh image's

// Menu page 3, SAVE's browser, NEW file AB, then F1 writes the picture into
// it: the image on disk changes while the editor runs.
const std::string SAVE = "wait 300ms\ntap F6\ntap F3\ntap F2\ntype AB\ncode 28\ntap EXE\ntap F1\nwait 300ms\n";

// The file's bytes, or none while it is not there yet.
std::vector<uint8_t> bytes_if_there(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) ? testsupport::read_bytes(path) : std::vector<uint8_t>{};
}

bool holds_ab(const std::vector<uint8_t>& image) {
    for (size_t i = 0; i + 1 < image.size(); i++)
        if (image[i] == 'A' && image[i + 1] == 'B') return true;
    return false;
}

bool have_x() { return xwin::on_path("Xvfb") && xwin::on_path("xdotool") && xwin::on_path("xprop"); }

// The editor in a window (paced at real time, so that the run stands while
// the test looks), its keys from a script that saves and then waits; the
// run ended from outside by `sig` once the dump after the save is written.
// The image and the running state's dump are read back.
struct Killed {
    std::vector<uint8_t> image, running;
    int status = -1;
};
Killed save_then(int sig) {
    Killed k;
    fs::path dir = testsupport::temp_dir();
    std::string d = dir.string() + "/";
    xwin::VirtualX x;
    xwin::ProgramWindow w;
    EXPECT_EQ(x.start(dir), "");
    testsupport::write_file(d + "save.keys", SAVE + "memory " + d + "running.bin\nwait 600s\n");
    EXPECT_EQ(w.start(x, dir, VELLUMIX_BIN, {"--script", d + "save.keys", "--memory", d + "k.img"}, "vellumix"), "");
    EXPECT_TRUE(xwin::await_file(dir / "running.bin"));
    ::kill(w.pid, sig);
    k.status = w.wait(20s);
    k.image = bytes_if_there(d + "k.img");
    k.running = bytes_if_there(d + "running.bin");
    return k;
}

// Killed (SIGKILL) after the save reached the file: the image holds the
// power-on contrast, and the next run runs at a fresh image's contrast; the
// running state was darker (the editor's grey mode raises the contrast).
TEST(ContrastInTheImage, AnImageWrittenWhileTheEditorRunsKeepsThePowerOnContrast) {
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    Killed k = save_then(SIGKILL);
    ASSERT_TRUE(holds_ab(k.image)) << "the save never reached the image";
    ASSERT_EQ(k.image.size(), size_t(1) << 20);
    EXPECT_EQ(k.image[CONTRAST_BYTE], POWER_ON);
    ASSERT_EQ(k.running.size(), size_t(1) << 20);
    EXPECT_GT(k.running[CONTRAST_BYTE], POWER_ON);

    std::string dir = testsupport::temp_dir();
    testsupport::write_bytes(dir + "/again.img", k.image);
    testsupport::Result again =
        testsupport::run_script(VELLUMIX_BIN, "wait 300ms\nmemory again.bin\n", {"--memory", dir + "/again.img"});
    ASSERT_EQ(again.status, 0) << again.err;
    std::vector<uint8_t> a = testsupport::read_bytes(testsupport::last_dir() + "/again.bin");
    testsupport::Result fresh = testsupport::run_script(VELLUMIX_BIN, "wait 300ms\nmemory fresh.bin\n", {});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    std::vector<uint8_t> f = testsupport::read_bytes(testsupport::last_dir() + "/fresh.bin");
    ASSERT_EQ(a.size(), size_t(1) << 20);
    ASSERT_EQ(f.size(), size_t(1) << 20);
    EXPECT_EQ(a[CONTRAST_BYTE], f[CONTRAST_BYTE]);
}

// However the run ends after a save: by its own EXIT, cut short by the end of
// the script or by SIGTERM, or after an undo of the save (the image follows
// the timeline): the image holds the power-on contrast.
TEST(ContrastInTheImage, EveryEndOfARunLeavesThePowerOnContrast) {
    struct Case {
        const char* what;
        std::string script;
    };
    const Case cases[] = {
        {"the script's end", SAVE},
        {"an undo of the save", SAVE + "undo\nwait 300ms\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Result r = testsupport::run_script(VELLUMIX_BIN, c.script, {"--memory", "m.img"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<uint8_t> image = testsupport::read_bytes(testsupport::last_dir() + "/m.img");
        ASSERT_EQ(image.size(), size_t(1) << 20);
        EXPECT_EQ(image[CONTRAST_BYTE], POWER_ON);
    }
    if (!have_x()) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
    Killed k = save_then(SIGTERM);
    EXPECT_EQ(k.status, 0);
    ASSERT_TRUE(holds_ab(k.image));
    EXPECT_EQ(k.image[CONTRAST_BYTE], POWER_ON);
}

}  // namespace
