// trace SCRIPT CLOCK [MEMORY]: runs one program (vellumix when built with
// TRACE_VELLUMIX defined, tumblorb2 with TRACE_TUMBLORB2) in-process from a key
// script, as `PROGRAM --headless --script SCRIPT --clock CLOCK --memory MEMORY`
// would (a blank memory without MEMORY), and prints one line
// that sums up every key-matrix read and console request of the run: how many
// there were, the virtual time at the end, and a digest of each one's virtual
// nanosecond, row select and result. Two builds that print the same line ran
// the program through the same reads at the same virtual times.
//
// tools/longrun/compare builds it against each build it compares; it uses only
// the layer's interfaces that every build has.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/front/headless.h"
#include "calc/front/run.h"
#include "calc/machine.h"
#include "calc/script.h"
#include "calc/storage.h"

// The program's entry (its own headers are left out: the editor's and the
// game's share names).
#if defined(TRACE_VELLUMIX)
namespace vellumix {
void main();
}
#define PROGRAM_NAME "vellumix"
#define PROGRAM_MAIN vellumix::main
#elif defined(TRACE_TUMBLORB2)
namespace tumblorb2 {
void main();
}
#define PROGRAM_NAME "tumblorb2"
#define PROGRAM_MAIN tumblorb2::main
#else
#error "build with TRACE_VELLUMIX or TRACE_TUMBLORB2 defined"
#endif

namespace {

// FNV-1a over the events, 64 bits.
struct Trace : calc::Driver {
    uint64_t digest = 1469598103934665603ull;
    uint64_t reads = 0, console = 0;
    void mix(uint64_t v) {
        for (int i = 0; i < 8; i++) {
            digest ^= (v >> (8 * i)) & 0xFF;
            digest *= 1099511628211ull;
        }
    }
    void on_matrix_read(uint16_t select, uint8_t result) override {
        reads++;
        mix(1);
        mix(uint64_t(calc::now()));
        mix(uint64_t(select) << 8 | result);
    }
    void on_console() override {
        console++;
        mix(2);
        mix(uint64_t(calc::now()));
    }
    void on_ended() override {
        mix(3);
        mix(uint64_t(calc::now()));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: trace SCRIPT CLOCK [MEMORY]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "trace: cannot read %s\n", argv[1]);
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<calc::Step> steps;
    std::string e = calc::parse_script(text.str(), argv[1], steps);
    if (!e.empty()) {
        std::fprintf(stderr, "%s\n", e.c_str());
        return 2;
    }

    calc::detach_all();
    if (argc == 4) {
        e = calc::open_image(argv[3]);
        if (!e.empty()) {
            std::fprintf(stderr, "%s\n", e.c_str());
            return 3;
        }
    } else {
        calc::open_blank();
    }
    calc::set_calendar_base(uint32_t(std::strtoul(argv[2], nullptr, 10)));
    calc::power_on_devices();
    calc::ScriptDriver script(std::move(steps), argv[1]);
    Trace trace;
    calc::attach(&script);
    calc::attach(&trace);
    calc::RunOutcome out = calc::run_machine(&PROGRAM_MAIN, &script);
    if (!out.message.empty()) std::fprintf(stderr, "%s\n", out.message.c_str());
    std::printf("%s: %" PRIu64 " key reads, %" PRIu64 " console requests, ended at %" PRId64
                " ns of virtual time, digest %016" PRIx64 ", status %d\n",
                PROGRAM_NAME, trace.reads, trace.console, int64_t(calc::now()), trace.digest, out.status);
    return out.status;
}
