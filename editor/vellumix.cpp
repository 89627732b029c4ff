// The editor program: the calculator layer boots it in a window or headless.
#include "calc/front/boot.h"
#include "editor/browser.h"
#include "editor/editor.h"
#include "editor/gfx/entry.h"
#include "editor/zones/zones.h"

int main(int argc, char** argv) {
    return calc::boot(argc, argv,
                      {"vellumix", "a three-shade 128 x 64 pixel editor for the pocket calculator",
                       true, &vellumix::main});
}
