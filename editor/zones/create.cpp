// Creating, resizing and deleting zone files, and the block move behind it.
#include <new>

#include "calc/memory.h"
#include "editor/zones/zones.h"

namespace {

constexpr int16_t MODE_CREATE = 0;
constexpr int16_t MODE_DELETE = 3;

uint32_t dir_lin() { return uint32_t(uint16_t(mem_zone_base + ZONE_DIR_SEG_OFFSET)) * 16u; }

uint32_t read_address3(uint32_t at) { return uint32_t(calc::peek(at + 2)) * 4096u + calc::peekw(at); }

// Add delta to a 3-byte address: the low word takes it, and a carry out of
// it moves the high byte by 16.
void shift_address3(uint32_t at, int32_t delta) {
    int32_t v = int32_t(calc::peekw(at)) + delta;
    uint8_t h = calc::peek(at + 2);
    if (v > 65535) {
        v -= 65536;
        h = uint8_t(h + 16);
    } else if (v < 0) {
        v += 65536;
        h = uint8_t(h - 16);
    }
    calc::pokew(at, uint16_t(v));
    calc::poke(at + 2, h);
}

// Compare the 9-byte name buffer with a file's name field: the first
// difference, or 0 once both share a zero byte (at most 8 bytes).
int16_t compare_name(const uint8_t* buffer, uint32_t field) {
    int16_t d = 0;
    for (uint32_t j = 0; j < 8; j++) {
        d = int16_t(int16_t(buffer[j]) - int16_t(calc::peek(field + j)));
        if (d != 0 || buffer[j] == 0) break;
    }
    return d;
}

}  // namespace

int16_t create_mem_zone(uint8_t zone, const char* name, uint16_t size, int16_t mode) {
    uint16_t smallest = zone == 1 ? ZONE_MIN_SIZE_1 : ZONE_MIN_SIZE_OTHER;
    if (mode != MODE_DELETE && size < smallest) return -1;
    if (name[0] == 0) return -1;
    if (zone > 15) return -1;
    if (zone == 0) return 0;
    if (mode == MODE_DELETE) size = 0;

    uint8_t buffer[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int j = 0; j < 8 && name[j] != 0; j++) buffer[j] = uint8_t(name[j]);

    uint32_t start = give_absolute_add(tell_mem_zone_seg(zone));
    uint32_t dir = dir_lin();
    uint32_t end = read_address3(dir + ZONE_DIR_LAST_BYTE) + 1;
    uint32_t limit = read_address3(dir + ZONE_DIR_LIMIT);
    uint32_t count_at = dir + 5u * zone + 3u;
    uint16_t count = calc::peekw(count_at);

    FarPtr* table = new (std::nothrow) FarPtr[uint32_t(count) + 1];
    if (table == nullptr) return -2;

    if (mode != MODE_DELETE && end + size > limit) {
        delete[] table;
        return -2;
    }

    // The zone's files in storage order, and the address just past the last.
    // The walk never fills more entries than the table holds, and a zero size
    // word (the end of all files) stops it.
    uint32_t h = start;
    uint16_t i = 0;
    while (i < count) {
        uint16_t s = calc::peekw(h);
        if (s == 0 || calc::peek(h + 2) != zone) break;
        table[i++] = give_far_pointer(h);
        h = (h + s) & calc::MEM_MASK;
    }
    table[i] = give_far_pointer(h);

    bool found = false;
    uint16_t place = 0;
    uint16_t old = 0;
    if (i == 0) {
        // A delete in an empty zone has nothing to do.
        if (mode == MODE_DELETE) {
            delete[] table;
            return 0;
        }
    } else {
        int32_t lo = 0;
        int32_t hi = int32_t(i) - 1;
        int32_t mid = 0;
        int16_t d = 0;
        while (!found && lo <= hi) {
            mid = (lo + hi) / 2;
            d = compare_name(buffer, give_absolute_add(table[mid]) + 3);
            if (d == 0) {
                found = true;
            } else if (d < 0) {
                hi = mid - 1;
            } else {
                lo = mid + 1;
            }
        }
        if (found) {
            old = calc::peekw(give_absolute_add(table[mid]));
            if (size == old || mode == MODE_CREATE) {
                delete[] table;
                return size == old ? 0 : -1;
            }
            place = uint16_t(mid + 1);
        } else {
            place = uint16_t(mid + (d > 0 ? 1 : 0));
            if (mode == MODE_DELETE) {
                delete[] table;
                return -1;
            }
        }
    }
    // A zone's file count is a 16-bit word: a zone that holds 65535 files has
    // no room for one more.
    if (!found && count == 0xFFFF) {
        delete[] table;
        return -2;
    }

    // Open or close room for the file; everything behind it moves along.
    uint32_t a = give_absolute_add(table[place]);
    int32_t delta = int32_t(size) - int32_t(old);
    FarPtr from = give_far_pointer(a);
    FarPtr to = give_far_pointer(uint32_t(int32_t(a) + delta));
    huge_movedata(from.seg, from.off, to.seg, to.off, end - a);

    uint32_t p = give_absolute_add(table[found ? place - 1 : place]);

    // Every byte added or freed is zero.
    if (old < size) {
        zero_area(p + old - (found ? 3u : 0u), uint32_t(size - old));
    } else if (old > size) {
        zero_area(end - uint32_t(old - size), uint32_t(old - size));
    }

    if (mode != MODE_DELETE) {
        calc::pokew(p, size);
        calc::poke(p + 2, zone);
        if (!found) {
            for (uint32_t j = 0; j < 8; j++) {
                calc::poke(p + 3 + j, buffer[j]);
                if (buffer[j] == 0) break;
            }
        }
        calc::poke(p + size - 3, 0);
        calc::pokew(p + size - 2, size);
    }

    if (!found) calc::pokew(count_at, uint16_t(calc::peekw(count_at) + 1));
    if (mode == MODE_DELETE) calc::pokew(count_at, uint16_t(calc::peekw(count_at) - 1));

    for (uint32_t k = uint32_t(zone) + 1; k < ZONE_COUNT; k++) shift_address3(dir + 5 * k, delta);
    shift_address3(dir + ZONE_DIR_LAST_BYTE, delta);

    for (uint32_t j = 0; j < 3; j++) calc::poke(dir + ZONE_DIR_ZONE3_COPY + j, calc::peek(dir + 15 + j));

    delete[] table;
    return 0;
}

int32_t mem_zone_free() {
    tell_mem_zone_seg(1);  // makes sure the directory's place is known
    uint32_t dir = dir_lin();
    return int32_t(read_address3(dir + ZONE_DIR_LIMIT)) - int32_t(read_address3(dir + ZONE_DIR_LAST_BYTE) + 1);
}

void huge_movedata(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off, uint32_t count) {
    if (count == 0) return;
    uint32_t s = uint32_t(src_seg) * 16u + src_off;
    uint32_t t = uint32_t(dst_seg) * 16u + dst_off;
    bool backwards = s < t;
    if (backwards) {
        s += count;
        t += count;
    }
    uint32_t chunk = ZONE_MOVE_CHUNK;
    for (;;) {
        if (count < chunk) chunk = count;
        if (backwards) {
            s -= chunk;
            t -= chunk;
        }
        my_movedata(uint16_t(s / 16), uint16_t(s % 16), uint16_t(t / 16), uint16_t(t % 16), uint16_t(chunk),
                    backwards ? 1 : 0);
        count -= chunk;
        if (count == 0) break;
        if (!backwards) {
            s += chunk;
            t += chunk;
        }
    }
}
