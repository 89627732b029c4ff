// The editor program: the calculator layer boots it in a window or headless.
#include <cstring>

#include "calc/front/boot.h"
#include "editor/browser.h"
#include "editor/editor.h"
#include "editor/gfx/entry.h"
#include "editor/zones/zones.h"

namespace {

// Every piece of the editor's static state as it is when the program is
// loaded (tests/calc/program_state_test.cpp keeps this list whole).
void reset_state() {
    std::memset(file, 0, sizeof file);
    files = -1;
    cont = 0;
    std::memset(out_str, 0, sizeof out_str);
    mem_zone_base = 0;
}

}  // namespace

int main(int argc, char** argv) {
    return calc::boot(argc, argv,
                      {"vellumix", "a three-shade 128 x 64 pixel editor for the pocket calculator",
                       true, &vellumix::main, &reset_state});
}
