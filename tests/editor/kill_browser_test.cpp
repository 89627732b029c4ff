// The real editor, headless, goes through a known sequence of changes to zone
// 1 with its file browser (NEW, SAVE into a chosen file, DEL), and is killed
// with SIGKILL at random moments, many times. Every image left on disk must
// pass the storage check and hold a zone-1 file set that the sequence passes
// through.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "calc/memory.h"
#include "calc/storage.h"
#include "tests/support/run.h"

namespace {

using FileSet = std::map<std::string, uint16_t>;  // zone-1 name -> size

constexpr uint16_t EMPTY_FILE = 24;     // a file that NEW makes
constexpr uint16_t PICTURE_FILE = 2084;  // a file that SAVE writes
const char MAGIC[] = "zelq7-BMP";

std::string describe(const FileSet& s) {
    std::string t = "{";
    for (const auto& [name, size] : s) t += " " + name + ":" + std::to_string(size);
    return t + " }";
}

// --- The sequence, and the file sets it passes through ----------------------

enum class Op { OPEN, NEW, DOWN, UP, DEL, CHOOSE, BACK };
struct Step {
    Op op;
    std::string name;  // for NEW
};

// The sequence keeps a file "A" at entry 0 from its first step on. Each round,
// on menu page 3 with the file index at 0 (c's round names sort below those
// of the rounds before): two new files, "B"c then "A"c (which takes entry 1);
// SAVE into "A"; SAVE into "B"c (entry 2), then again into it; DEL of "A"c;
// BACK. So each round leaves one picture file more than it found, and no SAVE
// passes through a listed set between its delete and its create, so that a
// SAVE torn by a kill shows.
std::vector<Step> round_steps(char c) {
    std::string l(1, c);
    return {{Op::OPEN, ""},   {Op::NEW, "B" + l}, {Op::NEW, "A" + l}, {Op::CHOOSE, ""},
            {Op::OPEN, ""},   {Op::DOWN, ""},     {Op::DOWN, ""},     {Op::CHOOSE, ""},
            {Op::OPEN, ""},   {Op::CHOOSE, ""},   {Op::OPEN, ""},     {Op::UP, ""},
            {Op::DEL, ""},    {Op::BACK, ""}};
}

constexpr int ROUNDS = 8;

std::vector<Step> sequence() {
    std::vector<Step> all{{Op::OPEN, ""}, {Op::NEW, "A"}, {Op::BACK, ""}};
    for (int r = 0; r < ROUNDS; ++r) {
        auto s = round_steps(char('Z' - r));
        all.insert(all.end(), s.begin(), s.end());
    }
    return all;
}

// The keys of one step, with time for the program to act on them.
std::string keys_of(const Step& s) {
    switch (s.op) {
        case Op::OPEN: return "tap F3\nwait 200ms\n";  // SAVE on page 3
        case Op::NEW: return "tap F2\nwait 100ms\ntype " + s.name + "\ncode 28\nwait 100ms\ntap EXE\nwait 200ms\n";
        case Op::DOWN: return "tap DOWN\nwait 100ms\n";
        case Op::UP: return "tap UP\nwait 100ms\n";
        case Op::DEL: return "tap F3\nwait 100ms\ntap F1\nwait 200ms\n";  // DEL, YES
        case Op::CHOOSE: return "tap F1\nwait 200ms\n";
        case Op::BACK: return "tap F6\nwait 200ms\n";
    }
    return "";
}

// From start-up on menu page 0: F6 shows page 3.
const std::string START = "wait 100ms\ntap F6\nwait 100ms\n";

// The zone-1 file set after each step, worked out from the editor's rules: the
// file index starts at 0, is set to 0 when negative as a browser opens, takes
// the entry chosen with F1 and is -1 after BACK; the browser's first poll after
// every showing brings the selection into the list (0 to the last entry, -1
// for an empty list); NEW adds an empty file; DEL deletes the selected entry;
// F1 in SAVE's browser replaces the selected file by a picture file of the
// same name. The list's entries are the files in name order. torn_saves gets
// the set that each SAVE leaves for a moment, between its delete and its create.
std::vector<FileSet> expected_after_each(const std::vector<Step>& steps,
                                        std::vector<FileSet>* torn_saves = nullptr) {
    FileSet z;
    int index = 0, sel = 0;
    auto clamp = [&] {
        sel = std::max(sel, 0);
        sel = std::min(sel, int(z.size()) - 1);
    };
    auto entry = [&](int i) { return std::next(z.begin(), i)->first; };
    std::vector<FileSet> out;
    for (const Step& s : steps) {
        switch (s.op) {
            case Op::OPEN:
                if (index < 0) index = 0;
                sel = index;
                clamp();
                break;
            case Op::NEW:
                z.emplace(s.name, EMPTY_FILE);
                clamp();
                break;
            case Op::DOWN: sel += 1; clamp(); break;
            case Op::UP: sel -= 1; clamp(); break;
            case Op::DEL:
                if (sel >= 0) z.erase(entry(sel));
                clamp();
                break;
            case Op::CHOOSE:
                index = sel;
                if (sel >= 0) {
                    std::string name = entry(sel);
                    z.erase(name);
                    if (torn_saves) torn_saves->push_back(z);
                    z[name] = PICTURE_FILE;
                }
                break;
            case Op::BACK: index = -1; break;
        }
        out.push_back(z);
    }
    return out;
}

// --- Reading an image ---------------------------------------------------------

// Zone 1's files, walked from zone 1's start address in the directory (the
// BIOS word at 0040:00E0 + 0x1D2 is its segment; zone k's start is the 3-byte
// address at 5k: L low byte first, then H; H * 4096 + L). Each picture-sized
// file must carry the mark at offset 1 of its data area (21 bytes into the
// file), since SAVE writes it before the editor reads another key.
std::string zone1_of(const std::vector<uint8_t>& img, FileSet& out) {
    out.clear();
    uint32_t dir = (uint32_t(img.at(0x4E0) | img.at(0x4E1) << 8) + 0x1D2) * 16;
    uint32_t a = uint32_t(img.at(dir + 7)) * 4096 + uint32_t(img.at(dir + 5) | img.at(dir + 6) << 8);
    while (true) {
        uint16_t size = uint16_t(img.at(a) | img.at(a + 1) << 8);
        if (size == 0 || img.at(a + 2) != 1) break;
        char name[9] = {};
        for (int i = 0; i < 8; ++i) name[i] = char(img.at(a + 3 + uint32_t(i)));
        out[name] = size;
        if (size == PICTURE_FILE && std::memcmp(&img.at(a + 22), MAGIC, 9) != 0)
            return std::string("picture-sized file ") + name + " has no picture mark";
        a += size;
    }
    return "";
}

std::vector<uint8_t> blank_image() {
    std::vector<uint8_t> img(calc::MEM_SIZE, 0);
    calc::format_blank_storage(img.data());
    return img;
}

std::string script_of(const std::vector<Step>& steps, bool dumps) {
    std::string s = START;
    for (size_t i = 0; i < steps.size(); ++i) {
        s += keys_of(steps[i]);
        if (dumps) s += "sync\nmemory step" + std::to_string(i) + ".img\n";
    }
    return s;
}

// The whole sequence, run to its end with the memory written after every step,
// walks exactly the listed sets: the script does what the list says.
TEST(KillBrowser, TheScriptWalksTheListedSets) {
    auto steps = sequence();
    auto want = expected_after_each(steps);
    std::string dir = testsupport::temp_dir();
    testsupport::write_bytes(dir + "/mem.img", blank_image());
    auto res = testsupport::run_script(VELLUMIX_BIN, script_of(steps, true), {"--memory", dir + "/mem.img"}, dir);
    ASSERT_EQ(res.status, 0) << res.err;
    for (size_t i = 0; i < steps.size(); ++i) {
        FileSet got;
        auto img = testsupport::read_bytes(dir + "/step" + std::to_string(i) + ".img");
        ASSERT_EQ(calc::check_storage(img.data()), "") << "after step " << i;
        ASSERT_EQ(zone1_of(img, got), "") << "after step " << i;
        ASSERT_EQ(describe(got), describe(want[i])) << "after step " << i;
    }
    FileSet last;
    auto img = testsupport::read_bytes(dir + "/mem.img");
    ASSERT_EQ(zone1_of(img, last), "");
    EXPECT_EQ(describe(last), describe(want.back()));
    // The rounds grow the storage: one file more each.
    EXPECT_EQ(want.back().size(), size_t(ROUNDS) + 1);
}

// --- Killing it -----------------------------------------------------------------

struct Ended {
    bool killed = false;  // the kill found it running
    int status = -1;      // exit status when it ended on its own
};

// Run the editor headless on the script in dir, killing it after delay.
Ended run_and_kill(const std::string& dir, std::chrono::microseconds delay) {
    std::string script = dir + "/script.keys", memory = dir + "/mem.img", log = dir + "/stderr.txt";
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen(log.c_str(), "w", stderr)) _exit(126);
        setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(VELLUMIX_BIN, VELLUMIX_BIN, "--headless", "--script", script.c_str(), "--memory", memory.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    Ended e;
    if (delay.count() >= 0) {
        std::this_thread::sleep_for(delay);
        int st = 0;
        e.killed = waitpid(pid, &st, WNOHANG) == 0;
        if (e.killed) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
        } else {
            e.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        return e;
    }
    int st = 0;
    waitpid(pid, &st, 0);
    e.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return e;
}

TEST(KillBrowser, EveryImageLeftByAKillIsASetTheSequenceReached) {
    auto steps = sequence();
    std::vector<FileSet> torn;
    auto after = expected_after_each(steps, &torn);
    std::vector<FileSet> sets{FileSet{}};
    for (const FileSet& s : after)
        if (s != sets.back()) sets.push_back(s);
    for (const FileSet& t : torn) ASSERT_EQ(std::find(sets.begin(), sets.end(), t), sets.end()) << describe(t);

    // Every run starts from the same blank image, in the same folder, so that
    // whatever an interrupted save left beside the image is there for the next.
    std::string dir = testsupport::temp_dir();
    testsupport::write_file(dir + "/script.keys", script_of(steps, false));
    const auto blank = blank_image();

    // One run to the end shows how long a run lasts; the kills fall inside it.
    testsupport::write_bytes(dir + "/mem.img", blank);
    auto t0 = std::chrono::steady_clock::now();
    Ended full = run_and_kill(dir, std::chrono::microseconds(-1));
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_EQ(full.status, 0) << testsupport::read_file(dir + "/stderr.txt");
    FileSet end;
    ASSERT_EQ(zone1_of(testsupport::read_bytes(dir + "/mem.img"), end), "");
    ASSERT_EQ(describe(end), describe(sets.back()));

    uint32_t seed = std::random_device{}();
    if (const char* s = std::getenv("KILL_SEED")) seed = uint32_t(std::strtoul(s, nullptr, 10));
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KILL_SEED=" + std::to_string(seed) + " repeats it)");
    std::mt19937 rng(seed);

    // Keep the whole test well under a minute, however slow the host.
    int runs = int(std::clamp<int64_t>(40'000'000 / std::max<int64_t>(span.count(), 1), 8, 36));
    int in_the_middle = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        testsupport::write_bytes(dir + "/mem.img", blank);
        auto delay = std::chrono::microseconds(rng() % uint32_t(span.count() + 1));
        Ended e = run_and_kill(dir, delay);
        if (!e.killed) {
            ASSERT_EQ(e.status, 0) << testsupport::read_file(dir + "/stderr.txt");
        }

        auto img = testsupport::read_bytes(dir + "/mem.img");
        ASSERT_EQ(img.size(), calc::MEM_SIZE);
        ASSERT_EQ(calc::check_storage(img.data()), "") << "killed after " << delay.count() << " us";
        FileSet got;
        ASSERT_EQ(zone1_of(img, got), "") << "killed after " << delay.count() << " us";
        auto at = std::find(sets.begin(), sets.end(), got);
        ASSERT_NE(at, sets.end()) << "killed after " << delay.count() << " us: zone 1 holds " << describe(got);
        if (at != sets.begin() && at != sets.end() - 1) in_the_middle++;
    }
    // The kills did land inside the sequence, not only before or after it.
    EXPECT_GT(in_the_middle, runs / 4);
}

}  // namespace
