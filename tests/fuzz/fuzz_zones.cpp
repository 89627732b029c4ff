// Any bytes as a memory image: the check must never fault, and an image that
// passes it must survive a short run of zone operations, with no sanitizer
// report, and still pass afterwards.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calc/memory.h"
#include "calc/storage.h"
#include "editor/zones/zones.h"
#include "tests/fuzz/image_input.h"

namespace {

uint32_t g_state = 0;
// A linear congruential step modulo 2^32. Each input that passes the first check sets g_state
// anew, so a failing input repeats exactly. The low bits of such a generator have short periods
// (bit 0 merely alternates), so the low eight are dropped before callers take small remainders.
uint32_t next_random() {
    g_state = g_state * 1103515245u + 12345u;
    return g_state >> 8;
}

// A name for an operation: often one that the zone holds, else one of a few.
void pick_name(uint16_t zone, char name[9]) {
    static const char* const pool[] = {"A", "AB", "ABC", "B", "ZZZZZZZZ", "\xE9", "", "ABCDEFGHIJ"};
    // Both copies below write at most 8 bytes, so the zeroed ninth byte keeps name terminated; the
    // pool's ten-letter entry becomes ABCDEFGH.
    std::memset(name, 0, 9);
    ZoneFileInfo info;
    // When b_findfirst gives anything but 1, control falls through to the pool; otherwise up to
    // three further finds move past the first file.
    if (next_random() % 2 == 0 && b_findfirst(&info, zone) == 1) {
        uint32_t skip = next_random() % 4;
        for (uint32_t i = 0; i < skip && b_findnext(&info) == 1; i++) {
        }
        std::memcpy(name, info.name, 8);
        return;
    }
    std::strncpy(name, pool[next_random() % 8], 8);
}

uint16_t pick_size() {
    static const uint16_t sizes[] = {0, 13, 14, 23, 24, 25, 2084, 65535, 65521};
    // One draw in three takes a listed size; the rest fall in 0 to 399.
    if (next_random() % 3 == 0) return sizes[next_random() % 9];
    return uint16_t(next_random() % 400);
}

void operate() {
    uint16_t zone = uint16_t(next_random() % 18);
    char name[9];
    pick_name(zone, name);
    ZoneFileInfo info;
    uint8_t buffer[300];
    switch (next_random() % 6) {
        case 0:
        case 1: {
            static const int16_t modes[] = {0, 3, 1, 5};
            create_mem_zone(uint8_t(zone), name, pick_size(), modes[next_random() % 4]);
            break;
        }
        case 2:
            if (search_mem_zone(zone, name, &info) >= 0) {
                for (auto& b : buffer) b = uint8_t(next_random());
                // The cast wraps 65536 to 69999 round to 0 to 4463, so any 16-bit position can
                // come up; count stays below 300, within buffer.
                uint16_t position = uint16_t(next_random() % 70000);
                uint16_t count = uint16_t(next_random() % sizeof buffer);
                write_mem_zone(&info, buffer, position, count);
                read_mem_zone(&info, buffer, uint16_t(next_random() % 70000), count);
            }
            break;
        case 3:
            if (search_mem_zone(zone, name, &info) >= 0) clear_mem_zone(&info);
            break;
        case 4: {
            static const char* const words[] = {"", "PW", "EIGHTCHR", "NINECHARS"};
            if (search_mem_zone(zone, name, &info) >= 0) change_password(&info, words[next_random() % 4]);
            if (b_findfirst(&info, zone) == 1) change_password(&info, words[next_random() % 4]);
            break;
        }
        default: {
            int r = b_findfirst(&info, zone);
            // The cap ends a walk that never returns -1; results other than 1 are stepped over
            // without a read.
            for (int i = 0; i < 5000 && r != -1; i++) {
                if (r == 1 && next_random() % 8 == 0) read_mem_zone(&info, buffer, 0, sizeof buffer);
                r = b_findnext(&info);
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t seed = image_from_input(data, size);
    mem_zone_base = 0;
    if (!calc::check_storage(calc::mem).empty()) return 0;
    g_state = seed * 2654435761u + uint32_t(size);
    for (int op = 0; op < 12; op++) {
        operate();
        // Checked after each operation so that the report names the first one to break the image.
        std::string fault = calc::check_storage(calc::mem);
        if (!fault.empty()) {
            std::fprintf(stderr, "after operation %d the image fails the check: %s\n", op + 1, fault.c_str());
            std::abort();
        }
    }
    return 0;
}
