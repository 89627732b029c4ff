// The editor program: the calculator layer boots it in a window or headless.
#include "calc/front/boot.h"
#include "editor/browser.h"
#include "editor/editor.h"
#include "editor/gfx/entry.h"
#include "editor/zones/zones.h"

namespace {

// Every piece of the editor's static state (tests/calc/program_state_test.cpp
// keeps this list whole).
const calc::StateBlock kState[] = {
    {file, sizeof file},
    {&files, sizeof files},
    {&cont, sizeof cont},
    {out_str, sizeof out_str},
    {&mem_zone_base, sizeof mem_zone_base},
};

}  // namespace

int main(int argc, char** argv) {
    return calc::boot(argc, argv,
                      {"vellumix", "a three-shade 128 x 64 pixel editor for the pocket calculator",
                       true, &vellumix::main, kState});
}
