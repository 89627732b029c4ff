// The zone storage inside a memory image: formatting a blank one, and the
// check that an image must pass before a program may use it.
//
// The check proves everything that the storage routines rely on, so that no
// walk over the files can run past them, loop, or leave the 1 MiB, and no
// change can carry an address wrongly:
//   - the directory and the storage (plus the 3 bytes past the limit, where the
//     end marker of a full storage lies) are inside memory, clear of the
//     interrupt vectors, the BIOS data and the display pages;
//   - the zone starts do not decrease, lie between the directory's end and the
//     end of the stored files, and the end lies at or below the limit;
//   - the high byte of every address that changes keeps a carry correct down
//     to the lowest place it can reach;
//   - walking from zone 0's start, each file has at least its zone's smallest
//     size, a zone byte 0 to 16 that never decreases, a zero byte at size - 3
//     and its size again at size - 2, ends inside the stored files, and the
//     names of a zone ascend; the walk ends exactly at the end;
//   - every byte from the end up to 3 past the limit is zero (a file that grows
//     into it finds a zero size word behind it);
//   - each zone starts at its first file (an empty one where the next file
//     lies), and each directory count equals the files found.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "calc/storage.h"

namespace calc {

namespace {

constexpr uint32_t MEMORY_END = 0x100000;
constexpr uint32_t LOW_RESERVED_END = 0x500;  // interrupt vectors and BIOS data
constexpr uint32_t DISPLAY_START = 0x1A200;
constexpr uint32_t DISPLAY_END = 0x1B600;
constexpr uint32_t DIR_SEG_OFFSET = 0x1D2;
constexpr uint32_t ZONES = 17;
constexpr uint32_t LAST_BYTE_AT = 86;
constexpr uint32_t ZONE3_COPY_AT = 91;
constexpr uint32_t LIMIT_AT = 96;
constexpr uint32_t MARKER_ROOM = 3;  // size word and zone byte of the end marker

struct Image {
    const uint8_t* m;
    uint8_t b(uint32_t a) const { return m[a & 0xFFFFF]; }
    uint16_t w(uint32_t a) const { return uint16_t(b(a) | (b(a + 1) << 8)); }
    uint32_t addr3(uint32_t a) const { return uint32_t(b(a + 2)) * 4096u + w(a); }
};

uint32_t directory_of(const Image& im) {
    uint16_t seg = uint16_t(im.w(ZONE_BASE_WORD) + DIR_SEG_OFFSET);
    return uint32_t(seg) * 16u;
}

void put_address3(uint8_t* memory, uint32_t at, uint32_t address) {
    // High byte in steps of 16, so a carry of the low word is always correct.
    memory[at] = uint8_t(address);
    memory[at + 1] = uint8_t(address >> 8);
    memory[at + 2] = uint8_t((address >> 16) << 4);
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char line[200];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    return line;
}

bool overlaps(uint32_t lo, uint32_t hi, uint32_t olo, uint32_t ohi) { return lo < ohi && olo < hi; }

// A file name at `field` for a message, as shown_name shows it: up to 8
// bytes, ending at a zero byte.
std::string shown_name(const Image& im, uint32_t field) {
    std::string name;
    for (uint32_t j = 0; j < 8; j++) {
        uint8_t c = im.b(field + j);
        if (c == 0) break;
        name += char(c);
    }
    return calc::shown_name(name);
}

// Name order of the storage: first difference of unsigned bytes, over at most
// 8 bytes, stopping at a zero byte both share.
int compare_fields(const Image& im, uint32_t a, uint32_t b) {
    for (uint32_t j = 0; j < 8; j++) {
        int d = int(im.b(a + j)) - int(im.b(b + j));
        if (d != 0 || im.b(a + j) == 0) return d;
    }
    return 0;
}

std::string files(uint32_t n) { return n == 1 ? "1 file" : std::to_string(n) + " files"; }

}  // namespace

std::string shown_name(std::string_view name) {
    std::string out = "\"";
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

void format_blank_storage(uint8_t* memory) {
    memory[ZONE_BASE_WORD] = uint8_t(BLANK_ZONE_BASE);
    memory[ZONE_BASE_WORD + 1] = uint8_t(BLANK_ZONE_BASE >> 8);
    uint32_t dir = BLANK_DIRECTORY;
    std::memset(memory + dir, 0, DIRECTORY_SIZE);
    for (uint32_t k = 0; k < ZONES; k++) put_address3(memory, dir + 5 * k, BLANK_STORAGE_START);
    put_address3(memory, dir + LAST_BYTE_AT, BLANK_STORAGE_START - 1);
    put_address3(memory, dir + ZONE3_COPY_AT, BLANK_STORAGE_START);
    put_address3(memory, dir + LIMIT_AT, BLANK_STORAGE_LIMIT);
    std::memset(memory + BLANK_STORAGE_START, 0, BLANK_STORAGE_LIMIT + MARKER_ROOM - BLANK_STORAGE_START);
}

std::string check_storage(const uint8_t* memory) {
    Image im{memory};
    uint32_t dir = directory_of(im);
    uint32_t dir_end = dir + DIRECTORY_SIZE;
    if (dir < LOW_RESERVED_END)
        return format("the zone directory at 0x%05X overlaps the interrupt vectors or the BIOS data", dir);
    if (dir_end > MEMORY_END) return format("the zone directory at 0x%05X runs past the end of memory", dir);
    if (overlaps(dir, dir_end, DISPLAY_START, DISPLAY_END))
        return format("the zone directory at 0x%05X overlaps the display pages", dir);

    uint32_t limit = im.addr3(dir + LIMIT_AT);
    uint32_t end = im.addr3(dir + LAST_BYTE_AT) + 1;
    uint32_t start[ZONES];
    for (uint32_t k = 0; k < ZONES; k++) start[k] = im.addr3(dir + 5 * k);

    if (limit + MARKER_ROOM > MEMORY_END)
        return format("the storage limit 0x%05X leaves no room for the end marker inside memory", limit);
    if (end > limit)
        return format("the last byte in use 0x%05X lies at or past the storage limit 0x%05X", end - 1, limit);
    if (start[0] < dir_end)
        return format("zone 0 starts at 0x%05X, inside or below the zone directory at 0x%05X", start[0], dir);
    for (uint32_t k = 1; k < ZONES; k++)
        if (start[k] < start[k - 1])
            return format("zone %u starts at 0x%05X, below the start 0x%05X of zone %u", k, start[k],
                          start[k - 1], k - 1);
    if (start[ZONES - 1] > end)
        return format("zone 16 starts at 0x%05X, past the end of the stored files 0x%05X", start[ZONES - 1], end);
    if (overlaps(start[0], limit + MARKER_ROOM, DISPLAY_START, DISPLAY_END))
        return format("the storage from 0x%05X to the limit 0x%05X overlaps the display pages", start[0], limit);

    // A change moves the low word of an address and carries into the high byte
    // in steps of 16, which stays correct only while the address is at least
    // (high byte mod 16) * 4096. Zone 1's start never moves, and nothing that
    // does moves below it.
    for (uint32_t k = 2; k <= ZONES; k++) {
        bool last = k == ZONES;
        uint32_t at = last ? dir + LAST_BYTE_AT : dir + 5 * k;
        uint32_t lowest = last ? start[1] - 1 : start[1];
        uint8_t high = im.b(at + 2);
        if (uint32_t(high % 16) * 4096u > lowest) {
            std::string what = last ? std::string("the last-byte address") : format("zone %u's start address", k);
            return format("%s has high byte 0x%02X, which cannot follow the storage down to 0x%05X", what.c_str(),
                          high, lowest);
        }
    }

    // The walk: file addresses, their zones, and where each zone's files begin.
    uint32_t found[ZONES] = {};
    uint32_t first_at[ZONES];
    for (uint32_t k = 0; k < ZONES; k++) first_at[k] = end;
    uint32_t a = start[0];
    uint32_t prev_zone = 0;
    uint32_t prev_at = 0;
    bool any = false;
    while (a < end) {
        if (a + 2 > end) return format("the file at 0x%05X runs past the end of the stored files 0x%05X", a, end);
        uint16_t size = im.w(a);
        if (size == 0)
            return format("a zero size word at 0x%05X ends the files before the end of the stored files 0x%05X", a,
                          end);
        if (a + 3 > end) return format("the file at 0x%05X runs past the end of the stored files 0x%05X", a, end);
        uint32_t zone = im.b(a + 2);
        if (zone > 16) return format("the file at 0x%05X has zone byte %u, above 16", a, zone);
        if (any && zone < prev_zone)
            return format("the file at 0x%05X of zone %u follows a file of zone %u", a, zone, prev_zone);
        uint32_t smallest = zone == 1 ? 24 : 14;
        if (size < smallest)
            return format("the file at 0x%05X has size %u, below the smallest of zone %u (%u)", a, size, zone,
                          smallest);
        if (a + size > end)
            return format("the file at 0x%05X of size %u runs past the end of the stored files 0x%05X", a, size, end);
        if (im.b(a + size - 3) != 0)
            return format("the file at 0x%05X has no zero byte before its closing size", a);
        if (im.w(a + size - 2) != size)
            return format("the file at 0x%05X begins with size %u but closes with size %u", a, size,
                          im.w(a + size - 2));
        if (any && zone == prev_zone && compare_fields(im, prev_at + 3, a + 3) >= 0)
            return format("the file %s at 0x%05X of zone %u does not sort after the file %s before it",
                          shown_name(im, a + 3).c_str(), a, zone, shown_name(im, prev_at + 3).c_str());
        if (found[zone] == 0) first_at[zone] = a;
        found[zone]++;
        any = true;
        prev_zone = zone;
        prev_at = a;
        a += size;
    }

    // [end, limit + 3) lies inside memory (proved above); scan it a block at a
    // time, then find the byte inside the first block that is not zero.
    static const uint8_t zeros[4096] = {};
    uint32_t f = end;
    const uint32_t free_end = limit + MARKER_ROOM;
    while (f < free_end) {
        uint32_t n = free_end - f < sizeof zeros ? free_end - f : uint32_t(sizeof zeros);
        if (std::memcmp(memory + f, zeros, n) != 0) break;
        f += n;
    }
    for (; f < free_end; f++)
        if (memory[f] != 0) return format("the free byte at 0x%05X, above the stored files, is not zero", f);

    // An empty zone starts where the next file lies: the first file of a
    // later zone, or the end.
    uint32_t next = end;
    uint32_t expected[ZONES];
    for (uint32_t k = ZONES; k-- > 0;) {
        if (found[k] != 0) next = first_at[k];
        expected[k] = next;
    }
    for (uint32_t k = 0; k < ZONES; k++) {
        if (start[k] != expected[k])
            return format("zone %u starts at 0x%05X but its files begin at 0x%05X", k, start[k], expected[k]);
        uint16_t count = im.w(dir + 5 * k + 3);
        if (count != found[k])
            return format("zone %u holds %s but its directory entry says %u", k, files(found[k]).c_str(), count);
    }
    return "";
}

void storage_range(const uint8_t* memory, uint32_t& lo, uint32_t& hi) {
    Image im{memory};
    lo = directory_of(im);
    hi = im.addr3(lo + LIMIT_AT) + MARKER_ROOM;
    if (hi > MEMORY_END) hi = MEMORY_END;
    if (hi < lo) hi = lo;
}

}  // namespace calc
