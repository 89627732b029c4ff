// Small zone-storage fixtures built straight into calc::mem, byte by byte from
// the storage layout, without the routines under test.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calc/front/headless.h"
#include "calc/memory.h"
#include "calc/storage.h"
#include "editor/zones/zones.h"

namespace zt {

constexpr uint32_t BLANK_DIR = calc::BLANK_DIRECTORY;
// The directory of the storage that lay_out built last.
inline uint32_t DIR = BLANK_DIR;
constexpr uint32_t S = calc::BLANK_STORAGE_START;
constexpr uint32_t LIMIT = calc::BLANK_STORAGE_LIMIT;

struct File {
    uint8_t zone;
    std::string name;
    uint16_t size;
    uint8_t fill = 0;          // every data byte, unless data is given
    std::string password = "";  // zone 1 only
    std::vector<uint8_t> data = {};
};

inline uint32_t addr3(uint32_t at) { return uint32_t(calc::mem[at + 2]) * 4096u + calc::peekw(at); }
inline void put3(uint32_t at, uint32_t address) {
    calc::pokew(at, uint16_t(address));
    calc::poke(at + 2, uint8_t((address >> 16) << 4));
}
inline uint32_t zone_start(int k) { return addr3(DIR + 5 * uint32_t(k)); }
inline uint16_t zone_count(int k) { return calc::peekw(DIR + 5 * uint32_t(k) + 3); }
inline uint32_t end_of_files() { return addr3(DIR + 86) + 1; }
inline uint32_t header_len(uint8_t zone) { return zone == 1 ? 21 : 11; }

inline std::vector<uint8_t> snapshot() { return std::vector<uint8_t>(calc::mem, calc::mem + calc::MEM_SIZE); }
inline bool same_as(const std::vector<uint8_t>& before) {
    return std::memcmp(before.data(), calc::mem, calc::MEM_SIZE) == 0;
}

inline void write_file_at(uint32_t a, const File& f) {
    calc::pokew(a, f.size);
    calc::poke(a + 2, f.zone);
    for (uint32_t j = 0; j < 8; j++) calc::poke(a + 3 + j, j < f.name.size() ? uint8_t(f.name[j]) : 0);
    if (f.zone == 1)
        for (uint32_t j = 0; j < 8; j++) calc::poke(a + 11 + j, j < f.password.size() ? uint8_t(f.password[j]) : 0);
    uint32_t len = f.size - header_len(f.zone) - 3;
    for (uint32_t j = 0; j < len; j++) calc::poke(a + header_len(f.zone) + j, j < f.data.size() ? f.data[j] : f.fill);
    calc::poke(a + f.size - 3, 0);
    calc::pokew(a + f.size - 2, f.size);
}

// A blank machine whose storage holds files, given in storage order (zones
// ascending, names ascending within a zone). Returns each file's address.
// By default the storage lies where a blank memory has it; dir (a multiple of
// 16), start and limit place it elsewhere.
inline std::vector<uint32_t> lay_out(const std::vector<File>& files, uint32_t dir = BLANK_DIR, uint32_t start = S,
                                     uint32_t limit = LIMIT) {
    calc::power_on_blank();
    mem_zone_base = 0;
    if (dir != BLANK_DIR || start != S || limit != LIMIT) {
        std::memset(calc::mem + BLANK_DIR, 0, calc::DIRECTORY_SIZE);
        std::memset(calc::mem + S, 0, LIMIT + 3 - S);
        calc::pokew(0x4E0, uint16_t(dir / 16 - 0x1D2));
        DIR = dir;
        put3(DIR + 96, limit);
    } else {
        DIR = BLANK_DIR;
    }
    std::vector<uint32_t> at;
    uint32_t a = start;
    size_t next = 0;
    for (uint32_t k = 0; k < 17; k++) {
        put3(DIR + 5 * k, a);
        uint16_t n = 0;
        while (next < files.size() && files[next].zone == k) {
            write_file_at(a, files[next]);
            at.push_back(a);
            a += files[next].size;
            next++;
            n++;
        }
        calc::pokew(DIR + 5 * k + 3, n);
    }
    put3(DIR + 86, a - 1);
    put3(DIR + 91, zone_start(3));
    return at;
}

// The name of the file at a header, as a string.
inline std::string name_at(uint32_t a) {
    std::string s;
    for (uint32_t j = 0; j < 8 && calc::mem[a + 3 + j] != 0; j++) s += char(calc::mem[a + 3 + j]);
    return s;
}

// The files of one zone, walking from its start by the layout.
inline std::vector<std::string> names_in_zone(int zone) {
    std::vector<std::string> names;
    uint32_t a = zone_start(zone);
    while (calc::peekw(a) != 0 && calc::mem[a + 2] == zone) {
        names.push_back(name_at(a));
        a += calc::peekw(a);
    }
    return names;
}

}  // namespace zt
