// Writes the fuzz target's seed inputs: sound images with a few files.
//   make_seeds FOLDER
#include <cstdio>
#include <string>

#include "calc/memory.h"
#include "calc/storage.h"
#include "editor/zones/zones.h"
#include "tests/fuzz/image_input.h"

namespace {

bool write_seed(const std::string& folder, int n, uint8_t seed) {
    // Reads whatever calc::mem holds now, so the zones must be built before the call.
    std::vector<uint8_t> bytes = input_from_image(seed);
    std::string path = folder + "/seed-" + std::to_string(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only when flushed.
    return std::fclose(f) == 0 && ok;
}

void blank() {
    // The same starting memory as in image_from_input, so bytes that a seed leaves out match when
    // it is replayed.
    calc::clear_memory();
    calc::format_blank_storage(calc::mem);
    mem_zone_base = 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    int n = 0;
    bool ok = true;

    blank();
    // The &= does not short-circuit, so later seeds are still written after a failure.
    ok &= write_seed(folder, n++, 1);

    blank();
    create_mem_zone(1, "PIC", 2084, 0);
    create_mem_zone(1, "AB", 100, 0);
    create_mem_zone(1, "ABCDEFGH", 24, 0);
    ok &= write_seed(folder, n++, 2);

    blank();
    create_mem_zone(1, "A", 300, 0);
    create_mem_zone(2, "B", 40, 0);
    create_mem_zone(2, "C", 14, 0);
    create_mem_zone(5, "X", 500, 0);
    create_mem_zone(15, "Q", 60, 0);
    ok &= write_seed(folder, n++, 3);

    blank();
    // Both names are also in the fuzz target's name pool, so its operations can hit these files by
    // either route.
    create_mem_zone(3, "ZZZZZZZZ", 1000, 0);
    create_mem_zone(3, "\xE9", 20, 0);
    ok &= write_seed(folder, n++, 4);

    if (!ok) {
        std::fprintf(stderr, "make_seeds: cannot write the seeds into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
