// The editor program: the calculator layer boots it in a window or headless.
#include "calc/program.h"
#include "editor/editor.h"

int main(int argc, char** argv) {
    return calc::boot(argc, argv,
                      {"vellumix", "a three-shade 128 x 64 pixel editor for the pocket calculator",
                       true, &vellumix::main});
}
