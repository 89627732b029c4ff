// The kill test's worker: opens a memory image, then changes its zone storage
// step by step, saving after each step as the layer does before every keyboard
// read, and prints the number of each step once it is saved.
//
//   zone_worker IMAGE SEED STEPS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calc/storage.h"
#include "tests/zones/worker/steps.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zone_worker IMAGE SEED STEPS\n");
        return 2;
    }
    std::string e = calc::open_image(argv[1]);
    if (!e.empty()) {
        std::fprintf(stderr, "%s\n", e.c_str());
        return 3;
    }
    uint32_t seed = uint32_t(std::strtoul(argv[2], nullptr, 10));
    uint32_t steps = uint32_t(std::strtoul(argv[3], nullptr, 10));
    for (uint32_t n = 1; n <= steps; n++) {
        worker::step(seed, n);
        calc::sync_image();
        std::printf("%u\n", n);
        std::fflush(stdout);
    }
    e = calc::close_image();
    if (!e.empty()) {
        std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    return 0;
}
